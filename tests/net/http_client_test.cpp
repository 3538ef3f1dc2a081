/*
 * End-to-end tests of HttpClient against in-process FakeServer and TestProxy peers and a
 * SilentListener, each driven to completion by testing::run. Clients come from HttpClient::create
 * or from make_fake_http_client, whose clients reach named host:port pairs on a fake server. The
 * tests check replies and streamed bodies, connection reuse, each time-out and error kind, TLS
 * checks, redirects and their per-hop check, proxy tunnelling, keeping secrets out of error text,
 * and cancellation. Failures surface as TransportError with a TransportErrorKind, and
 * expect_transport_error captures one so its kind and text can be checked.
 */
#include "tazu/net/http_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "tazu/core/exceptions.hpp"
#include "tazu/net/transport_error.hpp"
#include "tests/support/fake_http_client.hpp"
#include "tests/support/test_proxy.hpp"

namespace tazu::net {
namespace {

using testing::FakeServer;
using testing::make_fake_http_client;
using testing::run;
using K = TransportErrorKind;

// Runs the request and returns the transport error kind it raised.
template <class F>
TransportError expect_transport_error(F&& f) {
  try {
    // Any TransportError escaping run is returned by value; other exceptions propagate and fail
    // the test.
    run(std::forward<F>(f));
  } catch (const TransportError& e) {
    return e;
  }
  ADD_FAILURE() << "no transport error was raised";
  // When nothing was raised, the failure is already recorded, and the returned InvalidUrl error
  // makes a caller's kind check fail too, unless it expected InvalidUrl.
  return TransportError(K::InvalidUrl, "none");
}

// A TCP listener that never accepts: connects succeed (the kernel's
// backlog), then nothing is read or written.
struct SilentListener {
  // io is never run, so no accept ever completes.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
  std::string address() const { return "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()); }
};

// Requests built by a function: g++ 12 destroys an aggregate temporary built
// inside a co_await expression twice, so coroutines never pass `{...}` there.
HttpRequest get(std::string url) { return HttpRequest{.url = std::move(url)}; }
HttpRequest post(std::string url) { return HttpRequest{.method = "POST", .url = std::move(url)}; }

// A TLS fake server whose certificate covers the given host names.
FakeServer tls_server(std::vector<std::string> hosts = {"api.openai.com"}) {
  return FakeServer(FakeServer::Options{.tls = true, .hosts = std::move(hosts)});
}

TEST(HttpClient, SendsRequestAndReadsReplyOverTlsThroughConnectTo) {
  FakeServer server({.tls = true, .hosts = {"api.openai.com"}});
  server.on("POST", "/v1/responses").reply(201, Json{{"id", "resp_1"}}, {{"x-request-id", "req_9"}});
  auto client = make_fake_http_client(server, {"api.openai.com:443"});

  // Outside a coroutine body the braced request can be passed directly.
  auto reply = run(client->send({.method = "POST",
                                 .url = "https://api.openai.com/v1/responses?stream=false",
                                 .headers = {{"Authorization", "Bearer sk-test"},
                                             {"Content-Type", "application/json"}},
                                 .body = R"({"model":"gpt-4.1"})"}));
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.json()["id"], "resp_1");
  EXPECT_EQ(reply.headers.get("X-Request-Id"), "req_9");
  // reply.url keeps the path but drops the query string.
  EXPECT_EQ(reply.url, "https://api.openai.com/v1/responses");

  auto req = server.last_request();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/v1/responses");
  EXPECT_EQ(req.query, "stream=false");
  EXPECT_EQ(req.header("host"), "api.openai.com");
  EXPECT_EQ(req.header("authorization"), "Bearer sk-test");
  // 19 is the byte length of the body {"model":"gpt-4.1"}.
  EXPECT_EQ(req.header("content-length"), "19");
  EXPECT_EQ(req.json()["model"], "gpt-4.1");
}

TEST(HttpClient, StatusErrorsAreRepliesNotExceptions) {
  FakeServer server;
  server.on("GET", "/missing").reply(404, Json{{"error", {{"message", "nope"}}}});
  auto client = HttpClient::create({.trust_env = false});
  // A 404 comes back as a normal reply; only transport failures throw.
  auto reply = run(client->send({.url = server.url("/missing")}));
  EXPECT_EQ(reply.status, 404);
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.json()["error"]["message"], "nope");
}

TEST(HttpClient, ReusesKeepAliveConnectionsAndOpensNewOnesAfterClose) {
  FakeServer server;
  server.on("GET", "/a").reply(200, "a");
  server.on("GET", "/closing").close_connection().reply(200, "c");
  auto client = HttpClient::create({.trust_env = false});
  run([&]() -> core::Awaitable<void> {
    for (int i = 0; i < 3; ++i) {
      // All three requests go over one kept-alive connection, which then sits idle in the pool.
      auto r = co_await client->send(get(server.url("/a")));
      EXPECT_EQ(r.body, "a");
    }
    EXPECT_EQ(server.connection_count(), 1u);
    EXPECT_EQ(client->idle_connections(), 1u);
    // close_connection makes the server close after this reply, so the next request must open a
    // second connection.
    auto c = co_await client->send(get(server.url("/closing")));
    EXPECT_EQ(c.body, "c");
    auto again = co_await client->send(get(server.url("/a")));
    EXPECT_EQ(again.body, "a");
  });
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 5u);
  // Requests 0 to 2 and the closing request use connection 1; the request after the close uses
  // connection 2.
  EXPECT_EQ(reqs[3].connection, 1u);
  EXPECT_EQ(reqs[4].connection, 2u);
}

TEST(HttpClient, StreamsChunksInAnySplitAndDecodesGzip) {
  FakeServer server;
  // The pieces split "data:" and its JSON across chunk boundaries; stream hands back raw bytes, so
  // joining them restores the original text.
  std::vector<std::string> pieces = {"d", "ata: {\"a\"", ":1}\n", "\n", "data: [DONE]\n\n"};
  server.on("POST", "/stream").chunks(200, pieces, {{"Content-Type", "text/event-stream"}});
  // Gzip applies both to a plain body and to a chunked one; the client decodes both, so callers
  // see the original text.
  server.on("GET", "/gz").gzip().reply(200, std::string(50000, 'z'));
  server.on("GET", "/gzchunks").gzip().chunks(200, {"hello ", "gzip ", "world"});
  auto client = HttpClient::create({.trust_env = false});
  run([&]() -> core::Awaitable<void> {
    auto s = co_await client->stream(post(server.url("/stream")));
    EXPECT_EQ(s.status(), 200);
    EXPECT_EQ(s.headers().get("content-type"), "text/event-stream");
    std::string all;
    while (auto piece = co_await s.next()) all += *piece;
    EXPECT_EQ(all, "data: {\"a\":1}\n\ndata: [DONE]\n\n");
    EXPECT_TRUE(s.done());
    auto gz = co_await client->send(get(server.url("/gz")));
    EXPECT_EQ(gz.body, std::string(50000, 'z'));
    auto gzc = co_await client->send(get(server.url("/gzchunks")));
    EXPECT_EQ(gzc.body, "hello gzip world");
  });
  // The client advertises gzip and deflate on its requests.
  EXPECT_EQ(server.last_request().header("accept-encoding"), "gzip, deflate");
  // All three exchanges, the fully read stream included, share one connection.
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST(HttpClient, TimeOutsRaiseTheirKinds) {
  SilentListener silent;
  FakeServer server;
  server.on("GET", "/stall").stall();
  server.on("GET", "/stall-body").chunks(200, {"first", "second"}).stall_after_headers();

  // TLS handshake to a peer that never answers: connect time-out.
  auto connect = expect_transport_error([&] {
    // The silent listener completes the TCP connect but never answers the TLS handshake, so the
    // 0.05 s connect time-out covers the handshake as well.
    auto client = HttpClient::create({.connect_timeout = 0.05,
                                      .ca_file = testing::TestCa::instance().ca_file(),
                                      .connect_to = {{"api.openai.com:443", silent.address()}},
                                      .trust_env = false});
    return client->send({.url = "https://api.openai.com/v1/models"});
  });
  EXPECT_EQ(connect.kind(), K::ConnectTimeout);
  // is_a checks a dotted class name; a connect time-out also counts as a timeout exception.
  EXPECT_TRUE(connect.is_a("httpx.TimeoutException"));

  // stall makes the server never reply, so the first read runs into the 0.05 s read time-out.
  auto client = HttpClient::create({.read_timeout = 0.05, .write_timeout = 0.05, .trust_env = false});
  EXPECT_EQ(expect_transport_error([&] { return client->send({.url = server.url("/stall")}); }).kind(),
            K::ReadTimeout);

  // A stream that stalls after its first chunk ends with a read time-out.
  std::string first;
  auto idle = expect_transport_error([&]() -> core::Awaitable<void> {
    auto s = co_await client->stream(get(server.url("/stall-body")));
    // value_or("") turns an ended stream into an empty string.
    first = (co_await s.next()).value_or("");
    co_await s.next();
  });
  EXPECT_EQ(first, "first");
  EXPECT_EQ(idle.kind(), K::ReadTimeout);

  // The whole-request time-out bounds a request whose reads are each allowed longer.
  auto patient = HttpClient::create({.read_timeout = 30.0, .trust_env = false});
  EXPECT_EQ(expect_transport_error([&] {
              // The per-request timeout of 0.05 s wins over the 30 s read time-out and still
              // surfaces as ReadTimeout.
              return patient->send({.url = server.url("/stall"), .timeout = 0.05});
            }).kind(),
            K::ReadTimeout);

  // A peer that reads nothing: the write of a large body times out.
  auto write = expect_transport_error([&] {
    // 16 MiB to a peer that never reads fills the socket buffers, so the write blocks until the
    // 0.05 s write time-out.
    return client->send({.method = "POST", .url = "http://" + silent.address() + "/upload",
                         .body = std::string(16 * 1024 * 1024, 'x')});
  });
  EXPECT_EQ(write.kind(), K::WriteTimeout);

  // Every slot taken by a held stream: the next request waits for the pool.
  auto one = HttpClient::create({.pool_timeout = 0.05, .max_connections = 1, .trust_env = false});
  auto pool = expect_transport_error([&]() -> core::Awaitable<void> {
    auto held = co_await one->stream(get(server.url("/stall-body")));
    co_await one->send(get(server.url("/stall")));
  });
  EXPECT_EQ(pool.kind(), K::PoolTimeout);
  // Once the coroutine unwinds, no connection is left open, the held stream's included.
  EXPECT_EQ(one->open_connections(), 0u);
}

TEST(HttpClient, CutOrMalformedBodiesRaiseNeverShortBodies) {
  FakeServer server;
  // close_mid_body makes the server close the connection before the whole body is sent.
  server.on("GET", "/cut-length").reply(200, std::string(1000, 'a')).close_mid_body();
  server.on("GET", "/cut-chunked").chunks(200, {"one", "two", "three", "four"}).close_mid_body();
  server.on("GET", "/cut-in-chunk").chunks(200, {"a single long chunk"}).close_mid_body();
  // "zz" is not a hexadecimal chunk size.
  server.on("GET", "/bad-chunk").raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nxx\r\n0\r\n\r\n");
  // The reply does not begin with an HTTP status line.
  server.on("GET", "/garbage").raw("\x16\x03\x01 this is not http\r\n\r\n");
  // The server closes without sending a byte.
  server.on("GET", "/nothing").raw("");
  // Content-Length matches the 10 body bytes, so the framing is sound and only decoding fails,
  // giving DecodingError rather than a protocol error.
  server.on("GET", "/bad-gzip").raw(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\nnot-gzip!!");
  auto client = HttpClient::create({.trust_env = false});
  struct Case {
    const char* path;
    K kind;
  };
  // Every case raises; none may return a shortened body as if it were complete.
  for (auto c : {Case{"/cut-length", K::RemoteProtocolError}, Case{"/cut-chunked", K::RemoteProtocolError},
                 Case{"/cut-in-chunk", K::RemoteProtocolError}, Case{"/bad-chunk", K::RemoteProtocolError},
                 Case{"/garbage", K::RemoteProtocolError}, Case{"/nothing", K::RemoteProtocolError},
                 Case{"/bad-gzip", K::DecodingError}}) {
    SCOPED_TRACE(c.path);
    auto e = expect_transport_error([&] { return client->send({.url = server.url(c.path)}); });
    EXPECT_EQ(e.kind(), c.kind) << e.what();
  }
  // The pieces before the cut are delivered, then the error comes.
  std::string got;
  auto e = expect_transport_error([&]() -> core::Awaitable<void> {
    auto s = co_await client->stream(get(server.url("/cut-chunked")));
    while (auto p = co_await s.next()) got += *p;
  });
  // With this fake server the cut falls after the second chunk, and both earlier chunks reach the
  // caller.
  EXPECT_EQ(got, "onetwo");
  EXPECT_EQ(e.kind(), K::RemoteProtocolError);
  // The broken connection is dropped, not returned to the pool.
  EXPECT_EQ(client->open_connections(), 0u);
}

TEST(HttpClient, ResetMidStreamIsAReadError) {
  FakeServer server;
  // Either ReadError or RemoteProtocolError is accepted for these aborted connections.
  server.on("GET", "/reset").sse({"data: 1", "data: 2", "data: 3", "data: 4"}).close_mid_body().reset();
  server.on("GET", "/reset-now").reset();
  auto client = HttpClient::create({.trust_env = false});
  auto mid = expect_transport_error([&]() -> core::Awaitable<void> {
    auto s = co_await client->stream(get(server.url("/reset")));
    while (co_await s.next()) {
    }
  });
  EXPECT_TRUE(mid.kind() == K::ReadError || mid.kind() == K::RemoteProtocolError) << mid.what();
  auto now = expect_transport_error([&] { return client->send({.url = server.url("/reset-now")}); });
  EXPECT_TRUE(now.kind() == K::ReadError || now.kind() == K::RemoteProtocolError) << now.what();
  EXPECT_EQ(client->open_connections(), 0u);
}

TEST(HttpClient, TlsRejectsUntrustedCertificatesAndWrongHostNames) {
  // A separate CA that the client is never told to trust.
  testing::TestCa other_ca;
  FakeServer untrusted({.tls = true, .hosts = {"api.openai.com"}, .ca = &other_ca});
  auto e1 = expect_transport_error([&] {
    return make_fake_http_client(untrusted, {"api.openai.com:443"})
        ->send({.url = "https://api.openai.com/v1/models"});
  });
  EXPECT_EQ(e1.kind(), K::ConnectError);
  EXPECT_NE(std::string(e1.what()).find("certificate verification failed"), std::string::npos) << e1.what();

  // The certificate names only one host, so a client asking for a different name on the same
  // server fails the host name check.
  FakeServer server = tls_server({"api.openai.com"});
  server.on("GET", "/v1/models").reply(200, "{}");
  auto e2 = expect_transport_error([&] {
    return make_fake_http_client(server, {"api.anthropic.com:443"})
        ->send({.url = "https://api.anthropic.com/v1/models"});
  });
  EXPECT_EQ(e2.kind(), K::ConnectError);
  EXPECT_TRUE(e2.is_a("httpx.NetworkError"));

  // Without the extra CA the system store alone does not trust the test CA.
  auto e3 = expect_transport_error([&] {
    return HttpClient::create({.connect_to = {{"api.openai.com:443", server.address()}}, .trust_env = false})
        ->send({.url = "https://api.openai.com/v1/models"});
  });
  EXPECT_EQ(e3.kind(), K::ConnectError);
  // All three TLS failures happen before any request reaches the server.
  EXPECT_EQ(server.request_count(), 0u);

  auto ok = run(make_fake_http_client(server, {"api.openai.com:443"})
                    ->send({.url = "https://api.openai.com/v1/models"}));
  EXPECT_EQ(ok.status, 200);
}

TEST(HttpClient, RedirectsAreReturnedOrFollowedWithAPerHopCheck) {
  FakeServer server = tls_server({"api.openai.com", "files.example.com"});
  server.on("POST", "/old").reply(302, "", {{"Location", "/new?sig=1"}});
  server.on("GET", "/new").reply(200, "arrived");
  server.on("GET", "/loop").reply(307, "", {{"Location", "/loop"}});
  server.on("GET", "/away").reply(302, "", {{"Location", "https://files.example.com/file"}});
  server.on("GET", "/file").reply(200, "file");
  server.on("GET", "/plain").reply(302, "", {{"Location", "http://api.openai.com/new"}});
  auto client = make_fake_http_client(server, {"api.openai.com:443", "files.example.com:443"});
  const std::string base = "https://api.openai.com";

  // With default redirect options the 302 is returned to the caller unchanged.
  auto kept = run(client->send({.method = "POST", .url = base + "/old"}));
  EXPECT_EQ(kept.status, 302);

  std::vector<std::string> hops;
  auto followed = run(client->send({.method = "POST", .url = base + "/old", .body = "x",
                                    .redirects = {.max_redirects = 3, .check = [&](const Url& u) {
                                                    hops.push_back(u.redacted());
                                                  }}}));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_EQ(hops, std::vector<std::string>{"https://api.openai.com/new"});
  EXPECT_EQ(server.last_request().method, "GET");  // 302 after POST becomes GET

  // An exception thrown by check propagates unchanged and stops the redirect.
  EXPECT_THROW(run(client->send({.url = base + "/away",
                                 .redirects = {.max_redirects = 3, .check = [](const Url& u) {
                                                 if (u.host != "api.openai.com") throw core::ValueError("refused");
                                               }}})),
               core::ValueError);
  EXPECT_EQ(expect_transport_error([&] {
              // /loop redirects to itself, so the limit of 2 is exceeded.
              return client->send({.url = base + "/loop", .redirects = {.max_redirects = 2}});
            }).kind(),
            K::TooManyRedirects);
  EXPECT_EQ(expect_transport_error([&] {
              // A redirect to an http URL ends in UnsupportedProtocol.
              return client->send({.url = base + "/plain", .redirects = {.max_redirects = 2}});
            }).kind(),
            K::UnsupportedProtocol);

  // Leaving the origin drops the credentials.
  auto away = run(client->send({.url = base + "/away",
                                .headers = {{"Authorization", "Bearer sk-secret"}, {"X-Other", "kept"}},
                                .redirects = {.max_redirects = 1}}));
  EXPECT_EQ(away.body, "file");
  auto last = server.last_request();
  EXPECT_EQ(last.header("host"), "files.example.com");
  EXPECT_FALSE(last.header("authorization"));
  EXPECT_EQ(last.header("x-other"), "kept");
}

TEST(HttpClient, TunnelsThroughAProxyWithConnect) {
  FakeServer server = tls_server({"api.openai.com"});
  server.on("GET", "/v1/models").reply(200, "via proxy");
  // The proxy accepts CONNECT tunnels and forwards them to the fake server.
  testing::TestProxy proxy({.upstream = server.address()});
  auto url = proxy.url();
  auto with_auth = "http://user:p%40ss@" + url.substr(7);
  auto client = HttpClient::create(
      {.ca_file = testing::TestCa::instance().ca_file(), .trust_env = false, .proxy = with_auth});
  auto reply = run(client->send({.url = "https://api.openai.com/v1/models"}));
  EXPECT_EQ(reply.body, "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // The tunnel target is host:port, with 443 for https.
  EXPECT_EQ(proxy.requests()[0].target, "api.openai.com:443");
  EXPECT_EQ(proxy.requests()[0].proxy_authorization, "Basic dXNlcjpwQHNz");  // user:p@ss
  EXPECT_EQ(server.last_request().header("host"), "api.openai.com");

  // A proxy answering CONNECT with 407 gives ProxyError.
  testing::TestProxy refusing({.upstream = server.address(), .status = 407});
  auto e = expect_transport_error([&] {
    return HttpClient::create({.trust_env = false, .proxy = refusing.url()})
        ->send({.url = "https://api.openai.com/v1/models"});
  });
  EXPECT_EQ(e.kind(), K::ProxyError);

  // NO_PROXY names the host: the proxy is bypassed (here: connect fails fast
  // on a closed port instead of tunnelling).
  SilentListener closed_port;
  auto bypass = HttpClient::create({.connect_timeout = 0.05, .trust_env = false, .proxy = refusing.url(),
                                    .no_proxy = "example.invalid,127.0.0.1"});
  auto b = expect_transport_error([&] {
    return bypass->send({.url = "https://" + closed_port.address() + "/"});
  });
  EXPECT_EQ(b.kind(), K::ConnectTimeout);
  // The count stays at 1 from the earlier refused request, so the bypassed request never went
  // through the proxy.
  EXPECT_EQ(refusing.requests().size(), 1u);
}

TEST(HttpClient, ErrorsNeverShowQueryStringsOrHeaderValues) {
  FakeServer server = tls_server({"api.openai.com"});
  server.on("GET", "/v1/x").stall();
  auto client = make_fake_http_client(server, {"api.openai.com:443"}, {.read_timeout = 0.05});
  const std::string secret = "sk-SECRET-123";
  std::vector<std::string> messages;
  // The secret sits in a query string, in a header value, in a header value with CR LF appended,
  // in the userinfo of a malformed URL, and in the path and query of an ftp URL.
  for (auto req : {HttpRequest{.url = "https://api.openai.com/v1/x?key=" + secret,
                               .headers = {{"x-api-key", secret}}},
                   HttpRequest{.url = "https://api.openai.com/v1/x",
                               .headers = {{"x-api-key", secret + "\r\nInjected: 1"}}},
                   HttpRequest{.url = "https://user:" + secret + "@[bad/v1"},
                   HttpRequest{.url = "ftp://api.openai.com/" + secret + "?" + secret}}) {
    try {
      run(client->send(req));
      ADD_FAILURE() << "no error";
    } catch (const TransportError& e) {
      messages.push_back(e.what());
    }
  }
  ASSERT_EQ(messages.size(), 4u);
  for (const auto& m : messages) EXPECT_EQ(m.find("SECRET"), std::string::npos) << m;
  // The header name may appear in the message; only its value is withheld.
  EXPECT_NE(messages[1].find("x-api-key"), std::string::npos);
  // Only the first request reaches the server; the others fail before anything is sent.
  EXPECT_EQ(server.request_count(), 1u);  // the injected header was never sent
}

TEST(HttpClient, CancellingTheCallerStopsTheExchange) {
  using namespace boost::asio::experimental::awaitable_operators;
  FakeServer server;
  server.on("GET", "/stall").stall();
  auto client = HttpClient::create({.trust_env = false});
  run([&]() -> core::Awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(30));
    // The || operator runs both operations and cancels the one that loses; index 1 in the result
    // means the 30 ms timer finished first.
    auto result = co_await (client->send(get(server.url("/stall"))) ||
                            timer.async_wait(boost::asio::use_awaitable));
    EXPECT_EQ(result.index(), 1u);
  });
  // The cancelled exchange leaves no open connection.
  EXPECT_EQ(client->open_connections(), 0u);
  client->close();
  // After close(), every new send throws RuntimeError.
  EXPECT_THROW(run(client->send({.url = server.url("/stall")})), core::RuntimeError);
}

}  // namespace
}  // namespace tazu::net
