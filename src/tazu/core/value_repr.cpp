/*
 * Builds the preview recursively: get_value_repr starts write at depth 0, and write appends texts,
 * scalars and containers to one shared string, calling itself for each key and item with depth
 * plus one.
 */
#include "tazu/core/value_repr.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/core/utf8.hpp"

namespace tazu::core {

namespace {

void write(std::string& out, const Json& value, std::size_t depth) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (utf8::length(text) <= kValueReprMaxText) {
      out += py::repr(text);
    } else {
      // The dots are added before quoting, so they sit inside the quotes: a 150-code-point text
      // shows its first 100 code points, then "...", all in one quoted text.
      out += py::repr(utf8::truncate(text, kValueReprMaxText) + "...");
    }
    return;
  }
  if (!value.is_object() && !value.is_array()) {
    out += py::repr(value);
    return;
  }
  const bool mapping = value.is_object();
  const char* open = mapping ? "{" : "[";
  const char* close = mapping ? "}" : "]";
  if (value.empty()) {
    out += open;
    out += close;
    return;
  }
  if (depth >= kValueReprMaxDepth) {
    out += open;
    out += "...";
    out += close;
    return;
  }
  out += open;
  std::size_t n = 0;
  for (auto it = value.begin(); it != value.end(); ++it, ++n) {
    if (n > 0) out += ", ";
    // The separator is written first, so a long list ends "..., 10, ...": ten items kept, the
    // eleventh replaced.
    if (n == kValueReprMaxItems) {
      out += "...";
      break;
    }
    if (mapping) {
      write(out, Json(it.key()), depth + 1);
      out += ": ";
    }
    write(out, *it, depth + 1);
  }
  out += close;
}

}  // namespace

std::string get_value_repr(const Json& value) {
  std::string out;
  write(out, value, 0);
  return out;
}

}  // namespace tazu::core
