/*
 * Drives WebSocketClient against a FakeServer. One test covers a TLS session that echoes text and
 * binary frames and ends with a client close. Another covers a server close, a refused upgrade
 * that surfaces as WebSocketHandshakeError, and transport failures for an oversized message, a
 * dropped connection and an https URL. Client coroutines run to completion under run(), while
 * server handlers run on the server's own thread.
 */
#include "tazu/net/websocket_client.hpp"

#include <future>

#include <gtest/gtest.h>

#include "tazu/net/transport_error.hpp"
#include "tazu/net/websocket_error.hpp"
#include "tests/support/fake_http_client.hpp"

namespace tazu::net {
namespace {

using testing::FakeServer;
using testing::FakeWebSocket;
using testing::run;

WebSocketOptions with_auth(std::string key) {
  return WebSocketOptions{.headers = {{"Authorization", "Bearer " + key}}, .subprotocols = {"realtime"}};
}

TEST(WebSocketClient, EchoesTextAndBinaryOverTlsAndClosesWithACode) {
  // TLS with a leaf certificate for api.openai.com. The client below reaches this server through
  // its connect-to table, so the real host name appears in the URL and in the Host header.
  FakeServer server({.tls = true, .hosts = {"api.openai.com"}});
  // The server side runs on the fake server's thread and sees the close only
  // after the client's close handshake has completed: wait for it.
  std::promise<std::optional<std::uint16_t>> server_saw_close;
  server.on("GET", "/v1/realtime").websocket([&](FakeWebSocket& ws) -> core::Awaitable<void> {
    // The server pings first. Because the first read below must return the echo, the ping must not
    // surface as a message.
    co_await ws.ping("are you there");
    // read() yields an empty result once the client's close arrives, which ends the loop.
    while (auto m = co_await ws.read()) {
      if (m->binary) co_await ws.send_binary(m->data);
      else co_await ws.send_text("echo: " + m->data);
    }
    server_saw_close.set_value(ws.client_close_code());
  });
  auto http = testing::make_fake_http_client(server, {"api.openai.com:443"});
  run([&]() -> core::Awaitable<void> {
    auto ws = co_await WebSocketClient::connect(http, "wss://api.openai.com/v1/realtime?model=gpt-realtime",
                                                with_auth("sk-test"));
    co_await ws->send_text(R"({"type":"session.update"})");
    auto text = co_await ws->read();
    EXPECT_EQ(text->data, R"(echo: {"type":"session.update"})");
    EXPECT_FALSE(text->binary);
    co_await ws->send_binary(std::string("\x00\x01\x02", 3));
    auto bin = co_await ws->read();
    EXPECT_EQ(bin->data, std::string("\x00\x01\x02", 3));
    EXPECT_TRUE(bin->binary);
    co_await ws->close(4000, "done");
    EXPECT_FALSE(ws->is_open());
  });
  // A ten-second bound makes a hung server handler fail the test instead of blocking it.
  auto close_seen = server_saw_close.get_future();
  ASSERT_EQ(close_seen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(close_seen.get(), 4000);
  auto upgrade = server.last_request();
  EXPECT_EQ(upgrade.target, "/v1/realtime?model=gpt-realtime");
  EXPECT_EQ(upgrade.header("authorization"), "Bearer sk-test");
  EXPECT_EQ(upgrade.header("sec-websocket-protocol"), "realtime");
  EXPECT_EQ(upgrade.header("host"), "api.openai.com");
}

TEST(WebSocketClient, ReportsTheServersCloseAndRefusedUpgrades) {
  FakeServer server;
  server.on("GET", "/going-away").websocket([](FakeWebSocket& ws) -> core::Awaitable<void> {
    co_await ws.send_text(R"({"type":"error","error":{"code":"session_expired"}})");
    co_await ws.close(1001, "session expired");
  });
  server.on("GET", "/denied").reply(401, Json{{"error", {{"message", "Incorrect API key"}}}},
                                    {{"x-request-id", "req_1"}});
  server.on("GET", "/big").websocket([](FakeWebSocket& ws) -> core::Awaitable<void> {
    co_await ws.send_text(std::string(2000, 'x'));
    co_await ws.read();
  });
  server.on("GET", "/drop").websocket([](FakeWebSocket& ws) -> core::Awaitable<void> {
    ws.drop();
    co_return;
  });
  // This client has no connect-to mapping, so it dials the loopback address in the URL directly.
  auto http = HttpClient::create({.trust_env = false});
  const std::string base = "ws://" + server.address();
  run([&]() -> core::Awaitable<void> {
    auto ws = co_await WebSocketClient::connect(http, base + "/going-away");
    auto m = co_await ws->read();
    EXPECT_NE(m->data.find("session_expired"), std::string::npos);
    // After the server's close frame, read() returns an empty result and the close code and reason
    // become readable.
    EXPECT_FALSE(co_await ws->read());
    EXPECT_EQ(ws->close_code(), 1001);
    EXPECT_EQ(ws->close_reason(), "session expired");
  });

  try {
    run(WebSocketClient::connect(http, base + "/denied", with_auth("sk-SECRET")));
    ADD_FAILURE() << "upgrade accepted";
  } catch (const WebSocketHandshakeError& e) {
    EXPECT_EQ(e.status_code(), 401);
    EXPECT_EQ(e.response()->body["error"]["message"], "Incorrect API key");
    EXPECT_EQ(e.response()->header("x-request-id"), "req_1");
    // The handshake error's message must not contain the key sent in the Authorization header.
    EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
  }

  // Runs connect and one read, then returns the kind of the TransportError thrown. If nothing is
  // thrown, it records a failure and returns InvalidUrl only so the lambda has a value.
  auto expect_error = [&](const std::string& path, WebSocketOptions options) {
    try {
      run([&]() -> core::Awaitable<void> {
        auto ws = co_await WebSocketClient::connect(http, base + path, options);
        co_await ws->read();
      });
    } catch (const TransportError& e) {
      return e.kind();
    }
    ADD_FAILURE() << "no error for " << path;
    return TransportErrorKind::InvalidUrl;
  };
  // A 2000-byte message exceeds the 1000-byte limit and is reported as a remote protocol error.
  EXPECT_EQ(expect_error("/big", WebSocketOptions{.max_message_bytes = 1000}), TransportErrorKind::RemoteProtocolError);
  auto dropped = expect_error("/drop", {});
  // A dropped connection may show up as either kind, depending on timing.
  EXPECT_TRUE(dropped == TransportErrorKind::RemoteProtocolError || dropped == TransportErrorKind::ReadError);
  EXPECT_THROW(run(WebSocketClient::connect(http, "https://" + server.address() + "/")), TransportError);
}

}  // namespace
}  // namespace tazu::net
