/*
 * Decodes and encodes UTF-8 one code point at a time, and builds counting, slicing and whitespace
 * trimming on top of decode. decode never throws and reports each bad byte as a one-byte invalid
 * result carrying U+FFFD. Every loop here calls it only before the end of the text, so each step
 * advances at least one byte and broken input reads as a run of single-byte code points.
 */
#include "tazu/core/utf8.hpp"

namespace tazu::core::utf8 {

Decoded decode(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return {};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  char32_t min;
  // Lead bytes C0, C1 and F5–FF, and bare continuation bytes 80–BF, fall to the invalid branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1, false};
  }
  // A sequence cut off by the end of the text is invalid.
  if (text.size() - pos - 1 < need) return {kReplacement, 1, false};
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, for example E0 80 80 decodes to 0, which is below 0x800. It also
  // rejects surrogates such as ED A0 80 (U+D800) and values above U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {kReplacement, 1, false};
  }
  return {cp, need + 1, true};
}

void append(std::string& out, char32_t cp) {
  // Surrogates and values beyond U+10FFFF are written as U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E9 gives C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(char32_t code_point) {
  std::string out;
  append(out, code_point);
  return out;
}

bool is_valid(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    if (!d.valid) return false;
    pos += d.size;
  }
  return true;
}

std::size_t length(std::string_view text) noexcept {
  std::size_t n = 0;
  // Each invalid byte counts as one code point.
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decode(text, pos).size;
  return n;
}

std::size_t byte_offset(std::string_view text, std::size_t index) noexcept {
  std::size_t pos = 0;
  // An index past the end gives text.size().
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) pos += decode(text, pos).size;
  return pos;
}

std::string substr(std::string_view text, std::size_t start, std::size_t count) {
  const std::size_t begin = byte_offset(text, start);
  std::size_t end = begin;
  // Counts `count` code points from `begin` and stops at the end of the text, so an oversized
  // count returns the rest.
  for (std::size_t i = 0; i < count && end < text.size(); ++i) end += decode(text, end).size;
  return std::string(text.substr(begin, end - begin));
}

std::string truncate(std::string_view text, std::size_t max_code_points) {
  return substr(text, 0, max_code_points);
}

bool is_space(char32_t c) noexcept {
  // In ASCII: tab through carriage return (0x09–0x0D), 0x1C–0x1F and space.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {
std::size_t leading_space_end(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    // An invalid byte ends the leading run, so broken input is never stripped.
    if (!d.valid || !is_space(d.code_point)) break;
    pos += d.size;
  }
  return pos;
}

std::size_t trailing_space_start(std::string_view text) noexcept {
  // Walk forward, remembering where the last run of whitespace began, so that
  // broken sequences are judged exactly as a forward decode sees them.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    pos += d.size;
    if (!d.valid || !is_space(d.code_point)) end = pos;
  }
  return end;
}
}  // namespace

std::string strip(std::string_view text) {
  const std::size_t end = trailing_space_start(text);
  // end 0 means the text is empty or all whitespace. Skipping leading_space_end then keeps begin
  // from passing end.
  const std::size_t begin = end == 0 ? 0 : leading_space_end(text);
  return std::string(text.substr(begin, end - begin));
}

std::string lstrip(std::string_view text) {
  return std::string(text.substr(leading_space_end(text)));
}

std::string rstrip(std::string_view text) {
  return std::string(text.substr(0, trailing_space_start(text)));
}

}  // namespace tazu::core::utf8
