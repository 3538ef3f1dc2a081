#include "tazu/clients/google/auth.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/net/http_client.hpp"
#include "tazu/net/percent_encoding.hpp"
#include "tests/support/fake_http_client.hpp"
#include "tests/support/fake_server.hpp"

namespace tazu::clients::google {
namespace {

const std::vector<std::string> kScopes = {"https://www.googleapis.com/auth/cloud-platform"};

struct TestKey {
  std::string private_pem;
  std::string public_pem;
};

// A fresh 2048-bit RSA key in PEM form.
const TestKey& test_key() {
  static const TestKey key = [] {
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    auto pem = [&](bool priv) {
      BIO* bio = BIO_new(BIO_s_mem());
      if (priv) PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
      else PEM_write_bio_PUBKEY(bio, pkey);
      char* data = nullptr;
      long len = BIO_get_mem_data(bio, &data);
      std::string out(data, static_cast<std::size_t>(len));
      BIO_free(bio);
      return out;
    };
    TestKey k{pem(true), pem(false)};
    EVP_PKEY_free(pkey);
    return k;
  }();
  return key;
}

Json key_info() {
  return {{"type", "service_account"},
          {"project_id", "proj-1"},
          {"private_key_id", "kid-1"},
          {"private_key", test_key().private_pem},
          {"client_email", "svc@proj-1.iam.gserviceaccount.com"},
          {"token_uri", "https://oauth2.googleapis.com/token"}};
}

std::string base64url_decode(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  std::string out;
  int buffer = 0, bits = 0;
  for (char c : in) {
    const int v = value(c);
    if (v < 0) break;
    buffer = ((buffer << 6) | v) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

bool verify_rs256(const std::string& signing_input, const std::string& signature) {
  BIO* bio = BIO_new_mem_buf(test_key().public_pem.data(), static_cast<int>(test_key().public_pem.size()));
  EVP_PKEY* pub = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pub) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pub);
  return ok;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + 1) {
    parts.push_back(text.substr(start, pos - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The form fields of a url-encoded body.
Json form_fields(const std::string& body) {
  Json out = Json::object();
  for (const auto& pair : split(body, '&')) {
    auto eq = pair.find('=');
    out[net::percent_decode(pair.substr(0, eq))] = net::percent_decode(pair.substr(eq + 1));
  }
  return out;
}

TEST(ServiceAccountCredentialsTest, RejectsKeysThatAreNoServiceAccount) {
  struct Case {
    Json info;
    std::string message;
  };
  Json no_email = key_info();
  no_email.erase("client_email");
  no_email.erase("token_uri");
  Json user = key_info();
  user["type"] = "authorized_user";
  Json bad_key = key_info();
  bad_key["private_key"] = "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  const std::vector<Case> cases = {
      {no_email, "The service account info is missing the fields: client_email, token_uri."},
      {user, "The credentials are not service account credentials (field 'type')."},
      {bad_key, "The service account field 'private_key' is not an RSA private key in PEM form."},
      {Json::array(), "The service account info must be a mapping."},
  };
  for (const auto& c : cases) {
    try {
      ServiceAccountCredentials::from_service_account_info(c.info, kScopes);
      ADD_FAILURE() << c.message;
    } catch (const core::ValueError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  EXPECT_THROW(load_credentials_from_file("/nonexistent/key.json", kScopes), core::OSError);
}

TEST(ServiceAccountCredentialsTest, SignsAnRs256Assertion) {
  auto creds = ServiceAccountCredentials::from_service_account_info(key_info(), kScopes);
  EXPECT_EQ(creds->project_id(), "proj-1");
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  const auto parts = split(creds->sign_assertion(now), '.');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(Json::parse(base64url_decode(parts[0])), Json({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "kid-1"}}));
  EXPECT_EQ(Json::parse(base64url_decode(parts[1])),
            Json({{"iss", "svc@proj-1.iam.gserviceaccount.com"},
                  {"scope", "https://www.googleapis.com/auth/cloud-platform"},
                  {"aud", "https://oauth2.googleapis.com/token"},
                  {"iat", 1700000000},
                  {"exp", 1700003600}}));
  EXPECT_TRUE(verify_rs256(parts[0] + "." + parts[1], base64url_decode(parts[2])));
  EXPECT_FALSE(verify_rs256(parts[0] + "." + parts[0], base64url_decode(parts[2])));
}

class TokenExchangeTest : public ::testing::Test {
 protected:
  testing::FakeServer server{{.tls = true, .hosts = {"oauth2.googleapis.com"}}};
  std::shared_ptr<net::HttpClient> http = testing::make_fake_http_client(server, {"oauth2.googleapis.com:443"});
  std::shared_ptr<ServiceAccountCredentials> creds =
      ServiceAccountCredentials::from_service_account_info(key_info(), kScopes);

  core::Secret token() { return testing::run(creds->access_token(http, 10.0)); }
};

TEST_F(TokenExchangeTest, ExchangesTheAssertionAndCachesTheToken) {
  server.on("POST", "/token").reply(200, Json{{"access_token", "ya29.token-1"}, {"expires_in", 3599}, {"token_type", "Bearer"}});
  EXPECT_EQ(token().reveal(), "ya29.token-1");
  EXPECT_EQ(token().reveal(), "ya29.token-1");
  ASSERT_EQ(server.request_count(), 1u);
  const auto request = server.last_request();
  EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
  const Json fields = form_fields(request.body);
  EXPECT_EQ(fields["grant_type"], "urn:ietf:params:oauth:grant-type:jwt-bearer");
  const auto parts = split(fields["assertion"].get<std::string>(), '.');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(verify_rs256(parts[0] + "." + parts[1], base64url_decode(parts[2])));
}

TEST_F(TokenExchangeTest, ShortLivedTokensAreFetchedAgain) {
  server.on("POST", "/token").reply(200, Json{{"access_token", "ya29.short"}, {"expires_in", 60}});
  token();
  token();
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(TokenExchangeTest, ErrorRepliesAreTypedAndCarryNoSecret) {
  struct Case {
    std::function<void(testing::FakeRoute&)> script;
    std::string message_part;
    int status;
  };
  const std::vector<Case> cases = {
      {[](auto& r) { r.reply(400, Json{{"error", "invalid_grant"}, {"error_description", "Invalid JWT Signature."}}); },
       "status 400: invalid_grant (Invalid JWT Signature.)", 400},
      {[](auto& r) { r.reply(200, std::string("{not json")); }, "malformed JSON", 200},
      {[](auto& r) { r.reply(200, Json{{"token_type", "Bearer"}}); }, "without an access token", 200},
      {[](auto& r) { r.reply(302, std::string(""), {{"Location", "https://evil.example/token"}}); }, "status 302", 302},
  };
  core::LogCapture capture;
  for (const auto& c : cases) {
    testing::FakeServer fresh({.tls = true, .hosts = {"oauth2.googleapis.com"}});
    c.script(fresh.on("POST", "/token"));
    auto client = testing::make_fake_http_client(fresh, {"oauth2.googleapis.com:443"});
    try {
      testing::run(creds->access_token(client, 10.0));
      ADD_FAILURE() << c.message_part;
    } catch (const ProviderError& e) {
      EXPECT_EQ(e.qualified_type_name(), "google.auth.exceptions.RefreshError");
      EXPECT_NE(e.message().find(c.message_part), std::string::npos) << e.message();
      EXPECT_EQ(e.status_code(), c.status);
      EXPECT_EQ(e.message().find(".eyJ"), std::string::npos);  // no assertion in the message
    }
    EXPECT_EQ(fresh.request_count(), 1u);  // the redirect is not followed
  }
  // Neither the key nor an assertion reaches a log line.
  EXPECT_FALSE(capture.contains("PRIVATE KEY"));
  EXPECT_FALSE(capture.contains(".eyJ"));
}

TEST(TokenUriTest, OnlyHttpsTokenEndpoints) {
  Json info = key_info();
  info["token_uri"] = "http://oauth2.googleapis.com/token";
  auto creds = ServiceAccountCredentials::from_service_account_info(info, kScopes);
  auto http = net::HttpClient::create();
  EXPECT_THROW(testing::run(creds->access_token(http)), core::ValueError);
}

TEST(LoadCredentialsFromFileTest, ReportsTheFilesProject) {
  const std::string path = ::testing::TempDir() + "/tazu_sa_key.json";
  std::ofstream(path) << key_info().dump();
  auto [creds, project] = load_credentials_from_file(path, kScopes);
  EXPECT_EQ(project, "proj-1");
  EXPECT_EQ(creds->service_account_email(), "svc@proj-1.iam.gserviceaccount.com");
  std::ofstream(path) << "{broken";
  EXPECT_THROW(load_credentials_from_file(path, kScopes), core::ValueError);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tazu::clients::google
