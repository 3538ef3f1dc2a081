// The server side of one WebSocket connection of a FakeServer route: a
// scripted handler reads the client's messages and sends its own.
//   server.on("GET", "/v1/realtime").websocket([](testing::FakeWebSocket& ws) -> core::Awaitable<void> {
//     while (auto m = co_await ws.read()) co_await ws.send_text("got " + m->data);
//   });
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tazu/core/awaitable.hpp"
#include "recorded_request.hpp"

namespace tazu::testing {

struct WsMessage {
  std::string data;
  bool binary = false;
};

class FakeWebSocket {
 public:
  virtual ~FakeWebSocket() = default;
  // The next message; none once the client closed (or the connection broke).
  virtual core::Awaitable<std::optional<WsMessage>> read() = 0;
  virtual core::Awaitable<void> send_text(std::string text) = 0;
  virtual core::Awaitable<void> send_binary(std::string data) = 0;
  virtual core::Awaitable<void> ping(std::string payload = {}) = 0;
  // Sends a close frame with this code and waits for the client's reply.
  virtual core::Awaitable<void> close(std::uint16_t code, std::string reason = {}) = 0;
  // Drops the TCP connection without a close frame.
  virtual void drop() = 0;
  // The close code the client sent, once read() returned none.
  virtual std::optional<std::uint16_t> client_close_code() const = 0;
  // The upgrade request.
  const RecordedRequest& request() const { return request_; }

 protected:
  RecordedRequest request_;
};

}  // namespace tazu::testing
