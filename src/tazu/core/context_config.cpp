/*
 * Renders a context template by scanning it one character at a time: plain text is copied, doubled
 * braces collapse to one, and each single-brace placeholder is replaced by the mapping's value.
 */
#include "tazu/core/context_config.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

std::optional<std::string> ContextConfig::render(const Json& mapping) const {
  if (!template_) return std::nullopt;
  if (!mapping.is_object()) {
    throw TypeError("A context template renders a mapping, got " + std::string(mapping.type_name()));
  }
  const std::string& tpl = *template_;
  std::string out;
  out.reserve(tpl.size());
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    char ch = tpl[i];
    if (ch == '{') {
      if (i + 1 < tpl.size() && tpl[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      // The placeholder ends at the next brace of either kind, so a nested '{' as in "{a{b}" and
      // an unclosed '{' both raise ValueError, while "{}" looks up the empty key.
      std::size_t close = tpl.find_first_of("{}", i + 1);
      if (close == std::string::npos || tpl[close] != '}') {
        throw ValueError("Single '{' encountered in context template");
      }
      std::string key = tpl.substr(i + 1, close - i - 1);
      auto it = mapping.find(key);
      if (it == mapping.end()) {
        throw KeyError("Context template placeholder '" + key + "' has no value in the mapping");
      }
      if (it->is_string()) {
        out += it->get_ref<const std::string&>();
      } else {
        // Compact dump that replaces invalid UTF-8 instead of throwing, so a value of 3 inserts
        // "3" and a list inserts "[1,2]".
        out += it->dump(-1, ' ', false, Json::error_handler_t::replace);
      }
      i = close;
    } else if (ch == '}') {
      if (i + 1 < tpl.size() && tpl[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      throw ValueError("Single '}' encountered in context template");
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace tazu::core
