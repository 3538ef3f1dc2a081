// SSE decoding throughput on typical chat-completion stream text, fed in
// 16 KiB pieces as the transport delivers it.
#include <benchmark/benchmark.h>

#include <string>

#include "tazu/net/sse_decoder.hpp"

namespace {

// Appends data-only events, each ending in a blank line, until at least the requested size, so the
// result may overshoot by up to one event.
std::string chat_stream(std::size_t bytes) {
  std::string out;
  int i = 0;
  while (out.size() < bytes) {
    out += "data: {\"id\":\"chatcmpl-9x1\",\"object\":\"chat.completion.chunk\",\"created\":1718000000,"
           "\"model\":\"gpt-4.1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"token" +
           std::to_string(i++ % 1000) + " \"},\"finish_reason\":null}]}\n\n";
  }
  return out;
}

void BM_SseDecodeChatStream(benchmark::State& state) {
  const std::string text = chat_stream(4 * 1024 * 1024);
  // Piece size comes from Arg (16384 or 1500); substr clamps the last piece to whatever remains.
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  std::size_t events = 0;
  for (auto _ : state) {
    // A fresh decoder per iteration keeps buffered state from carrying over; finish delivers any
    // event still pending at the end.
    tazu::net::SseDecoder decoder;
    for (std::size_t pos = 0; pos < text.size(); pos += piece) {
      decoder.feed(std::string_view(text).substr(pos, piece), [&](const tazu::net::SseEventView& e) {
        benchmark::DoNotOptimize(e.data.data());
        ++events;
      });
    }
    decoder.finish([&](const tazu::net::SseEventView&) { ++events; });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SseDecodeChatStream)->Arg(16 * 1024)->Arg(1500)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
