/*
 * Holds the three OAuth client secrets and produces a current access token on demand. It exchanges
 * the refresh token at the configured token URL whenever no token is cached or the cached one is
 * near expiry. get_access_token serializes callers with _refresh_lock, so one refresh at a time
 * reads and writes the token and its expiry. Failed replies raise core::ValueError with the body
 * trimmed and scrubbed of the secrets, and the text forms show only masked values.
 */
#include "tazu/inference/schema/oauth_credentials.hpp"

#include <chrono>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/net/http_client.hpp"
#include "tazu/net/percent_encoding.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

constexpr std::string_view kFailed = "Failed to refresh access token";

// Strips the six ASCII whitespace characters from both ends; an all-space text becomes empty.
std::string trim(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Removes every occurrence of the credentials from a text taken from a reply.
std::string scrub(std::string text, std::initializer_list<const core::Secret*> secrets) {
  for (const auto* secret : secrets) {
    const std::string& value = secret->reveal();
    // An empty secret is skipped, since find with an empty needle would match at every position.
    if (value.empty()) continue;
    for (auto pos = text.find(value); pos != std::string::npos; pos = text.find(value, pos)) {
      text.replace(pos, value.size(), "**********");
    }
  }
  return text;
}

core::ValueError reply_error(const std::string& detail) {
  return core::ValueError(std::string(kFailed) + ": " + detail);
}

}  // namespace

OAuthCredentials::OAuthCredentials(Params params) : OAuthCredentials(std::move(params), Options{}) {}

OAuthCredentials::OAuthCredentials(Params params, Options options)
    : client_id(std::move(params.client_id)),
      client_secret(std::move(params.client_secret)),
      refresh_token(std::move(params.refresh_token)),
      options_(std::move(options)) {}

std::shared_ptr<OAuthCredentials> OAuthCredentials::from_json(const Json& data) {
  return from_json(data, Options{});
}

std::shared_ptr<OAuthCredentials> OAuthCredentials::from_json(const Json& data, Options options) {
  if (!data.is_object()) throw ValidationError("OAuthCredentials", "", "Input should be a valid dictionary");
  // Missing fields and non-string fields get separate messages naming the field; each value is
  // wrapped as a secret at once.
  auto read = [&](const char* field) {
    auto it = data.find(field);
    if (it == data.end()) throw ValidationError("OAuthCredentials", field, "Field required");
    if (!it->is_string()) throw ValidationError("OAuthCredentials", field, "Input should be a valid string");
    return core::Secret(it->get<std::string>());
  };
  // Designated initializers are evaluated in order, so when several fields are missing the error
  // names client_id first, then client_secret.
  Params params{.client_id = read("client_id"),
                .client_secret = read("client_secret"),
                .refresh_token = read("refresh_token")};
  return std::make_shared<OAuthCredentials>(std::move(params), std::move(options));
}

double OAuthCredentials::now() const {
  // An injected clock replaces wall-clock time, which is seconds since the epoch as a double.
  if (options_.clock) return options_.clock();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool OAuthCredentials::_is_expiring() const {
  // A missing expiry counts as expiring.
  if (!_expires_at) return true;
  // Refreshes once fewer than EXPIRES_IN_BUFFER seconds remain before the stored expiry.
  return now() + EXPIRES_IN_BUFFER > *_expires_at;
}

core::Awaitable<std::string> OAuthCredentials::get_access_token() {
  // The lock is held across the refresh, so concurrent callers wait and then reuse the token the
  // first refresh stored instead of each sending a request.
  auto guard = co_await _refresh_lock.scoped_lock();
  if (!_access_token || _is_expiring()) co_await _refresh_access_token();
  co_return *_access_token;
}

core::Awaitable<void> OAuthCredentials::_refresh_access_token() {
  net::HttpRequest request;
  request.method = "POST";
  request.url = options_.token_url;
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  request.body = net::form_urlencode({{"client_id", client_id.reveal()},
                                      {"client_secret", client_secret.reveal()},
                                      {"refresh_token", refresh_token.reveal()},
                                      {"grant_type", "refresh_token"}});
  request.timeout = options_.timeout;
  request.redirects.max_redirects = 0;  // a secret-carrying request follows no redirect

  std::shared_ptr<net::HttpClient> client = options_.http_client;
  // A client is created for this one request when none was injected, and closed afterwards; an
  // injected client is left open.
  const bool own_client = !client;
  if (own_client) client = net::HttpClient::create();
  std::optional<net::HttpResponse> reply;
  std::exception_ptr transport_error;
  // A transport error is held until the owned client is closed, then rethrown unchanged.
  try {
    reply = co_await client->send(std::move(request));
  } catch (...) {
    transport_error = std::current_exception();
  }
  if (own_client) client->close();
  if (transport_error) std::rethrow_exception(transport_error);

  if (!reply->ok()) {
    // Trimmed first so that an all-whitespace body reports "No response body"; scrubbed so that
    // any echoed secret is masked in both the message and the attached cause.
    std::string body = scrub(trim(reply->body), {&client_id, &client_secret, &refresh_token});
    core::ErrorResponse response{.status_code = reply->status, .body = Json(body), .headers = {}};
    auto cause = std::make_exception_ptr(core::LibraryError(
        "HTTP status " + std::to_string(reply->status), {"httpx.HTTPStatusError", "httpx.HTTPError"}, response));
    throw core::ValueError(std::string(kFailed) + " (status " + std::to_string(reply->status) +
                               "): " + (body.empty() ? std::string("No response body") : body),
                           cause);
  }

  // The reply body is never quoted in these messages: it may hold the token.
  Json parsed = Json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  // Parsed without exceptions, so a malformed body raises the fixed message rather than a parser
  // error that might quote it.
  if (parsed.is_discarded()) throw reply_error("the reply body is not valid JSON");
  if (!parsed.is_object()) throw reply_error("the reply is not a JSON object");
  auto token = parsed.find("access_token");
  if (token == parsed.end()) throw reply_error("'access_token'");
  if (!token->is_string()) throw reply_error("'access_token' is not a string");
  auto expires_in = parsed.find("expires_in");
  if (expires_in == parsed.end()) throw reply_error("'expires_in'");
  if (!expires_in->is_number()) throw reply_error("'expires_in' is not a number");

  // Both values were read: store them together, so a token never pairs with
  // another token's expiry.
  _access_token = token->get<std::string>();
  // The expiry is stored as an absolute time: a reply with expires_in 3600 read at time 1000
  // stores 4600.
  _expires_at = now() + expires_in->get<double>();
}

std::string OAuthCredentials::repr() const {
  // Only masked values are shown.
  return "OAuthCredentials(client_id=SecretStr('" + client_id.masked() + "'), client_secret=SecretStr('" +
         client_secret.masked() + "'), refresh_token=SecretStr('" + refresh_token.masked() + "'))";
}

Json OAuthCredentials::to_json() const {
  return Json{{"client_id", client_id.masked()},
              {"client_secret", client_secret.masked()},
              {"refresh_token", refresh_token.masked()}};
}

}  // namespace tazu::inference::schema
