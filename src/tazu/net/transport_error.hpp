// The failures of the HTTP and WebSocket transport, each with the qualified
// type names that error tables use for it (most-derived first). This is the
// one place where a transport failure gets its names; nothing else spells them.
//   try { co_await client->send(req); }
//   catch (const net::TransportError& e) { if (e.is_timeout()) ...; e.is_a("httpx.ConnectError"); }
#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/library_error.hpp"

namespace tazu::net {

enum class TransportErrorKind {
  // The TCP connection, proxy tunnel or TLS handshake failed (refused,
  // unreachable, DNS failure, certificate or host-name verification failed).
  // A retry may help, except for a certificate failure.
  ConnectError,
  // Connecting (DNS, TCP, proxy tunnel, TLS) took longer than the connect
  // time-out. A retry may help.
  ConnectTimeout,
  // No byte of the reply arrived within the read time-out (also between body
  // chunks of a stream), or the whole-request time-out passed while reading.
  // A retry may help.
  ReadTimeout,
  // Sending the request took longer than the write time-out. A retry may help.
  WriteTimeout,
  // No pooled connection became free within the pool time-out. A retry may help.
  PoolTimeout,
  // Reading from the connection failed (reset by the peer). A retry may help.
  ReadError,
  // Writing to the connection failed (reset, broken pipe). A retry may help.
  WriteError,
  // Closing the connection failed. A retry may help.
  CloseError,
  // The peer broke the protocol: a malformed status line, header or chunk, a
  // body cut short, a connection closed before the reply. A retry may help.
  RemoteProtocolError,
  // The request could not be sent as given (an invalid header name or value).
  // Retrying never helps.
  LocalProtocolError,
  // The proxy refused the tunnel (a non-2xx reply to CONNECT). Retrying
  // rarely helps.
  ProxyError,
  // The URL's scheme is not one this transport speaks, or a redirect asked
  // for another scheme. Retrying never helps.
  UnsupportedProtocol,
  // The reply body could not be decoded (corrupt gzip data). A retry may help.
  DecodingError,
  // A reply redirected more often than the request allows. Retrying never helps.
  TooManyRedirects,
  // The URL could not be parsed. Retrying never helps.
  InvalidUrl,
};

// The qualified type names of a kind, most-derived first.
const std::vector<std::string>& transport_type_names(TransportErrorKind kind);

class TransportError : public core::LibraryError {
 public:
  TransportError(TransportErrorKind kind, std::string message, std::exception_ptr cause = nullptr)
      : LibraryError(std::move(message), transport_type_names(kind), std::nullopt, std::move(cause)),
        kind_(kind) {}

  TransportErrorKind kind() const noexcept { return kind_; }
  bool is_timeout() const noexcept {
    return kind_ == TransportErrorKind::ConnectTimeout || kind_ == TransportErrorKind::ReadTimeout ||
           kind_ == TransportErrorKind::WriteTimeout || kind_ == TransportErrorKind::PoolTimeout;
  }

 private:
  TransportErrorKind kind_;
};

}  // namespace tazu::net
