// One open transport connection (plain TCP or TLS over TCP) with its read
// buffer and pool bookkeeping. Private to net/: only the client, the pool and
// the WebSocket client use it.
//   auto conn = co_await connector.open(url, deadline);
//   co_await conn->visit([&](auto& s) { return http::async_write(s, req, use_awaitable); });
#pragma once
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tazu/core/awaitable.hpp"

namespace tazu::net::detail {

namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

struct Connection {
  explicit Connection(beast::tcp_stream s) : plain(std::move(s)) {}
  explicit Connection(TlsStream s) : tls(std::move(s)) {}

  std::optional<beast::tcp_stream> plain;
  std::optional<TlsStream> tls;
  beast::flat_buffer buffer;
  std::string pool_key;
  std::uint64_t context_id = 0;  // the io_context it belongs to (ContextService)
  Clock::time_point idle_since{};
  bool reused = false;

  beast::tcp_stream& tcp() { return plain ? *plain : beast::get_lowest_layer(*tls); }
  core::Executor executor() { return tcp().get_executor(); }

  template <class F>
  decltype(auto) visit(F&& f) {
    if (plain) return f(*plain);
    return f(*tls);
  }

  // False when the peer has closed an idle connection or sent stray bytes.
  bool probe_idle() noexcept;
  // Closes the socket; with `reset`, sends an RST instead of a FIN.
  void close(bool reset = false) noexcept;
};

// Gives back a large read buffer that holds only a few bytes, keeping them.
void compact(beast::flat_buffer& buffer);

}  // namespace tazu::net::detail
