/*
 * Implements the HTTP/1.1 client. run_stream checks the URL, fixes one deadline and loops over
 * redirect hops. Each hop calls exchange, which runs attempt and repeats it once on a new
 * connection when a reused one proves stale. attempt takes a pooled or newly opened connection,
 * writes the request, reads the reply header past interim replies and returns the State that
 * HttpStream reads the body from. Running operations share ownership of Impl.
 */
#include "tazu/net/http_client.hpp"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

#include "tazu/core/exceptions.hpp"
#include "tazu/net/detail/connector.hpp"
#include "tazu/net/detail/context_service.hpp"
#include "tazu/net/detail/stream_state.hpp"
#include "tazu/net/transport_error.hpp"

namespace tazu::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using detail::Clock;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

Clock::duration seconds(double s) {
  // Non-positive values give zero, so a zero timeout expires at once through after(). Values are
  // capped at 1e9 seconds before the conversion.
  if (s <= 0) return Clock::duration::zero();
  if (s > 1e9) s = 1e9;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

Clock::time_point after(Clock::duration d) {
  auto now = Clock::now();
  if (d > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + d;
}

// This is the HTTP token character set: letters, digits and these symbols. Anything else,
// including a space or a colon, makes a header name invalid.
bool is_token_char(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

void check_header(const std::string& name, const std::string& value) {
  bool ok = !name.empty();
  for (unsigned char c : name) ok = ok && is_token_char(c);
  if (!ok) throw TransportError(TransportErrorKind::LocalProtocolError, "Invalid header name.");
  for (unsigned char c : value) {
    // A CR or LF would end the field early and begin another one on the wire.
    if (c == '\r' || c == '\n' || c == '\0') {
      // Name the header (a key, never its value).
      throw TransportError(TransportErrorKind::LocalProtocolError,
                           "Invalid value for header '" + name + "'.");
    }
  }
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors while sending or before the first reply byte, on a reused
// connection, mean the server closed it while idle: the request is retried
// once on a new connection.
bool is_stale(const boost::system::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated;
}

// Thrown by attempt and caught only by exchange, where it becomes the single retry.
struct StaleConnection {};

// The next hop's URL when the policy follows this reply, none otherwise.
std::optional<Url> redirect_target(const HttpStream::State& state, const RedirectPolicy& policy,
                                   const Url& url, int hop) {
  auto location = state.headers.get("location");
  // A redirect status without Location, or a policy that allows no redirects, returns the reply as
  // it is.
  if (policy.max_redirects <= 0 || !is_redirect(state.status) || !location) return std::nullopt;
  // hop counts the redirects already followed. With max_redirects 2, hops 0 and 1 follow, and a
  // third redirect reply at hop 2 throws.
  if (hop >= policy.max_redirects) {
    throw TransportError(TransportErrorKind::TooManyRedirects, "Exceeded maximum allowed redirects.");
  }
  // A relative Location is resolved against the current URL first. Any scheme change, such as
  // https to http, is refused before the policy's check runs.
  Url next = url.resolve(*location);
  if (next.scheme != url.scheme) {
    throw TransportError(TransportErrorKind::UnsupportedProtocol,
                         "Redirect to another scheme refused: " + next.redacted() + ".");
  }
  if (policy.check) policy.check(next);
  return next;
}

}  // namespace

struct HttpClient::Impl {
  // options is declared before connector, so it is built first and connector reads the moved-in
  // copy. Reordering the members would hand connector an object not yet constructed.
  explicit Impl(HttpClientOptions o)
      : options(std::move(o)),
        connector(options),
        pool(std::make_shared<detail::ConnectionPool>(options.max_connections,
                                                      options.max_idle_connections,
                                                      seconds(options.keepalive_expiry))) {}

  core::Awaitable<std::unique_ptr<HttpStream::State>> exchange(const Url& url,
                                                               const std::string& method,
                                                               const Headers& headers,
                                                               const std::string& body,
                                                               Clock::time_point deadline);
  core::Awaitable<std::unique_ptr<HttpStream::State>> attempt(const Url& url,
                                                              const std::string& method,
                                                              const Headers& headers,
                                                              const std::string& body,
                                                              Clock::time_point deadline,
                                                              bool fresh);

  HttpClientOptions options;
  detail::Connector connector;
  std::shared_ptr<detail::ConnectionPool> pool;
  std::atomic<bool> closed{false};
};

core::Awaitable<std::unique_ptr<HttpStream::State>> HttpClient::Impl::exchange(
    const Url& url, const std::string& method, const Headers& headers, const std::string& body,
    Clock::time_point deadline) {
  std::unique_ptr<HttpStream::State> state;
  bool stale = false;
  try {
    // The retry sits outside the catch block because co_await is not allowed inside a handler.
    state = co_await attempt(url, method, headers, body, deadline, false);
  } catch (const StaleConnection&) {
    stale = true;
  }
  if (stale) state = co_await attempt(url, method, headers, body, deadline, true);
  co_return state;
}

core::Awaitable<std::unique_ptr<HttpStream::State>> HttpClient::Impl::attempt(
    const Url& url, const std::string& method, const Headers& headers, const std::string& body,
    Clock::time_point deadline, bool fresh) {
  const std::string key = connector.pool_key(url);
  std::unique_ptr<detail::Connection> conn;
  if (!fresh) {
    // Waiting for a pooled connection is bounded by pool_timeout as well as by the overall
    // deadline.
    conn = co_await pool->acquire(key, std::min(deadline, after(seconds(options.pool_timeout))));
  } else {
    // Retrying after a stale connection: the slot it held was given back.
    conn = co_await pool->acquire(std::string("\x01") + key,
                                  std::min(deadline, after(seconds(options.pool_timeout))));
    if (conn) {
      pool->release(std::move(conn), false);
      conn = co_await pool->acquire(std::string("\x01") + key, deadline);
    }
  }
  // With no pooled connection, a new one is opened within connect_timeout; release_slot runs
  // before any open error propagates.
  if (!conn) {
    try {
      conn = co_await connector.open(url, std::min(deadline, after(seconds(options.connect_timeout))));
    } catch (...) {
      pool->release_slot();
      throw;
    }
    conn->pool_key = key;
    // The context id lets ContextService::shutdown have the pool drop this connection when its
    // execution context shuts down.
    conn->context_id = detail::ContextService::of(conn->executor()).context_id();
  }

  auto state = std::make_unique<HttpStream::State>();
  state->pool = pool;
  state->conn = std::move(conn);
  state->deadline = deadline;
  state->read_timeout = seconds(options.read_timeout);
  state->url = url.redacted();
  auto& c = *state->conn;
  // reused is read before the exchange. Only a reused connection on a first attempt may turn a
  // send error, or an early read error, into a retry.
  const bool reused = c.reused;

  http::request<http::string_body> req;
  req.version(11);
  req.method_string(method);
  req.target(url.target());
  req.set(http::field::host, url.authority());
  // Host always comes from the URL. Caller fields named Host, Content-Length or Transfer-Encoding
  // are still checked but then skipped, since the request sets the length itself.
  for (const auto& [name, value] : headers) {
    check_header(name, value);
    if (iequals(name, "host") || iequals(name, "content-length") ||
        iequals(name, "transfer-encoding")) {
      continue;
    }
    req.insert(name, value);
  }
  if (!headers.contains("user-agent") && !options.user_agent.empty()) {
    req.set(http::field::user_agent, options.user_agent);
  }
  if (options.decompress && !headers.contains("accept-encoding")) {
    req.set(http::field::accept_encoding, "gzip, deflate");
  }
  if (!headers.contains("accept")) req.set(http::field::accept, "*/*");
  req.body() = body;
  // An empty body gets Content-Length: 0 only for POST, PUT and PATCH; an empty GET sends no
  // length field.
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    req.content_length(body.size());
  }

  // The expiry is the earlier of the deadline and now plus write_timeout; reaching it yields
  // beast's timeout error.
  c.tcp().expires_at(std::min(deadline, after(seconds(options.write_timeout))));
  auto [wec, wn] =
      co_await c.visit([&](auto& stream) { return http::async_write(stream, req, kTuple); });
  if (wec) {
    // The State is finished as not reusable first, so the failed connection never goes back to the
    // pool.
    state->finish(false);
    if (reused && !fresh && is_stale(wec)) throw StaleConnection{};
    // operation_aborted is rethrown unchanged, so a cancellation is not reported as a transport
    // failure.
    if (wec == asio::error::operation_aborted) throw boost::system::system_error(wec);
    if (wec == beast::error::timeout) {
      throw TransportError(TransportErrorKind::WriteTimeout, "Timed out sending the request.");
    }
    throw TransportError(TransportErrorKind::WriteError, "Sending the request failed: " + wec.message() + ".");
  }

  for (;;) {
    // Each pass uses a new parser, since the previous one read an interim reply's header. c.buffer
    // is kept, so bytes already read past that header are not lost.
    state->parser = std::make_unique<HttpStream::State::Parser>();
    auto& parser = *state->parser;
    // header_limit takes a 32-bit value, so max_header_bytes is clamped to 0xFFFFFFFF; the body
    // has no size limit.
    parser.header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(options.max_header_bytes, 0xFFFFFFFFu)));
    parser.body_limit(boost::none);
    // A HEAD reply carries no body whatever its length fields say, so the parser is told to skip
    // it.
    if (method == "HEAD") parser.skip(true);
    c.tcp().expires_at(std::min(deadline, after(state->read_timeout)));
    auto [rec, rn] = co_await c.visit(
        [&](auto& stream) { return http::async_read_header(stream, c.buffer, parser, kTuple); });
    if (rec) {
      state->finish(false);
      // rn == 0 limits the retry to a server that closed before sending any reply byte.
      if (reused && !fresh && is_stale(rec) && rn == 0) throw StaleConnection{};
      if (rec == asio::error::operation_aborted) throw boost::system::system_error(rec);
      if (rec == beast::error::timeout) {
        throw TransportError(TransportErrorKind::ReadTimeout, "Timed out waiting for the reply.");
      }
      // A reset is checked before the is_stale test below, which would otherwise report it as a
      // disconnect.
      if (rec == asio::error::connection_reset) {
        throw TransportError(TransportErrorKind::ReadError, "Connection reset by peer before the reply.");
      }
      if (is_stale(rec) || rec == http::error::partial_message) {
        throw TransportError(TransportErrorKind::RemoteProtocolError,
                             "Server disconnected without sending a response.");
      }
      // Any error in beast's http category means the bytes did not parse as an HTTP reply.
      if (rec.category() == http::make_error_code(http::error::bad_version).category()) {
        throw TransportError(TransportErrorKind::RemoteProtocolError,
                             "Malformed reply from the server: " + rec.message() + ".");
      }
      throw TransportError(TransportErrorKind::ReadError, "Reading the reply failed: " + rec.message() + ".");
    }
    int status = static_cast<int>(parser.get().result_int());
    // Statuses 100 to 199, except 101, are skipped and the next header is read; 101 ends the loop
    // like a final reply.
    if (status >= 100 && status < 200 && status != 101) continue;  // interim reply
    break;
  }

  auto& msg = state->parser->get();
  state->status = static_cast<int>(msg.result_int());
  state->reason = std::string(msg.reason());
  // Fields are copied in the order received with add, so every field of a repeated name is kept.
  for (const auto& field : msg) {
    state->headers.add(std::string(field.name_string()), std::string(field.value()));
  }
  if (options.decompress && method != "HEAD") {
    auto enc = state->headers.get("content-encoding");
    // Decoding is set up only for gzip, x-gzip and deflate, and never for HEAD; any other encoding
    // leaves the body as sent.
    if (enc && (iequals(*enc, "gzip") || iequals(*enc, "x-gzip") || iequals(*enc, "deflate"))) {
      state->decoder = std::make_unique<detail::GzipDecoder>();
    }
  }
  co_return state;
}

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options) {
  return std::shared_ptr<HttpClient>(new HttpClient(std::make_shared<Impl>(std::move(options))));
}

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() { impl_->pool->close(); }

void HttpClient::close() noexcept {
  impl_->closed = true;
  impl_->pool->close();
}

bool HttpClient::is_closed() const noexcept { return impl_->closed; }
const HttpClientOptions& HttpClient::options() const noexcept { return impl_->options; }
std::size_t HttpClient::open_connections() const { return impl_->pool->open_count(); }
std::size_t HttpClient::idle_connections() const { return impl_->pool->idle_count(); }
detail::Connector& HttpClient::connector() const noexcept { return impl_->connector; }

core::Awaitable<HttpStream> HttpClient::stream(HttpRequest request) {
  // The operation holds the shared state, not the client: a client dropped
  // while its request runs stays valid until the request ends.
  return run_stream(impl_, std::move(request));
}

core::Awaitable<HttpStream> HttpClient::run_stream(std::shared_ptr<Impl> impl, HttpRequest request) {
  if (impl->closed) {
    throw core::RuntimeError("Cannot send a request, as the client has been closed.");
  }
  Url url = Url::parse(request.url);
  if (url.scheme != "http" && url.scheme != "https") {
    throw TransportError(TransportErrorKind::UnsupportedProtocol,
                         "Request URL has an unsupported protocol '" + url.scheme + "://'.");
  }
  auto total = request.timeout ? request.timeout : impl->options.timeout;
  // One deadline covers every hop and retry: the request's timeout if set, otherwise the client's,
  // otherwise none.
  const Clock::time_point deadline = total ? after(seconds(*total)) : Clock::time_point::max();
  std::string method = request.method;
  Headers headers = std::move(request.headers);
  std::string body = std::move(request.body);
  const RedirectPolicy& policy = request.redirects;

  std::unique_ptr<HttpStream::State> result;
  for (int hop = 0;; ++hop) {
    auto state = co_await impl->exchange(url, method, headers, body, deadline);
    std::optional<Url> next = redirect_target(*state, policy, url, hop);
    if (!next) {
      result = std::move(state);
      break;
    }
    const int status = state->status;
    {
      // Drain a small redirect body so its connection can be reused.
      HttpStream drained(std::move(state));
      std::size_t seen = 0;
      // Reading stops at the body's end or once 64 KiB (65536 bytes) has been seen; drained is
      // destroyed at the closing brace either way.
      while (seen < 64 * 1024) {
        auto piece = co_await drained.next();
        if (!piece) break;
        seen += piece->size();
      }
    }
    // A 303, or a 301 or 302 after POST, switches to GET with no body or Content-Type, but HEAD
    // stays HEAD. A 307 or 308, or a 301 or 302 after PUT, keeps the method and the body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      if (method != "HEAD") method = "GET";
      body.clear();
      headers.remove("content-type");
    }
    // Credentials are removed once the origin changes and are not restored if a later hop returns
    // to the first origin.
    if (next->origin() != url.origin()) {
      headers.remove("authorization");
      headers.remove("proxy-authorization");
      headers.remove("cookie");
    }
    url = std::move(*next);
  }
  co_return HttpStream(std::move(result));
}

core::Awaitable<HttpResponse> HttpClient::send(HttpRequest request) {
  return run_send(impl_, std::move(request));
}

core::Awaitable<HttpResponse> HttpClient::run_send(std::shared_ptr<Impl> impl, HttpRequest request) {
  auto s = co_await run_stream(std::move(impl), std::move(request));
  co_return co_await s.read_response();
}

}  // namespace tazu::net
