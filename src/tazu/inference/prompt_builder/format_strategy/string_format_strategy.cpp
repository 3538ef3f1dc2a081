#include "tazu/inference/prompt_builder/format_strategy/string_format_strategy.hpp"

#include <algorithm>
#include <map>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/constants.hpp"

namespace tazu::inference::prompt_builder::format_strategy {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// The text that a placeholder's inner text renders to. Values are supplied
// under whole inner texts only, so a field that goes on past its name (an
// attribute, an element, a conversion or formatting options after a colon)
// never finds a value of its own.
const std::string& resolve_field(std::string_view inner, const Values& values) {
  const std::size_t name_end = inner.find_first_of(".[!:");
  const std::string_view name = inner.substr(0, name_end);
  if (name.find_first_of("{}") != std::string_view::npos) throw core::ValueError("unexpected '{' in field name");
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw core::KeyError("Replacement index " + std::string(name.empty() ? "0" : name) +
                         " out of range for positional args tuple");
  if (name_end != std::string_view::npos) {
    if (values.find(name) == values.end()) throw core::KeyError(core::py::repr(name));
    throw core::ValueError("the field " + core::py::repr(inner) +
                           " selects an attribute or element, converts its value or gives formatting "
                           "options, which brace templates do not support");
  }
  auto it = values.find(inner);
  if (it == values.end()) throw core::KeyError(core::py::repr(inner));
  return it->second;
}

// Copies text, turns doubled braces into single ones and replaces every
// placeholder by its value, left to right; the first fault ends the render.
std::string render_braces(std::string_view t, const Values& values) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '{') {
      if (i + 1 < t.size() && t[i + 1] == '{') {
        out.push_back('{');
        i += 2;
        continue;
      }
      // The field ends at the closing brace that balances this one.
      std::size_t depth = 1;
      std::size_t j = i + 1;
      for (; j < t.size(); ++j) {
        if (t[j] == '{') {
          ++depth;
        } else if (t[j] == '}' && --depth == 0) {
          break;
        }
      }
      if (j >= t.size()) {
        throw core::ValueError(i + 1 == t.size() ? "Single '{' encountered in format string"
                                                 : "expected '}' before end of string");
      }
      out += resolve_field(t.substr(i + 1, j - i - 1), values);
      i = j + 1;
      continue;
    }
    if (c == '}') {
      if (i + 1 < t.size() && t[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      throw core::ValueError("Single '}' encountered in format string");
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

std::set<std::string> StringFormatStrategy::extract_keys(std::string_view template_text) const {
  std::set<std::string> keys;
  for (const auto& match : KEY_EXTRACTOR_REGEX.find_all(template_text)) keys.insert(match.group(1).value_or(""));
  return keys;
}

std::string StringFormatStrategy::_render_template(std::string_view template_text, const Json& variables_map) const {
  try {
    Values values;
    for (const auto& key : extract_keys(template_text)) {
      if (variables_map.is_object()) {
        if (auto it = variables_map.find(key); it != variables_map.end()) {
          values.emplace(key, core::py::str(*it));
          continue;
        }
      }
      if (auto it = key_defaults().find(key); it != key_defaults().end()) {
        values.emplace(key, it->second);
        continue;
      }
      throw core::KeyError(core::py::repr(key));
    }
    return render_braces(template_text, values);
  } catch (const std::exception& e) {
    throw core::ValueError(std::string("Failed to format string template: ") + e.what(), std::current_exception());
  }
}

}  // namespace tazu::inference::prompt_builder::format_strategy
