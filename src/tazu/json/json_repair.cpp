#include "tazu/json/json_repair.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "tazu/core/utf8.hpp"

namespace tazu::json {
namespace {

constexpr int kMaxDepth = 512;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }


// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string valid_utf8(std::string_view s);

// The same, moving `s` when it is already valid (the common case).
std::string valid_utf8(std::string&& s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::move(s);
  return valid_utf8(std::string_view(s));
}

std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                                      : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) ok = false;
    if (ok && len >= 3) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 > 0x8F))
        ok = false;
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

class Repairer {
 public:
  explicit Repairer(std::string_view text) : s_(text) {}

  // Parses one value starting at `pos`; nullopt when there is none.
  std::optional<Json> value_at(std::size_t pos) {
    pos_ = pos;
    skip();
    return value(0);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  bool end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  // Skips white space and //, /* */ and # comments.
  void skip() {
    while (!end()) {
      char c = peek();
      if (is_space(c)) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        auto nl = s_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        auto close = s_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? s_.size() : close + 2;
      } else if (c == '#') {
        auto nl = s_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
      } else if (s_.substr(pos_, 3) == "```") {
        // A closing code fence ends nothing by itself; skip it like space.
        pos_ += 3;
      } else {
        break;
      }
    }
  }

  std::optional<Json> value(int depth) {
    if (depth > kMaxDepth) throw JsonRepairError("The JSON text nests deeper than 512 levels.");
    if (end()) return std::nullopt;
    char c = peek();
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"' || c == '\'') return Json(string(c));
    if (c == '}' || c == ']' || c == ',' || c == ':') return std::nullopt;
    return bare_word();
  }

  // Sets `key` in an object under construction in amortised constant time
  // (Json's insertion-ordered map alone searches linearly). A repeated key
  // keeps its first place and takes the last value, as the strict parser does.
  class Members {
   public:
    explicit Members(Json& obj) : members_(static_cast<Container&>(obj.get_ref<Json::object_t&>())) {}
    void put(std::string key, Json value) {
      constexpr std::size_t kLinear = 16;
      if (members_.size() <= kLinear) {
        for (auto& m : members_) {
          if (m.first == key) {
            m.second = std::move(value);
            return;
          }
        }
      } else {
        if (index_.empty())
          for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].first, i);
        auto [it, inserted] = index_.emplace(key, members_.size());
        if (!inserted) {
          members_[it->second].second = std::move(value);
          return;
        }
      }
      members_.emplace_back(std::move(key), std::move(value));
    }

   private:
    using Container = Json::object_t::Container;  // the map's underlying vector
    Container& members_;
    std::unordered_map<std::string, std::size_t> index_;
  };

  Json object(int depth) {
    ++pos_;  // '{'
    Json obj = Json::object();
    Members members(obj);
    while (true) {
      skip();
      if (end()) return obj;
      char c = peek();
      if (c == '}') {
        ++pos_;
        return obj;
      }
      if (c == ']') return obj;  // mismatched bracket: the enclosing array closes
      if (c == ',' || c == ':') {
        ++pos_;
        continue;
      }
      std::string key;
      if (c == '"' || c == '\'') {
        key = string(c);
      } else if (c == '{' || c == '[') {
        // A value where a key belongs, as in "{{...}}": an object's members
        // join this object; anything else is kept under the empty key.
        Json nested = *value(depth + 1);
        if (nested.is_object()) {
          for (auto it = nested.begin(); it != nested.end(); ++it) members.put(it.key(), std::move(it.value()));
        } else {
          members.put("", std::move(nested));
        }
        skip();
        if (!end() && peek() == ',') ++pos_;
        continue;
      } else {
        key = bare_key();
      }
      skip();
      std::optional<Json> v;
      if (!end() && (peek() == ':' || peek() == '=')) {
        ++pos_;
        skip();
        v = value(depth + 1);
      } else if (!end() && peek() != ',' && peek() != '}' && peek() != ']') {
        v = value(depth + 1);  // missing colon
      }
      members.put(std::move(key), v ? std::move(*v) : Json(nullptr));
      skip();
      if (!end() && peek() == ',') ++pos_;
    }
  }

  Json array(int depth) {
    ++pos_;  // '['
    Json arr = Json::array();
    while (true) {
      skip();
      if (end()) return arr;
      char c = peek();
      if (c == ']') {
        ++pos_;
        return arr;
      }
      if (c == '}') return arr;  // mismatched bracket: the enclosing object closes
      if (c == ',' || c == ':') {
        ++pos_;
        continue;
      }
      std::optional<Json> v = value(depth + 1);
      if (!v) {
        ++pos_;  // nothing readable here; always make progress
        continue;
      }
      arr.push_back(std::move(*v));
      skip();
      if (!end() && peek() == ',') ++pos_;
    }
  }

  // Whether a quote at `at` closes the string: what follows it (after white
  // space) must be able to follow a string. Quotes elsewhere are content, as
  // in 'don't' or "say "hi" now".
  bool closes_string(std::size_t at) const {
    std::size_t i = at + 1;
    while (i < s_.size() && is_space(s_[i])) ++i;
    if (i >= s_.size()) return true;
    char c = s_[i];
    if (c == ',' || c == '}' || c == ']') return true;
    if (c == ':') return true;
    if (c == '"' || c == '\'') return i > at + 1 || c != s_[at];
    if (c == '/' && i + 1 < s_.size() && (s_[i + 1] == '/' || s_[i + 1] == '*')) return true;
    return false;
  }

  std::string string(char quote) {
    ++pos_;
    std::string out;
    while (!end()) {
      char c = peek();
      if (c == quote) {
        if (closes_string(pos_)) {
          ++pos_;
          return valid_utf8(std::move(out));
        }
        out += c;
        ++pos_;
        continue;
      }
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) {
          ++pos_;
          break;  // truncated after a backslash
        }
        char e = s_[pos_ + 1];
        pos_ += 2;
        switch (e) {
          case '"': out += '"'; break;
          case '\'': out += '\''; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': out += unicode_escape(); break;
          default:
            // Not a JSON escape (a regular expression's "\d"): keep it whole.
            out += '\\';
            out += e;
        }
        continue;
      }
      out += c;
      ++pos_;
    }
    return valid_utf8(std::move(out));  // truncated string: keep what arrived
  }

  std::optional<std::uint32_t> hex4() {
    if (pos_ + 4 > s_.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      char c = s_[pos_ + i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    pos_ += 4;
    return v;
  }

  std::string unicode_escape() {
    std::string out;
    auto first = hex4();
    if (!first) return "\\u";
    std::uint32_t cp = *first;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::size_t save = pos_;
      if (s_.substr(pos_, 2) == "\\u") {
        pos_ += 2;
        auto second = hex4();
        if (second && *second >= 0xDC00 && *second <= 0xDFFF) {
          core::utf8::append(out, 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00));
          return out;
        }
      }
      pos_ = save;
      cp = 0xFFFD;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    core::utf8::append(out, cp);
    return out;
  }

  std::string bare_key() {
    std::size_t start = pos_;
    while (!end()) {
      char c = peek();
      if (c == ':' || c == '=' || c == ',' || c == '}' || c == ']' || c == '{' || c == '[' || c == '\n') break;
      ++pos_;
    }
    if (pos_ == start) {
      ++pos_;  // an unusable character: skip it
      return std::string(s_.substr(start, 1));
    }
    std::string_view key = s_.substr(start, pos_ - start);
    while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
    return valid_utf8(key);
  }

  static bool delimiter(char c) { return c == ',' || c == '}' || c == ']' || c == '\n' || c == '\r'; }

  // An unquoted value: a literal or a number when its first token is one,
  // otherwise the text up to the next delimiter.
  std::optional<Json> bare_word() {
    std::size_t start = pos_;
    std::size_t token_end = start;
    while (token_end < s_.size() && !delimiter(s_[token_end]) && !is_space(s_[token_end]) &&
           s_[token_end] != '"' && s_[token_end] != '\'' && s_[token_end] != ':')
      ++token_end;
    std::string_view token = s_.substr(start, token_end - start);
    std::optional<Json> literal;
    if (token == "true" || token == "True") literal = Json(true);
    else if (token == "false" || token == "False") literal = Json(false);
    else if (token == "null" || token == "None" || token == "undefined") literal = Json(nullptr);
    else if (!token.empty()) literal = number(token);
    if (literal) {
      pos_ = token_end;
      return literal;
    }
    while (!end()) {
      char c = peek();
      if (delimiter(c)) break;
      if (c == '/' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == '/' || s_[pos_ + 1] == '*')) break;
      ++pos_;
    }
    std::string_view word = s_.substr(start, pos_ - start);
    while (!word.empty() && is_space(word.back())) word.remove_suffix(1);
    if (word.empty()) return std::nullopt;
    return Json(valid_utf8(word));
  }

  // A number, repaired where its form is only slightly off ("+1", ".5", "1.").
  static std::optional<Json> number(std::string_view w) {
    std::string text;
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '-' || w[i] == '+')) {
      if (w[i] == '-') text += '-';
      ++i;
    }
    std::size_t int_start = i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
    std::string_view int_part = w.substr(int_start, i - int_start);
    while (int_part.size() > 1 && int_part.front() == '0') int_part.remove_prefix(1);
    std::string_view frac;
    bool dot = false;
    if (i < w.size() && w[i] == '.') {
      dot = true;
      std::size_t f = ++i;
      while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
      frac = w.substr(f, i - f);
    }
    if (int_part.empty() && frac.empty()) return std::nullopt;
    text += int_part.empty() ? std::string("0") : std::string(int_part);
    if (dot && !frac.empty()) text += "." + std::string(frac);
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
      ++i;
      std::string exp = "e";
      if (i < w.size() && (w[i] == '+' || w[i] == '-')) exp += w[i++];
      std::size_t d = i;
      while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
      if (i > d) text += exp + std::string(w.substr(d, i - d));
      else if (i != w.size()) return std::nullopt;
      // A trailing bare "e" is dropped.
    }
    if (i != w.size()) return std::nullopt;
    // As the strict parser reads numbers: a signed 64-bit integer when it
    // fits, then an unsigned one, otherwise the nearest double.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.find_first_of(".e") == std::string::npos) {
      std::int64_t signed_value = 0;
      if (auto r = std::from_chars(first, last, signed_value); r.ec == std::errc() && r.ptr == last)
        return Json(signed_value);
      std::uint64_t unsigned_value = 0;
      if (auto r = std::from_chars(first, last, unsigned_value); r.ec == std::errc() && r.ptr == last)
        return Json(unsigned_value);
    }
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
  }
};

// The start of the first fenced code block's body, if any.
std::optional<std::size_t> fence_body(std::string_view text) {
  auto fence = text.find("```");
  if (fence == std::string_view::npos) return std::nullopt;
  auto nl = text.find('\n', fence + 3);
  if (nl == std::string_view::npos) return std::nullopt;
  // The info string ("json") must be a single word.
  std::string_view info = text.substr(fence + 3, nl - fence - 3);
  for (char c : info)
    if (c == '{' || c == '[') return fence + 3 + info.find_first_of("{[");
  return nl + 1;
}

}  // namespace

Json repair_json(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte order mark
  // A NUL byte ends the text, as it does for the strict parser.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (Json::accept(text)) {
    // Valid JSON: the reader below builds the same value as the strict parser,
    // in linear time; only nesting beyond its depth limit needs the latter.
    try {
      if (auto v = Repairer(text).value_at(0)) return *v;
    } catch (const JsonRepairError&) {
    }
    return Json::parse(text);
  }

  Repairer repairer(text);
  std::size_t search_from = 0;
  if (auto body = fence_body(text)) search_from = *body;
  std::size_t start = text.find_first_of("{[", search_from);
  if (start == std::string_view::npos && search_from > 0) start = text.find_first_of("{[");
  if (start != std::string_view::npos) {
    if (auto v = repairer.value_at(start)) return *v;
  }
  // No object or array: a lone literal, number or quoted string.
  std::size_t first = search_from;
  while (first < text.size() && is_space(text[first])) ++first;
  std::string_view rest = text.substr(first);
  auto fence_end = rest.find("```");
  rest = rest.substr(0, fence_end);
  while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
  if (!rest.empty()) {
    Repairer whole(rest);
    std::optional<Json> v;
    if (rest.front() == '"' || rest.front() == '\'') {
      v = whole.value_at(0);
    } else if (rest.find_first_of(" \t\n,:") == std::string_view::npos) {
      v = whole.value_at(0);
      if (v && v->is_string()) v.reset();  // a bare word is prose, not JSON
    }
    if (v) return *v;
  }
  throw JsonRepairError("No JSON value found in the text.");
}

}  // namespace tazu::json
