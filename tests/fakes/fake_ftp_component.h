#ifndef KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_
#define KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/ftp_component.h"

namespace kv {

// An FTP component that logs every call in order and answers from the
// test's script. A successful get file writes the served content through
// the file system given (when one is) and reports one progress step.
class FakeFtpComponent : public FtpComponent {
 public:
  void SetEvents(FtpComponentEvents* handlers) override { events = handlers; }
  void SetTimeout(std::int32_t seconds) override { Note("timeout " + std::to_string(seconds)); }
  void SetTransferType(std::int32_t type) override { Note("type " + std::to_string(type)); }
  std::int32_t Connect(const std::string& host, std::int16_t port, const std::string& user,
                       const std::string& password) override {
    Note("connect " + host + " " + std::to_string(port) + " " + user + " " + password);
    if (on_connect) on_connect();
    return Next(connect_results);
  }
  std::int32_t GetFile(const std::string& local_path, const std::string& remote_path) override {
    Note("get " + local_path + " " + remote_path);
    const std::int32_t result = Next(get_results);
    if (result == 0 && files != nullptr) {
      const std::string& content = served[remote_path];
      files->OpenForWrite(local_path, false)->Write(content.data(), content.size());
      const auto size = static_cast<std::int32_t>(content.size());
      if (events != nullptr) events->OnProgress(0, size, size, 100);
    }
    return result;
  }
  std::int32_t Disconnect() override {
    Note("disconnect");
    return 0;
  }
  void Cancel() override { Note("cancel"); }

  std::vector<std::string> log;
  // Results in call order; 0 when the queue is empty.
  std::deque<std::int32_t> connect_results;
  std::deque<std::int32_t> get_results;
  std::map<std::string, std::string> served;  // remote path -> content
  FileSystem* files = nullptr;
  FtpComponentEvents* events = nullptr;
  std::function<void()> on_connect;
  // Shared log of several fakes, to see the order across them.
  std::vector<std::string>* shared_log = nullptr;

 private:
  static std::int32_t Next(std::deque<std::int32_t>& results) {
    if (results.empty()) return 0;
    const std::int32_t result = results.front();
    results.pop_front();
    return result;
  }
  void Note(const std::string& entry) {
    log.push_back(entry);
    if (shared_log != nullptr) shared_log->push_back("ftp " + entry);
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_
