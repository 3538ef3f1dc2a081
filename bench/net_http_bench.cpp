// Requests per second and client CPU per request (the "CPU" column: the
// client runs on the benchmark thread, the fake server on its own) for
// small JSON replies over a loopback keep-alive connection, and the cost of
// creating a client.
#include <benchmark/benchmark.h>

#include "tazu/net/http_client.hpp"
#include "tests/support/fake_http_client.hpp"

namespace {

tazu::net::HttpRequest small_post(const std::string& url) {
  return tazu::net::HttpRequest{.method = "POST",
                                .url = url,
                                .headers = {{"Content-Type", "application/json"},
                                            {"Authorization", "Bearer sk-bench"}},
                                .body = R"({"model":"text-embedding-3-small","input":"hello"})"};
}

void BM_HttpKeepAliveSmallJson(benchmark::State& state) {
  tazu::testing::FakeServer server;
  server.on("POST", "/v1/embeddings")
      .reply(200, tazu::Json{{"object", "list"}, {"data", tazu::Json::array({{{"index", 0}}})}});
  auto client = tazu::net::HttpClient::create({.trust_env = false});
  const std::string url = server.url("/v1/embeddings");
  tazu::testing::run([&]() -> tazu::core::Awaitable<void> {
    for (auto _ : state) {
      auto reply = co_await client->send(small_post(url));
      benchmark::DoNotOptimize(reply.body.data());
    }
  });
  state.counters["requests"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["connections"] = static_cast<double>(server.connection_count());
}
BENCHMARK(BM_HttpKeepAliveSmallJson)->MinTime(1.0)->UseRealTime();

// Creating a client: the system trust store is parsed once per process and
// shared, so this is the cost of the TLS context and pool alone.
void BM_HttpClientCreate(benchmark::State& state) {
  for (auto _ : state) {
    auto client = tazu::net::HttpClient::create({.trust_env = false});
    benchmark::DoNotOptimize(client.get());
  }
}
BENCHMARK(BM_HttpClientCreate);

}  // namespace

BENCHMARK_MAIN();
