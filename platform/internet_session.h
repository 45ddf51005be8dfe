#ifndef KV_PLATFORM_INTERNET_SESSION_H_
#define KV_PLATFORM_INTERNET_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv {

// How a session reaches the Internet.
enum class InternetAccess {
  kPreconfigured,  // the system's own settings (on Linux: the proxy variables)
  kNamedProxy,     // through the proxy named by the "server:port" text
  kDirect,         // no proxy at all
};

struct SiteCredentials {
  std::string user;
  std::string password;
};

struct InternetSessionSettings {
  InternetAccess access = InternetAccess::kPreconfigured;
  std::string proxy;  // "server:port"; used with kNamedProxy only
  std::string user_agent;
  // The most time a HEAD request may take as a whole (name lookup,
  // connection, answer), in milliseconds; 0 leaves only the backend's usual
  // connection and stall limits. A request that runs out of it ends with
  // kTimedOut, as unanswered.
  long head_time_limit_ms = 0;
  // A PEM bundle of the authorities an https server's certificate is
  // checked against instead of the system's; empty: the system's.
  std::string ca_file;
  // Offered by the readers only to a server that asks for an account (401),
  // never sent ahead of the challenge, nor to another host a redirect leads to.
  std::optional<SiteCredentials> challenge_account;
};

// Why a transfer step failed; the component only needs "failed", the
// detail is there for diagnosis and for the backend's own tests.
enum class InternetFailure {
  kNone,
  kBadAddress,    // the address or host text is not usable
  kUnreachable,   // name not resolved, connection refused
  kTimedOut,      // no connection or no data within the time limits
  kDropped,       // the connection broke or the answer was not HTTP
  kRangeIgnored,  // the server did not start the answer at the asked offset
  kUntrusted,     // an https server whose certificate is not vouched for
  kOther,
};

// The answer to a HEAD request.
struct HeadAnswer {
  // False when no complete answer arrived (unreachable, refused, dropped).
  bool answered = false;
  // The final answer's header block as received: status line, header
  // lines and the closing empty line, each ended by CR LF.
  std::string header_block;
  int status_code = 0;
  InternetFailure failure = InternetFailure::kNone;
};

// An opened address whose body is read in order. Closed when destroyed.
class UrlReader {
 public:
  virtual ~UrlReader() = default;

  // Before the first read: makes the next byte read the one at `offset`
  // (counting from 0). Returns the new position, or nothing when the
  // server cannot start there. Moving to the end of the data succeeds and
  // leaves nothing to read.
  virtual std::optional<std::int64_t> MoveTo(std::int64_t offset) = 0;

  // As MoveTo, but only while the server's file is still the one whose
  // answer carried `validator` (see Validator): a changed file, or a
  // server that cannot promise it is unchanged, gives nothing, so bytes of
  // two versions are never joined.
  virtual std::optional<std::int64_t> MoveToIfSame(std::int64_t /*offset*/,
                                                   const std::string& /*validator*/) {
    return std::nullopt;
  }

  // What tells this version of the file from any other, as the last answer
  // gave it: its entity tag, else its Last-Modified date; empty when it
  // gave neither.
  virtual std::string Validator() const { return {}; }

  // The whole file's length as the last answer states it (its
  // Content-Length, or a partial answer's total); -1 when unknown.
  virtual std::int64_t WholeLength() const { return -1; }

  // Reads up to `size` bytes; may return fewer. 0 means the data is
  // exhausted; nothing means the read failed.
  virtual std::optional<std::size_t> Read(char* data, std::size_t size) = 0;

  virtual InternetFailure LastFailure() const = 0;
};

// One Internet session: its settings are fixed when it is opened. Closed
// when the last holder lets it go; readers keep their session alive.
class InternetSession {
 public:
  virtual ~InternetSession() = default;

  // HEAD of `path` ("/" when empty) on `host` over HTTP/1.0, asking for a
  // fresh answer from the server. `host` may end in ":port"; without it
  // port 80 is used. Credentials are offered only when given.
  virtual HeadAnswer Head(const std::string& host, const std::string& path,
                          const std::optional<SiteCredentials>& credentials) = 0;

  // Opens a whole address ("http://host[:port]/path"), reusing an open
  // connection to the server where there is one. Returns null when the
  // address cannot be opened; an HTTP error answer still opens (its body
  // is what is read).
  virtual std::unique_ptr<UrlReader> OpenUrl(const std::string& url) = 0;
};

// The Internet library: opens sessions.
class Internet {
 public:
  virtual ~Internet() = default;
  // Null when the session cannot be opened.
  virtual std::shared_ptr<InternetSession> OpenSession(const InternetSessionSettings& settings) = 0;
};

}  // namespace kv

#endif  // KV_PLATFORM_INTERNET_SESSION_H_
