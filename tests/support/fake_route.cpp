/*
 * These builder methods fill a FakeRoute's Script, which the server copies when it picks the
 * route. The two reply calls and chunks() overwrite status, headers, pieces and the chunked and
 * raw flags. Modifiers set one field and leave the rest, and every method returns the route so
 * calls chain.
 */
#include "fake_route.hpp"

namespace tazu::testing {

FakeRoute& FakeRoute::reply(int status, std::string body, net::Headers headers) {
  script_.status = status;
  script_.headers = std::move(headers);
  // The whole body is a single piece, which the server sends with a Content-Length because chunked
  // is false.
  script_.pieces = {std::move(body)};
  script_.chunked = false;
  script_.is_raw = false;
  return *this;
}

FakeRoute& FakeRoute::reply(int status, const Json& body, net::Headers headers) {
  // A JSON content type is added only when the caller gave none, and the serialized JSON then goes
  // out as a plain body.
  if (!headers.contains("content-type")) headers.add("Content-Type", "application/json");
  return reply(status, body.dump(), std::move(headers));
}

FakeRoute& FakeRoute::sse(std::vector<std::string> events, Millis gap) {
  // Appends the blank line that ends an SSE event, so each chunk carries exactly one complete
  // event.
  for (auto& e : events) e += "\n\n";
  return chunks(200, std::move(events), {{"Content-Type", "text/event-stream"}}, gap);
}

FakeRoute& FakeRoute::chunks(int status, std::vector<std::string> pieces, net::Headers headers,
                             Millis gap) {
  script_.status = status;
  script_.headers = std::move(headers);
  script_.pieces = std::move(pieces);
  script_.chunked = true;
  script_.is_raw = false;
  script_.gap = gap;
  return *this;
}

// Sets only the raw flag and bytes. The server honours stall, delay and a plain reset before it
// sends these bytes in place of a composed reply.
FakeRoute& FakeRoute::raw(std::string bytes) {
  script_.is_raw = true;
  script_.raw_bytes = std::move(bytes);
  return *this;
}

FakeRoute& FakeRoute::gzip() {
  script_.gzip = true;
  return *this;
}

FakeRoute& FakeRoute::delay(Millis d) {
  script_.delay = d;
  return *this;
}

FakeRoute& FakeRoute::close_mid_body() {
  script_.close_mid_body = true;
  return *this;
}

FakeRoute& FakeRoute::reset() {
  script_.reset = true;
  return *this;
}

FakeRoute& FakeRoute::stall_after_headers() {
  script_.stall_after_headers = true;
  return *this;
}

FakeRoute& FakeRoute::stall() {
  script_.stall = true;
  return *this;
}

FakeRoute& FakeRoute::close_connection() {
  script_.close_after = true;
  return *this;
}

FakeRoute& FakeRoute::times(int n) {
  // Zero makes the route unused. The server lowers a positive count on each match, and a negative
  // count never runs out.
  script_.remaining = n;
  return *this;
}

FakeRoute& FakeRoute::websocket(WsHandler handler) {
  script_.websocket = std::move(handler);
  return *this;
}

FakeRoute& FakeRoute::websocket_echo() {
  return websocket([](FakeWebSocket& ws) -> core::Awaitable<void> {
    while (auto m = co_await ws.read()) {
      if (m->binary) {
        co_await ws.send_binary(m->data);
      } else {
        co_await ws.send_text(m->data);
      }
    }
  });
}

}  // namespace tazu::testing
