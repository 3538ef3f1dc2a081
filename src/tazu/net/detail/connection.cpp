/*
 * Socket-level helpers for pooled connections: a non-blocking liveness check before reuse, closing
 * with FIN or RST, and shrinking an oversized read buffer.
 */
#include "tazu/net/detail/connection.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tazu::net::detail {

bool Connection::probe_idle() noexcept {
  auto& sock = tcp().socket();
  if (!sock.is_open()) return false;
  char byte;
  // MSG_PEEK leaves any byte in the socket and MSG_DONTWAIT keeps the check from blocking. Only
  // "no data yet" counts as alive.
  ssize_t n = ::recv(sock.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  return false;  // 0: closed by the peer; >0: bytes nobody asked for
}

void Connection::close(bool reset) noexcept {
  boost::system::error_code ec;
  auto& sock = tcp().socket();
  if (!sock.is_open()) return;
  // A zero linger timeout makes close() abort the connection with an RST.
  if (reset) sock.set_option(boost::asio::socket_base::linger(true, 0), ec);
  sock.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

void compact(beast::flat_buffer& buffer) {
  // Only a buffer with over 1024 bytes of capacity that holds at most 256 bytes is rebuilt. Its
  // bytes go to a stack array, the storage is freed, and the bytes are copied back.
  if (buffer.capacity() <= 1024 || buffer.size() > 256) return;
  char keep[256];
  std::size_t n = boost::asio::buffer_copy(boost::asio::buffer(keep), buffer.data());
  buffer.clear();
  buffer.shrink_to_fit();
  if (n > 0) {
    auto dst = buffer.prepare(n);
    std::memcpy(dst.data(), keep, n);
    buffer.commit(n);
  }
}

}  // namespace tazu::net::detail
