// Text helpers of the template engine: UTF-8 code points and Python-style
// text forms (string and float representations, printf-style formatting).
//   std::u32string cps = detail::decode_utf8(s);
//   std::string r = detail::repr_string("it's");   // "\"it's\""
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tazu::jinja::detail {

// Invalid bytes decode to U+DC80..U+DCFF and encode back to the same byte.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view cps);
void append_utf8(std::string& out, char32_t cp);
std::size_t utf8_length(std::string_view text);

bool is_space(char32_t c);
char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);
bool is_alpha(char32_t c);
bool is_digit(char32_t c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Python's str.strip family; `chars` absent strips white space.
std::string strip(std::string_view s, const std::optional<std::string>& chars, bool left, bool right);

// Python repr of a text: single quotes unless the text holds one and no double quote.
std::string repr_string(std::string_view s);
// Python repr of a float: shortest round-trip digits, "1.0", "1e+16", "inf", "nan".
std::string repr_float(double d);
// Python int() of a text: optional sign, digits with underscores between, blanks around.
std::optional<std::int64_t> parse_int(std::string_view s, int base = 10);
// Python float() of a text.
std::optional<double> parse_float(std::string_view s);

}  // namespace tazu::jinja::detail
