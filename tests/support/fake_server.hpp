// An in-process fake provider server on 127.0.0.1 with an ephemeral port,
// plain HTTP or TLS (a leaf certificate for the given host names, signed by
// the test CA). It records every request and answers from scripted routes
// (see fake_route.hpp): replies, SSE streams with gaps, WebSocket handlers,
// delays, cuts, resets, stalls, malformed bytes. It runs on its own thread.
//   testing::FakeServer server({.tls = true, .hosts = {"api.openai.com"}});
//   server.on("POST", "/v1/responses").reply(200, Json{{"id", "resp_1"}});
//   auto client = testing::make_fake_http_client(server, {"api.openai.com:443"});
//   ... EXPECT_EQ(server.last_request().json()["model"], "gpt-4.1");
// A request that matches no route gets a 404 JSON reply and is recorded.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_route.hpp"
#include "recorded_request.hpp"
#include "test_ca.hpp"

namespace tazu::testing {

class FakeServer {
 public:
  struct Options {
    bool tls = false;
    // Names (or IP literals) the TLS certificate covers.
    std::vector<std::string> hosts = {"localhost", "127.0.0.1"};
    // The issuing CA; TestCa::instance() when null.
    const TestCa* ca = nullptr;
  };

  FakeServer();
  explicit FakeServer(Options options);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // A route for this method and path (the path without its query; "*" matches
  // any). Routes are tried in the order they were added.
  FakeRoute& on(std::string method, std::string path);

  std::uint16_t port() const noexcept;
  bool tls() const noexcept;
  // "127.0.0.1:port", the right-hand side of a connect-to entry.
  std::string address() const;
  // "http(s)://127.0.0.1:port" + path.
  std::string url(std::string_view path = "/") const;

  std::vector<RecordedRequest> requests() const;
  // The last request; throws std::out_of_range when none came.
  RecordedRequest last_request() const;
  std::size_t request_count() const;
  // TCP connections accepted so far.
  std::size_t connection_count() const;

  // Stops serving and closes every connection (the destructor does this).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tazu::testing
