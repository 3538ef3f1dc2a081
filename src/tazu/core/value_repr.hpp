// A short preview of a value for log lines: Python's repr form, with long texts,
// long lists and mappings and deep nesting cut and marked with "...".
// Use it where a value of any size is shown in a log or a message:
//   log.debug("Metadata: " + core::get_value_repr(output.metadata));
#pragma once
#include <cstddef>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::core {

// Limits of the preview.
inline constexpr std::size_t kValueReprMaxText = 100;   // code points kept of a text
inline constexpr std::size_t kValueReprMaxItems = 10;   // items kept of a list or mapping
inline constexpr std::size_t kValueReprMaxDepth = 3;    // nesting levels shown

// The preview, e.g. {'a': 'aaaa...', 'b': [1, 2, ...]}: texts keep their first
// kValueReprMaxText code points followed by "..." inside the quotes; a list or
// mapping keeps its first kValueReprMaxItems items followed by "..."; one
// nested deeper than kValueReprMaxDepth shows as [...] or {...}. Never fails;
// safe to call from any thread.
std::string get_value_repr(const Json& value);

}  // namespace tazu::core
