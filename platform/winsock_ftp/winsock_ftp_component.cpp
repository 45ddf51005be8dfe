#include "platform/winsock_ftp/winsock_ftp_component.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "common/run_time_error.h"
#include "platform/winsock_ftp/ftp_reply.h"

namespace kv {
namespace {

constexpr std::uint16_t kStandardFtpPort = 21;
constexpr int kBlockSize = 64 * 1024;
// How long a wait for data lasts before the program hears from the
// transfer again, whatever the server does.
constexpr std::chrono::milliseconds kIdleTick(250);

std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// The description of each number the program shows.
const char* Describe(int error) {
  switch (error) {
    case WSAETIMEDOUT:
      return "Connection timed out";
    case WSAECONNREFUSED:
      return "Connection refused";
    case WSAHOST_NOT_FOUND:
      return "Host not found";
    default:
      return nullptr;
  }
}

}  // namespace

WinsockFtpComponent::DataWatch::DataWatch(const RateFloorFigures& figures)
    : floor(figures.bytes_per_second, std::chrono::seconds(std::max(figures.window_seconds, 0))) {
  const Clock::time_point now = Clock::now();
  floor.Start(now, 0);
  last_byte = now;
  next_idle = now + kIdleTick;
}

int WinsockFtpComponent::NextBytes(WinsockStream& data, std::string& block, DataWatch& watch,
                                   int& count) {
  const std::chrono::milliseconds stall_limit(TimeoutMs());
  for (;;) {
    if (cancel_requested_) return kFtpCancelled;
    const int error = data.Receive(block.data(), static_cast<int>(block.size()),
                                   static_cast<int>(kIdleTick.count()), count);
    if (error != 0 && error != WSAETIMEDOUT) return error;
    if (error == 0 && count == 0) return 0;  // the whole file came
    const Clock::time_point now = Clock::now();
    if (error == 0) {
      watch.bytes += count;
      watch.last_byte = now;
    }
    // A server that keeps a transfer alive with a byte now and then is
    // as useless as one that sends nothing, and not caught by the stall
    // limit.
    if (watch.floor.TooSlow(now, watch.bytes)) return kFtpTooSlow;
    if (error == 0) return 0;
    if (stall_limit.count() > 0 && now - watch.last_byte >= stall_limit) return WSAETIMEDOUT;
    if (now >= watch.next_idle) {
      watch.next_idle = now + kIdleTick;
      if (events_ != nullptr) events_->OnIdle();
    }
  }
}

std::int32_t WinsockFtpComponent::Abandon(WinsockStream& data, std::int32_t result) {
  data.Close();
  if (events_ != nullptr && !quiet_) {
    if (result == kFtpTooSlow) events_->OnError(WSAETIMEDOUT, Describe(WSAETIMEDOUT));
    if (result == kFtpCancelled) events_->OnCancelled();
  }
  cancel_requested_ = false;
  StopTransfer();
  return result;
}

int WinsockFtpComponent::TimeoutMs() const {
  if (timeout_s_ <= 0) return 0;
  return static_cast<int>(
      std::min<std::int64_t>(std::int64_t{timeout_s_} * 1000, std::numeric_limits<int>::max()));
}

std::int32_t WinsockFtpComponent::Fail(int error) {
  if (events_ != nullptr && !quiet_) {
    if (const char* description = Describe(error)) events_->OnError(error, description);
  }
  return error;
}

WinsockFtpComponent::Reply WinsockFtpComponent::ReadReply() {
  Reply reply;
  std::string line;
  // A multi-line reply ends with a line that starts with its code and a blank.
  std::optional<int> first;
  for (;;) {
    if (const int error = control_.ReadLine(line, TimeoutMs()); error != 0) {
      reply.error = error;
      return reply;
    }
    if (!first && line.size() >= 3) first = FinalReplyCode(line.substr(0, 3));
    const std::optional<int> code = FinalReplyCode(line);
    if (code && (!first || *code == *first)) {
      reply.code = *code;
      reply.text = line.size() > 4 ? line.substr(4) : std::string();
      return reply;
    }
  }
}

WinsockFtpComponent::Reply WinsockFtpComponent::Command(const std::string& line) {
  if (const int error = control_.SendAll(line + "\r\n"); error != 0) {
    Reply reply;
    reply.error = error;
    return reply;
  }
  return ReadReply();
}

std::int32_t WinsockFtpComponent::Connect(const std::string& host, std::int16_t port,
                                          const std::string& user, const std::string& password) {
  Disconnect();
  if (!IsSafeArgument(host) || !IsSafeArgument(user) || !IsSafeArgument(password)) return -1;
  host_ = host;
  const auto port_number = static_cast<std::uint16_t>(port);
  const int connected =
      control_.Connect(host, port_number == 0 ? kStandardFtpPort : port_number, TimeoutMs());
  if (connected != 0) return Fail(connected);
  const Reply greeting = ReadReply();
  if (greeting.error != 0) {
    control_.Close();
    return Fail(greeting.error);
  }
  if (greeting.code != 220) {
    control_.Close();
    return greeting.code;
  }
  if (const int protect = Protect(host); protect != 0) {
    control_.Close();
    return protect > 0 && Describe(protect) != nullptr ? Fail(protect) : protect;
  }
  Reply reply = Command("USER " + user);
  if (reply.error == 0 && reply.code == 331) reply = Command("PASS " + password);
  if (reply.error == 0 && reply.code == 230) {
    reply = Command(transfer_type_ == 2 ? "TYPE I" : "TYPE A");
    if (reply.error == 0 && reply.code == 200) {
      logged_in_ = true;
      return 0;
    }
  }
  control_.Close();
  if (reply.error != 0) return Fail(reply.error);
  return reply.code != 0 ? reply.code : -1;
}

int WinsockFtpComponent::Protect(const std::string& host) {
  protect_data_ = false;
  const Reply auth = Command("AUTH TLS");
  if (auth.error != 0) return auth.error;
  if (auth.code != 234) return options_.require_tls ? -1 : 0;
  std::string why;
  const int started = control_.StartTls(host, TlsTrust{options_.ca_file}, TimeoutMs(), why);
  if (started != 0) return started;
  const Reply buffer = Command("PBSZ 0");
  if (buffer.error != 0) return buffer.error;
  const Reply protection = Command("PROT P");
  if (protection.error != 0) return protection.error;
  protect_data_ = buffer.code == 200 && protection.code == 200;
  if (!protect_data_ && options_.require_tls) return -1;
  return 0;
}

int WinsockFtpComponent::OpenDataConnection(WinsockStream& data) {
  Reply reply = Command("EPSV");
  std::optional<std::uint16_t> port;
  if (reply.error == 0 && reply.code == 229) port = ExtendedPassivePort(reply.text);
  if (!port) {
    if (reply.error != 0) return reply.error;
    reply = Command("PASV");
    if (reply.error != 0) return reply.error;
    if (reply.code == 227) port = PassivePort(reply.text);
  }
  if (!port) return -1;
  return data.ConnectToPeerOf(control_, *port, TimeoutMs());
}

int WinsockFtpComponent::StartRetrieve(const std::string& remote_path, std::int64_t offset,
                                       WinsockStream& data) {
  if (const int opened = OpenDataConnection(data); opened != 0) {
    return opened > 0 ? Fail(opened) : opened;
  }
  if (offset > 0) {
    const Reply rest = Command("REST " + std::to_string(offset));
    if (rest.error != 0) return Fail(rest.error);
    // Only a 350 promises that the data starts there; a RETR after any
    // other answer would send the file from its start, to be appended to
    // the part that is kept.
    if (rest.code != 350) {
      data.Close();
      return kFtpResumeRefused;
    }
  }
  const Reply started = Command("RETR " + remote_path);
  if (started.error != 0) return Fail(started.error);
  if (started.code != 150 && started.code != 125) return started.code;
  if (protect_data_) {
    std::string why;
    // The control connection's TLS session is offered again: servers may
    // refuse a data connection that starts a session of its own.
    if (const int tls =
            data.StartTls(host_, TlsTrust{options_.ca_file}, TimeoutMs(), why, &control_);
        tls != 0) {
      data.Close();
      return DataTlsFailed(tls, why);
    }
  }
  return 0;
}

std::int32_t WinsockFtpComponent::GetFile(const std::string& local_path,
                                          const std::string& remote_path) {
  return Transfer(local_path, remote_path, 0);
}

std::int32_t WinsockFtpComponent::ResumeFile(const std::string& local_path,
                                             const std::string& remote_path, std::int64_t offset) {
  return Transfer(local_path, remote_path, std::max<std::int64_t>(offset, 0));
}

std::int32_t WinsockFtpComponent::Transfer(const std::string& local_path,
                                           const std::string& remote_path, std::int64_t offset) {
  cancel_requested_ = false;
  if (!logged_in_ || !control_.IsOpen()) return -1;
  if (!IsSafeArgument(remote_path)) return -1;

  std::int64_t size = 0;
  const Reply size_reply = Command("SIZE " + remote_path);
  if (size_reply.error != 0) return Fail(size_reply.error);
  if (size_reply.code == 213) size = SizeFromReply(size_reply.text).value_or(0);
  // A local part longer than the file cannot be continued; one as long as
  // it has nothing left to fetch.
  if (offset > 0 && size > 0 && offset > size) return kFtpResumeRefused;
  // A file announced longer than the limit is not worth starting.
  const bool limited = transfer_limit_ >= 0;
  if (limited && (offset > transfer_limit_ || size > transfer_limit_)) return kFtpTransferTooLong;
  const bool nothing_left = offset > 0 && offset == size;

  WinsockStream data;
  if (!nothing_left) {
    if (const int started = StartRetrieve(remote_path, offset, data); started != 0) {
      return started;
    }
    // The size the server announced marks the end of the data.
    if (size_reply.code == 213 && SizeFromReply(size_reply.text)) data.EndAfter(size - offset);
  }

  // The local file is opened at the first byte, so a transfer that brings
  // nothing leaves an old copy alone until the server confirms the end.
  std::unique_ptr<OutputFile> out;
  std::int64_t received = offset;
  std::string block(kBlockSize, '\0');
  DataWatch watch(floor_);
  while (!nothing_left) {
    int count = 0;
    if (const int ended = NextBytes(data, block, watch, count); ended != 0) {
      out.reset();
      if (ended == kFtpCancelled || ended == kFtpTooSlow) return Abandon(data, ended);
      data.Close();
      return Fail(ended);
    }
    if (count == 0) break;
    // What lies past the limit is never written.
    const bool too_long = limited && count > transfer_limit_ - received;
    const std::int64_t keep = too_long ? transfer_limit_ - received : count;
    try {
      if (!out) out = files_.OpenForWrite(local_path, offset > 0);
      out->Write(block.data(), static_cast<std::size_t>(keep));
    } catch (const RunTimeError&) {
      out.reset();
      return Abandon(data, kFtpLocalWriteFailed);
    }
    if (too_long) {
      out.reset();
      return Abandon(data, kFtpTransferTooLong);
    }
    received += count;
    if (events_ != nullptr) {
      const std::int32_t position =
          size > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(received * 100 / size, 100))
                   : 0;
      events_->OnProgress(0, Clamp32(size), Clamp32(received), position);
      watch.next_idle = Clock::now() + kIdleTick;
    }
  }
  data.Close();

  if (!nothing_left) {
    const Reply finished = ReadReply();
    if (finished.error != 0) return Fail(finished.error);
    if (finished.code != 226 && finished.code != 250) return ServerFailed(finished);
  }
  // A server that ends early and still reports success, or that sent the
  // file from its start after a REST, leaves a file of the wrong length.
  if (size > 0 && received != size) return -1;
  if (!out) {
    // An empty remote file still creates or empties the local one; a
    // continued one stays as it is.
    try {
      out = files_.OpenForWrite(local_path, offset > 0);
    } catch (const RunTimeError&) {
      return kFtpLocalWriteFailed;
    }
  }
  return 0;
}

std::int64_t WinsockFtpComponent::RemoteFileSize(const std::string& remote_path) {
  if (!logged_in_ || !control_.IsOpen() || !IsSafeArgument(remote_path)) return -1;
  const Reply reply = Command("SIZE " + remote_path);
  if (reply.error != 0 || reply.code != 213) return -1;
  return SizeFromReply(reply.text).value_or(-1);
}

std::int32_t WinsockFtpComponent::ReadRemoteStart(const std::string& remote_path, std::size_t count,
                                                  std::string& bytes) {
  bytes.clear();
  cancel_requested_ = false;
  if (!logged_in_ || !control_.IsOpen() || !IsSafeArgument(remote_path)) return -1;
  if (count == 0) return 0;
  // A look at the file, not a transfer the user waits for: no progress,
  // no notification.
  quiet_ = true;
  const std::int32_t result = ReadStart(remote_path, count, bytes);
  quiet_ = false;
  if (result != 0) bytes.clear();
  return result;
}

std::int32_t WinsockFtpComponent::ReadStart(const std::string& remote_path, std::size_t count,
                                            std::string& bytes) {
  WinsockStream data;
  if (const int started = StartRetrieve(remote_path, 0, data); started != 0) return started;
  std::string block(kBlockSize, '\0');
  bool whole_file = false;
  DataWatch watch(floor_);
  while (bytes.size() < count) {
    int got = 0;
    if (const int ended = NextBytes(data, block, watch, got); ended != 0) {
      if (ended == kFtpCancelled || ended == kFtpTooSlow) return Abandon(data, ended);
      data.Close();
      StopTransfer();
      return ended;
    }
    if (got == 0) {
      whole_file = true;
      break;
    }
    bytes.append(block.data(),
                 std::min<std::size_t>(static_cast<std::size_t>(got), count - bytes.size()));
  }
  data.Close();
  if (!whole_file) {
    // The rest of the file is not wanted: the server stops sending it.
    StopTransfer();
    return 0;
  }
  const Reply finished = ReadReply();
  if (finished.error != 0) return Fail(finished.error);
  if (finished.code != 226 && finished.code != 250) return finished.code;
  return 0;
}

WinsockFtpComponent::Reply WinsockFtpComponent::StopTransfer() {
  // ABOR is answered once or twice, depending on how far the server got;
  // the NOOP after it marks where its answers end, so the session stays
  // usable for the next file.
  Reply first;
  if (control_.SendAll("ABOR\r\nNOOP\r\n") == 0) {
    for (bool seen = false;; seen = true) {
      const Reply reply = ReadReply();
      if (reply.error != 0) break;
      if (!seen) first = reply;
      if (reply.code == 200) return first;
    }
  }
  logged_in_ = false;
  control_.Close();
  return first;
}

std::int32_t WinsockFtpComponent::ServerFailed(const Reply& reply) {
  if (events_ != nullptr && !quiet_) events_->OnError(reply.code, reply.text);
  return reply.code;
}

std::int32_t WinsockFtpComponent::DataTlsFailed(int error, const std::string& why) {
  // The server usually says on the control connection why it gave up on
  // the data connection (vsftpd: "522 SSL connection failed"), before the
  // answers to the ABOR; a 426 is the ABOR's own answer and says nothing.
  if (const Reply said = StopTransfer(); said.code >= 400 && said.code != 426) {
    return ServerFailed(said);
  }
  const std::int32_t code = error > 0 ? error : -1;
  if (events_ != nullptr && !quiet_) {
    events_->OnError(code, "TLS on the data connection failed: " +
                               (why.empty() ? "Winsock error " + std::to_string(error) : why));
  }
  return code;
}

std::int32_t WinsockFtpComponent::Disconnect() {
  if (!control_.IsOpen()) return -1;
  if (logged_in_) Command("QUIT");
  logged_in_ = false;
  control_.Close();
  return 0;
}

}  // namespace kv
