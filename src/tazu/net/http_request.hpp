// One HTTP request for net::HttpClient: method, absolute URL, headers, a body
// held in memory, and the per-request choices (time-out, redirect policy).
//   net::HttpRequest req{.method = "POST", .url = "https://api.openai.com/v1/responses",
//                        .headers = {{"Content-Type", "application/json"}}, .body = json.dump()};
//   req.redirects = {.max_redirects = 3, .check = [](const net::Url& u) { validate(u); }};
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "tazu/net/headers.hpp"
#include "tazu/net/url.hpp"

namespace tazu::net {

// How a request follows 301/302/303/307/308 replies.
struct RedirectPolicy {
  // 0: a redirect reply is returned to the caller as it is. Otherwise up to
  // this many hops are followed; one more raises TooManyRedirects.
  int max_redirects = 0;
  // Called with each hop's URL before it is requested; it throws to refuse the
  // hop (its exception reaches the caller). A hop to another scheme is always
  // refused (UnsupportedProtocol). Authorization and Cookie headers are dropped
  // when a hop leaves the original origin.
  std::function<void(const Url&)> check;
};

struct HttpRequest {
  std::string method = "GET";
  // Absolute http:// or https:// URL; its query may carry a key and is never shown.
  std::string url;
  // Host, Content-Length and (when absent) User-Agent and Accept-Encoding are
  // set by the client. Names and values with CR, LF or NUL are refused.
  Headers headers;
  // The body bytes; sent with Content-Length when non-empty or when the
  // method is POST, PUT or PATCH.
  std::string body;
  // Whole-request time-out in seconds (connect, send, reply and whole body);
  // overrides the client's `timeout` when set.
  std::optional<double> timeout;
  RedirectPolicy redirects;
};

}  // namespace tazu::net
