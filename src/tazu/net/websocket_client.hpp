// A WebSocket client over the HTTP client's transport (the same trust store,
// extra CA, proxy and connect-to table): upgrade headers for auth, text and
// binary messages, pings (pongs are automatic), close with a code, and a cap
// on the size of a received message.
//   auto ws = co_await net::WebSocketClient::connect(http, "wss://api.openai.com/v1/realtime?model=m",
//                                                   {.headers = {{"Authorization", "Bearer " + key.reveal()}}});
//   co_await ws->send_text(event.dump()); while (auto m = co_await ws->read()) handle(m->data);
// One reader and one writer may run at once; not for use from several threads.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/net/headers.hpp"
#include "tazu/net/http_client.hpp"

namespace tazu::net {

struct WebSocketOptions {
  // Sent with the upgrade request (Authorization, api-key, ...).
  Headers headers;
  // Offered in Sec-WebSocket-Protocol, in order.
  std::vector<std::string> subprotocols;
  // A received message larger than this raises RemoteProtocolError.
  std::size_t max_message_bytes = 16 * 1024 * 1024;
};

struct WebSocketMessage {
  std::string data;
  bool binary = false;
};

class WebSocketClient {
 public:
  struct Impl;

  // Connects and upgrades a ws:// or wss:// URL on the calling coroutine's
  // executor, within the HTTP client's connect time-out. Raises
  // TransportError for transport failures and WebSocketHandshakeError when
  // the server answers the upgrade with an HTTP reply.
  static core::Awaitable<std::unique_ptr<WebSocketClient>> connect(std::shared_ptr<HttpClient> http,
                                                                   std::string url,
                                                                   WebSocketOptions options = {});
  ~WebSocketClient();

  // The next message, or none once the peer closed (see close_code()).
  // Raises TransportError: ReadError on a reset, RemoteProtocolError on a
  // protocol violation or an oversized message.
  core::Awaitable<std::optional<WebSocketMessage>> read();
  core::Awaitable<void> send_text(std::string_view text);
  core::Awaitable<void> send_binary(std::string_view data);
  core::Awaitable<void> ping(std::string_view payload = {});
  // Sends a close frame and waits for the peer's.
  core::Awaitable<void> close(std::uint16_t code = 1000, std::string_view reason = {});

  bool is_open() const noexcept;
  // The code and reason of the peer's close frame, once it came.
  std::optional<std::uint16_t> close_code() const noexcept;
  const std::string& close_reason() const noexcept;
  // The subprotocol the server chose, if any.
  const std::string& subprotocol() const noexcept;

 private:
  explicit WebSocketClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tazu::net
