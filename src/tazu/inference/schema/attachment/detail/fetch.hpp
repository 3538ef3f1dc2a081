// The HTTP exchanges of the attachment family: a whole-body GET with the URL
// policy (checked before the request and at every redirect hop, TLS always
// verified, 5-second waits, a cap on the bytes read) and a content-type probe.
//   std::string body = co_await detail::fetch_body(url, nullptr);
//   auto [type, ok] = co_await detail::fetch_content_type(url, true, nullptr);
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tazu/core/awaitable.hpp"

namespace tazu::net {
class HttpClient;
}

namespace tazu::inference::schema::attachment::detail {

// Cap on the bytes a fetch by URL reads into memory.
inline constexpr std::size_t kMaxDownloadBytes = 256u * 1024u * 1024u;

// Raises core::ValueError "Invalid or unsafe URL: <redacted>" when the URL
// fails the core check.
void check_url(const std::string& url);

// GET with redirects followed; raises core::LibraryError
// ("httpx.HTTPStatusError") for a status of 400 or more, core::ValueError when
// the body passes the size cap, net::TransportError for transport failures.
core::Awaitable<std::string> fetch_body(std::string url, std::shared_ptr<net::HttpClient> client);

// One probe: HEAD or the ranged GET, redirects followed and checked. Returns (lower-cased Content-Type or "", true), or ("", false)
// after logging a warning when the request failed.
core::Awaitable<std::pair<std::string, bool>> fetch_content_type(
    std::string url, bool head, std::shared_ptr<net::HttpClient> client);

// The MIME type of a remote file: HEAD first, the ranged GET when the HEAD
// gave no Content-Type; parameters cut off; DEFAULT_MIME_TYPE (logged at
// error level) when no usable type came. Raises core::RuntimeError when both
// requests failed.
core::Awaitable<std::string> detect_mime_type(std::string url,
                                              std::shared_ptr<net::HttpClient> client);

// The bare MIME type of a Content-Type value, or DEFAULT_MIME_TYPE.
std::string parse_content_type(std::string_view value);

}  // namespace tazu::inference::schema::attachment::detail
