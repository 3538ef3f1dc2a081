/*
 * Builds and uses the sandboxed Jinja environment of JinjaFormatStrategy. The constructor picks an
 * environment from its argument. A parameter mapping goes through create_custom_environment, which
 * refuses unknown or mistyped names, turns the accepted ones into engine options, builds the
 * environment under PROMPT_BUILDER_SANDBOX_POLICY and strips its filters and globals. Rendering
 * first runs the case-insensitive dangerous-pattern search, then compiles and renders, wrapping
 * any engine failure in core::ValueError; extract_keys only parses.
 */
#include "tazu/inference/prompt_builder/format_strategy/jinja_format_strategy.hpp"

#include <algorithm>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/regex.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/meta.hpp"

namespace tazu::inference::prompt_builder::format_strategy {

// Built once, at static initialisation, from the engine's builtin functions; _sanitize_environment
// installs it as the whole global table.
const jinja::GlobalTable JINJA_DEFAULT_SAFE_GLOBALS = jinja::builtin_functions();

namespace {

// Linear search by exact name; the lists searched hold at most 15 names.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Python's name of a value's type, as the parameter errors show it.
std::string type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "NoneType";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "str";
    case Json::value_t::array: return "list";
    case Json::value_t::object: return "dict";
    case Json::value_t::binary: return "bytes";
    case Json::value_t::discarded: break;
  }
  return "object";
}

// The engine's syntax settings for the accepted parameters. enable_async and
// optimized have no counterpart: rendering is synchronous and always the same.
jinja::EnvironmentOptions options_from(const Json& params) {
  // Each parameter name is compared with every text and flag option, and names with no counterpart
  // change nothing. The get<std::string> and get<bool> calls rely on create_custom_environment
  // having checked the value types before this runs.
  jinja::EnvironmentOptions o;
  const std::pair<std::string_view, std::string*> texts[] = {
      {"block_start_string", &o.block_start_string},       {"block_end_string", &o.block_end_string},
      {"variable_start_string", &o.variable_start_string}, {"variable_end_string", &o.variable_end_string},
      {"comment_start_string", &o.comment_start_string},   {"comment_end_string", &o.comment_end_string},
      {"line_statement_prefix", &o.line_statement_prefix}, {"line_comment_prefix", &o.line_comment_prefix},
      {"newline_sequence", &o.newline_sequence}};
  const std::pair<std::string_view, bool*> flags[] = {{"trim_blocks", &o.trim_blocks},
                                                      {"lstrip_blocks", &o.lstrip_blocks},
                                                      {"keep_trailing_newline", &o.keep_trailing_newline},
                                                      {"autoescape", &o.autoescape}};
  for (const auto& [name, value] : params.items()) {
    for (const auto& [key, target] : texts)
      if (name == key) *target = value.get<std::string>();
    for (const auto& [key, target] : flags)
      if (name == key) *target = value.get<bool>();
  }
  return o;
}

// The text form of an environment in messages: its class and delimiters.
std::string environment_text(const jinja::Environment& env) {
  const auto& o = env.options();
  return "<SandboxedEnvironment block=" + core::py::repr(o.block_start_string + " " + o.block_end_string) +
         " variable=" + core::py::repr(o.variable_start_string + " " + o.variable_end_string) +
         " comment=" + core::py::repr(o.comment_start_string + " " + o.comment_end_string) + ">";
}

// Compiled on first use and kept for the life of the process; a function-local static is
// initialised once even when several threads render at the same time. The vector keeps the order
// of JINJA_DANGEROUS_PATTERNS, so index i names the matching pattern in the error.
const std::vector<core::Regex>& dangerous_patterns() {
  static const std::vector<core::Regex> compiled = [] {
    std::vector<core::Regex> out;
    for (auto pattern : JINJA_DANGEROUS_PATTERNS) out.emplace_back(pattern, core::RegexFlags{.ignore_case = true});
    return out;
  }();
  return compiled;
}

}  // namespace

JinjaFormatStrategy::JinjaFormatStrategy(JinjaEnvArg environment, KeyDefaults key_defaults)
    : BasePromptFormattingStrategy(std::move(key_defaults)) {
  // The environment is chosen before anything else can fail.
  auto& v = environment.value;
  // A text given as JSON counts as that text.
  if (auto* json = std::get_if<Json>(&v); json && json->is_string()) v = json->get<std::string>();
  // A ready environment is moved in and the constructor returns at once, so it is never sanitised
  // and keeps its own limits.
  if (auto* env = std::get_if<jinja::Environment>(&v)) {
    jinja_env_ = std::move(*env);
    return;
  }
  const auto* type = std::get_if<schema::JinjaEnvType>(&v);
  const auto* text = std::get_if<std::string>(&v);
  // Enum and text spellings are treated alike. Text comparison is exact, so "Restricted" falls
  // through to the error.
  if ((type && *type == schema::JinjaEnvType::RESTRICTED) || (text && *text == "restricted")) {
    jinja_env_ = create_default_environment();
  } else if ((type && *type == schema::JinjaEnvType::JINJA_DEFAULT) || (text && *text == "jinja_default")) {
    jinja_env_ = jinja::Environment({}, PROMPT_BUILDER_SANDBOX_POLICY);
  } else if (const auto* json = std::get_if<Json>(&v); json && json->is_object()) {
    jinja_env_ = create_custom_environment(*json);
  } else {
    // A text that names no type is shown as given; a JSON value is shown by core::py::str.
    throw core::ValueError("Invalid Jinja environment: " + (text ? *text : core::py::str(std::get<Json>(v))));
  }
}

jinja::Environment JinjaFormatStrategy::create_custom_environment(const Json& env_params) {
  // Checked here as well, because this static function can be called directly with any JSON value.
  if (!env_params.is_object()) throw core::TypeError("Jinja environment parameters must be a mapping.");
  Json accepted = Json::object();
  std::vector<std::string> unsupported;
  // Every name is sorted into accepted or unsupported before anything is thrown, so the error
  // lists all unsupported names at once.
  for (const auto& [name, value] : env_params.items()) {
    if (listed(ALLOWED_JINJA_ENV_PARAMS, name))
      accepted[name] = value;
    else
      unsupported.push_back(name);
  }
  if (!unsupported.empty()) {
    // Sorting keeps the message the same whatever order the mapping yields; the supported list
    // prints in its declared ascending order.
    std::sort(unsupported.begin(), unsupported.end());
    std::string message = "Unsupported Jinja environment parameters: ";
    for (std::size_t i = 0; i < unsupported.size(); ++i) message += (i ? ", " : "") + unsupported[i];
    message += ". Supported parameters: ";
    for (std::size_t i = 0; i < ALLOWED_JINJA_ENV_PARAMS.size(); ++i)
      message += std::string(i ? ", " : "") + std::string(ALLOWED_JINJA_ENV_PARAMS[i]);
    throw core::ValueError(message);
  }
  // Types are checked only once every name is known to be supported. For example, {trim_blocks:
  // "yes"} raises "Parameter 'trim_blocks' must be a boolean, got str."
  for (const auto& [name, value] : env_params.items()) {
    if (listed(ALLOWED_JINJA_BOOL_PARAMS, name) && !value.is_boolean())
      throw core::ValueError("Parameter '" + name + "' must be a boolean, got " + type_name(value) + ".");
    if (listed(ALLOWED_JINJA_STR_PARAMS, name) && !value.is_string())
      throw core::ValueError("Parameter '" + name + "' must be a string, got " + type_name(value) + ".");
  }
  jinja::Environment env;
  try {
    // Options the engine refuses become core::ValueError naming the accepted parameters, with the
    // engine's exception kept as the cause.
    env = jinja::Environment(options_from(accepted), PROMPT_BUILDER_SANDBOX_POLICY);
  } catch (const std::exception& e) {
    throw core::ValueError("Failed to create Jinja environment with params " + core::py::repr(accepted) + ": " +
                               e.what(),
                           std::current_exception());
  }
  // _sanitize_environment returns a reference to env, so std::move lets the returned value be
  // move-constructed instead of copied.
  return std::move(_sanitize_environment(env));
}

jinja::Environment JinjaFormatStrategy::create_default_environment() {
  Json params = Json::object();
  params["variable_start_string"] = PROMPT_BUILDER_VARIABLE_START_STRING;
  params["variable_end_string"] = PROMPT_BUILDER_VARIABLE_END_STRING;
  params["autoescape"] = false;
  // Only passes the type check; options_from has no counterpart for enable_async and ignores it.
  params["enable_async"] = false;
  return create_custom_environment(params);
}

jinja::Environment& JinjaFormatStrategy::_sanitize_environment(jinja::Environment& env) {
  // Builds a new filter table rather than erasing in place; a filter is dropped only when its name
  // exactly matches a blacklisted one.
  jinja::FilterTable kept;
  for (const auto& [name, filter] : env.filters())
    if (!listed(JINJA_DEFAULT_BLACKLISTED_FILTERS, name)) kept.emplace(name, filter);
  env.set_filters(std::move(kept));
  // Replaces the whole global table, so no engine global outside the safe table remains.
  env.set_globals(JINJA_DEFAULT_SAFE_GLOBALS);
  return env;
}

std::string JinjaFormatStrategy::_render_template(std::string_view template_text, const Json& variables_map) const {
  // Runs before compiling and outside the try, so a refused template never reaches the engine and
  // its ValueError is not wrapped a second time.
  _check_dangerous_pattern(template_text);
  try {
    // A null variables value renders as an empty object. format always passes an object, so this
    // matters only for other callers.
    return jinja_env_.from_string(template_text).render(variables_map.is_null() ? Json::object() : variables_map);
  } catch (const std::exception& e) {
    throw core::ValueError(std::string(class_name()) + " " + environment_text(jinja_env_) +
                               ": Failed to format Jinja template: " + e.what(),
                           std::current_exception());
  }
}

std::set<std::string> JinjaFormatStrategy::extract_keys(std::string_view template_text) const {
  // An empty template returns no keys without calling the parser.
  if (template_text.empty()) return {};
  try {
    // Parses with this environment's own delimiters, so under the restricted environment {name} is
    // read as a variable.
    return jinja::find_undeclared_variables(jinja_env_.parse(template_text));
  } catch (const std::exception& e) {
    throw core::ValueError(std::string(class_name()) + ": Failed to extract keys from Jinja template: " + e.what(),
                           std::current_exception());
  }
}

void JinjaFormatStrategy::_check_dangerous_pattern(std::string_view template_text) const {
  const auto& patterns = dangerous_patterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    // search finds a match anywhere in the text; for example "x.__class__" matches the first
    // pattern. The first hit throws, so only one pattern is ever named.
    if (patterns[i].search(template_text))
      throw core::ValueError("Template contains dangerous pattern: " + core::py::repr(JINJA_DANGEROUS_PATTERNS[i]));
  }
}

}  // namespace tazu::inference::prompt_builder::format_strategy
