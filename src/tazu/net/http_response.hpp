// A whole HTTP reply read by net::HttpClient::send: status, headers, body.
// The transport never raises for a status code: the caller decides.
//   auto reply = co_await client->send(req);
//   if (reply.status >= 400) throw make_status_error(reply);
//   Json j = reply.json();
#pragma once
#include <string>

#include "tazu/core/json.hpp"
#include "tazu/net/headers.hpp"

namespace tazu::net {

struct HttpResponse {
  int status = 0;
  std::string reason;
  Headers headers;
  // The decoded body (gzip and deflate are undone).
  std::string body;
  // The redacted URL that gave this reply (after redirects).
  std::string url;

  bool ok() const noexcept { return status >= 200 && status < 300; }
  // The body parsed as JSON; throws core::ValueError when it is not JSON.
  Json json() const;
};

}  // namespace tazu::net
