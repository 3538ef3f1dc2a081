#include "tazu/json/detail/ecma_regex.hpp"

#include <cctype>
#include <cstdio>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tazu::json::detail {
namespace {

// ECMA-262 white space and line terminators (the `\s` class).
constexpr std::string_view kSpaceSet =
    "\\t\\n\\x0B\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029"
    "\\u202F\\u205F\\u3000\\uFEFF";

// ECMA-262 long names of general categories, by their PCRE2 short names.
std::string_view category_alias(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kAliases[] = {
      {"Letter", "L"}, {"Cased_Letter", "L&"}, {"Uppercase_Letter", "Lu"},
      {"Lowercase_Letter", "Ll"}, {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"},
      {"Other_Letter", "Lo"}, {"Mark", "M"}, {"Combining_Mark", "M"}, {"Nonspacing_Mark", "Mn"},
      {"Spacing_Mark", "Mc"}, {"Enclosing_Mark", "Me"}, {"Number", "N"}, {"Decimal_Number", "Nd"},
      {"digit", "Nd"}, {"Letter_Number", "Nl"}, {"Other_Number", "No"}, {"Punctuation", "P"},
      {"punct", "P"}, {"Connector_Punctuation", "Pc"}, {"Dash_Punctuation", "Pd"},
      {"Open_Punctuation", "Ps"}, {"Close_Punctuation", "Pe"}, {"Initial_Punctuation", "Pi"},
      {"Final_Punctuation", "Pf"}, {"Other_Punctuation", "Po"}, {"Symbol", "S"},
      {"Math_Symbol", "Sm"}, {"Currency_Symbol", "Sc"}, {"Modifier_Symbol", "Sk"},
      {"Other_Symbol", "So"}, {"Separator", "Z"}, {"Space_Separator", "Zs"},
      {"Line_Separator", "Zl"}, {"Paragraph_Separator", "Zp"}, {"Other", "C"}, {"Control", "Cc"},
      {"cntrl", "Cc"}, {"Format", "Cf"}, {"Surrogate", "Cs"}, {"Private_Use", "Co"},
      {"Unassigned", "Cn"}};
  for (auto [alias, short_name] : kAliases)
    if (alias == name) return short_name;
  return name;
}

// The PCRE2 spelling of the ECMA-262 property expression inside \p{...}.
std::string property_name(std::string_view body) {
  auto eq = body.find('=');
  if (eq == std::string_view::npos) return std::string(category_alias(body));
  std::string_view key = body.substr(0, eq), value = body.substr(eq + 1);
  if (key == "gc" || key == "General_Category") return std::string(category_alias(value));
  if (key == "scx" || key == "Script_Extensions") return "scx:" + std::string(value);
  return std::string(value);  // sc / Script
}

// Rewrites the ECMA-262 constructs whose meaning differs in PCRE2.
std::string translate(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 16);
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      char n = p[i + 1];
      ++i;
      switch (n) {
        case 's':
          out += in_class ? std::string(kSpaceSet) : "[" + std::string(kSpaceSet) + "]";
          continue;
        case 'S':
          // Outside a class only; inside a class PCRE2's ASCII \S is kept.
          if (!in_class) {
            out += "[^" + std::string(kSpaceSet) + "]";
            continue;
          }
          break;
        case 'p':
        case 'P':
          if (i + 1 < p.size() && p[i + 1] == '{') {
            auto close = p.find('}', i + 2);
            if (close != std::string_view::npos) {
              out += '\\';
              out += n;
              out += '{';
              out += property_name(p.substr(i + 2, close - i - 2));
              out += '}';
              i = close;
              continue;
            }
          }
          break;
        case 'c':
          // \cX: control character X mod 32.
          if (i + 1 < p.size() && std::isalpha(static_cast<unsigned char>(p[i + 1]))) {
            char ctl = static_cast<char>(p[i + 1] & 0x1F);
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(ctl));
            out += buf;
            ++i;
            continue;
          }
          break;
        default:
          break;
      }
      out += '\\';
      out += n;
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      // ECMA-262 empty classes: "[]" matches nothing, "[^]" any character.
      if (p.substr(i, 2) == "[]") {
        out += "(?!)";
        ++i;
        continue;
      }
      if (p.substr(i, 3) == "[^]") {
        out += "[\\s\\S]";
        i += 2;
        continue;
      }
      in_class = true;
      out += c;
      // A leading "]" or "^]" is literal in PCRE2 but closes an empty class in
      // ECMA-262; keep PCRE2's reading, which accepts more patterns.
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

struct EcmaRegex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Code() {
    if (context) pcre2_match_context_free(context);
    if (code) pcre2_code_free(code);
  }
};

std::optional<EcmaRegex> EcmaRegex::compile(std::string_view pattern, std::string* error) {
  std::string translated = translate(pattern);
  int err = 0;
  PCRE2_SIZE offset = 0;
  // UTF for code points; no UCP, so \d and \w stay ASCII as in ECMA-262.
  // $ matches only at the very end (no multiline flag in schemas).
  uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_NO_UTF_CHECK;
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  pcre2_set_compile_extra_options(cctx, PCRE2_EXTRA_ALT_BSUX);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                   translated.size(), options & ~PCRE2_NO_UTF_CHECK, &err, &offset,
                                   cctx);
  pcre2_compile_context_free(cctx);
  if (!code) {
    if (error) {
      PCRE2_UCHAR buf[256];
      pcre2_get_error_message(err, buf, sizeof buf);
      *error = std::string(reinterpret_cast<char*>(buf)) + " at offset " + std::to_string(offset);
    }
    return std::nullopt;
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // best effort; interpreter otherwise
  auto holder = std::make_shared<Code>();
  holder->code = code;
  holder->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(holder->context, 1'000'000);
  pcre2_set_depth_limit(holder->context, 10'000);
  EcmaRegex re;
  re.code_ = std::move(holder);
  re.pattern_ = std::string(pattern);
  return re;
}

namespace {
// One match block per thread, reused by every search: searching only needs to
// know whether there is a match, so a single offset pair is enough.
pcre2_match_data* thread_match_data() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  thread_local Holder holder;
  return holder.data;
}
}  // namespace

RegexOutcome EcmaRegex::search(std::string_view subject) const {
  pcre2_match_data* md = thread_match_data();
  if (!md) return RegexOutcome::kError;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       0, md, code_->context);
  if (rc >= 0) return RegexOutcome::kMatch;
  if (rc == PCRE2_ERROR_NOMATCH) return RegexOutcome::kNoMatch;
  return RegexOutcome::kError;
}

}  // namespace tazu::json::detail
