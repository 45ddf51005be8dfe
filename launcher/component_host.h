#ifndef KV_LAUNCHER_COMPONENT_HOST_H_
#define KV_LAUNCHER_COMPONENT_HOST_H_

namespace kv {

class InternetFile;
class FtpComponent;
class ZlibComponent;

// The connection window as the host of the transfer components. The first
// access to any component creates the window and loads it hidden; it then
// stays loaded. Unloading it ends the process.
class ComponentHost {
 public:
  virtual ~ComponentHost() = default;
  virtual bool IsLoaded() const = 0;
  virtual InternetFile& ctlIFile() = 0;
  virtual FtpComponent& FtpClient() = 0;
  virtual ZlibComponent& Compressor() = 0;
  // Closes the window; ends the process with `exit_status`.
  [[noreturn]] virtual void Unload(int exit_status) = 0;
};

}  // namespace kv

#endif  // KV_LAUNCHER_COMPONENT_HOST_H_
