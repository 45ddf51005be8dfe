#ifndef KV_PLATFORM_CURL_CURL_FAILURE_H_
#define KV_PLATFORM_CURL_CURL_FAILURE_H_

#include <curl/curl.h>

#include "platform/internet_session.h"

namespace kv {

// The one place where the library's result codes become ours.
InternetFailure FailureFromCurl(CURLcode code);

}  // namespace kv

#endif  // KV_PLATFORM_CURL_CURL_FAILURE_H_
