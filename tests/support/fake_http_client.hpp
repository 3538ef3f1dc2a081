// The HTTP client every provider test uses: real provider host names are
// sent, through the connect-to table, to a FakeServer on loopback, and the
// test CA is trusted. Environment proxies are ignored.
//   testing::FakeServer server({.tls = true, .hosts = {"api.openai.com"}});
//   auto client = testing::make_fake_http_client(server, {"api.openai.com:443"});
//   auto reply = testing::run(client->send({.url = "https://api.openai.com/v1/models"}));
#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/net/http_client.hpp"
#include "fake_server.hpp"

namespace tazu::testing {

// Options that map each "host:port" to the server and trust the test CA.
net::HttpClientOptions fake_client_options(const FakeServer& server,
                                           const std::vector<std::string>& hosts,
                                           net::HttpClientOptions base = {});

std::shared_ptr<net::HttpClient> make_fake_http_client(const FakeServer& server,
                                                       const std::vector<std::string>& hosts,
                                                       net::HttpClientOptions base = {});

// Runs an awaitable (or a function returning one) to completion on a fresh
// io_context and returns its value or rethrows its exception.
template <class T>
T run(core::Awaitable<T> op) {
  boost::asio::io_context io;
  auto fut = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
  io.run();
  return fut.get();
}

template <class F, class = std::enable_if_t<std::is_invocable_v<F>>>
auto run(F&& f) {
  return run(std::forward<F>(f)());
}

}  // namespace tazu::testing
