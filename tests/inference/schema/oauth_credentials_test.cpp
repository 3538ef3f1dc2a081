/*
 * Tests for OAuthCredentials::get_access_token. It posts a refresh_token grant as a form body to
 * the token endpoint and caches the token with an expiry taken from an injected clock. It
 * refreshes when fewer than 300 seconds remain and lets concurrent callers share one refresh.
 * Failed refreshes store nothing, and secrets stay out of messages, logs, repr and to_json. The
 * fixture routes the token host to a fake TLS server and drives time through its clock field.
 */
#include "tazu/inference/schema/oauth_credentials.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "tests/support/fake_http_client.hpp"
#include "tests/support/fake_server.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/net/percent_encoding.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::inference::schema {
namespace {

namespace asio = boost::asio;

constexpr const char* kSecret = "csecret-456";
constexpr const char* kRefresh = "rtoken-789";

// The Google endpoint itself, reached through the connect-to table.
class OAuthCredentialsTest : public ::testing::Test {
 protected:
  // A fake TLS server answering as the token host; make() reaches it through a client whose
  // connect-to table maps host:443 to it.
  testing::FakeServer server{{.tls = true, .hosts = {"oauth2.googleapis.com"}}};
  // Fake time in seconds, read through options.clock, so tests move toward expiry by adding to it.
  double clock = 1'000'000.0;

  // Uses the fixture's fake client unless the caller passes one, and always installs the fake
  // clock.
  std::shared_ptr<OAuthCredentials> make(OAuthCredentials::Options options = {}) {
    if (!options.http_client) options.http_client = testing::make_fake_http_client(server, {"oauth2.googleapis.com:443"});
    options.clock = [this] { return clock; };
    return std::make_shared<OAuthCredentials>(
        OAuthCredentials::Params{.client_id = core::Secret("cid-123"),
                                 .client_secret = core::Secret(kSecret),
                                 .refresh_token = core::Secret(kRefresh)},
        std::move(options));
  }
  // Runs the coroutine to completion and returns its token, letting any exception escape.
  std::string token(OAuthCredentials& creds) { return testing::run(creds.get_access_token()); }
  std::string error_of(OAuthCredentials& creds) {
    try {
      token(creds);
    } catch (const core::ValueError& e) {
      return e.what();
    }
    return "<no error>";
  }
};

// A new object holds no token, so it reports expiring. The first call posts the grant with all
// three credentials in the body and no Authorization header.
TEST_F(OAuthCredentialsTest, RefreshSendsTheGrantAndReusesTheToken) {
  server.on("POST", "/token").reply(200, Json{{"access_token", "tok-1"}, {"expires_in", 3600}, {"scope", "x"}});
  auto creds = make();
  EXPECT_TRUE(creds->_is_expiring());
  EXPECT_EQ(token(*creds), "tok-1");
  ASSERT_EQ(server.request_count(), 1u);
  auto request = server.last_request();
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(request.header("Authorization").has_value());
  EXPECT_EQ(request.body, net::form_urlencode({{"client_id", "cid-123"},
                                               {"client_secret", kSecret},
                                               {"refresh_token", kRefresh},
                                               {"grant_type", "refresh_token"}}));

  // The expiry is the fetch time plus expires_in (3600). After 3300 seconds exactly 300 remain,
  // which is not below the margin, so no request is made.
  clock += 3600 - 300;  // exactly 300 seconds left: still fresh
  EXPECT_EQ(token(*creds), "tok-1");
  EXPECT_EQ(server.request_count(), 1u);
  clock += 0.1;  // 299.9 seconds left: refreshed first
  token(*creds);
  EXPECT_EQ(server.request_count(), 2u);
}

// An expires_in of 299 is already under the 300-second margin, so every call refreshes.
TEST_F(OAuthCredentialsTest, ShortLifetimeRefreshesEveryCall) {
  server.on("POST", "/token").reply(200, Json{{"access_token", ""}, {"expires_in", 299}});
  auto creds = make();
  EXPECT_EQ(token(*creds), "");  // an empty token still counts as a token
  token(*creds);
  EXPECT_EQ(server.request_count(), 2u);
}

// Both coroutines run on one io_context, and the second waits for the first's refresh instead of
// posting its own.
TEST_F(OAuthCredentialsTest, ConcurrentCallersShareOneRefresh) {
  server.on("POST", "/token").reply(200, Json{{"access_token", "tok-c"}, {"expires_in", 3600}});
  auto creds = make();
  asio::io_context io;
  auto a = asio::co_spawn(io, creds->get_access_token(), asio::use_future);
  auto b = asio::co_spawn(io, creds->get_access_token(), asio::use_future);
  io.run();
  EXPECT_EQ(a.get(), "tok-c");
  EXPECT_EQ(b.get(), "tok-c");
  EXPECT_EQ(server.request_count(), 1u);
}

// Each case gets its own server whose first reply fails and later replies succeed, showing that a
// failed refresh stores nothing. Bodies are trimmed at both ends but keep inner spacing, and a
// blank body reads "No response body". Non-2xx replies, including 302, fail. A 200 reply fails on
// invalid JSON, a non-object, or a missing or non-numeric key.
TEST_F(OAuthCredentialsTest, ErrorRepliesLeaveTheStateUnchanged) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {401, "", "Failed to refresh access token (status 401): No response body"},
      {401, "  \n\t ", "Failed to refresh access token (status 401): No response body"},
      {400, "\n {\"error\": \"invalid  grant\"} \n", "Failed to refresh access token (status 400): {\"error\": \"invalid  grant\"}"},
      {302, "", "Failed to refresh access token (status 302): No response body"},  // no redirect followed
      {200, "{\"access_token\": \"tok-secret-partial", "Failed to refresh access token: the reply body is not valid JSON"},
      {200, "[1, 2]", "Failed to refresh access token: the reply is not a JSON object"},
      {200, "{\"expires_in\": 10}", "Failed to refresh access token: 'access_token'"},
      {200, "{\"access_token\": \"tok-new\"}", "Failed to refresh access token: 'expires_in'"},
      {200, "{\"access_token\": \"tok-new\", \"expires_in\": null}",
       "Failed to refresh access token: 'expires_in' is not a number"},
  };
  for (const auto& c : cases) {
    testing::FakeServer local({.tls = true, .hosts = {"oauth2.googleapis.com"}});
    local.on("POST", "/token").times(1).reply(c.status, c.body);
    local.on("POST", "/token").reply(200, Json{{"access_token", "tok-after"}, {"expires_in", 3600}});
    auto creds = make({.http_client = testing::make_fake_http_client(local, {"oauth2.googleapis.com:443"})});
    EXPECT_EQ(error_of(*creds), c.message);
    // Nothing was stored: the next call refreshes and gets the endpoint's token.
    EXPECT_TRUE(creds->_is_expiring());
    EXPECT_EQ(token(*creds), "tok-after") << c.message;
  }
}

// The error body echoes the refresh token and client secret. Even so, the message, the captured
// logs, repr and to_json must not contain them.
TEST_F(OAuthCredentialsTest, SecretsNeverReachMessagesOrLogs) {
  core::LogCapture capture;
  server.on("POST", "/token").reply(400, std::string("bad refresh_token ") + kRefresh + " for " + kSecret);
  auto creds = make();
  const std::string message = error_of(*creds);
  EXPECT_EQ(message.find(kRefresh), std::string::npos);
  EXPECT_EQ(message.find(kSecret), std::string::npos);
  EXPECT_EQ(capture.text().find(kSecret), std::string::npos);
  EXPECT_EQ(creds->repr().find(kSecret), std::string::npos);
  EXPECT_EQ(creds->to_json().dump().find(kRefresh), std::string::npos);
}

// A connection reset surfaces as TransportError, unchanged, and the next call retries and
// succeeds.
TEST_F(OAuthCredentialsTest, TransportFailurePassesThroughAndCanRetry) {
  server.on("POST", "/token").times(1).reset();
  server.on("POST", "/token").reply(200, Json{{"access_token", "tok-2"}, {"expires_in", 3600}});
  auto creds = make();
  EXPECT_THROW(token(*creds), net::TransportError);
  EXPECT_EQ(token(*creds), "tok-2");
}

// token_url overrides the endpoint, here a plain HTTP fake. from_json throws ValueError without
// refresh_token and otherwise stores it as a Secret.
TEST(OAuthCredentials, TokenEndpointIsASettingAndFieldsAreRequired) {
  testing::FakeServer plain;
  plain.on("POST", "/oauth/token").reply(200, Json{{"access_token", "tok-local"}, {"expires_in", 3600}});
  OAuthCredentials creds({.client_id = core::Secret("a"), .client_secret = core::Secret("b"),
                          .refresh_token = core::Secret("c")},
                         {.token_url = plain.url("/oauth/token")});
  EXPECT_EQ(testing::run(creds.get_access_token()), "tok-local");  // a client made and closed per refresh
  EXPECT_THROW(OAuthCredentials::from_json({{"client_id", "a"}, {"client_secret", "b"}}), core::ValueError);
  EXPECT_EQ(OAuthCredentials::from_json({{"client_id", "a"}, {"client_secret", "b"}, {"refresh_token", "c"}})
                ->refresh_token.reveal(),
            "c");
}

}  // namespace
}  // namespace tazu::inference::schema
