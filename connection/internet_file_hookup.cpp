/*
 * Wraps an HTTP download component so that its four download events reach the connection window,
 * after loading it from a store that holds Port 0 and ProxyPort 0. A Placed object owns both the
 * forwarding container and the component. The returned pointer addresses the component but shares
 * ownership of the whole Placed object, so the container lives exactly as long as the component it
 * serves. When the last copy goes, the host is detached before either member is destroyed.
 */
#include "connection/internet_file_hookup.h"

#include <cstdint>
#include <string>
#include <utility>

#include "connection/frm_main.h"
#include "httpfile/internet_file.h"
#include "platform/ui/internet_file_host.h"
#include "httpfile/memory_property_store.h"

namespace kv {

namespace {

// The window as the component's container: only the events matter.
class WindowAsContainer : public InternetFileHost {
 public:
  explicit WindowAsContainer(frmMain& window) : window_(window) {}
  void DownloadComplete() override { window_.OnDownloadComplete(); }
  void DownloadProgress(std::int32_t lBytesRead) override {
    window_.OnDownloadProgress(lBytesRead);
  }
  void DownloadError(const std::string& sErrorDescription) override {
    window_.OnDownloadError(sErrorDescription);
  }
  void DownloadCancelled(std::int32_t lPosition) override {
    window_.OnDownloadCancelled(lPosition);
  }

 private:
  frmMain& window_;
};

// The component and its container live and die together.
struct Placed {
  explicit Placed(frmMain& window) : container(window) {}
  ~Placed() {
    // This body runs before any member is destroyed, so the component no longer points at the
    // container while it is torn down.
    if (component) component->SetHost(nullptr);
  }
  WindowAsContainer container;
  std::unique_ptr<InternetFile> component;
};

}  // namespace

std::shared_ptr<InternetFile> PlaceInternetFile(std::unique_ptr<InternetFile> component,
                                                frmMain& window) {
  auto placed = std::make_shared<Placed>(window);
  placed->component = std::move(component);
  MemoryPropertyStore stored;
  // Both ports are stored as 0, so ReadProperties does not fall back to its defaults of 80 and
  // 8080.
  stored.Set("Port", std::int32_t{0});
  stored.Set("ProxyPort", std::int32_t{0});
  placed->component->ReadProperties(stored);
  // The host is the container inside the shared Placed object, so its address stays fixed while
  // any copy of the result exists.
  placed->component->SetHost(&placed->container);
  InternetFile* raw = placed->component.get();
  // Aliasing constructor: the pointer targets the component, but the reference count belongs to
  // Placed, and dropping the last copy runs ~Placed.
  return std::shared_ptr<InternetFile>(std::move(placed), raw);
}

}  // namespace kv
