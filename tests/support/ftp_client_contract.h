#ifndef KV_TESTS_SUPPORT_FTP_CLIENT_CONTRACT_H_
#define KV_TESTS_SUPPORT_FTP_CLIENT_CONTRACT_H_

// What every FTP client of the program does, checked the same way for each:
// the libcurl client's test (Linux) and the Winsock client's test (under
// Wine) run these checks against their own loopback FTP server
// (tests/support/ftp_server.py) and their own local files. What a backend
// adds of its own (result numbers, TLS, its error notifications) stays in
// its test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftp_component.h"

namespace kv::testing {

struct RecordedFtpEvents : FtpComponentEvents {
  void OnCancelled() override { ++cancelled; }
  void OnError(std::int32_t code, const std::string& description) override {
    errors.push_back(code);
    descriptions.push_back(description);
  }
  void OnProgress(std::int32_t, std::int32_t size, std::int32_t received,
                  std::int32_t position) override {
    progress.push_back({size, received, position});
    if (on_progress) on_progress();
  }
  void OnIdle() override {
    ++idle;
    if (on_idle) on_idle();
  }
  struct Progress {
    std::int32_t size, received, position;
  };
  int cancelled = 0;
  int idle = 0;
  std::vector<std::int32_t> errors;
  std::vector<std::string> descriptions;
  std::vector<Progress> progress;
  std::function<void()> on_progress;
  std::function<void()> on_idle;
};

// Bytes that no text transfer would leave alone.
inline std::string RandomFtpBytes(std::size_t size) {
  std::mt19937 random(11);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  out.replace(10, 4, "\r\n\n\r");
  return out;
}

// How the loopback server behaves (tests/support/ftp_server.py's options).
struct FtpServeOptions {
  bool refuse_rest = false;  // REST answered as not implemented
  long long cut_after = -1;  // files end after this many bytes, with a "226"
  bool log = false;          // notes "RETR <path> <offset>" and "SENT <bytes>"
};

// One backend's client, server and local files, as the checks need them.
// The server's account is kvupdate / letmein; its files are under
// /207033/html/upd/.
class FtpClientHarness {
 public:
  virtual ~FtpClientHarness() = default;
  virtual FtpComponent& Ftp() = 0;
  virtual RecordedFtpEvents& Events() = 0;
  // Starts a server; it runs while the returned object lives.
  virtual std::shared_ptr<void> Serve(const FtpServeOptions& options) = 0;
  virtual int ServerPort(const std::shared_ptr<void>& server) = 0;
  virtual void PutOnServer(const std::string& name, const std::string& bytes) = 0;
  // The name's local path as the client takes it.
  virtual std::string Local(const std::string& name) = 0;
  virtual std::string ReadLocal(const std::string& name) = 0;
  virtual void WriteLocal(const std::string& name, const std::string& bytes) = 0;
  virtual bool LocalExists(const std::string& name) = 0;
  // What a logging server noted; empty before it noted anything.
  virtual std::string ServerLog() = 0;
  virtual void ClearServerLog() = 0;

  std::int32_t ConnectTo(const std::shared_ptr<void>& server,
                         const std::string& password = "letmein") {
    return Ftp().Connect("127.0.0.1", static_cast<std::int16_t>(ServerPort(server)), "kvupdate",
                         password);
  }
  std::vector<std::string> Retrieves() {
    std::vector<std::string> lines;
    std::istringstream log(ServerLog());
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("RETR ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

inline const std::string kContractRemote = "/207033/html/upd/kv32.upd";

// The file arrives byte for byte, with progress over the whole file up to 100.
inline void CheckCopiesByteForByteWithProgress(FtpClientHarness& h, const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  const auto server = h.Serve({});
  ASSERT_EQ(h.ConnectTo(server), 0);
  ASSERT_EQ(h.Ftp().GetFile(h.Local("kv32.upd"), kContractRemote), 0);
  EXPECT_EQ(h.Ftp().Disconnect(), 0);
  EXPECT_EQ(h.ReadLocal("kv32.upd"), content);
  const auto& progress = h.Events().progress;
  ASSERT_FALSE(progress.empty());
  std::int32_t last_received = 0;
  for (const auto& p : progress) {
    EXPECT_EQ(p.size, static_cast<std::int32_t>(content.size()));
    EXPECT_GT(p.received, last_received);
    EXPECT_EQ(p.position, static_cast<std::int32_t>(std::int64_t{p.received} * 100 / p.size));
    last_received = p.received;
  }
  EXPECT_EQ(progress.back().received, static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(progress.back().position, 100);
  EXPECT_TRUE(h.Events().errors.empty());
}

// A resume sends only the rest of the file, continues the local part to a
// byte-exact copy and counts progress over the whole file.
inline void CheckResumeContinuesFromTheOffset(FtpClientHarness& h, const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  const auto size = static_cast<std::int64_t>(content.size());
  for (const std::int64_t offset : {std::int64_t{1}, std::int64_t{100}, size / 2, size - 1}) {
    h.ClearServerLog();
    h.Events().progress.clear();
    h.WriteLocal("kv32.upd", content.substr(0, static_cast<std::size_t>(offset)));
    {
      const auto server = h.Serve({.log = true});
      ASSERT_EQ(h.ConnectTo(server), 0);
      ASSERT_EQ(h.Ftp().ResumeFile(h.Local("kv32.upd"), kContractRemote, offset), 0) << offset;
      h.Ftp().Disconnect();
    }
    EXPECT_EQ(h.ReadLocal("kv32.upd"), content) << offset;
    EXPECT_EQ(h.ServerLog(), "RETR " + kContractRemote + " " + std::to_string(offset) + "\nSENT " +
                                 std::to_string(size - offset) + "\n")
        << offset << ": only the rest crosses the wire";
    const auto& progress = h.Events().progress;
    ASSERT_FALSE(progress.empty()) << offset;
    EXPECT_GE(progress.front().received, offset) << "the bar starts where it stopped";
    EXPECT_EQ(progress.front().position,
              static_cast<std::int32_t>(std::int64_t{progress.front().received} * 100 / size));
    for (const auto& p : progress) EXPECT_EQ(p.size, size) << offset;
    EXPECT_EQ(progress.back().received, size) << offset;
    EXPECT_EQ(progress.back().position, 100) << offset;
    EXPECT_TRUE(h.Events().errors.empty()) << offset;
  }
}

// A server that will not restart in the middle gets no RETR: the local
// part stays as it is, nothing is reported, and the same session then
// fetches the file whole.
inline void CheckRefusedRestLeavesTheLocalFileAndTheSession(FtpClientHarness& h,
                                                            const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  const auto server = h.Serve({.refuse_rest = true, .log = true});
  const std::string kept = content.substr(0, 5000);
  h.WriteLocal("kv32.upd", kept);
  ASSERT_EQ(h.ConnectTo(server), 0);
  EXPECT_EQ(h.Ftp().ResumeFile(h.Local("kv32.upd"), kContractRemote, 5000), kFtpResumeRefused);
  EXPECT_EQ(h.ReadLocal("kv32.upd"), kept);
  EXPECT_TRUE(h.Retrieves().empty()) << "no RETR without the server's promise to restart";
  EXPECT_TRUE(h.Events().errors.empty());
  EXPECT_TRUE(h.Events().progress.empty());
  EXPECT_EQ(h.Ftp().GetFile(h.Local("kv32.upd"), kContractRemote), 0);
  EXPECT_EQ(h.ReadLocal("kv32.upd"), content);
  EXPECT_EQ(h.Retrieves(), std::vector<std::string>{"RETR " + kContractRemote + " 0"});
}

// The size and the first bytes of a remote file are a look, not a
// transfer: no progress, no notification, no local file, and the session
// goes on.
inline void CheckSizeAndFirstBytesWithoutProgress(FtpClientHarness& h, const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  const auto server = h.Serve({});
  ASSERT_EQ(h.ConnectTo(server), 0);
  EXPECT_EQ(h.Ftp().RemoteFileSize(kContractRemote), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(h.Ftp().RemoteFileSize("/207033/html/upd/missing.upd"), -1);
  const struct {
    std::size_t count;
    std::string expected;
  } cases[] = {
      {1, content.substr(0, 1)},
      {778, content.substr(0, 778)},
      {content.size(), content},
      {content.size() + 10, content},
  };
  for (const auto& c : cases) {
    std::string bytes = "stale";
    EXPECT_EQ(h.Ftp().ReadRemoteStart(kContractRemote, c.count, bytes), 0) << c.count;
    EXPECT_EQ(bytes, c.expected) << c.count;
  }
  std::string bytes = "stale";
  EXPECT_NE(h.Ftp().ReadRemoteStart("/207033/html/upd/missing.upd", 10, bytes), 0);
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(h.Events().progress.empty()) << "a look at the file is no transfer";
  EXPECT_TRUE(h.Events().errors.empty());
  EXPECT_FALSE(h.LocalExists("kv32.upd"));
  EXPECT_EQ(h.Ftp().GetFile(h.Local("kv32.upd"), kContractRemote), 0);
  EXPECT_EQ(h.ReadLocal("kv32.upd"), content);
}

// One session with a stock server (vsftpd, any of its TLS settings) as the
// update road uses it: the size, the first bytes of a package, the rest of
// a cut download, a whole file, an empty one, and Disconnect. Every data
// connection's end is seen at once: with a time-out of a minute, the whole
// session is over well before a single step could have timed out.
inline void CheckAStockServerSession(FtpClientHarness& h, int port, const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  h.PutOnServer("empty.upd", "");
  FtpComponent& ftp = h.Ftp();
  ftp.SetTimeout(60);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(
      ftp.Connect("127.0.0.1", static_cast<std::int16_t>(port), "anonymous", "fleet@example.com"),
      0);
  EXPECT_EQ(ftp.RemoteFileSize(kContractRemote), static_cast<std::int64_t>(content.size()));
  std::string first;
  EXPECT_EQ(ftp.ReadRemoteStart(kContractRemote, 778, first), 0);
  EXPECT_TRUE(first == content.substr(0, 778));
  ASSERT_EQ(ftp.GetFile(h.Local("kv32.upd"), kContractRemote), 0);
  EXPECT_TRUE(h.ReadLocal("kv32.upd") == content)
      << "whole file: " << h.ReadLocal("kv32.upd").size() << " bytes";
  ASSERT_FALSE(h.Events().progress.empty());
  EXPECT_EQ(h.Events().progress.back().position, 100);
  h.WriteLocal("cut.upd", content.substr(0, 250000));
  ASSERT_EQ(ftp.ResumeFile(h.Local("cut.upd"), kContractRemote, 250000), 0);
  EXPECT_TRUE(h.ReadLocal("cut.upd") == content)
      << "continued: " << h.ReadLocal("cut.upd").size() << " bytes";
  ASSERT_EQ(ftp.GetFile(h.Local("empty.upd"), "/207033/html/upd/empty.upd"), 0);
  EXPECT_EQ(h.ReadLocal("empty.upd"), "");
  EXPECT_EQ(ftp.Disconnect(), 0);
  EXPECT_TRUE(h.Events().errors.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45))
      << "a step waited for its time-out";
}

// A data connection the server ends early is no success, even when the
// server calls the transfer complete; what came is kept for a resume, and
// a resume on a server that still ends there fails too.
inline void CheckTransferEndedEarlyIsNoSuccess(FtpClientHarness& h, const std::string& content) {
  h.PutOnServer("kv32.upd", content);
  const auto server = h.Serve({.cut_after = 300000});
  ASSERT_EQ(h.ConnectTo(server), 0);
  EXPECT_NE(h.Ftp().GetFile(h.Local("kv32.upd"), kContractRemote), 0);
  EXPECT_EQ(h.ReadLocal("kv32.upd"), content.substr(0, 300000)) << "what came is kept";
  EXPECT_NE(h.Ftp().ResumeFile(h.Local("kv32.upd"), kContractRemote, 300000), 0);
}

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_FTP_CLIENT_CONTRACT_H_
