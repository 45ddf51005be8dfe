#ifndef KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_
#define KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_

#include <algorithm>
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
// the file system given (when one is) and reports one progress step; a
// resumed one appends the rest. The looks at a remote file (its size, its
// first bytes) go to `looks`, not to `log`; the transfer limits and rate
// floors set go to `limits` and `floors`.
// A transfer first raises `idle_ticks` idle notifications (a server that
// sends nothing yet); a cancel asked for during them ends it as cancelled
// after `partial_bytes`. A scripted result other than 0 also writes
// `partial_bytes` first; kFtpTooSlow raises the time-out notification, as
// the real component does. `extra_bytes` sends that many bytes past a
// file's end (an endless stream); the limit cuts them off unless
// `ignores_limit`.
class FakeFtpComponent : public FtpComponent {
 public:
  void SetEvents(FtpComponentEvents* handlers) override { events = handlers; }
  void SetTimeout(std::int32_t seconds) override { Note("timeout " + std::to_string(seconds)); }
  void SetTransferType(std::int32_t type) override { Note("type " + std::to_string(type)); }
  void SetTransferLimit(std::int64_t max_bytes) override {
    limit = max_bytes;
    limits.push_back(max_bytes);
  }
  void SetRateFloor(const RateFloorFigures& floor) override { floors.push_back(floor); }
  std::int32_t Connect(const std::string& host, std::int16_t port, const std::string& user,
                       const std::string& password) override {
    Note("connect " + host + " " + std::to_string(port) + " " + user + " " + password);
    if (on_connect) on_connect();
    return Next(connect_results);
  }
  std::int32_t GetFile(const std::string& local_path, const std::string& remote_path) override {
    Note("get " + local_path + " " + remote_path);
    return Transfer(local_path, remote_path, 0);
  }
  std::int32_t ResumeFile(const std::string& local_path, const std::string& remote_path,
                          std::int64_t offset) override {
    Note("resume " + local_path + " " + remote_path + " " + std::to_string(offset));
    if (refuse_rest) return kFtpResumeRefused;
    return Transfer(local_path, remote_path, offset);
  }
  std::int64_t RemoteFileSize(const std::string& remote_path) override {
    looks.push_back("size " + remote_path);
    if (size_unknown || served.count(remote_path) == 0) return -1;
    return static_cast<std::int64_t>(served[remote_path].size());
  }
  std::int32_t ReadRemoteStart(const std::string& remote_path, std::size_t count,
                               std::string& bytes) override {
    looks.push_back("start " + remote_path + " " + std::to_string(count));
    if (const std::int32_t result = Next(start_results); result != 0) return result;
    if (served.count(remote_path) == 0) return 78;
    bytes = served[remote_path].substr(0, count);
    return 0;
  }
  std::int32_t Disconnect() override {
    Note("disconnect");
    return 0;
  }
  void Cancel() override {
    Note("cancel");
    cancelled_ = true;
  }

  std::vector<std::string> log;
  // Results in call order; 0 when the queue is empty.
  std::deque<std::int32_t> connect_results;
  std::deque<std::int32_t> get_results;
  std::deque<std::int32_t> start_results;  // of ReadRemoteStart, before it reads
  std::int64_t limit = -1;
  std::vector<std::int64_t> limits;
  std::vector<RateFloorFigures> floors;
  int idle_ticks = 0;
  std::size_t partial_bytes = 0;
  std::size_t extra_bytes = 0;
  bool ignores_limit = false;
  std::map<std::string, std::string> served;  // remote path -> content
  std::vector<std::string> looks;
  bool size_unknown = false;
  bool refuse_rest = false;
  // A successful transfer leaves out this many of the last bytes, as a
  // data connection closed early with a completion reply does.
  std::size_t cut_short_by = 0;
  FileSystem* files = nullptr;
  FtpComponentEvents* events = nullptr;
  std::function<void()> on_connect;
  // Shared log of several fakes, to see the order across them.
  std::vector<std::string>* shared_log = nullptr;

 private:
  std::int32_t Transfer(const std::string& local_path, const std::string& remote_path,
                        std::int64_t offset) {
    std::int32_t result = Next(get_results);
    cancelled_ = false;
    for (int tick = 0; tick < idle_ticks && !cancelled_ && events != nullptr; ++tick) {
      events->OnIdle();
    }
    const auto start = static_cast<std::size_t>(offset);
    if (cancelled_) {
      Write(local_path, remote_path, start, start + partial_bytes);
      events->OnCancelled();
      return kFtpCancelled;
    }
    if (result != 0) {
      Write(local_path, remote_path, start, start + partial_bytes);
      if (result == kFtpTooSlow && events != nullptr) events->OnError(10060, "Timed out");
      return result;
    }
    if (files == nullptr) return 0;
    const std::string& content = served[remote_path];
    const std::size_t end = content.size() + extra_bytes - std::min(cut_short_by, content.size());
    if (!ignores_limit && limit >= 0 && static_cast<std::int64_t>(end) > limit) {
      Write(local_path, remote_path, start, static_cast<std::size_t>(limit));
      return kFtpTransferTooLong;
    }
    Write(local_path, remote_path, start, end);
    const auto size = static_cast<std::int32_t>(content.size());
    if (events != nullptr) events->OnProgress(0, size, size, 100);
    return 0;
  }
  // Writes the remote file's bytes from `from` up to `end` (past the
  // file's end: an endless stream's filler).
  void Write(const std::string& local_path, const std::string& remote_path, std::size_t from,
             std::size_t end) {
    if (files == nullptr) return;
    const std::string& content = served[remote_path];
    std::string bytes;
    if (end > from) {
      bytes = from < content.size() ? content.substr(from, end - from) : std::string();
      bytes.append(end - from - bytes.size(), 'z');
    }
    if (bytes.empty()) return;  // a transfer that got nothing leaves the file as it was
    files->OpenForWrite(local_path, from > 0)->Write(bytes.data(), bytes.size());
  }
  static std::int32_t Next(std::deque<std::int32_t>& results) {
    if (results.empty()) return 0;
    const std::int32_t result = results.front();
    results.pop_front();
    return result;
  }
  bool cancelled_ = false;
  void Note(const std::string& entry) {
    log.push_back(entry);
    if (shared_log != nullptr) shared_log->push_back("ftp " + entry);
  }
};

}  // namespace kv

#endif  // KV_TESTS_FAKES_FAKE_FTP_COMPONENT_H_
