// Memory per open streaming connection: 10,000 concurrent SSE streams on one
// io_context, each past its first event and waiting for the next. The fake
// server runs in a child process so only the client's memory is counted:
// heap bytes in use (mallinfo2) and resident set size, per stream.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fstream>

#include "tazu/net/http_client.hpp"
#include "tests/support/fake_server.hpp"

namespace {

constexpr int kStreams = 10000;

std::size_t rss_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct Run {
  std::shared_ptr<tazu::net::HttpClient> client;
  std::string url;
  int opened = 0;
  std::size_t heap_before = 0, rss_before = 0;
  double heap_per_stream = 0, rss_per_stream = 0;
  boost::asio::io_context* io = nullptr;
};

tazu::net::HttpRequest get(const std::string& url) { return tazu::net::HttpRequest{.url = url}; }

// Opens one stream, reads its first event, starts the next stream, then waits.
tazu::core::Awaitable<void> open_one(Run& run) {
  auto stream = co_await run.client->stream(get(run.url));
  co_await stream.next();
  if (++run.opened == kStreams) {
    run.heap_per_stream = static_cast<double>(mallinfo2().uordblks - run.heap_before) / kStreams;
    run.rss_per_stream = static_cast<double>(rss_bytes() - run.rss_before) / kStreams;
    run.io->stop();
    co_return;
  }
  boost::asio::co_spawn(*run.io, open_one(run), boost::asio::detached);
  co_await stream.next();  // waits: the server sends nothing more
}

void BM_ConcurrentStreamsMemory(benchmark::State& state) {
  int to_parent[2], to_child[2];
  if (pipe(to_parent) != 0 || pipe(to_child) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    tazu::testing::FakeServer server;
    server.on("GET", "/v1/stream").sse({"data: {\"delta\":\"first\"}", "data: never"}).stall_after_headers();
    std::uint16_t port = server.port();
    (void)!write(to_parent[1], &port, sizeof port);
    char c;
    (void)!read(to_child[0], &c, 1);  // until the parent is done
    _exit(0);
  }
  std::uint16_t port = 0;
  (void)!read(to_parent[0], &port, sizeof port);
  for (auto _ : state) {
    Run run;
    boost::asio::io_context io;
    run.io = &io;
    run.client = tazu::net::HttpClient::create(
        {.max_connections = kStreams + 10, .trust_env = false});
    run.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/stream";
    run.heap_before = mallinfo2().uordblks;
    run.rss_before = rss_bytes();
    boost::asio::co_spawn(io, open_one(run), boost::asio::detached);
    io.run();
    state.counters["heap_bytes_per_stream"] = run.heap_per_stream;
    state.counters["rss_bytes_per_stream"] = run.rss_per_stream;
    state.counters["streams"] = run.opened;
  }
  (void)!write(to_child[1], "x", 1);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_ConcurrentStreamsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
