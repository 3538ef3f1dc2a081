// Code-point helpers for UTF-8 text: length, slicing, truncation and Python's
// notion of Unicode whitespace. Use them wherever a length or a cut is counted
// in characters rather than bytes; broken input is never read past its end.
//   std::size_t n = core::utf8::length("héllo");        // 5
//   std::string head = core::utf8::truncate(text, 50);
//   std::string clean = core::utf8::strip("\u3000 text\n");  // "text"
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tazu::core::utf8 {

// The replacement character a broken byte decodes to.
inline constexpr char32_t kReplacement = 0xFFFD;

// One decoded code point. `size` is the number of bytes it took (at least 1
// whenever `pos` was inside the text); `valid` is false for a broken sequence,
// which then stands for exactly one byte and decodes to kReplacement.
struct Decoded {
  char32_t code_point = 0;
  std::size_t size = 0;
  bool valid = false;
};

// Decodes the code point that starts at byte `pos`. Never reads past the end of
// `text`; rejects overlong forms, surrogates and values above U+10FFFF. At or
// past the end it returns {0, 0, false}.
Decoded decode(std::string_view text, std::size_t pos) noexcept;

// Appends the UTF-8 encoding of `code_point` (kReplacement for a surrogate or a
// value above U+10FFFF).
void append(std::string& out, char32_t code_point);
std::string encode(char32_t code_point);

// True when `text` is well-formed UTF-8.
bool is_valid(std::string_view text) noexcept;

// Number of code points; each broken byte counts as one.
std::size_t length(std::string_view text) noexcept;

// Byte offset of code point number `index` (the text's size when past the end).
std::size_t byte_offset(std::string_view text, std::size_t index) noexcept;

// The code points [start, start + count) as bytes of the original text;
// out-of-range bounds are clamped, as Python slicing does.
std::string substr(std::string_view text, std::size_t start,
                   std::size_t count = std::string_view::npos);

// The first `max_code_points` code points (the whole text when shorter).
std::string truncate(std::string_view text, std::size_t max_code_points);

// True for the code points Python's str.isspace() accepts: tab to carriage
// return, U+001C..U+001F, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space(char32_t code_point) noexcept;

// Python's str.strip(), lstrip() and rstrip() without arguments.
std::string strip(std::string_view text);
std::string lstrip(std::string_view text);
std::string rstrip(std::string_view text);

}  // namespace tazu::core::utf8
