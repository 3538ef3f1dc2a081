/*
 * Opens a WebSocket by borrowing the HTTP client's connector for the TCP, proxy and TLS setup,
 * then runs Beast's upgrade handshake on the connection it returns. Impl holds either a plain or a
 * TLS stream, and Impl::visit sends every operation to whichever one connect() built. All I/O
 * completes through kTuple, so failures arrive as error codes; throw_ws_error turns them into
 * TransportError kinds in one place. When the peer closes, read() records the close code and
 * reason before returning an empty result.
 */
#include "tazu/net/websocket_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <algorithm>
#include <variant>

#include "tazu/net/detail/connector.hpp"
#include "tazu/net/transport_error.hpp"
#include "tazu/net/websocket_error.hpp"

namespace tazu::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The reading flag picks ReadError or WriteError only for failures that match none of the specific
// cases. Cancellation is rethrown unchanged as system_error so callers can tell it apart from
// transport failures.
[[noreturn]] void throw_ws_error(const boost::system::error_code& ec, bool reading) {
  if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
  // The size errors are checked before the category test below, which would otherwise report them
  // as a generic protocol error.
  if (ec == websocket::error::buffer_overflow || ec == websocket::error::message_too_big) {
    throw TransportError(TransportErrorKind::RemoteProtocolError,
                         "WebSocket message exceeds the size limit.");
  }
  // Any error in Beast's WebSocket category, found by comparing against a sample code's category,
  // is treated as a protocol violation.
  if (ec.category() == websocket::make_error_code(websocket::error::bad_opcode).category()) {
    throw TransportError(TransportErrorKind::RemoteProtocolError,
                         "WebSocket protocol error: " + ec.message() + ".");
  }
  // End of stream, or a TLS stream cut without close_notify, means the peer dropped the connection
  // without the closing handshake.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
    throw TransportError(TransportErrorKind::RemoteProtocolError,
                         "WebSocket connection closed without a close frame.");
  }
  throw TransportError(reading ? TransportErrorKind::ReadError : TransportErrorKind::WriteError,
                       std::string("WebSocket ") + (reading ? "read" : "write") + " failed: " + ec.message() + ".");
}

}  // namespace

struct WebSocketClient::Impl {
  using Plain = websocket::stream<beast::tcp_stream>;
  using Tls = websocket::stream<detail::TlsStream>;
  // Exactly one alternative holds a stream; connect() sets it once and nothing replaces it.
  std::variant<std::unique_ptr<Plain>, std::unique_ptr<Tls>> ws;
  std::optional<std::uint16_t> close_code;
  std::string close_reason;
  std::string subprotocol;

  // decltype(auto) passes on whatever f returns for the held stream type, whether an awaitable, a
  // bool or nothing.
  template <class F>
  decltype(auto) visit(F&& f) {
    return std::visit([&](auto& p) -> decltype(auto) { return f(*p); }, ws);
  }
};

core::Awaitable<std::unique_ptr<WebSocketClient>> WebSocketClient::connect(std::shared_ptr<HttpClient> http,
                                                                           std::string url_text,
                                                                           WebSocketOptions options) {
  Url url = Url::parse(url_text);
  if (url.scheme != "ws" && url.scheme != "wss") {
    throw TransportError(TransportErrorKind::UnsupportedProtocol,
                         "WebSocket URL has an unsupported protocol '" + url.scheme + "://'.");
  }
  // Headers are checked before any network I/O. A CR or LF would split a header line, a ':' in a
  // name would shift the name/value boundary, and a NUL byte in a value is rejected too.
  for (const auto& [name, value] : options.headers) {
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos ||
        value.find('\0') != std::string::npos) {
      throw TransportError(TransportErrorKind::LocalProtocolError, "Invalid value for header '" + name + "'.");
    }
  }
  const auto& o = http->options();
  // connect_timeout is in seconds as a double. For example, 5.0 gives the connector a deadline
  // five seconds from now, and the handshake below then gets its own separate five seconds.
  auto deadline = detail::Clock::now() + std::chrono::duration_cast<detail::Clock::duration>(
                                             std::chrono::duration<double>(o.connect_timeout));
  auto conn = co_await http->connector().open(url, deadline);
  auto impl = std::make_unique<Impl>();
  if (conn->tls) {
    impl->ws = std::make_unique<Impl::Tls>(std::move(*conn->tls));
  } else {
    impl->ws = std::make_unique<Impl::Plain>(std::move(*conn->plain));
  }
  websocket::response_type res;
  auto [ec] = co_await impl->visit([&](auto& ws) {
    // Any timer left on the transport is cleared so that only the handshake timeout set below
    // applies.
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(o.connect_timeout));
    // With no idle timeout and no automatic pings, a quiet connection stays open indefinitely;
    // ping() is the only way to probe it.
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws.set_option(t);
    ws.read_message_max(options.max_message_bytes);
    ws.set_option(websocket::stream_base::decorator([&options](websocket::request_type& req) {
      req.set(http::field::user_agent, "tazu_inference/0.1.0");
      for (const auto& [name, value] : options.headers) req.set(name, value);
      if (!options.subprotocols.empty()) {
        std::string joined;
        // Offers are joined in order, so {"a", "b"} is sent as "a, b".
        for (const auto& p : options.subprotocols) joined += (joined.empty() ? "" : ", ") + p;
        req.set(http::field::sec_websocket_protocol, joined);
      }
    }));
    return ws.async_handshake(res, url.authority(), url.target(), kTuple);
  });
  if (ec) {
    // A nonzero status means the server answered with an ordinary HTTP reply such as 401. It
    // becomes WebSocketHandshakeError carrying the status, the body parsed as JSON when possible
    // or otherwise kept as text, and only the retry and request-id headers.
    if (ec == websocket::error::upgrade_declined || res.result_int() != 0) {
      core::ErrorResponse r;
      r.status_code = static_cast<int>(res.result_int());
      try {
        r.body = Json::parse(res.body());
      } catch (const Json::exception&) {
        r.body = res.body();
      }
      for (const auto& f : res) {
        std::string name(f.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // rfind(..., 0) == 0 is a prefix test, so every header whose name starts with
        // "x-request-id" is kept.
        if (name == "retry-after" || name == "retry-after-ms" || name.rfind("x-request-id", 0) == 0 ||
            name == "request-id") {
          r.headers.emplace_back(name, std::string(f.value()));
        }
      }
      throw WebSocketHandshakeError(
          "WebSocket upgrade refused with status " + std::to_string(r.status_code) + ".", std::move(r));
    }
    // beast::error::timeout here comes from the handshake_timeout set above.
    if (ec == beast::error::timeout) {
      throw TransportError(TransportErrorKind::ConnectTimeout, "Timed out in the WebSocket handshake.");
    }
    throw_ws_error(ec, true);
  }
  if (auto it = res.find(http::field::sec_websocket_protocol); it != res.end()) {
    impl->subprotocol = std::string(it->value());
  }
  co_return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocketClient::~WebSocketClient() = default;

core::Awaitable<std::optional<WebSocketMessage>> WebSocketClient::read() {
  // A fresh buffer per call means each result holds exactly one complete message, with all of its
  // frames joined.
  beast::flat_buffer buffer;
  auto [ec, n] = co_await impl_->visit([&](auto& ws) { return ws.async_read(buffer, kTuple); });
  // websocket::error::closed means the peer's close frame arrived. Its code and reason are stored
  // so close_code() and close_reason() can report them after read() returns empty.
  if (ec == websocket::error::closed) {
    impl_->visit([&](auto& ws) {
      impl_->close_code = static_cast<std::uint16_t>(ws.reason().code);
      impl_->close_reason = std::string(ws.reason().reason.c_str());
    });
    co_return std::nullopt;
  }
  if (ec) throw_ws_error(ec, true);
  // got_binary() describes the message just read, which is why it is queried before any other
  // read.
  bool binary = impl_->visit([](auto& ws) { return ws.got_binary(); });
  co_return WebSocketMessage{beast::buffers_to_string(buffer.data()), binary};
}

core::Awaitable<void> WebSocketClient::send_text(std::string_view text) {
  auto [ec, n] = co_await impl_->visit([&](auto& ws) {
    // text(true) sets the opcode for the writes that follow. Setting it on every call keeps mixed
    // send_text and send_binary calls from inheriting each other's mode.
    ws.text(true);
    return ws.async_write(asio::buffer(text.data(), text.size()), kTuple);
  });
  if (ec) throw_ws_error(ec, false);
}

core::Awaitable<void> WebSocketClient::send_binary(std::string_view data) {
  auto [ec, n] = co_await impl_->visit([&](auto& ws) {
    ws.binary(true);
    return ws.async_write(asio::buffer(data.data(), data.size()), kTuple);
  });
  if (ec) throw_ws_error(ec, false);
}

core::Awaitable<void> WebSocketClient::ping(std::string_view payload) {
  // A control frame's payload is capped at 125 bytes, so a longer ping payload is cut to that
  // length.
  auto part = payload.substr(0, 125);
  websocket::ping_data data(part.data(), part.size());
  auto [ec] = co_await impl_->visit([&](auto& ws) { return ws.async_ping(data, kTuple); });
  if (ec) throw_ws_error(ec, false);
}

core::Awaitable<void> WebSocketClient::close(std::uint16_t code, std::string_view reason) {
  websocket::close_reason cr(static_cast<websocket::close_code>(code));
  // The close payload also carries the two-byte code, which leaves 123 bytes for the reason; a
  // longer reason is cut.
  auto part = reason.substr(0, 123);
  cr.reason.assign(part.data(), part.size());
  auto [ec] = co_await impl_->visit([&](auto& ws) { return ws.async_close(cr, kTuple); });
  // closed or eof here means the connection has already ended, so the close counts as complete
  // rather than as a failure.
  if (ec && ec != websocket::error::closed && ec != asio::error::eof) throw_ws_error(ec, false);
}

bool WebSocketClient::is_open() const noexcept {
  return impl_->visit([](auto& ws) { return ws.is_open(); });
}
std::optional<std::uint16_t> WebSocketClient::close_code() const noexcept { return impl_->close_code; }
const std::string& WebSocketClient::close_reason() const noexcept { return impl_->close_reason; }
const std::string& WebSocketClient::subprotocol() const noexcept { return impl_->subprotocol; }

}  // namespace tazu::net
