/*
 * Encodes bytes as padded standard base64 and decodes it back. Both directions use the same
 * 64-character alphabet. The decoder looks each character up in a 256-entry table derived from
 * that alphabet at compile time, where -1 marks any character outside it.
 */
#include "tazu/inference/schema/attachment/detail/base64.hpp"

#include <array>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::schema::attachment::detail {

namespace {
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is outside the alphabet, so it maps to -1 like any separator; the decoder tests for it
// before the lookup.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr std::array<int, 256> kTable = make_table();
}  // namespace

std::string base64_encode(const Bytes& data) {
  std::string out;
  // Each started group of three bytes becomes four characters: 5 bytes reserve 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Takes whole groups of three and stops with 0, 1 or 2 bytes left.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two characters and "=", two bytes give three characters and "="; "M"
  // (0x4D) gives sextets 19 and 16, so "TQ==".
  if (i + 1 == data.size()) {
    unsigned v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Bytes base64_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int quad = 0;  // sextets in the current group
  int pads = 0;  // "=" seen for the current partial group
  for (unsigned char c : text) {
    if (c >= 0x80) throw core::ValueError("string argument should contain only ASCII characters");
    if (c == '-' || c == '_') {
      throw core::ValueError(
          "Invalid base64-encoded string: URL-safe characters '-' and '_' are not accepted");
    }
    if (c == '=') {
      // Padding before the second data sextet of a group cannot end it, so it is ignored instead
      // of raising.
      if (quad < 2) continue;  // stray padding is skipped
      ++pads;
      // A group closes once data and padding make four: two sextets hold 12 bits, giving one byte
      // with the low 4 bits dropped; three hold 18 bits, giving two bytes with the low 2 bits
      // dropped.
      if (quad + pads == 4) {
        if (quad == 2) {
          out.push_back(static_cast<std::uint8_t>(acc >> 4));
        } else {
          out.push_back(static_cast<std::uint8_t>(acc >> 10));
          out.push_back(static_cast<std::uint8_t>((acc >> 2) & 0xFF));
        }
        acc = 0;
        quad = 0;
        pads = 0;
      }
      continue;
    }
    int v = kTable[c];
    if (v < 0) continue;  // line breaks, blanks and other separators
    // Data after padding in an unfinished group means the padding came too early; "QQ=Q" raises
    // here.
    if (pads > 0) throw core::ValueError("Incorrect padding");
    acc = (acc << 6) | static_cast<unsigned>(v);
    if (++quad == 4) {
      out.push_back(static_cast<std::uint8_t>((acc >> 16) & 0xFF));
      out.push_back(static_cast<std::uint8_t>((acc >> 8) & 0xFF));
      out.push_back(static_cast<std::uint8_t>(acc & 0xFF));
      acc = 0;
      quad = 0;
    }
  }
  // Sextets left at the end without padding: one cannot form a byte, and two or three lack their
  // "=".
  if (quad == 1) {
    throw core::ValueError(
        "Invalid base64-encoded string: number of data characters cannot be 1 more than a "
        "multiple of 4");
  }
  if (quad != 0) throw core::ValueError("Incorrect padding");
  return out;
}

}  // namespace tazu::inference::schema::attachment::detail
