/*
 * Wraps PCRE2 to give Python-re-like matching. A Regex compiles its pattern once into a shared
 * Impl that holds the compiled code, a match context with work limits, and the capture and name
 * tables; none of these change after construction. Every query allocates its own match data and
 * goes through Impl::run, which turns engine results into a bool or an exception. Find-style calls
 * convert the offsets into RegexMatch, while find_all, sub and split share the for_each walk over
 * non-overlapping matches in Python order. Replacement strings are parsed with Python's template
 * rules before any substitution.
 */
#include "tazu/core/regex.hpp"

// Selects the 8-bit code-unit API; it must be defined before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>

namespace tazu::core {

namespace {

// Work limits of one match: enough for any sane pattern over long texts, small
// enough that a catastrophic backtrack fails within milliseconds.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// The heap limit is counted in KiB, so 64 * 1024 allows 64 MiB of backtracking memory per match.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

// pcre2_get_error_message returns a negative value for an unknown error number or a buffer that is
// too small, hence the fallback text.
std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "unknown PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Python's `\Z` is PCRE2's `\z` (end of subject only); everything else is kept.
std::string translate_pattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  // Escapes are copied as pairs, so an escaped backslash followed by Z stays literal and only a
  // real \Z becomes \z. The output always has the same length as the input.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    out.push_back(pattern[i]);
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      ++i;
      out.push_back(pattern[i] == 'Z' ? 'z' : pattern[i]);
    }
  }
  return out;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* md) const noexcept { pcre2_match_data_free(md); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

}  // namespace

struct Regex::Impl {
  std::string pattern;
  // Owned and freed in the destructor, which is why Impl cannot be copied.
  pcre2_code* code = nullptr;
  pcre2_match_context* match_context = nullptr;
  std::uint32_t capture_count = 0;
  // Name and group-number pairs, ordered by group number once construction finishes.
  std::vector<std::pair<std::string, std::size_t>> names;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_match_context_free(match_context);
    pcre2_code_free(code);
  }

  // Runs one match; false when there is none. Raises on engine errors.
  bool run(std::string_view text, std::size_t start, std::uint32_t options,
           pcre2_match_data* md) const {
    static const char kEmpty[] = "";
    // A default-constructed string_view has null data; substituting a real empty string means the
    // engine always gets a valid pointer.
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data() ? text.data() : kEmpty);
    int rc = pcre2_match(code, subject, text.size(), start, options, md, match_context);
    // The JIT stack ran out, so the match is retried in the interpreter, which is bounded by the
    // match and heap limits instead.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, subject, text.size(), start, options | PCRE2_NO_JIT, md,
                       match_context);
    }
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
    // Work-limit failures get their own exception kind, so callers can tell a runaway pattern from
    // an engine fault.
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      throw RegexLimitError("Regular expression matching exceeded its work limit: " +
                            pcre2_message(rc));
    }
    throw RuntimeError("Regular expression matching failed: " + pcre2_message(rc));
  }

  MatchData new_match_data() const {
    // Sized from the pattern, so the offset vector always has room for every capture group.
    MatchData md(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!md) throw std::bad_alloc();
    return md;
  }

  RegexMatch to_match(std::string_view text, pcre2_match_data* md) const {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    RegexMatch m;
    m.start = ov[0];
    // With \K inside a lookahead the end can precede the start; clamping keeps the match empty
    // instead of giving it a negative length.
    m.end = ov[1] < ov[0] ? ov[0] : ov[1];
    m.text = std::string(text.substr(m.start, m.end - m.start));
    m.groups.reserve(capture_count);
    m.group_spans.reserve(capture_count);
    for (std::uint32_t i = 1; i <= capture_count; ++i) {
      const PCRE2_SIZE s = ov[2 * i];
      const PCRE2_SIZE e = ov[2 * i + 1];
      // Unset groups, and inverted spans, become nullopt with npos in both span fields.
      if (s == PCRE2_UNSET || e < s) {
        m.groups.emplace_back(std::nullopt);
        m.group_spans.emplace_back(std::string_view::npos, std::string_view::npos);
      } else {
        m.groups.emplace_back(std::string(text.substr(s, e - s)));
        m.group_spans.emplace_back(s, e);
      }
    }
    m.group_names = names;
    return m;
  }

  std::optional<RegexMatch> find(std::string_view text, std::size_t start,
                                 std::uint32_t options) const {
    // A start past the end gives no match instead of an engine error; a start equal to the size
    // can still match empty.
    if (start > text.size()) return std::nullopt;
    MatchData md = new_match_data();
    if (!run(text, start, options, md.get())) return std::nullopt;
    return to_match(text, md.get());
  }

  // Calls `visit` for each match in Python's iteration order until it returns
  // false or `limit` matches (0: no limit) were visited.
  template <typename Visit>
  void for_each(std::string_view text, std::size_t limit, Visit&& visit) const {
    MatchData md = new_match_data();
    std::size_t pos = 0;
    std::uint32_t options = 0;
    std::size_t n = 0;
    // pos may equal the size, so empty matches are also found at the end. For example, "x*" over
    // "ab" yields empty matches at 0, 1 and 2, and the run at 2 fails because NOTEMPTY_ATSTART is
    // set.
    while (pos <= text.size() && (limit == 0 || n < limit)) {
      if (!run(text, pos, options, md.get())) break;
      RegexMatch m = to_match(text, md.get());
      ++n;
      // After an empty match, the next one may start here only if non-empty.
      options = m.start == m.end ? PCRE2_NOTEMPTY_ATSTART : 0;
      // pos does not advance past an empty match; the NOTEMPTY_ATSTART option alone forces
      // progress, so these two steps must change together.
      pos = m.end;
      if (!visit(std::move(m))) break;
    }
  }
};

// Group 0 is the whole match, and numbers past the last group give nullopt rather than throwing.
std::optional<std::string> RegexMatch::group(std::size_t n) const {
  if (n == 0) return text;
  if (n > groups.size()) return std::nullopt;
  return groups[n - 1];
}

// Returns the first listed group with this name that took part in the match; an unknown name or an
// unset group gives nullopt.
std::optional<std::string> RegexMatch::group(std::string_view name) const {
  for (const auto& [group_name, number] : group_names) {
    if (group_name == name && groups[number - 1]) return groups[number - 1];
  }
  return std::nullopt;
}

Regex::Regex(std::string_view pattern, RegexFlags flags) {
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::string(pattern);
  const std::string translated = translate_pattern(pattern);

  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX;
  if (flags.ignore_case) options |= PCRE2_CASELESS;
  if (flags.multiline) options |= PCRE2_MULTILINE;
  if (flags.dotall) options |= PCRE2_DOTALL;

  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) throw std::bad_alloc();
  // Only LF ends a line, so ^ and $ in multiline mode do not treat a lone carriage return as a
  // line break.
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_ALT_BSUX);
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The translated text is what gets compiled, while pattern() keeps returning the caller's
  // original.
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                             options, &error, &offset, cc);
  pcre2_compile_context_free(cc);
  if (!impl->code) {
    // The translation keeps the pattern's length, so this offset also points into the caller's
    // text.
    throw ValueError("Invalid regular expression at position " + std::to_string(offset) + ": " +
                     pcre2_message(error));
  }
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);  // optional: falls back to the interpreter

  impl->match_context = pcre2_match_context_create(nullptr);
  if (!impl->match_context) throw std::bad_alloc();
  // The limits live in the match context, so every query on this Regex inherits them.
  pcre2_set_match_limit(impl->match_context, kMatchLimit);
  pcre2_set_heap_limit(impl->match_context, kHeapLimitKiB);

  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &impl->capture_count);
  std::uint32_t name_count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMECOUNT, &name_count);
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(impl->code, PCRE2_INFO_NAMETABLE, &table);
  for (std::uint32_t i = 0; i < name_count; ++i) {
    // Each name-table entry holds the group number in its first two bytes, most significant byte
    // first, followed by the zero-terminated name and padded to entry_size.
    PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
    const std::size_t number = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
    impl->names.emplace_back(std::string(reinterpret_cast<const char*>(entry + 2)), number);
  }
  // The name table is sorted by name; keep pattern order instead.
  std::sort(impl->names.begin(), impl->names.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  // impl_ is set only after every step succeeds; an exception thrown earlier destroys the partial
  // Impl, which frees whatever it already holds.
  impl_ = std::move(impl);
}

const std::string& Regex::pattern() const noexcept { return impl_->pattern; }
std::size_t Regex::group_count() const noexcept { return impl_->capture_count; }

// The engine needs match data here, but its offsets are discarded because only the bool is
// returned.
bool Regex::search(std::string_view text) const {
  MatchData md = impl_->new_match_data();
  return impl_->run(text, 0, 0, md.get());
}

// ANCHORED pins the match to the start, as Python's match does; fullmatch adds ENDANCHORED so the
// match must also end at the end of the text.
bool Regex::match(std::string_view text) const {
  MatchData md = impl_->new_match_data();
  return impl_->run(text, 0, PCRE2_ANCHORED, md.get());
}

bool Regex::fullmatch(std::string_view text) const {
  MatchData md = impl_->new_match_data();
  return impl_->run(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, md.get());
}

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
  return impl_->find(text, start, 0);
}

std::optional<RegexMatch> Regex::match_at_start(std::string_view text) const {
  return impl_->find(text, 0, PCRE2_ANCHORED);
}

std::optional<RegexMatch> Regex::match_whole(std::string_view text) const {
  return impl_->find(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::vector<RegexMatch> Regex::find_all(std::string_view text) const {
  std::vector<RegexMatch> out;
  impl_->for_each(text, 0, [&](RegexMatch&& m) {
    out.push_back(std::move(m));
    return true;
  });
  return out;
}

namespace {

// One piece of a parsed replacement template: literal text, or a group number.
struct TemplatePiece {
  std::string literal;
  std::optional<std::size_t> group;
};

bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// sub parses the template before scanning, so a bad template fails even when nothing would match.
std::vector<TemplatePiece> parse_template(std::string_view tmpl, std::size_t group_count,
                                          const std::vector<std::pair<std::string, std::size_t>>& names) {
  std::vector<TemplatePiece> pieces;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces.push_back({std::move(literal), std::nullopt});
    literal.clear();
  };
  auto add_group = [&](std::size_t n, std::size_t at) {
    if (n > group_count) {
      throw ValueError("invalid group reference " + std::to_string(n) + " at position " +
                       std::to_string(at));
    }
    flush();
    pieces.push_back({{}, n});
  };
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    const char c = tmpl[i];
    if (c != '\\') {
      literal.push_back(c);
      continue;
    }
    const std::size_t at = i;
    if (i + 1 >= tmpl.size()) throw ValueError("bad escape (end of pattern) at position " + std::to_string(at));
    const char e = tmpl[++i];
    if (e == 'g') {
      if (i + 1 >= tmpl.size() || tmpl[i + 1] != '<') throw ValueError("missing < at position " + std::to_string(i + 1));
      const std::size_t close = tmpl.find('>', i + 2);
      if (close == std::string_view::npos) {
        throw ValueError("missing >, unterminated name at position " + std::to_string(i + 2));
      }
      const std::string_view name = tmpl.substr(i + 2, close - i - 2);
      if (name.empty()) throw ValueError("missing group name at position " + std::to_string(i + 2));
      bool numeric = true;
      for (char d : name) numeric = numeric && is_digit(d);
      if (numeric) {
        std::size_t n = 0;
        for (char d : name) n = n * 10 + static_cast<std::size_t>(d - '0');
        // More than nine digits is forced out of range, which rejects the reference and keeps n
        // from overflowing.
        if (name.size() > 9) n = group_count + 1;
        add_group(n, i + 2);
      } else {
        bool found = false;
        for (const auto& [group_name, number] : names) {
          if (group_name == name) {
            add_group(number, i + 2);
            found = true;
            break;
          }
        }
        if (!found) throw ValueError("unknown group name '" + std::string(name) + "'");
      }
      i = close;
    } else if (e == '0') {
      // \0 takes up to two more octal digits, e.g. "\012" gives byte 10; such values always stay
      // below 0x80.
      unsigned value = 0;
      std::size_t k = 0;
      while (k < 2 && i + 1 < tmpl.size() && is_octal(tmpl[i + 1])) {
        value = value * 8 + static_cast<unsigned>(tmpl[++i] - '0');
        ++k;
      }
      literal.push_back(static_cast<char>(value));
    } else if (is_digit(e)) {
      // Two digits are a group reference unless three octal digits follow the backslash: "\12"
      // refers to group 12, while "\123" is the character 83.
      if (i + 1 < tmpl.size() && is_digit(tmpl[i + 1])) {
        const char d2 = tmpl[i + 1];
        if (is_octal(e) && is_octal(d2) && i + 2 < tmpl.size() && is_octal(tmpl[i + 2])) {
          const unsigned value = static_cast<unsigned>(e - '0') * 64 +
                                 static_cast<unsigned>(d2 - '0') * 8 +
                                 static_cast<unsigned>(tmpl[i + 2] - '0');
          if (value > 0377) {
            throw ValueError("octal escape value \\" + std::string(tmpl.substr(i, 3)) +
                             " outside of range 0-0o377 at position " + std::to_string(at));
          }
          // Python writes the code point, not the byte.
          if (value < 0x80) {
            literal.push_back(static_cast<char>(value));
          } else {
            // Encoded as two UTF-8 bytes, e.g. "\351" is 233 and becomes 0xC3 0xA9.
            literal.push_back(static_cast<char>(0xC0 | (value >> 6)));
            literal.push_back(static_cast<char>(0x80 | (value & 0x3F)));
          }
          i += 2;
        } else {
          // An out-of-range two-digit number is reported as a group error and is never treated as
          // literal text.
          add_group(static_cast<std::size_t>(e - '0') * 10 + static_cast<std::size_t>(d2 - '0'), at);
          i += 1;
        }
      } else {
        add_group(static_cast<std::size_t>(e - '0'), at);
      }
    } else {
      switch (e) {
        case 'n': literal.push_back('\n'); break;
        case 't': literal.push_back('\t'); break;
        case 'r': literal.push_back('\r'); break;
        case 'f': literal.push_back('\f'); break;
        case 'v': literal.push_back('\v'); break;
        case 'a': literal.push_back('\a'); break;
        case 'b': literal.push_back('\b'); break;
        case '\\': literal.push_back('\\'); break;
        default:
          // Unknown letter escapes are errors; any other escaped character keeps its backslash, so
          // "\." stays "\.".
          if (is_ascii_letter(e)) {
            throw ValueError(std::string("bad escape \\") + e + " at position " + std::to_string(at));
          }
          literal.push_back('\\');
          literal.push_back(e);
      }
    }
  }
  flush();
  return pieces;
}

}  // namespace

std::string Regex::sub(std::string_view replacement, std::string_view text,
                       std::size_t count) const {
  const auto pieces = parse_template(replacement, impl_->capture_count, impl_->names);
  // Groups that did not take part in the match add nothing to the replacement.
  return sub(
      [&](const RegexMatch& m) {
        std::string out;
        for (const auto& piece : pieces) {
          if (!piece.group) {
            out += piece.literal;
          } else if (auto g = m.group(*piece.group)) {
            out += *g;
          }
        }
        return out;
      },
      text, count);
}

std::string Regex::sub(const std::function<std::string(const RegexMatch&)>& replace,
                       std::string_view text, std::size_t count) const {
  std::string out;
  std::size_t last = 0;
  // A count of 0 replaces every match, because it is passed on as for_each's limit; the text
  // between matches is copied unchanged.
  impl_->for_each(text, count, [&](RegexMatch&& m) {
    out.append(text.substr(last, m.start - last));
    out += replace(m);
    last = m.end;
    return true;
  });
  // Appends the tail after the last match, or the whole text when nothing matched.
  out.append(text.substr(last));
  return out;
}

std::vector<std::string> Regex::split(std::string_view text, std::size_t maxsplit) const {
  std::vector<std::string> out;
  std::size_t last = 0;
  impl_->for_each(text, maxsplit, [&](RegexMatch&& m) {
    out.emplace_back(text.substr(last, m.start - last));
    // Captured groups are inserted between the pieces, with empty strings for unset groups; e.g.
    // splitting "a1b" on "(\d)" gives "a", "1", "b".
    for (auto& g : m.groups) out.push_back(g ? std::move(*g) : std::string());
    last = m.end;
    return true;
  });
  out.emplace_back(text.substr(last));
  return out;
}

}  // namespace tazu::core
