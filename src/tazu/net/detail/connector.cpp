/*
 * Opens a connection to a URL. It resolves the first hop (the target, its proxy, or a connect-to
 * override of either) and connects TCP under one deadline. When a proxy applies, it tunnels
 * through it with CONNECT, and for secure URLs it runs a verified TLS handshake on top. The
 * constructor parses connect-to entries and builds one shared TLS client context. pool_key names
 * the route by scheme, target, and proxy with its user, so pooled connections are reused only for
 * the same route. A lapsed deadline becomes ConnectTimeout, cancellation stays operation_aborted,
 * and other failures become TransportError.
 */
#include "tazu/net/detail/connector.hpp"

#include <openssl/ssl.h>
#include <algorithm>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>

#include "tazu/core/exceptions.hpp"
#include "tazu/net/detail/trust_store.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::net::detail {

namespace asio = boost::asio;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

namespace {

// Completion token that returns error codes in a tuple instead of throwing, so each step can sort
// timeout, cancellation and failure.
constexpr auto kTuple = asio::as_tuple(use_awaitable);

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Cancellation is rethrown as operation_aborted, not as a TransportError, so callers can tell the
// two apart.
[[noreturn]] void throw_cancelled(const boost::system::error_code& ec) {
  throw boost::system::system_error(ec);
}

// A host containing ':' is an IPv6 literal and gets brackets: host "::1" with port 8080 gives
// "[::1]:8080".
std::string hop_text(const std::string& host, std::uint16_t port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string base64(const std::string& s) {
  // encoded_size gives the padded length; the result is trimmed to what encode actually wrote.
  std::string out(beast::detail::base64::encoded_size(s.size()), '\0');
  out.resize(beast::detail::base64::encode(out.data(), s.data(), s.size()));
  return out;
}

}  // namespace

Connector::Connector(const HttpClientOptions& options)
    : options_(options),
      proxies_(ProxyConfig::from(options)),
      tls_(std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client)) {
  for (const auto& entry : options.connect_to) {
    // Splitting at the last colon keeps an IPv6 address's own colons: "[::1]:8443" gives host
    // "::1" (brackets stripped below) and port 8443.
    auto colon = entry.to.rfind(':');
    // "from" is only checked for a colon; it is then used whole as the lookup key.
    if (colon == std::string::npos || entry.from.rfind(':') == std::string::npos) {
      throw core::ValueError("A connect-to entry must read 'host:port' to 'address:port'.");
    }
    std::string host = entry.to.substr(0, colon);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = 0;
    // stoi failures, whether non-numeric or outside int range, fall through to the range check as
    // port 0.
    try {
      port = std::stoi(entry.to.substr(colon + 1));
    } catch (const std::exception&) {
      port = 0;
    }
    if (port <= 0 || port > 65535) throw core::ValueError("A connect-to entry has an invalid port.");
    std::string from = entry.from;
    // Lowercased before becoming the key: "API.Example.com:443" is stored as
    // "api.example.com:443".
    std::transform(from.begin(), from.end(), from.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    connect_to_[from] = Hop{host, static_cast<std::uint16_t>(port)};
  }
  SSL_CTX* ctx = tls_->native_handle();
  // SSL_MODE_RELEASE_BUFFERS lets OpenSSL free a connection's read and write buffers while they
  // are unused, which trims idle pooled connections.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  install_system_trust(ctx, /*private_copy=*/!options.ca_file.empty());
  boost::system::error_code ec;
  if (!options.ca_file.empty()) {
    // load_verify_file adds the CA file's certificates to the trust installed above rather than
    // replacing it.
    tls_->load_verify_file(options.ca_file, ec);
    if (ec) throw core::ValueError("Cannot load the CA file '" + options.ca_file + "'.");
  }
  // With verify_peer, the handshake fails when the certificate chain, or the name set in open,
  // does not verify.
  tls_->set_verify_mode(asio::ssl::verify_peer);
}

const Url* Connector::proxy_for(const Url& target) const {
  // A connect-to entry for the target wins: it is reached directly.
  if (connect_to_.count(target.host + ":" + std::to_string(target.port))) return nullptr;
  return proxies_.proxy_for(target);
}

Connector::Hop Connector::first_hop(const Url& target, const Url* proxy) const {
  // The override applies to whatever is dialled first, so an entry for the proxy's host:port
  // redirects the proxy connection too.
  Hop hop = proxy ? Hop{proxy->host, proxy->port} : Hop{target.host, target.port};
  auto it = connect_to_.find(hop.host + ":" + std::to_string(hop.port));
  if (it != connect_to_.end()) return it->second;
  return hop;
}

std::string Connector::pool_key(const Url& target) const {
  std::string key = target.scheme + "://" + hop_text(target.host, target.port);
  if (const Url* proxy = proxy_for(target)) key += " via " + hop_text(proxy->host, proxy->port) + " " + proxy->user;
  return key;
}

core::Awaitable<std::unique_ptr<Connection>> Connector::open(const Url& target,
                                                             Clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto ex = co_await asio::this_coro::executor;
  const Url* proxy = proxy_for(target);
  Hop hop = first_hop(target, proxy);
  const std::string where = hop_text(target.host, target.port);
  // where names the target even when a proxy or an override address is dialled, so messages name
  // what the caller asked for.
  auto timeout_error = [&] {
    return TransportError(TransportErrorKind::ConnectTimeout, "Timed out connecting to " + where + ".");
  };

  // DNS, bounded by the deadline.
  tcp::resolver resolver(ex);
  asio::steady_timer timer(ex, deadline);
  // The || operator races the resolve against the deadline timer and cancels the loser; index()
  // tells which finished first.
  auto resolved = co_await (resolver.async_resolve(hop.host, std::to_string(hop.port), kTuple) ||
                            timer.async_wait(kTuple));
  if (resolved.index() == 1) {
    auto [tec] = std::get<1>(resolved);
    // A timer finishing with operation_aborted means this coroutine was cancelled, since the timer
    // won the race and was not stopped by a resolve.
    if (tec == asio::error::operation_aborted) throw_cancelled(tec);
    throw timeout_error();
  }
  auto [rec, endpoints] = std::get<0>(resolved);
  if (rec == asio::error::operation_aborted) throw_cancelled(rec);
  if (rec) {
    throw TransportError(TransportErrorKind::ConnectError,
                         "Cannot resolve " + hop_text(hop.host, hop.port) + ": " + rec.message() + ".");
  }

  beast::tcp_stream stream(ex);
  // tcp_stream's own expiry bounds the connect over all resolved endpoints; a lapse shows as
  // beast::error::timeout.
  stream.expires_at(deadline);
  auto [cec, ep] = co_await stream.async_connect(endpoints, kTuple);
  if (cec == beast::error::timeout) throw timeout_error();
  if (cec == asio::error::operation_aborted) throw_cancelled(cec);
  if (cec) {
    throw TransportError(TransportErrorKind::ConnectError,
                         (proxy ? "Cannot connect to proxy " : "Cannot connect to ") +
                             hop_text(hop.host, hop.port) + ": " + cec.message() + ".");
  }
  // Disables Nagle's algorithm so small request writes go out at once.
  stream.socket().set_option(tcp::no_delay(true));

  if (proxy) {
    // CONNECT uses the authority form "host:port" as its target, with HTTP/1.1 (version 11).
    http::request<http::empty_body> req{http::verb::connect, hop_text(target.host, target.port), 11};
    req.set(http::field::host, hop_text(target.host, target.port));
    // Basic credentials are sent only when the proxy URL carries a user or password.
    if (!proxy->user.empty() || !proxy->password.empty()) {
      req.set(http::field::proxy_authorization, "Basic " + base64(proxy->user + ":" + proxy->password));
    }
    stream.expires_at(deadline);
    auto [wec, wn] = co_await http::async_write(stream, req, kTuple);
    if (wec == beast::error::timeout) throw timeout_error();
    if (wec == asio::error::operation_aborted) throw_cancelled(wec);
    if (wec) throw TransportError(TransportErrorKind::ProxyError, "Proxy tunnel failed: " + wec.message() + ".");
    beast::flat_buffer buf;
    http::response_parser<http::empty_body> parser;
    // skip(true) makes the parser expect no body whatever the headers say, so reading stops after
    // the header of the CONNECT reply.
    parser.skip(true);
    auto [rdec, rn] = co_await http::async_read_header(stream, buf, parser, kTuple);
    if (rdec == beast::error::timeout) throw timeout_error();
    if (rdec == asio::error::operation_aborted) throw_cancelled(rdec);
    if (rdec) throw TransportError(TransportErrorKind::ProxyError, "Proxy tunnel failed: " + rdec.message() + ".");
    unsigned status = parser.get().result_int();
    if (status < 200 || status >= 300) {
      throw TransportError(TransportErrorKind::ProxyError,
                           "Proxy refused the tunnel with status " + std::to_string(status) + ".");
    }
    // Bytes past the header would belong to the tunnel, but buf is discarded after this step, so
    // they would be lost.
    if (buf.size() != 0) {
      throw TransportError(TransportErrorKind::ProxyError, "Proxy sent bytes before the tunnel opened.");
    }
  }

  if (!target.is_secure()) {
    // Clears the connect deadline so it does not fire later on the returned connection.
    stream.expires_never();
    co_return std::make_unique<Connection>(std::move(stream));
  }

  // TLS runs over the same socket, inside the proxy tunnel when there is one.
  TlsStream tls(std::move(stream), *tls_);
  SSL* ssl = tls.native_handle();
  // An IP literal is checked against the certificate's IP entries and sent no SNI, which may not
  // carry an IP address. A name gets SNI and hostname verification.
  if (is_ip_literal(target.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), target.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, target.host.c_str());
    SSL_set1_host(ssl, target.host.c_str());
  }
  // A wildcard must cover a whole label: "*.example.com" can match, "w*.example.com" never does.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  beast::get_lowest_layer(tls).expires_at(deadline);
  auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
  if (hec == beast::error::timeout) throw timeout_error();
  if (hec == asio::error::operation_aborted) throw_cancelled(hec);
  if (hec) {
    // A certificate that fails to verify is reported with OpenSSL's reason; any other failure is
    // reported with the handshake error.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      throw TransportError(TransportErrorKind::ConnectError,
                           "TLS certificate verification failed for " + where + ": " +
                               X509_verify_cert_error_string(verify) + ".");
    }
    throw TransportError(TransportErrorKind::ConnectError,
                         "TLS handshake with " + where + " failed: " + hec.message() + ".");
  }
  // Same as for plain TCP: the connect deadline must not outlive the handshake.
  beast::get_lowest_layer(tls).expires_never();
  co_return std::make_unique<Connection>(std::move(tls));
}

}  // namespace tazu::net::detail
