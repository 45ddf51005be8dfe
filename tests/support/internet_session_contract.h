#ifndef KV_TESTS_SUPPORT_INTERNET_SESSION_CONTRACT_H_
#define KV_TESTS_SUPPORT_INTERNET_SESSION_CONTRACT_H_

// What every Internet session backend does, checked the same way for each:
// the libcurl backend's test (Linux) and the WinInet backend's test (under
// Wine) run these checks against the scripted HTTP server
// (tests/support/http_script_server.py), each through its own way of
// starting it. `Server` is either build's ScriptedHttpServer. What a
// backend does its own way (the request line WinInet normalises, the
// header block's blanks) stays in its test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/internet_session.h"
#include "support/http_route_text.h"

namespace kv::testing {

inline std::string ReadAll(UrlReader& reader) {
  std::string bytes;
  char block[2048];
  for (;;) {
    const auto count = reader.Read(block, sizeof block);
    if (!count || *count == 0) break;
    bytes.append(block, *count);
  }
  return bytes;
}

// A move before the first read, and where the read then starts.
struct MoveCase {
  const char* name;
  std::string route;
  std::int64_t offset;
  bool moves;
  std::string rest;
};

inline void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<MoveCase> MoveCases() {
  return {
      {"honoured", R"({"body_size": 5000})", 4096, true, Pattern(4096, 904)},
      {"to_start", R"({"body_size": 100})", 0, true, Pattern(0, 100)},
      {"to_end", R"({"body_size": 100})", 100, true, ""},
      {"past_end", R"({"body_size": 100})", 101, false, ""},
      {"ignored", R"({"body_size": 100, "range": false})", 10, false, ""},
  };
}

// The read starts at the offset only when the server honours the range;
// anything else fails the move rather than hand out the file's start.
template <typename Server>
void CheckMoveTo(Server& server, InternetSession& session, const MoveCase& c) {
  server.Route(c.name, c.route);
  auto reader = session.OpenUrl(server.Url(c.name));
  ASSERT_NE(reader, nullptr);
  const auto position = reader->MoveTo(c.offset);
  if (!c.moves) {
    EXPECT_FALSE(position);
    EXPECT_EQ(reader->LastFailure(), InternetFailure::kRangeIgnored);
    return;
  }
  EXPECT_EQ(position, std::optional<std::int64_t>(c.offset));
  EXPECT_EQ(ReadAll(*reader), c.rest);
}

// A continuation that names the validator of an earlier answer: the read
// starts at the offset only while the server's file still has it.
struct IfSameCase {
  const char* name;
  std::string route;
  std::string validator;         // the answer's, as the reader reports it
  std::string asked;             // what the continuation names
  bool moves;
};

inline void PrintTo(const IfSameCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<IfSameCase> IfSameCases() {
  const std::string date = "Wed, 01 Jan 2025 10:20:30 GMT";
  return {
      {"same_tag", R"({"body_size": 5000, "etag": "\"v1\""})", "\"v1\"", "\"v1\"", true},
      {"changed_tag", R"({"body_size": 5000, "etag": "\"v2\""})", "\"v2\"", "\"v1\"", false},
      {"same_date", R"({"body_size": 5000})", date, date, true},
      {"weak_tag_gives_the_date", R"({"body_size": 5000, "etag": "W/\"v1\""})", date, date,
       true},
      {"no_range_support", R"({"body_size": 5000, "range": false, "etag": "\"v1\""})", "\"v1\"",
       "\"v1\"", false},
      {"header_injection", R"({"body_size": 5000, "etag": "\"v1\""})", "\"v1\"",
       "\"v1\"\r\nX-Evil: 1", false},
  };
}

template <typename Server>
void CheckMoveToIfSame(Server& server, InternetSession& session, const IfSameCase& c) {
  server.Route(c.name, c.route);
  auto reader = session.OpenUrl(server.Url(c.name));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Validator(), c.validator);
  EXPECT_EQ(reader->WholeLength(), 5000);
  const auto position = reader->MoveToIfSame(4096, c.asked);
  if (!c.moves) {
    EXPECT_FALSE(position);
    return;
  }
  EXPECT_EQ(position, std::optional<std::int64_t>(4096));
  EXPECT_EQ(reader->WholeLength(), 5000) << "the partial answer's total";
  EXPECT_EQ(ReadAll(*reader), Pattern(4096, 904));
}

// A reader offers the session's account only to a server that asks for
// one. Each case has a fresh server: a backend may remember an account a
// server accepted.
template <typename Server, typename Internet>
void CheckReaderOffersTheAccountOnlyWhenAsked(Internet& internet) {
  for (const bool guarded : {false, true}) {
    Server server;
    server.Route("file", guarded ? R"({"body_size": 6, "auth": "fleet:s3cret"})"
                                 : R"({"body_size": 6})");
    InternetSessionSettings settings{InternetAccess::kDirect, "", "kv-test"};
    settings.challenge_account = SiteCredentials{"fleet", "s3cret"};
    auto session = internet.OpenSession(settings);
    ASSERT_NE(session, nullptr);
    auto reader = session->OpenUrl(server.Url("file"));
    ASSERT_NE(reader, nullptr) << guarded;
    EXPECT_EQ(ReadAll(*reader), Pattern(0, 6)) << guarded;
    std::vector<bool> carried;
    for (const std::string& head : server.Requests()) {
      carried.push_back(head.find("\r\nAuthorization:") != std::string::npos);
    }
    EXPECT_EQ(carried, guarded ? (std::vector<bool>{false, true}) : std::vector<bool>{false});
  }
}

// A probe's path and the request line the server must see for it
// (nullptr: nothing may be sent). Each backend keeps its own table.
struct TargetCase {
  const char* path;
  const char* request_line;
};

inline void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.path; }

// The probe asks for the object its path names, in one request; a path
// that would change what is asked, or of whom, sends nothing.
template <typename Server>
void CheckHeadAsks(Server& server, InternetSession& session, const TargetCase& c) {
  const HeadAnswer answer = session.Head(server.HostText(), c.path, std::nullopt);
  const std::vector<std::string> heads = server.Requests();
  if (c.request_line == nullptr) {
    EXPECT_EQ(answer.failure, InternetFailure::kBadAddress);
    EXPECT_TRUE(heads.empty());
    return;
  }
  EXPECT_TRUE(answer.answered);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), c.request_line);
}

// Only a whole http(s) address that answers opens; an error answer opens
// too, its body being what is read.
template <typename Server>
void CheckOpenUrlNeedsAnHttpSchemeAndAnAnswer(Server& server, InternetSession& session,
                                              int free_port) {
  server.Route("file", R"({"body_size": 10})");
  EXPECT_EQ(session.OpenUrl(server.HostText() + "/file"), nullptr);
  EXPECT_EQ(session.OpenUrl("ftp://" + server.HostText() + "/file"), nullptr);
  EXPECT_EQ(session.OpenUrl("http://127.0.0.1:" + std::to_string(free_port) + "/file"), nullptr);
  auto missing = session.OpenUrl(server.Url("nothing_here"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(ReadAll(*missing), "");
}

// A chain of `hops` redirects ending at a small file, under names of its own.
// Each answer says the connection closes, as the scripted server does
// close it: otherwise the next hop may go out on a connection the server
// is just closing, and the count of requests would depend on timing.
template <typename Server>
std::string RedirectChain(Server& server, int hops) {
  const std::string stem = "chain" + std::to_string(hops) + "_";
  for (int i = 0; i < hops; ++i) {
    server.Route(stem + std::to_string(i),
                 "{\"head\": " +
                     JsonText("HTTP/1.1 302 Found\r\nLocation: /" + stem + std::to_string(i + 1) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") +
                     "}");
  }
  server.Route(stem + std::to_string(hops), R"({"body_size": 100})");
  return server.Url(stem + "0");
}

// Redirects are followed, ten at most; a reader keeps its session alive.
template <typename Server>
void CheckRedirects(Server& server, std::shared_ptr<InternetSession> session) {
  auto ten = session->OpenUrl(RedirectChain(server, 10));
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ReadAll(*ten), Pattern(0, 100));
  server.ClearRequests();
  EXPECT_EQ(session->OpenUrl(RedirectChain(server, 11)), nullptr);
  EXPECT_EQ(server.Requests().size(), 11u);

  server.Route("big", R"({"body_size": 1000000})");
  server.Route("moved",
               R"({"head": "HTTP/1.1 302 Found\r\nLocation: /big\r\nContent-Length: 0\r\n\r\n"})");
  auto reader = session->OpenUrl(server.Url("moved"));
  ASSERT_NE(reader, nullptr);
  session.reset();
  EXPECT_EQ(ReadAll(*reader), Pattern(0, 1000000));
}

// A read hands out at most what was asked, and the end of the data is 0.
template <typename Server>
void CheckReadsNeverHandMoreThanAsked(Server& server, InternetSession& session) {
  server.Route("small", R"({"body_size": 5000})");
  auto reader = session.OpenUrl(server.Url("small"));
  ASSERT_NE(reader, nullptr);
  char block[2048];
  std::size_t total = 0;
  for (std::size_t count; (count = reader->Read(block, sizeof block).value()) > 0;) {
    EXPECT_LE(count, sizeof block);
    total += count;
  }
  EXPECT_EQ(total, 5000u);
  EXPECT_EQ(reader->Read(block, sizeof block), std::optional<std::size_t>(0));
}

// A connection dropped in the middle of the body fails the read; it is
// never taken for the end of the data.
template <typename Server>
void CheckADroppedConnectionFailsTheRead(Server& server, InternetSession& session) {
  // Sent at a pace, so the answer's head is read before the reset comes.
  server.Route("dropped", R"({"body_size": 50000, "drop_after": 20000, "rate": 400000})");
  auto reader = session.OpenUrl(server.Url("dropped"));
  ASSERT_NE(reader, nullptr);
  char block[2048];
  std::size_t total = 0;
  std::optional<std::size_t> count;
  while ((count = reader->Read(block, sizeof block)) && *count > 0) total += *count;
  EXPECT_FALSE(count);
  EXPECT_EQ(reader->LastFailure(), InternetFailure::kDropped);
  EXPECT_LE(total, 20000u);
}

// The update check gives its probes one time budget: a HEAD on a session
// with a time limit (`session_with_limit`: 3 s) gives the caller control
// back within it whatever the host does, and the session still serves the
// next probe. The backends' own limits (15 s to connect, 30 s for data)
// would hold the caller far longer than the bound checked here.
template <typename Server>
void CheckHeadKeepsToItsTimeLimit(Server& server, InternetSession& session_with_limit,
                                  int syn_dropping_port, int never_accepting_port) {
  server.Route("silent_head", R"({"silent": true})");
  server.Route("slow_head", R"({"delay": 0.5, "body_size": 7})");
  const struct {
    const char* name;
    std::string host;
    std::string path;
    bool answered;
  } cases[] = {
      {"dead host: SYNs dropped", "127.0.0.1:" + std::to_string(syn_dropping_port), "/x", false},
      {"connects, never accepted", "127.0.0.1:" + std::to_string(never_accepting_port), "/x",
       false},
      {"reads the request, never answers", server.HostText(), "/silent_head", false},
      {"answers late but within the limit", server.HostText(), "/slow_head", true},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const HeadAnswer answer = session_with_limit.Head(c.host, c.path, std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer.answered, c.answered) << c.name;
    if (c.answered) {
      EXPECT_EQ(answer.status_code, 200) << c.name;
    } else {
      EXPECT_EQ(answer.failure, InternetFailure::kTimedOut) << c.name;
    }
    // Generous: a slow machine must not fail this, a missing limit must.
    EXPECT_LT(took, std::chrono::seconds(12)) << c.name;
  }
}

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_INTERNET_SESSION_CONTRACT_H_
