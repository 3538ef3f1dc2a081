// libFuzzer target: the SSE decoder on arbitrary bytes. The first byte picks
// how the rest is cut into pieces; decoding in pieces must give exactly the
// events of decoding it whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tazu/net/sse_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 17;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  tazu::net::SseDecoder whole;
  auto expected = whole.feed(text);
  for (auto& e : whole.finish()) expected.push_back(e);

  tazu::net::SseDecoder pieces;
  std::vector<tazu::net::SseEvent> got;
  for (std::size_t pos = 0; pos < text.size(); pos += step) {
    for (auto& e : pieces.feed(text.substr(pos, step))) got.push_back(e);
  }
  for (auto& e : pieces.finish()) got.push_back(e);
  if (got != expected) std::abort();
  return 0;
}
