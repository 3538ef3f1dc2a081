/*
 * Performs the URL fetches of the attachment family. Each call uses the caller's client, or makes
 * one with five-second timeouts and closes it when the call ends. Every request follows up to ten
 * redirects, and each hop is passed to check_url. fetch_body streams a whole body under the byte
 * cap. detect_mime_type runs fetch_content_type as a HEAD probe, then as a ranged GET when the
 * HEAD gave no Content-Type, and reduces the answer to a bare MIME type.
 */
#include "tazu/inference/schema/attachment/detail/fetch.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/url_validation.hpp"
#include "tazu/core/utf8.hpp"
#include "tazu/inference/schema/attachment/constants.hpp"
#include "tazu/inference/schema/detail/helper.hpp"
#include "tazu/net/http_client.hpp"

namespace tazu::inference::schema::attachment::detail {

namespace {

constexpr int kMaxRedirects = 10;

// A null client yields a new one whose four timeouts all equal HTTPConfig::TIMEOUT.
std::shared_ptr<net::HttpClient> client_or_new(std::shared_ptr<net::HttpClient> client) {
  if (client) return client;
  net::HttpClientOptions options;
  options.connect_timeout = HTTPConfig::TIMEOUT;
  options.read_timeout = HTTPConfig::TIMEOUT;
  options.write_timeout = HTTPConfig::TIMEOUT;
  options.pool_timeout = HTTPConfig::TIMEOUT;
  return net::HttpClient::create(options);
}

// Closes a client made for one call on every way out; a caller's stays open.
struct OwnedClient {
  std::shared_ptr<net::HttpClient> client;
  bool owned;
  // owned is taken from the argument, not from the member, so only a client created here is
  // closed.
  explicit OwnedClient(std::shared_ptr<net::HttpClient> given)
      : client(client_or_new(given)), owned(!given) {}
  ~OwnedClient() {
    if (owned) client->close();
  }
  OwnedClient(const OwnedClient&) = delete;
  OwnedClient& operator=(const OwnedClient&) = delete;
};

net::RedirectPolicy checked_redirects(int max_redirects) {
  net::RedirectPolicy policy;
  policy.max_redirects = max_redirects;
  // Each hop URL goes through the same check as the first URL; check_url raises core::ValueError
  // for a hop that fails it.
  policy.check = [](const net::Url& hop) { check_url(hop.str()); };
  return policy;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

core::LibraryError status_error(int status, const std::string& reason, const std::string& url) {
  // Statuses 400 to 499 are client errors and 500 upward are server errors; a 404 "Not Found"
  // gives "Client error '404 Not Found' for url '<redacted url>'".
  std::string kind = status < 500 ? "Client error" : "Server error";
  core::ErrorResponse response;
  response.status_code = status;
  return core::LibraryError(kind + " '" + std::to_string(status) + " " + reason + "' for url '" +
                                schema::detail::redact_url(url) + "'",
                            {"httpx.HTTPStatusError", "httpx.HTTPError"}, response);
}

// Created once on first use and shared by every later probe and detection.
const core::Logger& probe_logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.schema.attachment.url_attachment");
  return log;
}

}  // namespace

void check_url(const std::string& url) {
  if (!core::is_valid_url(url)) {
    throw core::ValueError("Invalid or unsafe URL: " + schema::detail::redact_url(url));
  }
}

core::Awaitable<std::string> fetch_body(std::string url, std::shared_ptr<net::HttpClient> client) {
  // The URL is checked before any client is made or request is sent.
  check_url(url);
  OwnedClient http(std::move(client));
  net::HttpRequest request;
  request.method = std::string(HTTPConfig::METHOD_GET);
  request.url = url;
  request.redirects = checked_redirects(kMaxRedirects);
  auto stream = co_await http.client->stream(std::move(request));
  // An error status closes the stream before raising, so no body is read.
  if (stream.status() >= 400) {
    stream.close();
    throw status_error(stream.status(), stream.reason(), url);
  }
  std::string body;
  while (auto piece = co_await stream.next()) {
    // The cap is tested before appending, so the body never grows past kMaxDownloadBytes; a body
    // of exactly the cap is accepted.
    if (body.size() + piece->size() > kMaxDownloadBytes) {
      stream.close();
      throw core::ValueError("Download from URL " + schema::detail::redact_url(url) +
                             " exceeds the limit of " + std::to_string(kMaxDownloadBytes) +
                             " bytes.");
    }
    body += *piece;
  }
  co_return body;
}

core::Awaitable<std::pair<std::string, bool>> fetch_content_type(
    std::string url, bool head, std::shared_ptr<net::HttpClient> client) {
  const core::Logger& log = probe_logger();
  // Any failure, an error status included, is captured here instead of propagating, and by the
  // time it is handled the OwnedClient has left scope.
  std::exception_ptr failure;
  std::string content_type;
  try {
    OwnedClient http(std::move(client));
    net::HttpRequest request;
    request.method = std::string(head ? HTTPConfig::METHOD_HEAD : HTTPConfig::METHOD_GET);
    request.url = url;
    // Both probes follow redirects (each hop checked): a redirect's own
    // Content-Type describes the redirect notice, not the file.
    request.redirects = checked_redirects(kMaxRedirects);
    // Only the GET probe sends the Range header, which asks the server for the first byte only.
    if (!head) {
      for (const auto& [name, value] : GET_REQUEST_HEADERS) {
        request.headers.set(name, std::string(value));
      }
    }
    auto stream = co_await http.client->stream(std::move(request));
    int status = stream.status();
    if (status >= 400) {
      stream.close();
      throw status_error(status, stream.reason(), url);
    }
    // A missing header gives "", which detect_mime_type treats as no answer; the value is
    // lower-cased with its parameters kept.
    content_type = lower(stream.headers().get(HTTPConfig::HEADER_CONTENT_TYPE).value_or(""));
    stream.close();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::pair<std::string, bool>{content_type, true};
  // Cancellation propagates; every other failure becomes a logged warning and ("", false).
  if (core::is_cancellation(failure)) std::rethrow_exception(failure);
  log.warning(std::string(head ? HTTPConfig::METHOD_HEAD : HTTPConfig::METHOD_GET) +
              " request failed for URL: " + schema::detail::redact_url(url) +
              ". Error: " + core::exception_message(failure));
  co_return std::pair<std::string, bool>{std::string(), false};
}

std::string parse_content_type(std::string_view value) {
  // Everything from the first ';' on is cut and blanks are trimmed: " text/html; charset=utf-8"
  // gives "text/html", while "" or ";x" give the default.
  std::string_view bare = value.substr(0, value.find(CONTENT_TYPE_PARAM_SEPARATOR));
  std::string trimmed = core::utf8::strip(bare);
  return trimmed.empty() ? std::string(DEFAULT_MIME_TYPE) : trimmed;
}

core::Awaitable<std::string> detect_mime_type(std::string url,
                                              std::shared_ptr<net::HttpClient> client) {
  // The same client goes to both probes; when it is null, each probe makes and closes its own.
  auto [head_type, head_ok] = co_await fetch_content_type(url, true, client);
  std::string get_type;
  bool get_ok = false;
  // A failed HEAD also leaves head_type empty, so the GET runs after a failure as well as after a
  // success without a Content-Type.
  if (head_type.empty()) {
    std::tie(get_type, get_ok) = co_await fetch_content_type(url, false, client);
  }
  // A failed HEAD always leads to the GET, so this raises only when both requests failed; a HEAD
  // without a type followed by a failed GET falls through to the default.
  if (!head_ok && !get_ok) {
    throw core::RuntimeError("Failed to detect MIME type for URL: " +
                             schema::detail::redact_url(url) +
                             ". Both HEAD and GET requests failed.");
  }
  std::string mime = parse_content_type(head_type.empty() ? get_type : head_type);
  // The default arrives either from an empty or parameter-only answer or from a server that sent
  // that type itself; both are logged.
  if (mime == DEFAULT_MIME_TYPE) {
    probe_logger().error("Invalid MIME type detected for URL: " + schema::detail::redact_url(url) +
                         ". Using default MIME type: " + std::string(DEFAULT_MIME_TYPE));
  }
  co_return mime;
}

}  // namespace tazu::inference::schema::attachment::detail
