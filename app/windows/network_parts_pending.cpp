// Stand-ins for the Windows network parts until their backends are in the
// build: the probe finds no server, so the update check answers "no update"
// and the client is started at once; nothing is ever downloaded, unpacked
// or trusted.
#include "app/windows/network_parts.h"

#include "common/run_time_error.h"

namespace kv {
namespace {

class NoInternet : public Internet {
 public:
  std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings&) override {
    return nullptr;
  }
};

class NoCredentials : public Credentials {
 public:
  PasswordLookup FtpPassword(const std::string&, const std::string&) override { return {}; }
};

class NoCrypto : public Crypto {
 public:
  std::unique_ptr<Sha256> NewSha256() override { return nullptr; }
  bool VerifyP256Sha256(std::string_view, std::string_view, std::string_view) override {
    return false;
  }
};

class NoFtp : public FtpComponent {
 public:
  void SetEvents(FtpComponentEvents*) override {}
  void SetTimeout(std::int32_t) override {}
  void SetTransferType(std::int32_t) override {}
  std::int32_t Connect(const std::string&, std::int16_t, const std::string&,
                       const std::string&) override {
    return -1;
  }
  std::int32_t GetFile(const std::string&, const std::string&) override { return -1; }
  std::int32_t Disconnect() override { return 0; }
  void Cancel() override {}
};

class NoZlib : public ZlibComponent {
 public:
  void SetInputFile(const std::string&) override {}
  void SetOutputFile(const std::string&) override {}
  void SetCompressionLevel(std::int32_t) override {}
  void SetInputOffset(std::int64_t) override {}
  void SetOutputLimit(std::int64_t) override {}
  void Decompress() override { Raise(kErrPathFileAccess); }
};

}  // namespace

NetworkParts MakeNetworkParts(FileSystem&) {
  return {std::make_unique<NoInternet>(), std::make_unique<NoCredentials>(),
          std::make_unique<NoCrypto>(), [](bool) { return std::make_unique<NoFtp>(); },
          [] { return std::make_unique<NoZlib>(); }};
}

}  // namespace kv
