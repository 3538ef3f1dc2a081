// A WebSocket upgrade the server refused with an ordinary HTTP reply (401,
// 403, 404, 400, 429, ...): the status and body are kept so that a caller can
// classify it like any provider error. Retrying helps only for 429 and 5xx.
//   try { co_await WebSocketClient::connect(http, url); }
//   catch (const net::WebSocketHandshakeError& e) { e.status_code(); e.response()->body; }
#pragma once
#include "tazu/core/library_error.hpp"

namespace tazu::net {

class WebSocketHandshakeError : public core::LibraryError {
 public:
  WebSocketHandshakeError(std::string message, core::ErrorResponse response)
      : LibraryError(std::move(message),
                     {"websockets.exceptions.InvalidStatus", "websockets.exceptions.InvalidHandshake",
                      "websockets.exceptions.WebSocketException"},
                     std::move(response)) {}
};

}  // namespace tazu::net
