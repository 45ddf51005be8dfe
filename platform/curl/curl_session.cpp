#include "platform/curl/curl_session.h"

#include <algorithm>
#include <string_view>

#include "common/http_address.h"
#include "platform/curl/curl_failure.h"
#include "platform/curl/curl_url_reader.h"

namespace kv {
namespace {

constexpr int kWaitMs = 200;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Collects the final answer's header block. Each answer starts with its
// status line, so an interim answer (100, an authentication challenge) is
// dropped when the next one begins. Line ends become CR LF whatever the
// server sent.
std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& block = *static_cast<std::string*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") block.clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  block.append(line).append("\r\n");
  return size * count;
}

}  // namespace

CurlSession::CurlSession(CURLM* multi, InternetSessionSettings settings, CurlTimeouts timeouts)
    : multi_(multi), settings_(std::move(settings)), timeouts_(timeouts) {}

CurlSession::~CurlSession() { curl_multi_cleanup(multi_); }

void CurlSession::ApplySettings(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connect_ms);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeouts_.stall_s);
  if (!settings_.ca_file.empty()) {
    // Only the named bundle vouches for the server, not the system's store.
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  switch (settings_.access) {
    case InternetAccess::kPreconfigured:
      break;  // the library reads the proxy variables itself
    case InternetAccess::kNamedProxy:
      curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.c_str());
      // The named proxy carries every request: no bypass list, not even
      // the environment's.
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
      break;
    case InternetAccess::kDirect:
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
      break;
  }
}

void CurlSession::Add(CURL* easy, CurlTransfer* transfer) {
  *transfer = CurlTransfer{};
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
  curl_multi_add_handle(multi_, easy);
}

void CurlSession::Remove(CURL* easy) { curl_multi_remove_handle(multi_, easy); }

void CurlSession::Perform() {
  int running = 0;
  curl_multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    auto* transfer = static_cast<CurlTransfer*>(owner);
    transfer->done = true;
    transfer->result = message->data.result;
  }
}

void CurlSession::Wait(int wait_ms) { curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr); }

HeadAnswer CurlSession::Head(const std::string& host, const std::string& path,
                             const std::optional<SiteCredentials>& credentials) {
  HeadAnswer answer;
  const std::optional<std::string> address = ProbeAddress(host, path);
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!address || !easy) {
    answer.failure = InternetFailure::kBadAddress;
    return answer;
  }
  ApplySettings(easy.get());
  curl_easy_setopt(easy.get(), CURLOPT_URL, address->c_str());
  // "/x/../y" is a different object on some servers: ask for it as written.
  curl_easy_setopt(easy.get(), CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 0L);
  // The length is the caller's to read from the block, whatever its form;
  // a HEAD answer has no body for it to measure.
  curl_easy_setopt(easy.get(), CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  // The answer must come from the server, never from a cache on the way.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Pragma: no-cache"));
  curl_slist_append(headers.get(), "Cache-Control: no-cache");
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  if (settings_.head_time_limit_ms > 0) {
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, settings_.head_time_limit_ms);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(timeouts_.connect_ms, settings_.head_time_limit_ms));
  }
  if (credentials) {
    // Offered only when the server asks, with the strongest scheme it takes.
    curl_easy_setopt(easy.get(), CURLOPT_USERNAME, credentials->user.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, credentials->password.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  std::string block;
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &block);

  CurlTransfer transfer;
  Add(easy.get(), &transfer);
  Perform();
  while (!transfer.done) {
    Wait(kWaitMs);
    Perform();
  }
  Remove(easy.get());

  answer.failure = FailureFromCurl(transfer.result);
  // Only a block closed by its empty line is a whole answer.
  answer.answered = transfer.result == CURLE_OK && block.size() >= 4 &&
                    block.compare(block.size() - 4, 4, "\r\n\r\n") == 0;
  if (transfer.result == CURLE_OK && !answer.answered) answer.failure = InternetFailure::kDropped;
  if (answer.answered) {
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    answer.status_code = static_cast<int>(code);
    answer.header_block = std::move(block);
  }
  return answer;
}

std::unique_ptr<UrlReader> CurlSession::OpenUrl(const std::string& url) {
  if (!IsOpenableAddress(url)) return nullptr;
  auto reader = std::make_unique<CurlUrlReader>(shared_from_this(), url);
  if (!reader->Start(0)) return nullptr;
  return reader;
}

}  // namespace kv
