// The sandboxed Jinja strategy: renders templates in Jinja syntax inside a
// sandboxed environment. The default, restricted environment takes single
// braces as variable delimiters ({name}, as with the brace strategy), drops the
// filters in JINJA_DEFAULT_BLACKLISTED_FILTERS, offers only the functions of
// JINJA_DEFAULT_SAFE_GLOBALS and renders within PROMPT_BUILDER_SANDBOX_POLICY;
// templates matching JINJA_DANGEROUS_PATTERNS are refused before rendering:
//   JinjaFormatStrategy s;                                  // restricted
//   s.format("{% for d in docs %}- {d}\n{% endfor %}", Json{{"docs", {"a", "b"}}});
//   JinjaFormatStrategy plain(schema::JinjaEnvType::JINJA_DEFAULT);  // {{ name }}
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "tazu/core/json.hpp"
#include "tazu/inference/prompt_builder/format_strategy/format_strategy.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/jinja/environment.hpp"

namespace tazu::inference::prompt_builder::format_strategy {

// Filters removed from every sanitised environment.
inline constexpr std::array<std::string_view, 6> JINJA_DEFAULT_BLACKLISTED_FILTERS = {
    "attr", "escape", "forceescape", "safe", "tojson", "xmlattr"};
// The only globals of a sanitised environment: range, len, enumerate, zip,
// max, min, sum, abs, round. One table, shared by every sanitised environment.
extern const jinja::GlobalTable JINJA_DEFAULT_SAFE_GLOBALS;
// Searched case-insensitively in a template before it renders, in this order.
inline constexpr std::array<std::string_view, 10> JINJA_DANGEROUS_PATTERNS = {
    R"(__[a-zA-Z_]+__)",  R"(import\s+)",  R"(from\s+.*\s+import)", R"(eval\s*\()",    R"(exec\s*\()",
    R"(open\s*\()",       R"(compile\s*\()", R"(getattr\s*\()",     R"(setattr\s*\()", R"(delattr\s*\()"};
inline constexpr std::string_view PROMPT_BUILDER_VARIABLE_START_STRING = "{";
inline constexpr std::string_view PROMPT_BUILDER_VARIABLE_END_STRING = "}";
// Environment parameters whose values must be booleans.
inline constexpr std::array<std::string_view, 6> ALLOWED_JINJA_BOOL_PARAMS = {
    "autoescape", "enable_async", "keep_trailing_newline", "lstrip_blocks", "optimized", "trim_blocks"};
// Environment parameters whose values must be texts.
inline constexpr std::array<std::string_view, 9> ALLOWED_JINJA_STR_PARAMS = {
    "block_end_string",      "block_start_string",    "comment_end_string",
    "comment_start_string",  "line_comment_prefix",   "line_statement_prefix",
    "newline_sequence",      "variable_end_string",   "variable_start_string"};
// Every accepted environment parameter, in ascending order.
inline constexpr std::array<std::string_view, 15> ALLOWED_JINJA_ENV_PARAMS = {
    "autoescape",           "block_end_string",      "block_start_string", "comment_end_string",
    "comment_start_string", "enable_async",          "keep_trailing_newline", "line_comment_prefix",
    "line_statement_prefix", "lstrip_blocks",        "newline_sequence",   "optimized",
    "trim_blocks",          "variable_end_string",   "variable_start_string"};

// The limits of every environment this strategy creates (restricted, default
// and from parameters), so that a template from a catalog can neither hang the
// caller's loop nor exhaust its memory: 4 MiB of output or of any one text,
// 64 MiB of text built in all, 100 000 loop iterations, calls and built list
// items, ranges of 10 000 numbers, 50 nested calls, 2 seconds. A ready
// environment given by the caller keeps its own limits.
inline constexpr jinja::SandboxPolicy PROMPT_BUILDER_SANDBOX_POLICY{
    .max_output_bytes = 4u << 20,
    .max_loop_iterations = 100'000,
    .max_range = 10'000,
    .max_recursion_depth = 50,
    .max_built_bytes = 64u << 20,
    .max_render_seconds = 2.0,
};

// What the strategy's `environment` accepts: a JinjaEnvType member or its
// text, a ready environment, or a JSON mapping of environment parameters. Any
// other JSON value is kept so that the constructor can refuse it by its text.
struct JinjaEnvArg {
  JinjaEnvArg(schema::JinjaEnvType type) : value(type) {}
  JinjaEnvArg(std::string text) : value(std::move(text)) {}
  JinjaEnvArg(const char* text) : value(std::string(text)) {}
  JinjaEnvArg(jinja::Environment env) : value(std::move(env)) {}
  JinjaEnvArg(Json json) : value(std::move(json)) {}

  std::variant<schema::JinjaEnvType, std::string, jinja::Environment, Json> value;
};

// Thread safety: as the base; the environment is only read after construction.
class JinjaFormatStrategy : public BasePromptFormattingStrategy {
 public:
  // Tests in this order: a ready environment is used unchanged (neither
  // checked nor sanitised); RESTRICTED ("restricted") gives
  // create_default_environment(); JINJA_DEFAULT ("jinja_default") gives an
  // environment with the engine's own delimiters, filters and globals; a
  // mapping gives create_custom_environment(mapping). Anything else raises
  // core::ValueError "Invalid Jinja environment: " and its text form.
  explicit JinjaFormatStrategy(JinjaEnvArg environment = schema::JinjaEnvType::RESTRICTED,
                               KeyDefaults key_defaults = {});

  // A new sanitised environment from the parameters in `env_params` (a JSON
  // object whose names are in ALLOWED_JINJA_ENV_PARAMS). Raises
  // core::ValueError for unsupported names (all of them, sorted, before any
  // type check), a boolean or text parameter of another type, or parameters
  // the engine refuses (the engine's error as the cause). enable_async and
  // optimized are checked and accepted; rendering is synchronous either way.
  static jinja::Environment create_custom_environment(const Json& env_params);
  // The restricted environment: "{" and "}" as variable delimiters, no
  // autoescaping, the engine's other syntax defaults, sanitised.
  static jinja::Environment create_default_environment();

  // Renders after the dangerous-pattern check; the template is compiled anew
  // on every call. A compile or render failure (sandbox refusals and limits
  // included) raises core::ValueError "<class> <environment>: Failed to format
  // Jinja template: <error>" with the caught error as its cause.
  using BasePromptFormattingStrategy::format;
  // The variables the template reads without setting them (globals excluded);
  // empty for an empty template. No dangerous-pattern check. A parse failure
  // raises core::ValueError "<class>: Failed to extract keys from Jinja
  // template: <error>" with the caught error as its cause.
  std::set<std::string> extract_keys(std::string_view template_text) const override;

  const jinja::Environment& jinja_env() const noexcept { return jinja_env_; }
  std::string_view class_name() const noexcept override { return "JinjaFormatStrategy"; }

 protected:
  // Keeps the filters outside JINJA_DEFAULT_BLACKLISTED_FILTERS and replaces
  // the globals by JINJA_DEFAULT_SAFE_GLOBALS; returns `env` itself.
  static jinja::Environment& _sanitize_environment(jinja::Environment& env);
  std::string _render_template(std::string_view template_text, const Json& variables_map) const override;
  // Raises core::ValueError "Template contains dangerous pattern: " and the
  // quoted pattern for the first pattern found in the template text.
  void _check_dangerous_pattern(std::string_view template_text) const;

 private:
  jinja::Environment jinja_env_;
};

}  // namespace tazu::inference::prompt_builder::format_strategy
