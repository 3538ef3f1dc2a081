// Quoted forms of optional texts for messages and record representations:
// the text's Python-style representation, or None when it is absent.
//   detail::quote(std::optional<std::string>{})  -> "None"
#pragma once
#include <optional>
#include <string>

#include "tazu/core/text_forms.hpp"

namespace tazu::inference::schema::detail {

inline std::string quote(const std::optional<std::string>& text) {
  return text ? core::py::repr(*text) : std::string("None");
}

}  // namespace tazu::inference::schema::detail
