// A reply whose headers have arrived and whose body is read piece by piece,
// as it comes (SSE streams, large downloads). Reading it to the end gives the
// connection back to the pool; dropping it early closes the connection.
//   auto s = co_await client->stream(req);
//   while (auto piece = co_await s.next()) decoder.feed(*piece);
// Not thread-safe: one coroutine reads a stream at a time.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "tazu/core/awaitable.hpp"
#include "tazu/net/headers.hpp"
#include "tazu/net/http_response.hpp"

namespace tazu::net {

class HttpClient;

class HttpStream {
 public:
  struct State;

  HttpStream(HttpStream&&) noexcept;
  HttpStream& operator=(HttpStream&&) noexcept;
  ~HttpStream();

  int status() const;
  const std::string& reason() const;
  const Headers& headers() const;
  // The redacted URL that gave this reply.
  const std::string& url() const;

  // The next decoded body bytes, or none after the last. Raises
  // TransportError: ReadTimeout when no byte came within the read time-out
  // (or the whole-request time-out passed), RemoteProtocolError when the body
  // is malformed or cut short, ReadError on a reset, DecodingError on corrupt
  // gzip data. A body never ends short without an error.
  core::Awaitable<std::optional<std::string>> next();
  // The rest of the body.
  core::Awaitable<std::string> read_all();
  // The whole reply (status, headers and the rest of the body).
  core::Awaitable<HttpResponse> read_response();
  // True after the last body byte was read.
  bool done() const noexcept;
  // Drops the connection if the body was not read to the end.
  void close() noexcept;

 private:
  friend class HttpClient;
  explicit HttpStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tazu::net
