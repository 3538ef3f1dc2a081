#include "tazu/net/http_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cstring>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>

#include "tazu/net/detail/stream_state.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kReadChunk = 16 * 1024;

[[noreturn]] void throw_read_error(const boost::system::error_code& ec) {
  if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
  if (ec == beast::error::timeout) {
    throw TransportError(TransportErrorKind::ReadTimeout, "Timed out reading the reply body.");
  }
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe) {
    throw TransportError(TransportErrorKind::ReadError,
                         "Connection reset by peer while reading the reply body.");
  }
  if (ec == http::error::partial_message || ec == http::error::end_of_stream ||
      ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
    throw TransportError(TransportErrorKind::RemoteProtocolError,
                         "Peer closed connection without sending complete message body.");
  }
  if (ec.category() == http::make_error_code(http::error::bad_chunk).category()) {
    throw TransportError(TransportErrorKind::RemoteProtocolError,
                         "Malformed reply body: " + ec.message() + ".");
  }
  throw TransportError(TransportErrorKind::ReadError, "Reading the reply body failed: " + ec.message() + ".");
}

}  // namespace

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

int HttpStream::status() const { return state_->status; }
const std::string& HttpStream::reason() const { return state_->reason; }
const Headers& HttpStream::headers() const { return state_->headers; }
const std::string& HttpStream::url() const { return state_->url; }
bool HttpStream::done() const noexcept { return !state_ || state_->finished; }

void HttpStream::close() noexcept {
  if (state_ && !state_->finished) state_->finish(false);
}

core::Awaitable<std::optional<std::string>> HttpStream::next() {
  State& s = *state_;
  for (;;) {
    if (s.finished) co_return std::nullopt;
    auto& parser = *s.parser;
    if (parser.is_done()) {
      std::string tail = std::exchange(parser.get().body(), {});
      if (s.decoder) {
        tail = s.decoder->decode(tail);
        s.decoder->finish();
      }
      s.finish(parser.keep_alive());
      if (tail.empty()) co_return std::nullopt;
      co_return tail;
    }
    auto& conn = *s.conn;
    if (conn.buffer.size() > 0) {
      // Bytes already buffered may complete more of the body: parse them
      // before waiting on the socket.
      boost::system::error_code pec;
      std::size_t used = parser.put(conn.buffer.data(), pec);
      conn.buffer.consume(used);
      if (pec && pec != http::error::need_more) {
        s.finish(false);
        throw_read_error(pec);
      }
      if (used > 0 || parser.is_done()) {
        std::string bytes = std::exchange(parser.get().body(), {});
        if (s.decoder && !bytes.empty()) bytes = s.decoder->decode(bytes);
        if (!bytes.empty()) co_return bytes;
        continue;
      }
    }
    // Wait for the next byte without holding a read buffer: an open stream
    // that waits costs little more than its socket.
    detail::compact(conn.buffer);
    auto expiry = std::min(s.deadline, detail::Clock::now() + s.read_timeout);
    conn.tcp().expires_at(expiry);
    char first;
    auto [fec, fn] = co_await conn.visit(
        [&](auto& stream) { return stream.async_read_some(asio::buffer(&first, 1), kTuple); });
    if (fec == asio::error::eof || fec == asio::ssl::error::stream_truncated) {
      if (parser.need_eof() && conn.buffer.size() == 0) {
        boost::system::error_code eec;
        parser.put_eof(eec);
        if (!eec) continue;
      }
    }
    if (fec) {
      s.finish(false);
      throw_read_error(fec);
    }
    conn.buffer.reserve(conn.buffer.size() + 1 + kReadChunk);
    auto dst = conn.buffer.prepare(1);
    std::memcpy(dst.data(), &first, 1);
    conn.buffer.commit(1);
    conn.tcp().expires_at(expiry);
    auto [ec, n] = co_await conn.visit(
        [&](auto& stream) { return http::async_read_some(stream, conn.buffer, parser, kTuple); });
    detail::compact(conn.buffer);
    if (ec) {
      s.finish(false);
      throw_read_error(ec);
    }
    std::string bytes = std::exchange(parser.get().body(), {});
    if (s.decoder && !bytes.empty()) bytes = s.decoder->decode(bytes);
    if (!bytes.empty()) co_return bytes;
  }
}

core::Awaitable<std::string> HttpStream::read_all() {
  std::string out;
  while (auto piece = co_await next()) out += *piece;
  co_return out;
}

core::Awaitable<HttpResponse> HttpStream::read_response() {
  HttpResponse r;
  r.body = co_await read_all();
  r.status = state_->status;
  r.reason = state_->reason;
  r.headers = state_->headers;
  r.url = state_->url;
  co_return r;
}

}  // namespace tazu::net
