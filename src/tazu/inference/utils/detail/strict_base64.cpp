/*
 * Decodes base64 four characters at a time, mapping each character to its six-bit value and
 * repacking every group of four into up to three bytes.
 */
#include "tazu/inference/utils/detail/strict_base64.hpp"

namespace tazu::inference::utils::detail {

namespace {
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::optional<Bytes> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Padding counts only at the end. One or two trailing '=' shorten the last group, and an '='
  // anywhere else fails the sextet lookup.
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t pad_here = last ? padding : 0;
    int v[4] = {0, 0, 0, 0};
    // Padded positions stay 0. For a four-character text with one '=', three characters are read
    // and two bytes are kept.
    for (std::size_t j = 0; j < 4 - pad_here; ++j) {
      v[j] = sextet(text[i + j]);
      if (v[j] < 0) return std::nullopt;
    }
    const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) |
                            std::uint32_t(v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad_here < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad_here < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace tazu::inference::utils::detail
