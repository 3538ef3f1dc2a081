// Opens transport connections as the client's settings say: the connect-to
// table, a proxy tunnel (CONNECT), then TLS with SNI and certificate and
// host-name verification. Shared by the HTTP and WebSocket clients.
//   detail::Connector connector(options);
//   auto conn = co_await connector.open(Url::parse("https://api.openai.com/"), deadline);
#pragma once
#include <boost/asio/ssl/context.hpp>
#include <map>
#include <memory>
#include <string>

#include "tazu/core/awaitable.hpp"
#include "tazu/net/detail/connection.hpp"
#include "tazu/net/detail/proxy_config.hpp"
#include "tazu/net/http_client_options.hpp"
#include "tazu/net/url.hpp"

namespace tazu::net::detail {

class Connector {
 public:
  // Throws core::ValueError when the CA file cannot be loaded or a
  // connect-to entry is malformed.
  explicit Connector(const HttpClientOptions& options);

  // A connected (and for https/wss, TLS-verified) connection on the calling
  // coroutine's executor. Raises TransportError: ConnectError, ConnectTimeout
  // (past `deadline`), ProxyError.
  core::Awaitable<std::unique_ptr<Connection>> open(const Url& target, Clock::time_point deadline);

  // Connections are reused only between requests with the same key.
  std::string pool_key(const Url& target) const;

 private:
  struct Hop {
    std::string host;
    std::uint16_t port;
  };
  Hop first_hop(const Url& target, const Url* proxy) const;
  const Url* proxy_for(const Url& target) const;

  HttpClientOptions options_;
  ProxyConfig proxies_;
  std::map<std::string, Hop> connect_to_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
};

}  // namespace tazu::net::detail
