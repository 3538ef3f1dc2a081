/*
 * Google service account credentials built from a JSON key, either a parsed mapping or a file read
 * by load_credentials_from_file, that hold the client email, token URI, scopes and a parsed RSA
 * key. access_token returns a cached bearer token while it is still fresh enough. Otherwise it
 * signs an RS256 JWT assertion with sign_assertion, posts it to token_uri as a jwt-bearer grant
 * and caches the returned token with its expiry under the Impl mutex. Every failure of the
 * exchange raises ProviderError carrying kRefreshErrorTypes and, where the reply allows it, the
 * reply status and body.
 */
#include "tazu/clients/google/auth.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/url_validation.hpp"
#include "tazu/net/http_client.hpp"
#include "tazu/net/percent_encoding.hpp"

namespace tazu::clients::google {

namespace {

// Assertions claim exp = iat + 3600 seconds.
constexpr std::chrono::seconds kAssertionLifetime{3600};
// A cached token is reused only while now + 300 s is before its expiry; a token with 4 minutes
// left is refreshed.
constexpr std::chrono::seconds kRefreshMargin{300};
const std::vector<std::string> kRefreshErrorTypes = {"google.auth.exceptions.RefreshError",
                                                     "google.auth.exceptions.GoogleAuthError"};

// Unpadded base64url: each full 3-byte group yields 4 characters, a 1-byte tail 2 and a 2-byte
// tail 3, so 5 input bytes give 4 + 3 = 7 characters.
std::string base64url(std::string_view data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const auto n = (std::uint32_t(std::uint8_t(data[i])) << 16) | (std::uint32_t(std::uint8_t(data[i + 1])) << 8) |
                   std::uint8_t(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == data.size()) {
    const auto n = std::uint32_t(std::uint8_t(data[i])) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (i + 2 == data.size()) {
    const auto n = (std::uint32_t(std::uint8_t(data[i])) << 16) | (std::uint32_t(std::uint8_t(data[i + 1])) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// Parses the PEM from memory and accepts only RSA keys, since signing is RS256; an EC key or
// unparsable text raises ValueError.
Pkey read_private_key(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) throw core::RuntimeError("Out of memory while reading the service account private key.");
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
    throw core::ValueError("The service account field 'private_key' is not an RSA private key in PEM form.");
  }
  return key;
}

// Two-pass DigestSign: the first call with a null buffer yields the maximum length, the second
// writes the raw signature and the string is shrunk to the length actually written.
std::string sign_rs256(EVP_PKEY* key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t length = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw core::RuntimeError("Signing the service account assertion failed.");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw core::RuntimeError("Signing the service account assertion failed.");
  }
  signature.resize(length);
  return signature;
}

// Keeps the body as parsed JSON when possible and as the raw string otherwise; it always returns a
// value.
std::optional<core::ErrorResponse> reply_of(const net::HttpResponse& reply) {
  Json body;
  try {
    body = Json::parse(reply.body);
  } catch (const std::exception&) {
    body = reply.body;
  }
  return core::ErrorResponse{reply.status, std::move(body), {}};
}

}  // namespace

// The mutex guards only token and expiry; the other fields are set once in
// from_service_account_info.
struct ServiceAccountCredentials::Impl {
  std::string client_email;
  std::optional<std::string> private_key_id;
  std::optional<std::string> project_id;
  std::string token_uri;
  std::vector<std::string> scopes;
  Pkey key;

  std::mutex mutex;
  std::optional<core::Secret> token;
  std::chrono::system_clock::time_point expiry;
};

ServiceAccountCredentials::ServiceAccountCredentials(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServiceAccountCredentials::~ServiceAccountCredentials() = default;

// Checks run in order: mapping, optional type equal to "service_account", then the three required
// string fields, all missing or empty ones reported together (e.g. "client_email, token_uri").
// Non-string private_key_id or project_id are ignored, and the key is parsed last.
std::shared_ptr<ServiceAccountCredentials> ServiceAccountCredentials::from_service_account_info(
    const Json& info, std::vector<std::string> scopes) {
  if (!info.is_object()) throw core::ValueError("The service account info must be a mapping.");
  if (auto it = info.find("type"); it != info.end() && *it != "service_account") {
    throw core::ValueError("The credentials are not service account credentials (field 'type').");
  }
  std::string missing;
  for (const char* field : {"client_email", "private_key", "token_uri"}) {
    auto it = info.find(field);
    if (it == info.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      missing += missing.empty() ? field : std::string(", ") + field;
    }
  }
  if (!missing.empty()) {
    throw core::ValueError("The service account info is missing the fields: " + missing + ".");
  }
  auto impl = std::make_unique<Impl>();
  impl->client_email = info["client_email"].get<std::string>();
  impl->token_uri = info["token_uri"].get<std::string>();
  if (auto it = info.find("private_key_id"); it != info.end() && it->is_string()) impl->private_key_id = *it;
  if (auto it = info.find("project_id"); it != info.end() && it->is_string()) impl->project_id = *it;
  impl->scopes = std::move(scopes);
  impl->key = read_private_key(info["private_key"].get_ref<const std::string&>());
  return std::shared_ptr<ServiceAccountCredentials>(new ServiceAccountCredentials(std::move(impl)));
}

const std::string& ServiceAccountCredentials::service_account_email() const noexcept { return impl_->client_email; }
const std::optional<std::string>& ServiceAccountCredentials::project_id() const noexcept { return impl_->project_id; }
const std::string& ServiceAccountCredentials::token_uri() const noexcept { return impl_->token_uri; }
const std::vector<std::string>& ServiceAccountCredentials::scopes() const noexcept { return impl_->scopes; }

// The header gains kid only when private_key_id is known; scopes are joined with single spaces
// ({"a","b"} gives "a b"), and the signature covers "header.claims" in base64url.
std::string ServiceAccountCredentials::sign_assertion(std::chrono::system_clock::time_point now) const {
  Json header = {{"alg", "RS256"}, {"typ", "JWT"}};
  if (impl_->private_key_id) header["kid"] = *impl_->private_key_id;
  std::string scope;
  for (const auto& s : impl_->scopes) scope += scope.empty() ? s : " " + s;
  const auto iat = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const Json claims = {{"iss", impl_->client_email},
                       {"scope", scope},
                       {"aud", impl_->token_uri},
                       {"iat", iat},
                       {"exp", iat + kAssertionLifetime.count()}};
  const std::string signing_input = base64url(header.dump()) + "." + base64url(claims.dump());
  return signing_input + "." + base64url(sign_rs256(impl_->key.get(), signing_input));
}

// The lock is held only for the cache check and the store, not across the request, so concurrent
// refreshes may each fetch, and the last one stored wins. The token_uri check runs only when a
// refresh is needed.
core::Awaitable<core::Secret> ServiceAccountCredentials::access_token(std::shared_ptr<net::HttpClient> http,
                                                                     double timeout_seconds) {
  const auto now = std::chrono::system_clock::now();
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->token && now + kRefreshMargin < impl_->expiry) co_return *impl_->token;
  }
  if (impl_->token_uri.rfind("https://", 0) != 0 || !core::is_valid_url(impl_->token_uri)) {
    throw core::ValueError("The service account field 'token_uri' must be a valid https URL.");
  }
  net::HttpRequest request;
  request.method = "POST";
  request.url = impl_->token_uri;
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  request.body = net::form_urlencode(
      {{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"}, {"assertion", sign_assertion(now)}});
  request.timeout = timeout_seconds;
  request.redirects.max_redirects = 0;  // a request that carries a signed assertion follows no redirect

  const net::HttpResponse reply = co_await http->send(std::move(request));
  // Adds the error and error_description strings when the body has them, e.g. ": invalid_grant
  // (Bad Request)"; an unparsable body just leaves the detail empty.
  if (!reply.ok()) {
    std::string detail;
    try {
      const Json body = Json::parse(reply.body);
      if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        detail = ": " + body["error"].get<std::string>();
        if (body.contains("error_description") && body["error_description"].is_string()) {
          detail += " (" + body["error_description"].get<std::string>() + ")";
        }
      }
    } catch (const std::exception&) {
    }
    throw ProviderError("The service account token exchange failed with status " + std::to_string(reply.status) +
                            detail + ".",
                        kRefreshErrorTypes, reply_of(reply));
  }
  Json body;
  try {
    body = Json::parse(reply.body);
  } catch (const std::exception&) {
    throw ProviderError("The token endpoint replied with malformed JSON.", kRefreshErrorTypes, reply_of(reply));
  }
  if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string() ||
      body["access_token"].get_ref<const std::string&>().empty()) {
    // Here the error body is an empty object rather than the reply body.
    throw ProviderError("The token endpoint replied without an access token.", kRefreshErrorTypes,
                        core::ErrorResponse{reply.status, Json::object(), {}});
  }
  // Without a numeric expires_in the token is taken to last 3600 s; fractional seconds are kept,
  // and expiry is counted from the time captured before the request.
  double expires_in = 3600;
  if (auto it = body.find("expires_in"); it != body.end() && it->is_number()) expires_in = it->get<double>();
  core::Secret token(body["access_token"].get<std::string>());
  {
    std::lock_guard lock(impl_->mutex);
    impl_->token = token;
    impl_->expiry = now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::duration<double>(expires_in));
  }
  co_return token;
}

// Reads the whole file, raising OSError if it cannot be opened and ValueError for invalid JSON;
// returns the credentials with a copy of their project_id, which may be empty.
std::pair<std::shared_ptr<ServiceAccountCredentials>, std::optional<std::string>> load_credentials_from_file(
    const std::string& path, std::vector<std::string> scopes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw core::OSError("The service account key file could not be read: " + path);
  std::stringstream content;
  content << file.rdbuf();
  Json info;
  try {
    info = Json::parse(content.str());
  } catch (const std::exception&) {
    throw core::ValueError("The service account key file is not valid JSON: " + path);
  }
  auto credentials = ServiceAccountCredentials::from_service_account_info(info, std::move(scopes));
  auto project = credentials->project_id();
  return {std::move(credentials), std::move(project)};
}

}  // namespace tazu::clients::google
