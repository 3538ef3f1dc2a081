// The text forms Python prints, for messages and logs whose wording is fixed:
// quoted representations, True/None, set and mapping forms, float repr and a
// serialiser that writes exactly what json.dumps writes. Never hand-format them:
//   "Invalid value " + core::py::repr(name) + "."        // Invalid value 'x'.
//   core::py::json_dumps(payload)                        // {"a": 1, "b": [true, null]}
//   core::py::json_dumps(payload, {.separators = {{",", ":"}}, .ensure_ascii = false})
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tazu/core/json.hpp"

namespace tazu::core::py {

// repr() of a str: single quotes, or double quotes when the text holds ' and no
// "; backslash, quote, \t \n \r escaped; other unprintable characters as
// \xNN, \uNNNN or \UNNNNNNNN. A byte that is not valid UTF-8 shows as \xNN.
std::string repr(std::string_view text);
inline std::string repr(const char* text) { return repr(std::string_view(text)); }
inline std::string repr(const std::string& text) { return repr(std::string_view(text)); }

// repr() of the value as Python holds it: dict {'a': 1}, list [1, 2], str,
// True/False, None, int, float (float_repr); binary as b'...'.
std::string repr(const Json& value);

// str(): a string is itself, anything else its repr.
std::string str(const Json& value);

// "True" or "False".
inline std::string_view bool_text(bool value) { return value ? "True" : "False"; }

// repr() of a float: the shortest text that reads back to the same value,
// as Python writes it: 1.0, 0.1, 1e-07, 1e+16, -0.0, inf, -inf, nan.
std::string float_repr(double value);

// repr() of a set of texts, in the order given: {'a', 'b'}; "set()" when empty.
template <typename Range>
std::string set_repr(const Range& items) {
  std::string out;
  for (const auto& item : items) {
    out += out.empty() ? "{" : ", ";
    out += repr(std::string_view(item));
  }
  return out.empty() ? "set()" : out + "}";
}

// repr() of a list of texts: ['a', 'b'].
template <typename Range>
std::string list_repr(const Range& items) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += repr(std::string_view(item));
  }
  return out + "]";
}

struct JsonDumpsOptions {
  // Indentation per level; nullopt writes everything on one line.
  std::optional<int> indent;
  // (item separator, key separator); nullopt means Python's default:
  // (", ", ": ") on one line, (",", ": ") when indenting.
  std::optional<std::pair<std::string, std::string>> separators;
  // Write every non-ASCII character as \uXXXX (surrogate pairs above U+FFFF).
  bool ensure_ascii = true;
  // Sort mapping keys (by code point); otherwise insertion order.
  bool sort_keys = false;
  // Write non-finite floats as NaN / Infinity / -Infinity (not valid JSON);
  // false raises ValueError "Out of range float values are not JSON compliant".
  bool allow_nan = true;
};

// Exactly Python's json.dumps: strings escaped as Python escapes them, floats
// as float_repr, NaN / Infinity / -Infinity for non-finite floats (see
// allow_nan). A byte that
// is not valid UTF-8 is written as U+FFFD. Binary values raise TypeError
// ("Object of type bytes is not JSON serializable").
std::string json_dumps(const Json& value, const JsonDumpsOptions& options = {});

}  // namespace tazu::core::py
