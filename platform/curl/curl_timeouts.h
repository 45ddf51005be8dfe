#ifndef KV_PLATFORM_CURL_CURL_TIMEOUTS_H_
#define KV_PLATFORM_CURL_CURL_TIMEOUTS_H_

namespace kv {

// Limits that keep a silent server from holding the program for good.
struct CurlTimeouts {
  long connect_ms = 15000;  // to set up a connection (name, TCP, TLS)
  long stall_s = 30;        // without a single byte while data is awaited
};

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_TIMEOUTS_H_
