#ifndef KV_CONNECTION_INTERNET_FILE_HOOKUP_H_
#define KV_CONNECTION_INTERNET_FILE_HOOKUP_H_

#include <memory>

namespace kv {

class InternetFile;
class frmMain;

// Places the HTTP component on the window the way the form stores it:
// loaded from a store that holds Port 0 and ProxyPort 0, its four events
// going to the window. The result owns the component.
std::shared_ptr<InternetFile> PlaceInternetFile(std::unique_ptr<InternetFile> component,
                                                frmMain& window);

}  // namespace kv

#endif  // KV_CONNECTION_INTERNET_FILE_HOOKUP_H_
