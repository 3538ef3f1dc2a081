// Google service-account credentials: a key (file or parsed fields) whose RS256
// JWT is exchanged at the key's token URI for an OAuth access token, cached
// until shortly before it expires.
//   auto [creds, project] = google::load_credentials_from_file(path, {"https://www.googleapis.com/auth/cloud-platform"});
//   core::Secret token = co_await creds->access_token(http);
//   request.headers.set("Authorization", "Bearer " + token.reveal());
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/secret.hpp"

namespace tazu::net {
class HttpClient;
}

namespace tazu::clients::google {

// Scoped service-account credentials. The private key is parsed once and
// never shown; the access token only leaves through access_token().
// Thread safety: may be shared by coroutines on any threads.
class ServiceAccountCredentials {
 public:
  // From the key's fields: "client_email", "private_key" (PEM) and
  // "token_uri" are required, "private_key_id" and "project_id" optional; a
  // "type" other than "service_account" is refused. Raises core::ValueError
  // naming the missing or malformed fields (never their values).
  static std::shared_ptr<ServiceAccountCredentials> from_service_account_info(const Json& info,
                                                                             std::vector<std::string> scopes);
  ~ServiceAccountCredentials();

  const std::string& service_account_email() const noexcept;
  const std::optional<std::string>& project_id() const noexcept;
  const std::string& token_uri() const noexcept;
  const std::vector<std::string>& scopes() const noexcept;

  // The signed JWT (RS256, kid = private_key_id) whose claims are iss, scope
  // (the scopes joined by blanks), aud (the token URI), iat = now and
  // exp = now + 1 hour.
  std::string sign_assertion(std::chrono::system_clock::time_point now) const;

  // A valid access token: the cached one while it has more than five minutes
  // left, otherwise a new one from the token URI (https only, no redirect,
  // `timeout_seconds` for the whole exchange). An error reply or a reply
  // without a token raises clients::ProviderError of type
  // "google.auth.exceptions.RefreshError"; transport failures raise
  // net::TransportError.
  core::Awaitable<core::Secret> access_token(std::shared_ptr<net::HttpClient> http, double timeout_seconds = 30.0);

 private:
  struct Impl;
  explicit ServiceAccountCredentials(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads a service-account key file (JSON): the credentials and the project
// the file names (nullopt when it names none). Raises core::OSError when the
// file cannot be read, core::ValueError when it is no valid key.
std::pair<std::shared_ptr<ServiceAccountCredentials>, std::optional<std::string>> load_credentials_from_file(
    const std::string& path, std::vector<std::string> scopes);

}  // namespace tazu::clients::google
