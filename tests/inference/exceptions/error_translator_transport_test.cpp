// The translator end to end: real transport failures from the fake server
// come out as the invoker errors of the common strategy.
#include "tazu/inference/exceptions/error_translator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tazu/clients/provider_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/net/http_client.hpp"
#include "tests/support/fake_http_client.hpp"
#include "tests/support/fake_server.hpp"

namespace tazu::inference::exceptions {
namespace {

// Sends one request and returns what the translator makes of its failure. A
// reply with an error status is raised as a provider client layer raises it.
std::exception_ptr translated_failure(const std::shared_ptr<net::HttpClient>& http, const std::string& url) {
  InvokerErrorTranslator translator(schema::ModelProvider::GROQ, "GroqLMInvoker");
  std::exception_ptr raw;
  try {
    // The translator is built for the Groq provider with the invoker class name that every case
    // later reads back through class_name().
    auto reply = testing::run(http->send({.method = "POST", .url = url, .body = "{}"}));
    // testing::run drives the send to completion; a reset, a garbage reply, a cut body or a
    // stalled read throws out of here and is caught below as the raw failure.
    if (reply.ok()) return nullptr;
    Json body;
    try {
      body = reply.json();
    } catch (const std::exception&) {
      // A body that is not JSON, such as the "teapot" of the 418 case, is kept as its raw text.
      body = reply.body;
    }
    // Raising the status as a ProviderError with a Groq type name lets the status decide: 503
    // becomes ProviderOverloadedError and 429 ProviderRateLimitError, while 418, which has no row,
    // is expected as InvokerRuntimeError.
    throw clients::ProviderError("Error code: " + std::to_string(reply.status), {"groq.APIStatusError"},
                                 core::ErrorResponse{reply.status, body, {}});
  } catch (...) {
    raw = std::current_exception();
  }
  return translator(raw);
}

TEST(ErrorTranslatorTransportTest, TransportFailuresBecomeInvokerErrors) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeRoute&)> script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"reset", [](auto& r) { r.reset(); }, "APIConnectionError"},
      {"garbage", [](auto& r) { r.raw("this is not HTTP\r\n\r\n"); }, "APIConnectionError"},
      {"cut body", [](auto& r) { r.reply(200, std::string(100, 'x')).close_mid_body(); }, "APIConnectionError"},
      {"stall", [](auto& r) { r.stall(); }, "APITimeoutError"},
      {"503", [](auto& r) { r.reply(503, Json{{"error", {{"message", "overloaded"}}}}); }, "ProviderOverloadedError"},
      {"429", [](auto& r) { r.reply(429, Json{{"error", "slow down"}}); }, "ProviderRateLimitError"},
      {"418", [](auto& r) { r.reply(418, std::string("teapot")); }, "InvokerRuntimeError"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh server, so a stalled or cut route cannot affect the next one.
    testing::FakeServer server({.tls = true, .hosts = {"api.groq.com"}});
    c.script(server.on("POST", "/openai/v1/chat/completions"));
    // The client sends api.groq.com:443 to the fake server, and the 0.3 second read timeout makes
    // the stall case end as APITimeoutError.
    auto http = testing::make_fake_http_client(server, {"api.groq.com:443"}, {.read_timeout = 0.3});
    auto out = translated_failure(http, "https://api.groq.com/openai/v1/chat/completions");
    const auto* e = error_cast<BaseInvokerError>(out);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->type_name(), c.expected) << c.name << ": " << e->verbose();
    EXPECT_EQ(e->class_name(), "GroqLMInvoker");
  }
}

TEST(ErrorTranslatorTransportTest, RefusedConnection) {
  std::string address;
  {
    // The server is destroyed at the end of this block, so nothing listens at its address and the
    // real client gets a refused connect.
    testing::FakeServer gone({.tls = true, .hosts = {"api.groq.com"}});
    address = gone.address();
  }
  net::HttpClientOptions options;
  options.connect_to.push_back({"api.groq.com:443", address});
  options.trust_env = false;
  auto out = translated_failure(net::HttpClient::create(options), "https://api.groq.com/openai/v1/chat/completions");
  const auto* e = error_cast<APIConnectionError>(out);
  ASSERT_NE(e, nullptr);
  // The refused connect is reported under the transport name httpx.ConnectError, one of the names
  // the common strategy maps to APIConnectionError.
  EXPECT_EQ(e->debug_info()["exception_name"], "httpx.ConnectError");
}

}  // namespace
}  // namespace tazu::inference::exceptions
