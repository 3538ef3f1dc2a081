// What a streamed reply holds while its body is read: the connection, the
// parser, the optional gzip decoder and the deadlines. Private to net/.
//   auto state = co_await impl->exchange(url, method, headers, body, deadline);
//   HttpStream stream(std::move(state));
#pragma once
#include <boost/beast/http/parser.hpp>
#include <memory>
#include <string>

#include "tazu/net/detail/chunk_body.hpp"
#include "tazu/net/detail/connection.hpp"
#include "tazu/net/detail/connection_pool.hpp"
#include "tazu/net/detail/gzip_decoder.hpp"
#include "tazu/net/http_stream.hpp"

namespace tazu::net {

struct HttpStream::State {
  using Parser = boost::beast::http::response_parser<detail::ChunkBody>;

  std::shared_ptr<detail::ConnectionPool> pool;
  std::unique_ptr<detail::Connection> conn;
  std::unique_ptr<Parser> parser;
  std::unique_ptr<detail::GzipDecoder> decoder;
  int status = 0;
  std::string reason;
  Headers headers;
  std::string url;
  detail::Clock::duration read_timeout{};
  detail::Clock::time_point deadline = detail::Clock::time_point::max();
  bool finished = false;

  // Ends the exchange: a fully read keep-alive reply gives the connection back.
  void finish(bool reusable) noexcept {
    finished = true;
    if (conn && pool) pool->release(std::move(conn), reusable);
  }
  ~State() { finish(false); }
};

}  // namespace tazu::net
