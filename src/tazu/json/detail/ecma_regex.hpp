// A compiled regular expression with ECMA-262 flavour, as JSON Schema's
// `pattern`, `patternProperties` and the "regex" format use it: unanchored
// search, Unicode code points, ASCII `\d` and `\w`, Unicode `\s`.
//   auto re = detail::EcmaRegex::compile("^[a-z]+$");  // nullopt when invalid
//   bool hit = re->search("abc");
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tazu::json::detail {

enum class RegexOutcome { kMatch, kNoMatch, kError };

class EcmaRegex {
 public:
  // Compiles `pattern`; returns nullopt (and the reason in `error`) when the
  // pattern is not a valid expression.
  static std::optional<EcmaRegex> compile(std::string_view pattern, std::string* error = nullptr);

  // Searches `subject` for a match anywhere. Thread-safe: each call uses its
  // own match data. kError when the match hit its step limit or the subject
  // is not valid UTF-8.
  RegexOutcome search(std::string_view subject) const;

  const std::string& pattern() const noexcept { return pattern_; }

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
  std::string pattern_;
};

}  // namespace tazu::json::detail
