// Value helpers the validator shares: JSON equality that ignores the order of
// object members and the integer/float distinction, a matching hash, numeric
// comparison across integer and float kinds, and code-point length of UTF-8.
//   if (detail::json_equal(a, b)) ...;
//   int c = detail::compare_numbers(x, limit);  // -1, 0 or 1
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::json::detail {

// Deep equality: 1 equals 1.0, object members compare regardless of order.
bool json_equal(const Json& a, const Json& b);
// A hash consistent with json_equal.
std::size_t json_hash(const Json& value);
// Three-way comparison of two JSON numbers (-1, 0, 1), exact across kinds.
int compare_numbers(const Json& a, const Json& b);
// True for numbers with no fractional part (1.0 counts as an integer).
bool is_integer(const Json& value);
// The number of Unicode code points in UTF-8 text.
std::size_t utf8_length(std::string_view text);
// A short single-line preview of a value for messages, capped in length.
std::string preview(const Json& value);
// Escapes one JSON Pointer reference token ("~" -> "~0", "/" -> "~1").
std::string escape_pointer_token(std::string_view token);

}  // namespace tazu::json::detail
