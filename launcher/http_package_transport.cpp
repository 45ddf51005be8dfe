#include "launcher/http_package_transport.h"

#include <algorithm>

#include "common/error_numbers.h"
#include "common/run_time_error.h"
#include "package/package_header.h"

namespace kv {
namespace {

constexpr const char* kCancelledText = "Update cancelled.";
constexpr const char* kTooSlowText = "Error: 10060 - Connection timed out";
// Entity tags and dates are short; this leaves room for any a server sends.
constexpr std::size_t kMaxValidatorSize = 1024;

// Makes this transport the component's host for one call, and gives the
// previous host back whatever way the call ends.
class HostSwap {
 public:
  HostSwap(InternetFile& file, InternetFileHost* host) : file_(file), previous_(file.Host()) {
    file_.SetHost(host);
  }
  ~HostSwap() { file_.SetHost(previous_); }
  HostSwap(const HostSwap&) = delete;
  HostSwap& operator=(const HostSwap&) = delete;

 private:
  InternetFile& file_;
  InternetFileHost* previous_;
};

// The host of a whole http(s) address, without its port.
std::string UrlHost(const std::string& url) {
  const std::size_t start = url.find("://");
  if (start == std::string::npos) return {};
  std::string host = url.substr(start + 3, url.find_first_of("/?#", start + 3) - start - 3);
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

void HttpPackageTransport::Address(const std::string& remote) {
  InternetFile& file = parts_.file;
  file.SetConnectType(0);
  file.SetCaFile(ca_file_);
  std::optional<SiteCredentials> account;
  // Looked up ahead, offered only to a server that asks. A store that may
  // not be used (readable by others) gives none: the server's refusal then
  // fails the transfer like any other.
  const PasswordLookup lookup = parts_.credentials.WebAccount(UrlHost(remote));
  if (lookup.status == PasswordLookup::Status::kFound) {
    account = SiteCredentials{lookup.user, lookup.password};
  }
  file.SetChallengeAccount(account);
  file.SetURL(remote);
}

HttpPackageTransport::HttpPackageTransport(Parts parts, std::string ca_file,
                                           const RateFloorFigures& floor, Clock clock)
    : parts_(parts),
      ca_file_(std::move(ca_file)),
      floor_figures_(floor),
      clock_(std::move(clock)),
      throttle_(clock_) {}

const HttpPackageTransport::Look& HttpPackageTransport::LookAt(const std::string& remote) {
  if (look_ && look_->remote == remote) return *look_;
  InternetFile& file = parts_.file;
  const HostSwap swap(file, nullptr);
  Address(remote);
  Look look;
  look.remote = remote;
  look.front = file.ReadRemoteStart(kMaxPackageFrontSize);
  look.length = look.front ? file.AnswerLength() : -1;
  look_ = std::move(look);
  return *look_;
}

std::int64_t HttpPackageTransport::RemoteSize(const std::string& remote) {
  return LookAt(remote).length;
}

TransferEnd HttpPackageTransport::ReadStart(const std::string& remote, std::size_t count,
                                            std::string& bytes) {
  const Look& look = LookAt(remote);
  if (!look.front) return TransferEnd::kFailed;
  bytes = look.front->substr(0, count);
  return TransferEnd::kWhole;
}

void HttpPackageTransport::Prepare(const std::string& download, const std::string& remote) {
  InternetFile& file = parts_.file;
  Address(remote);
  file.SetLocalFile(download);
  file.SetTransferLimit(limit_);
  const Look* look = look_ && look_->remote == remote ? &*look_ : nullptr;
  size_ = look != nullptr && look->length > 0 ? look->length : 0;
}

TransferEnd HttpPackageTransport::Get(const std::string& download, const std::string& remote) {
  // Bytes written from here on belong to whatever answer comes: until it
  // is known, no validator may vouch for them.
  parts_.files.Delete(ValidatorPath(download));
  Prepare(download, remote);
  parts_.file.SetResumeValidator("");
  const TransferEnd end = Run(false);
  KeepValidator(download, end);
  return end;
}

TransferEnd HttpPackageTransport::Resume(const std::string& download, const std::string& remote,
                                         std::int64_t offset) {
  std::string validator;
  try {
    if (!parts_.files.FindFirst(ValidatorPath(download))) return TransferEnd::kResumeRefused;
    const auto in = parts_.files.OpenForRead(ValidatorPath(download));
    char block[kMaxValidatorSize + 1];
    const std::size_t read = in->Read(block, sizeof block);
    // A longer one is no validator this transport wrote.
    if (read > kMaxValidatorSize) return TransferEnd::kResumeRefused;
    validator.assign(block, read);
  } catch (const RunTimeError&) {
    return TransferEnd::kResumeRefused;
  }
  // The component continues after the file's last byte; a file of another
  // length than the caller's offset is not the one the caller checked.
  if (validator.empty() || parts_.files.FileLength(download) != offset) {
    return TransferEnd::kResumeRefused;
  }
  Prepare(download, remote);
  parts_.file.SetResumeValidator(validator);
  const TransferEnd end = Run(true);
  parts_.file.SetResumeValidator("");
  KeepValidator(download, end);
  return end;
}

void HttpPackageTransport::KeepValidator(const std::string& download, TransferEnd end) {
  const std::string path = ValidatorPath(download);
  const std::string validator = parts_.file.AnswerValidator();
  // A whole or refused download needs none; a cut one keeps the validator
  // of the answer its bytes came from.
  if (end == TransferEnd::kWhole || end == TransferEnd::kTooLong ||
      end == TransferEnd::kResumeRefused || end == TransferEnd::kLocalWriteFailed ||
      validator.empty()) {
    if (end != TransferEnd::kResumeRefused) parts_.files.Delete(path);
    return;
  }
  try {
    if (validator.size() > kMaxValidatorSize) {
      parts_.files.Delete(path);
      return;
    }
    parts_.files.OpenForWrite(path, false)->Write(validator.data(), validator.size());
  } catch (const RunTimeError&) {
    parts_.files.Delete(path);  // without it the next run starts over: safe
  }
}

TransferEnd HttpPackageTransport::Run(bool resume) {
  event_ = Event::kNone;
  too_slow_ = false;
  floor_.emplace(floor_figures_.bytes_per_second,
                 std::chrono::seconds(floor_figures_.window_seconds));
  floor_->Start(clock_(), 0);
  {
    const HostSwap swap(parts_.file, this);
    try {
      if (resume) {
        parts_.file.ResumeDownload();
      } else {
        parts_.file.StartDownload();
      }
    } catch (const RunTimeError&) {
      return TransferEnd::kLocalWriteFailed;
    }
  }
  switch (event_) {
    case Event::kComplete:
      return TransferEnd::kWhole;
    case Event::kTooLong:
      return TransferEnd::kTooLong;
    case Event::kPositionRefused:
      return TransferEnd::kResumeRefused;
    case Event::kCancelled:
      if (too_slow_) {
        parts_.boxes.Show(kTooSlowText, MessageButtons::kOk, MessageIcon::kNone, "");
        return TransferEnd::kTooSlow;
      }
      return TransferEnd::kCancelled;
    case Event::kError:
    case Event::kNone:
      break;
  }
  return TransferEnd::kFailed;
}

void HttpPackageTransport::DownloadComplete() { event_ = Event::kComplete; }

void HttpPackageTransport::DownloadProgress(std::int32_t bytes) {
  if (throttle_.ShouldShow(bytes, size_)) {
    const std::int64_t position = size_ > 0 ? std::min<std::int64_t>(100, bytes * 100 / size_) : 0;
    parts_.progress.SetBarValue(static_cast<std::int32_t>(position));
    parts_.progress.SetTransferText(" Receiving bytes " + std::to_string(bytes) + " of " +
                                    std::to_string(size_));
    parts_.pump.PumpMessages();
  }
  if (parts_.state.cancel_transfer) {
    parts_.file.CancelDownload();
  } else if (floor_ && floor_->TooSlow(clock_(), bytes)) {
    too_slow_ = true;
    parts_.file.CancelDownload();
  }
}

void HttpPackageTransport::DownloadError(const std::string& description) {
  if (description == InternetFile::kTooLongError) {
    event_ = Event::kTooLong;
  } else if (description == InternetFile::kSetPositionError) {
    event_ = Event::kPositionRefused;
  } else {
    event_ = Event::kError;
  }
}

void HttpPackageTransport::DownloadCancelled(std::int32_t) {
  event_ = Event::kCancelled;
  if (!too_slow_) {
    parts_.progress.SetTransferText(kCancelledText);
    parts_.pump.PumpMessages();
  }
}

}  // namespace kv
