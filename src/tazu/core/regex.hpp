// A compiled regular expression over PCRE2 (UTF, Unicode properties, LF
// newlines, JIT when available, bounded matching) with Python's re-module
// operations. Compile once, share freely, call from any thread:
//   static const core::Regex keys(R"((?<!\{)\{(?!\{)(.*?)(?<!\})\}(?!\}))");
//   for (const auto& m : keys.find_all(tmpl)) use(*m.group(1));
//   std::string out = core::Regex(R"(\s+)").sub(" ", text);
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

// A match ran past the engine's work limits (a pattern that backtracks
// catastrophically on this subject). Retrying the same input never helps.
TAZU_DEFINE_EXCEPTION(RegexLimitError, RuntimeError);

struct RegexFlags {
  bool ignore_case = false;  // Python re.IGNORECASE (Unicode case folding)
  bool multiline = false;    // re.MULTILINE: ^ and $ at every line
  bool dotall = false;       // re.DOTALL: . matches a line feed too
};

// One match. Offsets are byte offsets into the searched text.
struct RegexMatch {
  std::string text;  // the whole match
  std::size_t start = 0;
  std::size_t end = 0;
  // groups[i] is group i + 1; std::nullopt when the group did not take part.
  std::vector<std::optional<std::string>> groups;
  // Byte span of each group, parallel to `groups` ({npos, npos} when unset).
  std::vector<std::pair<std::size_t, std::size_t>> group_spans;
  // Named groups in pattern order, with the group number each one names.
  std::vector<std::pair<std::string, std::size_t>> group_names;

  // Group `n` (0 is the whole match); nullopt when unset or out of range.
  std::optional<std::string> group(std::size_t n) const;
  // The named group; nullopt when unset or unknown.
  std::optional<std::string> group(std::string_view name) const;
};

// Immutable once built; copies share the compiled code. Thread-safe: every
// call uses its own match data.
class Regex {
 public:
  // Raises ValueError with PCRE2's message for a bad pattern. Python's `\Z`
  // (end of text only) is accepted and means the same here.
  explicit Regex(std::string_view pattern, RegexFlags flags = {});

  // Python re.search / re.match (anchored at the start) / re.fullmatch.
  bool search(std::string_view text) const;
  bool match(std::string_view text) const;
  bool fullmatch(std::string_view text) const;

  // The first match at or after byte `start`; look-behind sees the text before
  // `start`. nullopt when there is none or `start` is past the end.
  std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
  // The first match anchored at the start, or spanning the whole text.
  std::optional<RegexMatch> match_at_start(std::string_view text) const;
  std::optional<RegexMatch> match_whole(std::string_view text) const;

  // Every non-overlapping match, left to right, with Python's rules for empty
  // matches (an empty match may follow a non-empty one directly).
  std::vector<RegexMatch> find_all(std::string_view text) const;

  // Python re.sub: `replacement` may hold \1..\99, \g<n>, \g<name> and the
  // escapes \n \t \r \f \v \a \b \\; an unset group inserts nothing. `count`
  // 0 means every match. A bad template raises ValueError.
  std::string sub(std::string_view replacement, std::string_view text, std::size_t count = 0) const;
  // re.sub with a function computing each replacement.
  std::string sub(const std::function<std::string(const RegexMatch&)>& replace,
                  std::string_view text, std::size_t count = 0) const;

  // Python re.split: the pieces between matches, with every capturing group's
  // text in between (an unset group gives ""). `maxsplit` 0 means no limit.
  std::vector<std::string> split(std::string_view text, std::size_t maxsplit = 0) const;

  const std::string& pattern() const noexcept;
  std::size_t group_count() const noexcept;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace tazu::core
