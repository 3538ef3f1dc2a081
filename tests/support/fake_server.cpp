#include "fake_server.hpp"

#include <zlib.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tazu::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// This token returns the error code in a tuple instead of throwing, so each failure below is
// handled as a value.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string gzip_compress(const std::string& in) {
  z_stream z{};
  // A window-bits value of 15 + 16 asks zlib for a gzip wrapper instead of a raw zlib stream.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so one Z_FINISH call can compress the whole input;
  // total_out then trims the string.
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

template <class Stream>
tcp::socket& socket_of(Stream& s) {
  return beast::get_lowest_layer(s).socket();
}

template <class Stream>
void close_stream(Stream& s, bool reset) {
  boost::system::error_code ec;
  auto& sock = socket_of(s);
  if (!sock.is_open()) return;
  // A zero linger makes close() send a TCP reset. The other path shuts both directions for a
  // graceful close.
  if (reset) sock.set_option(asio::socket_base::linger(true, 0), ec);
  else sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

template <class Stream>
asio::awaitable<bool> write_all(Stream& s, std::string_view bytes) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(bytes.data(), bytes.size()), kTuple);
  co_return !ec;
}

// Reads and discards data until the client closes or an error occurs, which holds the connection
// open for the stall modes.
template <class Stream>
asio::awaitable<void> wait_for_client_close(Stream& s) {
  char buf[512];
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), kTuple);
    if (ec) co_return;
  }
}

asio::awaitable<void> pause(Millis d) {
  if (d.count() <= 0) co_return;
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(kTuple);
}

template <class Stream>
class WsSession final : public FakeWebSocket {
 public:
  // request_ belongs to the FakeWebSocket base and is set here so that a handler can see the
  // upgrade request.
  WsSession(Stream&& s, RecordedRequest request) : ws_(std::move(s)) { request_ = std::move(request); }

  websocket::stream<Stream>& ws() { return ws_; }

  core::Awaitable<std::optional<WsMessage>> read() override {
    beast::flat_buffer b;
    auto [ec, n] = co_await ws_.async_read(b, kTuple);
    if (ec) {
      // A close frame from the client records its code; any other error only ends the stream.
      if (ec == websocket::error::closed) close_code_ = static_cast<std::uint16_t>(ws_.reason().code);
      co_return std::nullopt;
    }
    co_return WsMessage{beast::buffers_to_string(b.data()), ws_.got_binary()};
  }
  core::Awaitable<void> send_text(std::string text) override {
    ws_.text(true);
    co_await ws_.async_write(asio::buffer(text), kTuple);
  }
  core::Awaitable<void> send_binary(std::string data) override {
    ws_.binary(true);
    co_await ws_.async_write(asio::buffer(data), kTuple);
  }
  core::Awaitable<void> ping(std::string payload) override {
    // WebSocket control frames carry at most 125 bytes of payload, so a longer payload is cut.
    co_await ws_.async_ping(websocket::ping_data(payload.substr(0, 125)), kTuple);
  }
  core::Awaitable<void> close(std::uint16_t code, std::string reason) override {
    co_await ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), kTuple);
  }
  // Closes the socket without a close frame, so the client sees the connection vanish.
  void drop() override { close_stream(ws_.next_layer(), false); }
  std::optional<std::uint16_t> client_close_code() const override { return close_code_; }

 private:
  websocket::stream<Stream> ws_;
  std::optional<std::uint16_t> close_code_;
};

}  // namespace

struct FakeServer::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  Options options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  std::thread thread;
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<FakeRoute>> routes;
  std::vector<RecordedRequest> requests;
  // Each session takes the incremented value as its id, so ids start at 1.
  std::atomic<std::size_t> connections{0};
  bool stopped = false;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      std::size_t id = ++connections;
      asio::co_spawn(io, session(std::move(sock), id), asio::detached);
    }
  }

  asio::awaitable<void> session(tcp::socket sock, std::size_t id) {
    beast::tcp_stream stream(std::move(sock));
    // A plain session serves the TCP stream directly. A TLS session first completes the server
    // handshake and drops the connection silently if the handshake fails.
    if (!tls) {
      co_await serve(stream, id);
      co_return;
    }
    TlsStream s(std::move(stream), *tls);
    auto [ec] = co_await s.async_handshake(asio::ssl::stream_base::server, kTuple);
    if (ec) co_return;
    co_await serve(s, id);
  }

  // Called with the mutex held. Routes are tried in the order they were added, and one with
  // remaining 0 is skipped, so a times(n) route gives way to a later route. A path of "*" matches
  // any path. The script is copied out for the reply.
  bool pick(const RecordedRequest& r, FakeRoute::Script& out) {
    for (auto& route : routes) {
      auto& sc = route->script();
      if (sc.remaining == 0) continue;
      if (route->method() != r.method) continue;
      if (route->path() != "*" && route->path() != r.path) continue;
      if (sc.remaining > 0) --sc.remaining;
      out = sc;
      return true;
    }
    return false;
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& s, std::size_t id) {
    beast::flat_buffer buf;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(1024 * 1024);
      parser.body_limit(256 * 1024 * 1024);
      // The buffer lives across iterations, so bytes already read for the next request are kept.
      auto [ec, n] = co_await http::async_read(s, buf, parser, kTuple);
      if (ec) co_return;
      auto req = parser.release();
      RecordedRequest rec;
      rec.method = std::string(req.method_string());
      rec.target = std::string(req.target());
      // Splits at the first '?', so "/v1/x?a=1" gives path "/v1/x" and query "a=1". Without a '?',
      // substr(0, npos) keeps the whole target.
      auto q = rec.target.find('?');
      rec.path = rec.target.substr(0, q);
      if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
      for (const auto& f : req) rec.headers.add(std::string(f.name_string()), std::string(f.value()));
      rec.body = req.body();
      rec.connection = id;
      FakeRoute::Script script;
      bool found;
      {
        std::lock_guard lock(mutex);
        found = pick(rec, script);
        // Every request is recorded, matched or not, before any reply, so a test sees it even when
        // the reply stalls.
        requests.push_back(rec);
      }
      if (!found) {
        script.status = 404;
        script.headers = {{"Content-Type", "application/json"}};
        script.pieces = {R"({"error":{"message":"no route for )" + rec.method + " " + rec.path + R"("}})"};
      }
      // A websocket handler runs only for a real upgrade request. A plain request to such a route
      // gets an ordinary reply from the rest of the copied script.
      if (script.websocket && websocket::is_upgrade(req)) {
        // The stream moves into the WebSocket session, so this connection ends when the handler
        // returns.
        WsSession<Stream> ws(std::move(s), rec);
        auto [aec] = co_await ws.ws().async_accept(req, kTuple);
        if (aec) co_return;
        co_await script.websocket(ws);
        if (ws.ws().is_open()) {
          co_await ws.ws().async_close(websocket::close_code::normal, kTuple);
        }
        co_return;
      }
      // run_script reports whether the connection may serve another request. A false result, or a
      // request without keep-alive, ends the session.
      bool keep = co_await run_script(s, script);
      if (!keep || !req.keep_alive()) {
        close_stream(s, false);
        co_return;
      }
    }
  }

  template <class Stream>
  asio::awaitable<bool> run_script(Stream& s, FakeRoute::Script& sc) {
    // The order of precedence is stall, then delay, then a reset without a cut, then raw bytes,
    // and only then a composed reply.
    if (sc.stall) {
      co_await wait_for_client_close(s);
      co_return false;
    }
    co_await pause(sc.delay);
    if (sc.reset && !sc.close_mid_body) {
      close_stream(s, true);
      co_return false;
    }
    if (sc.is_raw) {
      co_await write_all(s, sc.raw_bytes);
      close_stream(s, false);
      co_return false;
    }
    std::vector<std::string> pieces = sc.pieces;
    // The pieces are joined and compressed once. A chunked reply then carries the compressed bytes
    // as two chunks split at the middle, so the compressed data crosses a chunk boundary.
    if (sc.gzip) {
      std::string all;
      for (auto& p : pieces) all += p;
      std::string gz = gzip_compress(all);
      if (sc.chunked && gz.size() > 1) {
        pieces = {gz.substr(0, gz.size() / 2), gz.substr(gz.size() / 2)};
      } else {
        pieces = {gz};
      }
    }
    std::string head = "HTTP/1.1 " + std::to_string(sc.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(sc.status))) + "\r\n";
    for (const auto& [k, v] : sc.headers) head += k + ": " + v + "\r\n";
    if (sc.gzip) head += "Content-Encoding: gzip\r\n";
    std::string body;
    for (auto& p : pieces) body += p;
    if (sc.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (sc.close_after) head += "Connection: close\r\n";
    head += "\r\n";
    // Formats a chunk as its hexadecimal size line, the data and CRLF, so a 26-byte piece starts
    // with "1a\r\n".
    auto chunk = [](const std::string& p) {
      char size[20];
      std::snprintf(size, sizeof size, "%zx\r\n", p.size());
      return std::string(size) + p + "\r\n";
    };
    if (sc.stall_after_headers) {
      // The first chunk of a chunked reply goes out in the same write as the headers.
      if (sc.chunked && !pieces.empty()) head += chunk(pieces.front());
      co_await write_all(s, head);
      co_await wait_for_client_close(s);
      co_return false;
    }
    if (!sc.chunked) {
      if (sc.close_mid_body) {
        // Sends the head and the first half of the body, then closes the socket either gracefully
        // or with a reset, as the script asks.
        co_await write_all(s, head + body.substr(0, body.size() / 2));
        close_stream(s, sc.reset);
        co_return false;
      }
      if (!co_await write_all(s, head + body)) co_return false;
      co_return !sc.close_after;
    }
    if (!co_await write_all(s, head)) co_return false;
    std::size_t cut = pieces.size();
    // Four pieces send two whole chunks and three pieces send one. Zero or one piece sends none
    // whole.
    if (sc.close_mid_body) cut = pieces.size() <= 1 ? 0 : pieces.size() / 2;
    for (std::size_t i = 0; i < cut; ++i) {
      if (i > 0) co_await pause(sc.gap);
      if (!co_await write_all(s, chunk(pieces[i]))) co_return false;
    }
    if (sc.close_mid_body) {
      // For a single piece, the size line announces the full piece but only half its bytes follow,
      // leaving a truncated chunk.
      if (cut == 0 && !pieces.empty()) {
        // One chunk: announce all of it, send half.
        const auto& p = pieces.front();
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", p.size());
        co_await write_all(s, std::string(size) + p.substr(0, p.size() / 2));
      }
      close_stream(s, sc.reset);
      co_return false;
    }
    // A zero-size chunk and a blank line end the chunked body. close_after then makes the session
    // close the connection.
    if (!co_await write_all(s, "0\r\n\r\n")) co_return false;
    co_return !sc.close_after;
  }
};

FakeServer::FakeServer() : FakeServer(Options{}) {}

FakeServer::FakeServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  auto& im = *impl_;
  if (im.options.tls) {
    // Uses the CA from the options when one is given, otherwise the shared test CA. The leaf
    // certificate covers the requested host names.
    const TestCa& ca = im.options.ca ? *im.options.ca : TestCa::instance();
    auto leaf = ca.issue(im.options.hosts);
    im.tls.emplace(asio::ssl::context::tls_server);
    im.tls->use_certificate_chain(asio::buffer(leaf.cert_pem));
    im.tls->use_private_key(asio::buffer(leaf.key_pem), asio::ssl::context::pem);
  }
  // Port 0 lets the OS pick a free port, which is then read back from the bound endpoint.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  im.acceptor.open(ep.protocol());
  im.acceptor.set_option(tcp::acceptor::reuse_address(true));
  im.acceptor.bind(ep);
  im.acceptor.listen(asio::socket_base::max_listen_connections);
  im.port = im.acceptor.local_endpoint().port();
  // The accept loop is queued before the thread starts, so io.run() has work and does not return
  // at once.
  asio::co_spawn(im.io, im.accept_loop(), asio::detached);
  im.thread = std::thread([&im] { im.io.run(); });
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
  // A second call is a no-op. io.stop() abandons running sessions, and the thread is joined before
  // Impl can be destroyed.
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Routes are held by unique_ptr, so the returned reference stays valid while the server lives and
// further builder calls can use it.
FakeRoute& FakeServer::on(std::string method, std::string path) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(std::make_unique<FakeRoute>(std::move(method), std::move(path)));
  return *impl_->routes.back();
}

std::uint16_t FakeServer::port() const noexcept { return impl_->port; }
bool FakeServer::tls() const noexcept { return impl_->options.tls; }
std::string FakeServer::address() const { return "127.0.0.1:" + std::to_string(port()); }
std::string FakeServer::url(std::string_view path) const {
  return std::string(tls() ? "https://" : "http://") + address() + std::string(path);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

RecordedRequest FakeServer::last_request() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->requests.empty()) throw std::out_of_range("the fake server received no request");
  return impl_->requests.back();
}

std::size_t FakeServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

std::size_t FakeServer::connection_count() const { return impl_->connections; }

}  // namespace tazu::testing
