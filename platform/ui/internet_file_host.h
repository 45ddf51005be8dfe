#ifndef KV_PLATFORM_UI_INTERNET_FILE_HOST_H_
#define KV_PLATFORM_UI_INTERNET_FILE_HOST_H_

#include <cstdint>
#include <string>

namespace kv {

// The container of an InternetFile: it hears of property changes, sizes
// the control and receives its events. Each call runs to its end before
// the component goes on. Every member does nothing unless overridden.
class InternetFileHost {
 public:
  virtual ~InternetFileHost() = default;

  // A property was set; `key` is its store key ("Url" for URL).
  virtual void PropertyChanged(const std::string& key) { (void)key; }
  virtual void SetHeightTwips(int twips) { (void)twips; }
  virtual void SetWidthTwips(int twips) { (void)twips; }

  // The events, in their declared order.
  virtual void DownloadComplete() {}
  virtual void DownloadProgress(std::int32_t lBytesRead) { (void)lBytesRead; }
  virtual void DownloadError(const std::string& sErrorDescription) { (void)sErrorDescription; }
  virtual void DownloadCancelled(std::int32_t lPosition) { (void)lPosition; }
};

}  // namespace kv

#endif  // KV_PLATFORM_UI_INTERNET_FILE_HOST_H_
