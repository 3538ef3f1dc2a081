/*
 * Produces the text forms Python prints: repr of str, bytes, floats and JSON values, str(), and a
 * json.dumps serializer. Text is walked one code point at a time through utf8::decode, so each
 * helper decides per character whether to copy the original bytes or write an escape. repr(Json)
 * recurses through containers and hands leaves to repr(string_view), float_repr and bytes_repr.
 * json_dumps fills a Dumper with the options and the chosen separators, and Dumper::write recurses
 * with a nesting level that drives indentation. float_repr reshapes std::to_chars scientific
 * output into Python's fixed or exponent layout.
 */
#include "tazu/core/text_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/regex.hpp"
#include "tazu/core/utf8.hpp"

namespace tazu::core::py {

namespace {

// Python's str.isprintable() for one non-ASCII code point: false for the
// categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs.
bool is_printable_non_ascii(char32_t cp) {
  // Built once, on the first call. fullmatch runs on the single encoded code point, so any one
  // character in the C or Z categories makes it unprintable.
  static const Regex unprintable(R"([\p{C}\p{Z}])");
  return !unprintable.fullmatch(utf8::encode(cp));
}

void append_hex(std::string& out, const char* prefix, unsigned long value, int width) {
  char buffer[16];
  // Zero-pads to `width` lowercase hex digits, for example 0xE9 at width 2 gives "e9" and 0x1F600
  // at width 8 gives "0001f600".
  std::snprintf(buffer, sizeof buffer, "%0*lx", width, value);
  out += prefix;
  out += buffer;
}

void append_python_escape(std::string& out, char32_t cp) {
  if (cp < 0x100) {
    append_hex(out, "\\x", cp, 2);
  } else if (cp < 0x10000) {
    append_hex(out, "\\u", cp, 4);
  } else {
    append_hex(out, "\\U", cp, 8);
  }
}

// Works on raw bytes with no UTF-8 decoding, so every byte of 0x7F or more is written as \xNN.
std::string bytes_repr(const Json::binary_t& bytes) {
  bool has_single = false;
  bool has_double = false;
  for (auto b : bytes) {
    has_single = has_single || b == '\'';
    has_double = has_double || b == '"';
  }
  // Double quotes only when the data holds ' and no ". With both kinds present it uses single
  // quotes and escapes each '.
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out = "b";
  out.push_back(quote);
  for (auto b : bytes) {
    if (b == quote || b == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b >= 0x7F) {
      append_hex(out, "\\x", b, 2);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out.push_back(quote);
  return out;
}

void append_json_u(std::string& out, unsigned value) { append_hex(out, "\\u", value, 4); }

void append_json_string(std::string& out, std::string_view text, bool ensure_ascii) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const char32_t cp = d.code_point;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp < 0x20) {
          append_json_u(out, cp);
        } else if (cp < 0x7F) {
          out.push_back(static_cast<char>(cp));
        } else if (!ensure_ascii) {
          if (d.valid) {
            out.append(text.substr(pos, d.size));
          } else {
            utf8::append(out, utf8::kReplacement);
          }
        } else if (cp < 0x10000) {
          append_json_u(out, cp);
        } else {
          const char32_t v = cp - 0x10000;
          append_json_u(out, 0xD800 | (v >> 10));
          append_json_u(out, 0xDC00 | (v & 0x3FF));
        }
    }
    pos += d.size;
  }
  out.push_back('"');
}

// Holds `options` by reference, so it must not outlive the options passed to json_dumps. `out`
// grows as write recurses.
struct Dumper {
  const JsonDumpsOptions& options;
  std::string item_separator;
  std::string key_separator;
  std::string out;

  // With no indent, output stays on one line. Indent 0 still breaks lines, only with no spaces. A
  // negative indent counts as 0. Indent 2 at level 3 gives 6 spaces.
  void newline(int level) {
    if (!options.indent) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(std::max(0, *options.indent) * level), ' ');
  }

  void write(const Json& value, int level) {
    switch (value.type()) {
      case Json::value_t::object: {
        if (value.empty()) {
          out += "{}";
          return;
        }
        // Keeps pointers into `value` rather than copies, so sorting moves only pairs. `value`
        // must stay unchanged while they are in use.
        std::vector<std::pair<const std::string*, const Json*>> items;
        items.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) items.emplace_back(&it.key(), &*it);
        if (options.sort_keys) {
          // std::string's < compares bytes, and for valid UTF-8 that gives code point order. The
          // sort is stable, but equal keys cannot occur in one object.
          std::stable_sort(items.begin(), items.end(),
                           [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : items) {
          // The separator comes before the line break, so with indent 2 the object {"a":1,"b":[]}
          // becomes "{\n  \"a\": 1,\n  \"b\": []\n}".
          if (!first) out += item_separator;
          first = false;
          newline(level + 1);
          append_json_string(out, *key, options.ensure_ascii);
          out += key_separator;
          write(*item, level + 1);
        }
        newline(level);
        out.push_back('}');
        return;
      }
      case Json::value_t::array: {
        if (value.empty()) {
          out += "[]";
          return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
          if (!first) out += item_separator;
          first = false;
          newline(level + 1);
          write(item, level + 1);
        }
        newline(level);
        out.push_back(']');
        return;
      }
      case Json::value_t::string:
        append_json_string(out, value.get_ref<const std::string&>(), options.ensure_ascii);
        return;
      case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
      case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
      case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
      case Json::value_t::number_float: {
        const double d = value.get<double>();
        // The throw leaves the partly built `out` behind. json_dumps then returns nothing, because
        // the exception passes straight through it.
        if (!std::isfinite(d) && !options.allow_nan) {
          throw ValueError("Out of range float values are not JSON compliant");
        }
        if (std::isnan(d)) {
          out += "NaN";
        } else if (std::isinf(d)) {
          out += d > 0 ? "Infinity" : "-Infinity";
        } else {
          // Finite floats use the same text as repr, for example 1e-07 or 1e+16.
          out += float_repr(d);
        }
        return;
      }
      case Json::value_t::binary:
        throw TypeError("Object of type bytes is not JSON serializable");
      case Json::value_t::null:
      // A discarded value is written as null, the same as null.
      case Json::value_t::discarded:
        out += "null";
        return;
    }
  }
};

}  // namespace

std::string repr(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // The same quote choice as bytes_repr: text with ' and no " is quoted with ".
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const char32_t cp = d.code_point;
    // decode consumes one byte when invalid, so each bad byte is escaped on its own from its raw
    // value, for example a lone 0xFF gives \xff.
    if (!d.valid) {
      append_hex(out, "\\x", static_cast<unsigned char>(text[pos]), 2);
    } else if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      append_hex(out, "\\x", cp, 2);
    } else if (cp < 0x7F || is_printable_non_ascii(cp)) {
      out.append(text.substr(pos, d.size));
    } else {
      append_python_escape(out, cp);
    }
    pos += d.size;
  }
  out.push_back(quote);
  return out;
}

std::string float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // Without a precision, to_chars writes the shortest digits that read back to the same double,
  // for example 0.1 gives "1e-01" and 123.0 gives "1.23e+02".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // sci is "[-]d[.ddd]e(+|-)XX": split it into sign, digits and exponent.
  std::string_view rest = sci;
  std::string out;
  if (!rest.empty() && rest.front() == '-') {
    out.push_back('-');
    rest.remove_prefix(1);
  }
  const std::size_t e = rest.find('e');
  std::string digits;
  for (char c : rest.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = rest.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  // The exponent text is at least two digits and carries a sign, which is removed first because
  // from_chars does not accept '+'.
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // Examples: "1e-01" has exponent -1, so decpt is 0. "1.23e+02" has digits "123" and decpt 3.
  const int decpt = exponent + 1;  // value = 0.<digits> * 10^decpt
  const int n = static_cast<int>(digits.size());
  // Fixed notation is used for decimal exponents -4 through 15. So 0.0001 (decpt -3) stays fixed,
  // while 1e-05 (decpt -4) and 1e16 (decpt 17) use exponent form.
  if (decpt > -4 && decpt <= 16) {
    // Leading zeros after the point, for example 0.0001 becomes "0." + "000" + "1".
    if (decpt <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-decpt), '0');
      out += digits;
    } else if (decpt < n) {
      out += digits.substr(0, static_cast<std::size_t>(decpt));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(decpt));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(decpt - n), '0');
      out += ".0";
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // The exponent has at least two digits: 1e-07, 1.5e+300.
  if (magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
  return out;
}

// Members appear in the container's iteration order and are not sorted. Null and discarded values
// fall out of the switch into the final "None".
std::string repr(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += repr(std::string_view(it.key()));
        out += ": ";
        out += repr(*it);
      }
      return out + "}";
    }
    case Json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        out += repr(item);
      }
      return out + "]";
    }
    case Json::value_t::string:
      return repr(std::string_view(value.get_ref<const std::string&>()));
    case Json::value_t::boolean:
      // Gives True or False, not the JSON spelling.
      return std::string(bool_text(value.get<bool>()));
    case Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return float_repr(value.get<double>());
    case Json::value_t::binary:
      return bytes_repr(value.get_binary());
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
  }
  return "None";
}

std::string str(const Json& value) {
  // Only a top-level string is returned bare. Strings inside containers are still quoted by repr.
  if (value.is_string()) return value.get<std::string>();
  return repr(value);
}

std::string json_dumps(const Json& value, const JsonDumpsOptions& options) {
  // Separators given in the options win. The default item separator drops its trailing space when
  // indenting, so lines do not end in a space.
  Dumper dumper{options, {}, {}, {}};
  if (options.separators) {
    dumper.item_separator = options.separators->first;
    dumper.key_separator = options.separators->second;
  } else {
    dumper.item_separator = options.indent ? "," : ", ";
    dumper.key_separator = ": ";
  }
  dumper.write(value, 0);
  // Moves the text out of the local dumper to avoid copying it.
  return std::move(dumper.out);
}

}  // namespace tazu::core::py
