/*
 * Runs a CONNECT proxy on a loopback ephemeral port, on its own io_context thread. Each accepted
 * connection gets a tunnel coroutine that records the request under the mutex. It then refuses, or
 * connects to the fixed upstream and relays bytes both ways with two pump coroutines.
 */
#include "test_proxy.hpp"

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <thread>

namespace tazu::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
// Errors come back in a tuple instead of being thrown, so I/O failures end a coroutine quietly.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Relays until either socket fails or reaches EOF, then half-closes the destination so its peer
// sees EOF while the other direction keeps running.
asio::awaitable<void> pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  char buf[8192];
  for (;;) {
    auto [ec, n] = co_await from->async_read_some(asio::buffer(buf), kTuple);
    if (ec) break;
    auto [wec, wn] = co_await asio::async_write(*to, asio::buffer(buf, n), kTuple);
    if (wec) break;
  }
  boost::system::error_code ignored;
  to->shutdown(tcp::socket::shutdown_send, ignored);
}
}  // namespace

struct TestProxy::Impl {
  Options options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<Request> requests;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, sock] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      asio::co_spawn(io, tunnel(std::make_shared<tcp::socket>(std::move(sock))), asio::detached);
    }
  }

  asio::awaitable<void> tunnel(std::shared_ptr<tcp::socket> client) {
    beast::flat_buffer buf;
    http::request_parser<http::empty_body> parser;
    auto [ec, n] = co_await http::async_read_header(*client, buf, parser, kTuple);
    if (ec) co_return;
    auto& req = parser.get();
    Request r;
    r.target = std::string(req.target());
    if (auto it = req.find(http::field::proxy_authorization); it != req.end()) {
      r.proxy_authorization = std::string(it->value());
    }
    {
      std::lock_guard lock(mutex);
      requests.push_back(r);
    }
    // Other methods, or a status outside 200–299, get that status and the coroutine ends; status
    // 407 sends "HTTP/1.1 407 Refused".
    if (req.method() != http::verb::connect || options.status < 200 || options.status >= 300) {
      std::string reply = "HTTP/1.1 " + std::to_string(options.status) +
                          " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      co_await asio::async_write(*client, asio::buffer(reply), kTuple);
      co_return;
    }
    auto colon = options.upstream.rfind(':');
    tcp::endpoint ep(asio::ip::make_address(options.upstream.substr(0, colon)),
                     static_cast<std::uint16_t>(std::stoi(options.upstream.substr(colon + 1))));
    auto upstream = std::make_shared<tcp::socket>(io);
    auto [cec] = co_await upstream->async_connect(ep, kTuple);
    if (cec) {
      std::string reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      co_await asio::async_write(*client, asio::buffer(reply), kTuple);
      co_return;
    }
    // The client gets 200 only once upstream is connected.
    std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    co_await asio::async_write(*client, asio::buffer(ok), kTuple);
    asio::co_spawn(io, pump(client, upstream), asio::detached);
    // Client-to-upstream runs as its own coroutine; this one relays upstream-to-client.
    co_await pump(upstream, client);
  }
};

TestProxy::TestProxy(Options options) : impl_(std::make_unique<Impl>()) {
  auto& im = *impl_;
  im.options = std::move(options);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  im.acceptor.open(ep.protocol());
  im.acceptor.bind(ep);
  im.acceptor.listen();
  im.port = im.acceptor.local_endpoint().port();
  // The acceptor already listens, so port() is valid and connections queue as soon as the
  // constructor returns.
  asio::co_spawn(im.io, im.accept_loop(), asio::detached);
  im.thread = std::thread([&im] { im.io.run(); });
}

TestProxy::~TestProxy() {
  // Stopping makes run() return; the thread is joined before Impl and its sockets are destroyed.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t TestProxy::port() const noexcept { return impl_->port; }
std::string TestProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
std::vector<TestProxy::Request> TestProxy::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace tazu::testing
