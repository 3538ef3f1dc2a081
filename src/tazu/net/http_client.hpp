// The library's HTTP/1.1 client: TLS with verification always on, pooled
// keep-alive connections, time-outs, whole or streamed replies, redirects on
// request, proxies and a connect-to table. Status codes are never raised:
// the caller reads the reply and decides.
//   auto client = net::HttpClient::create({.read_timeout = 60.0});
//   auto reply = co_await client->send({.method = "POST", .url = url, .body = body});
//   auto stream = co_await client->stream(req); while (auto p = co_await stream.next()) ...
// A request keeps what it needs alive: the client may be dropped meanwhile.
// With g++ 12, pass a named request or a function's result inside coroutines:
// that compiler destroys an aggregate `{...}` temporary in a co_await twice.
// Thread safety: one client may be shared by coroutines on any executors and
// threads; a connection is reused only on the executor that opened it.
#pragma once
#include <memory>

#include "tazu/core/awaitable.hpp"
#include "tazu/net/http_client_options.hpp"
#include "tazu/net/http_request.hpp"
#include "tazu/net/http_response.hpp"
#include "tazu/net/http_stream.hpp"

namespace tazu::net {

namespace detail {
class Connector;
class ConnectionPool;
}  // namespace detail

class HttpClient {
 public:
  struct Impl;

  // Throws core::ValueError for bad settings (an unreadable CA file, a
  // malformed connect-to entry or proxy URL).
  static std::shared_ptr<HttpClient> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole reply. Raises net::TransportError
  // for transport failures (see transport_error.hpp), never for a status.
  core::Awaitable<HttpResponse> send(HttpRequest request);
  // Sends the request and returns once the reply's headers are in.
  core::Awaitable<HttpStream> stream(HttpRequest request);

  // Closes idle connections; later requests raise core::RuntimeError. A
  // caller's own client is never closed by the library.
  void close() noexcept;
  bool is_closed() const noexcept;

  const HttpClientOptions& options() const noexcept;
  // Connections open (in use or idle) and idle, for tests and benchmarks.
  std::size_t open_connections() const;
  std::size_t idle_connections() const;

  // The connector shared with the WebSocket client (same trust and proxies).
  detail::Connector& connector() const noexcept;

 private:
  explicit HttpClient(std::shared_ptr<Impl> impl);
  static core::Awaitable<HttpStream> run_stream(std::shared_ptr<Impl> impl, HttpRequest request);
  static core::Awaitable<HttpResponse> run_send(std::shared_ptr<Impl> impl, HttpRequest request);
  std::shared_ptr<Impl> impl_;
};

}  // namespace tazu::net
