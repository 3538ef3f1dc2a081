#include "tazu/otel/span_data.hpp"

#include <algorithm>

namespace tazu::otel {
namespace {
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(N * 2);
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}
}  // namespace

bool SpanContext::is_valid() const {
  auto nonzero = [](auto b) { return b != 0; };
  return std::any_of(trace_id.begin(), trace_id.end(), nonzero) &&
         std::any_of(span_id.begin(), span_id.end(), nonzero);
}
std::string SpanContext::trace_id_hex() const { return hex(trace_id); }
std::string SpanContext::span_id_hex() const { return hex(span_id); }

}  // namespace tazu::otel
