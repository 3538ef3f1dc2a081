// The scripted answer of a FakeServer to one method and path. Builder calls
// chain; the last reply call wins, modifiers (delay, cut, reset, stall) add up.
//   server.on("POST", "/v1/responses").reply(200, Json{{"id", "resp_1"}});
//   server.on("POST", "/v1/chat/completions").sse({"data: {\"x\":1}", "data: [DONE]"});
//   server.on("POST", "/v1/chat/completions").sse(events).close_mid_body().reset();
//   server.on("GET", "/v1/models").times(1).reply(500, "oops");  // then the next route
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/net/headers.hpp"
#include "fake_websocket.hpp"

namespace tazu::testing {

using Millis = std::chrono::milliseconds;

class FakeRoute {
 public:
  using WsHandler = std::function<core::Awaitable<void>(FakeWebSocket&)>;

  // A whole reply with Content-Length.
  FakeRoute& reply(int status, std::string body, net::Headers headers = {});
  FakeRoute& reply(int status, const char* body, net::Headers headers = {}) {
    return reply(status, std::string(body), std::move(headers));
  }
  // A JSON reply ("Content-Type: application/json").
  FakeRoute& reply(int status, const Json& body, net::Headers headers = {});
  // A "text/event-stream" reply, chunked, one chunk per event; each event is
  // its lines without the closing blank line ("event: x\ndata: {...}").
  FakeRoute& sse(std::vector<std::string> events, Millis gap = Millis(0));
  // A chunked reply split into exactly these chunks, `gap` apart.
  FakeRoute& chunks(int status, std::vector<std::string> pieces, net::Headers headers = {},
                    Millis gap = Millis(0));
  // These bytes verbatim (garbage, malformed chunking), then a close.
  FakeRoute& raw(std::string bytes);
  // Gzip the body ("Content-Encoding: gzip").
  FakeRoute& gzip();
  // Wait before answering.
  FakeRoute& delay(Millis d);
  // Send the headers and about half the body, then close the connection.
  FakeRoute& close_mid_body();
  // Close with a TCP reset: at the cut with close_mid_body(), otherwise right
  // after the request, with no reply.
  FakeRoute& reset();
  // Send the headers (and the first chunk of a chunked reply), then nothing
  // until the client leaves.
  FakeRoute& stall_after_headers();
  // Answer nothing until the client leaves.
  FakeRoute& stall();
  // "Connection: close" and close after the reply.
  FakeRoute& close_connection();
  // Use this route for the next n matching requests only.
  FakeRoute& times(int n);
  // Accept a WebSocket upgrade and run the handler on the server's thread.
  FakeRoute& websocket(WsHandler handler);
  // Accept a WebSocket upgrade and echo every message until the client closes.
  FakeRoute& websocket_echo();

  // The compiled script (read by the server).
  struct Script {
    int status = 200;
    net::Headers headers;
    std::vector<std::string> pieces;
    bool chunked = false;
    bool is_raw = false;
    std::string raw_bytes;
    bool gzip = false;
    Millis delay{0};
    Millis gap{0};
    bool close_mid_body = false;
    bool reset = false;
    bool stall_after_headers = false;
    bool stall = false;
    bool close_after = false;
    WsHandler websocket;
    int remaining = -1;  // -1: unlimited
  };
  FakeRoute(std::string method, std::string path) : method_(std::move(method)), path_(std::move(path)) {}
  const std::string& method() const noexcept { return method_; }
  const std::string& path() const noexcept { return path_; }
  Script& script() noexcept { return script_; }

 private:
  std::string method_;
  std::string path_;
  Script script_;
};

}  // namespace tazu::testing
