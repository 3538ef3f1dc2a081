// The OAuth 2.0 client credentials and refresh token of an MCP connector,
// turned into an access token on demand (refresh-token grant) and refreshed
// when fewer than EXPIRES_IN_BUFFER seconds of its lifetime remain:
//   auto creds = std::make_shared<OAuthCredentials>(OAuthCredentials::Params{
//       .client_id = core::Secret(id), .client_secret = core::Secret(secret), .refresh_token = core::Secret(rt)});
//   std::string token = co_await creds->get_access_token();
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/async_mutex.hpp"
#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/secret.hpp"

namespace tazu::net {
class HttpClient;
}

namespace tazu::inference::schema {

// The Google OAuth 2.0 token endpoint: the default of Options::token_url.
inline constexpr std::string_view GOOGLE_OAUTH_TOKEN_URL = "https://oauth2.googleapis.com/token";
// Seconds of remaining lifetime below which a token is refreshed first.
inline constexpr int EXPIRES_IN_BUFFER = 300;

// Thread safety: get_access_token may be called by concurrent coroutines on any
// executors; one refresh runs at a time per object. Keep the object alive (it
// is normally shared) until its calls complete. No text form shows a secret.
class OAuthCredentials {
 public:
  struct Params {
    core::Secret client_id;
    core::Secret client_secret;
    core::Secret refresh_token;
  };
  // How the token request is sent; none of this is a field of the record.
  struct Options {
    // The token endpoint. The request carries the client secret, so it follows
    // no redirect.
    std::string token_url = std::string(GOOGLE_OAUTH_TOKEN_URL);
    // Whole-request time-out of one token request, in seconds.
    double timeout = 30.0;
    // The caller's transport (never closed here); without one a new client is
    // made for each refresh and closed after it.
    std::shared_ptr<net::HttpClient> http_client;
    // Wall-clock seconds since the Unix epoch; the system clock when empty.
    std::function<double()> clock;
  };

  explicit OAuthCredentials(Params params);
  OAuthCredentials(Params params, Options options);
  OAuthCredentials(const OAuthCredentials&) = delete;
  OAuthCredentials& operator=(const OAuthCredentials&) = delete;

  // From {"client_id", "client_secret", "refresh_token"} (texts, all required);
  // raises ValidationError naming a missing or non-text field.
  static std::shared_ptr<OAuthCredentials> from_json(const Json& data);
  static std::shared_ptr<OAuthCredentials> from_json(const Json& data, Options options);

  const core::Secret client_id;
  const core::Secret client_secret;
  // A refresh token returned by the endpoint is ignored; this one is kept.
  const core::Secret refresh_token;

  // The current access token, refreshed first when there is none or it is
  // expiring. Raises core::ValueError "Failed to refresh access token ..." for
  // an error status or an unusable reply (the state is then unchanged), and the
  // transport's own error when no reply came.
  core::Awaitable<std::string> get_access_token();

  // True without a token expiry, or when now + EXPIRES_IN_BUFFER is past it.
  bool _is_expiring() const;
  // One token request; updates the token and its expiry together. Called by
  // get_access_token with the refresh lock held.
  core::Awaitable<void> _refresh_access_token();

  // OAuthCredentials(client_id=SecretStr('**********'), ...): always masked.
  std::string repr() const;
  // The mapping form with masked values.
  Json to_json() const;

 private:
  double now() const;

  Options options_;
  std::optional<std::string> _access_token;
  std::optional<double> _expires_at;
  core::AsyncMutex _refresh_lock;
};

}  // namespace tazu::inference::schema
