/*
 * Tests the Jinja format strategy, which renders a prompt template with variables into one string
 * content and extracts the variable names it uses. The environment comes from one of four sources:
 * a type, its string or Json name, a ready jinja::Environment used as given, or a Json object of
 * engine parameters. Such an object is validated, and the environment built from it loses the
 * blacklisted filters and all but a fixed set of globals. The default restricted environment uses
 * single braces and refuses templates that match a pattern table, while variable values are not
 * checked. Runaway templates end in a ValueError caused by jinja::SecurityError.
 */
#include "tazu/inference/prompt_builder/format_strategy/jinja_format_strategy.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/errors.hpp"
#include "tests/inference/prompt_builder/value_error.hpp"

namespace tazu::inference::prompt_builder::format_strategy {
namespace {

using schema::JinjaEnvType;

// format returns a list of contents, and every template here must give exactly one string.
std::string render(const JinjaFormatStrategy& s, std::string_view tmpl, const Json& vars = Json::object()) {
  auto contents = s.format(tmpl, vars);
  EXPECT_EQ(contents.size(), 1u);
  return std::get<std::string>(contents.at(0));
}

// Collects global names only, so environments can be compared without their values.
std::set<std::string> global_names(const jinja::Environment& env) {
  std::set<std::string> names;
  for (const auto& [name, value] : env.globals()) names.insert(name);
  return names;
}

// The only globals left in a sanitised environment; both the restricted type and custom parameters
// give exactly this set.
const std::set<std::string> kSafeGlobals = {"abs", "enumerate", "len", "max", "min", "range", "round", "sum", "zip"};

TEST(JinjaFormatStrategy, RestrictedByDefaultWithSingleBraces) {
  JinjaFormatStrategy s;
  EXPECT_EQ(render(s, "Hello {name}", {{"name", "Ada"}}), "Hello Ada");
  EXPECT_EQ(s.extract_keys("{a} and {b}"), (std::set<std::string>{"a", "b"}));
  // Loop variables, set targets and called globals such as len are not keys, so only docs remains.
  EXPECT_EQ(s.extract_keys("{% for d in docs %}{d}{% endfor %}{% set x = 1 %}{x}{ len(docs) }"),
            (std::set<std::string>{"docs"}));  // loop names, assignments and globals are no keys
  EXPECT_EQ(render(s, "{% for d in docs %}- {d}\n{% endfor %}", {{"docs", {"a", "b"}}}), "- a\n- b\n");

  // Defaults fill keys the caller leaves out, and caller values win over them, as the two renders
  // show.
  JinjaFormatStrategy with_defaults(JinjaEnvType::RESTRICTED, {{"tone", "calm"}});
  EXPECT_EQ(render(with_defaults, "{tone}/{who}", {{"who", "Ada"}}), "calm/Ada");
  EXPECT_EQ(render(with_defaults, "{tone}", {{"tone", "loud"}}), "loud");
}

TEST(JinjaFormatStrategy, EnvironmentChoices) {
  // The enum, a plain string and a Json string all select the restricted environment.
  const JinjaEnvArg restricted_forms[] = {JinjaEnvType::RESTRICTED, "restricted", Json("restricted")};
  for (const auto& form : restricted_forms) {
    JinjaFormatStrategy s(form);
    EXPECT_EQ(s.jinja_env().options().variable_start_string, "{");
    EXPECT_EQ(global_names(s.jinja_env()), kSafeGlobals);
  }

  for (const JinjaEnvArg& form : {JinjaEnvArg(JinjaEnvType::JINJA_DEFAULT), JinjaEnvArg("jinja_default")}) {
    JinjaFormatStrategy plain(form);
    EXPECT_EQ(render(plain, "{{ name }}", {{"name", "Ada"}}), "Ada");
    // The default environment keeps every blacklisted filter and the engine's own globals.
    for (auto f : JINJA_DEFAULT_BLACKLISTED_FILTERS) EXPECT_EQ(plain.jinja_env().filters().count(f), 1u) << f;
    EXPECT_EQ(global_names(plain.jinja_env()), global_names(jinja::Environment()));  // the engine's own
  }

  // A given environment is used unchanged: its << >> delimiters, its added global and its filters
  // all remain.
  jinja::Environment ready(jinja::EnvironmentOptions{.variable_start_string = "<<", .variable_end_string = ">>"});
  ready.add_global("greeting", jinja::Value("hi"));
  JinjaFormatStrategy given(ready);
  EXPECT_EQ(render(given, "<< greeting >> << x|tojson >>", {{"x", 1}}), "hi 1");  // untouched
  EXPECT_EQ(given.jinja_env().filters().count("safe"), 1u);

  // An empty parameter object still builds a sanitised custom environment, with double braces,
  // blacklisted filters removed and only the kept globals.
  JinjaFormatStrategy empty_params(Json::object());
  EXPECT_EQ(render(empty_params, "{{ name }}", {{"name", "Ada"}}), "Ada");
  EXPECT_EQ(empty_params.jinja_env().filters().count("safe"), 0u);
  EXPECT_EQ(global_names(empty_params.jinja_env()), kSafeGlobals);

  // Only the exact lowercase names are accepted; a number or array appears in its Json form in the
  // message.
  EXPECT_EQ(value_error([] { JinjaFormatStrategy s("RESTRICTED"); }), "Invalid Jinja environment: RESTRICTED");
  EXPECT_EQ(value_error([] { JinjaFormatStrategy s(Json(5)); }), "Invalid Jinja environment: 5");
  EXPECT_EQ(value_error([] { JinjaFormatStrategy s(Json::array({1})); }), "Invalid Jinja environment: [1]");
}

TEST(JinjaFormatStrategy, CustomEnvironmentParameters) {
  // Unknown names are reported sorted, before any type check, followed by the sorted list of
  // supported parameters.
  const std::string supported =
      ". Supported parameters: autoescape, block_end_string, block_start_string, comment_end_string, "
      "comment_start_string, enable_async, keep_trailing_newline, line_comment_prefix, line_statement_prefix, "
      "lstrip_blocks, newline_sequence, optimized, trim_blocks, variable_end_string, variable_start_string";
  struct Case {
    Json params;
    std::string message;
  };
  // Messages name types as int, str, NoneType, bool and float, and an integer 1 is not taken as a
  // boolean. When several values are wrong, one is reported: here newline_sequence, although
  // trim_blocks is wrong too.
  const Case cases[] = {
      {{{"trim_blocks", true}, {"foo", 1}, {"bar", 2}}, "Unsupported Jinja environment parameters: bar, foo" + supported},
      {{{"trim_blocks", 1}, {"zzz", true}}, "Unsupported Jinja environment parameters: zzz" + supported},
      {{{"trim_blocks", 1}}, "Parameter 'trim_blocks' must be a boolean, got int."},
      {{{"autoescape", "yes"}}, "Parameter 'autoescape' must be a boolean, got str."},
      {{{"optimized", nullptr}}, "Parameter 'optimized' must be a boolean, got NoneType."},
      {{{"variable_start_string", true}}, "Parameter 'variable_start_string' must be a string, got bool."},
      {{{"lstrip_blocks", true}, {"newline_sequence", 1.5}, {"trim_blocks", 0}},
       "Parameter 'newline_sequence' must be a string, got float."},  // first offender in the given order
      {{{"variable_start_string", "{%"}},
       "Failed to create Jinja environment with params {'variable_start_string': '{%'}: "
       "block, variable and comment start strings must be different"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_error([&] { JinjaFormatStrategy::create_custom_environment(c.params); }), c.message)
        << c.params.dump();
    // The constructor raises the same message as create_custom_environment, adding nothing to it.
    EXPECT_EQ(value_error([&] { JinjaFormatStrategy s(c.params); }), c.message);  // passes through
  }
  try {
    // A tab passes the string type check but is refused by the engine, whose error is kept as the
    // cause.
    JinjaFormatStrategy::create_custom_environment({{"newline_sequence", "\t"}});
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_TRUE(e.cause());  // the engine's own error
  }
}

TEST(JinjaFormatStrategy, ParametersReachTheEngine) {
  struct Case {
    Json params;
    std::string tmpl;
    Json vars;
    std::string expected;
  };
  // Each case shows that a parameter changes rendering: trimmed newlines, HTML escaping, line
  // statements and comments, and custom delimiters with the final newline kept.
  const Case cases[] = {
      {{{"trim_blocks", true}}, "{% if x %}\nyes\n{% endif %}\n", {{"x", true}}, "yes\n"},
      {{{"autoescape", true}, {"enable_async", false}, {"optimized", true}}, "{{ x }}", {{"x", "<b>"}}, "&lt;b&gt;"},
      {{{"line_statement_prefix", "#"}, {"line_comment_prefix", "##"}},
       "# for x in xs:\n{{ x }} ## each\n# endfor\n## done",
       {{"xs", {1, 2}}},
       "1\n2\n"},
      {{{"variable_start_string", "[["}, {"variable_end_string", "]]"}, {"keep_trailing_newline", true}},
       "[[ a ]]\n",
       {{"a", "A"}},
       "A\n"},
  };
  for (const auto& c : cases) {
    JinjaFormatStrategy s(c.params);
    EXPECT_EQ(render(s, c.tmpl, c.vars), c.expected) << c.params.dump();
  }
}

TEST(JinjaFormatStrategy, SanitisedEnvironmentLosesBlacklistedFiltersAndGlobals) {
  // Sanitising removes each blacklisted filter but keeps ordinary ones such as upper.
  auto env = JinjaFormatStrategy::create_custom_environment({{"trim_blocks", true}});
  for (auto f : JINJA_DEFAULT_BLACKLISTED_FILTERS) EXPECT_EQ(env.filters().count(f), 0u) << f;
  EXPECT_EQ(env.filters().count("upper"), 1u);
  EXPECT_EQ(global_names(env), kSafeGlobals);

  JinjaFormatStrategy s;
  for (auto f : JINJA_DEFAULT_BLACKLISTED_FILTERS) {
    // A removed filter fails at render time, and the engine's unknown-filter message appears
    // inside the ValueError.
    std::string message = value_error([&] { render(s, "{ x|" + std::string(f) + " }", {{"x", "a"}}); });
    EXPECT_NE(message.find("No filter named '" + std::string(f) + "'"), std::string::npos) << message;
  }
  // namespace is not among the kept globals, so calling it fails during formatting.
  std::string message = value_error([&] { render(s, "{ namespace(a=1) }"); });
  EXPECT_NE(message.find("Failed to format Jinja template: "), std::string::npos) << message;
  // Results print in the engine's literal style, with tuples in parentheses; round(2.567, 1) gives
  // 2.6.
  EXPECT_EQ(render(s, "{ range(3)|list } { len('abc') } { enumerate(['a'])|list } { zip([1], [2])|list }"),
            "[0, 1, 2] 3 [(0, 'a')] [(1, 2)]");
  EXPECT_EQ(render(s, "{ max([1, 3]) } { min(4, 2) } { sum([1, 2]) } { abs(-2) } { round(2.567, 1) }"),
            "3 2 3 2 2.6");
}

TEST(JinjaFormatStrategy, DangerousPatternsAreRefusedInTableOrder) {
  struct Case {
    std::string tmpl;
    std::string quoted;
  };
  // Matching ignores case, and \s accepts line breaks, so IMPORT os and import\nos are refused.
  // Ordinary prose is refused too, such as Important after from or a word followed by a
  // parenthesis.
  const Case cases[] = {
      {"{ obj.__class__ }", R"('__[a-zA-Z_]+__')"},
      {"__Note__: be brief", R"('__[a-zA-Z_]+__')"},
      {"IMPORT os", R"('import\\s+')"},
      {"import\nos", R"('import\\s+')"},
      {"Choose from the list below. Important: be brief.", R"('from\\s+.*\\s+import')"},
      {"EVAL (x)", R"('eval\\s*\\(')"},
      {"exec(x)", R"('exec\\s*\\(')"},
      {"Keep the door open (if possible)", R"('open\\s*\\(')"},
      {"compile(x)", R"('compile\\s*\\(')"},
      {"getattr(x)", R"('getattr\\s*\\(')"},
      {"setattr (x)", R"('setattr\\s*\\(')"},
      {"delattr(x)", R"('delattr\\s*\\(')"},
      {"open(x) and __init__ and import os", R"('__[a-zA-Z_]+__')"},  // the first pattern in table order
  };
  JinjaFormatStrategy s;
  // The message quotes the pattern as a string literal, with its backslashes doubled.
  for (const auto& c : cases)
    EXPECT_EQ(value_error([&] { render(s, c.tmpl); }), "Template contains dangerous pattern: " + c.quoted) << c.tmpl;

  // import needs whitespace after it, and in from ... import the . does not cross the line break,
  // so both texts render.
  EXPECT_EQ(render(s, "This is important"), "This is important");
  EXPECT_EQ(render(s, "from here\nwe go. Important!"), "from here\nwe go. Important!");  // . stops at a line break
  // Only template text is checked; the same words inside a variable value render as given.
  EXPECT_EQ(render(s, "Run: {cmd}", {{"cmd", "import os; eval(x)"}}), "Run: import os; eval(x)");  // variables pass
  // Key extraction skips the pattern check.
  EXPECT_EQ(s.extract_keys("{ __x__ } import {y}"), (std::set<std::string>{"__x__", "y"}));  // keys still found
}

TEST(JinjaFormatStrategy, SyntaxErrorsNameTheirStep) {
  JinjaFormatStrategy s;
  // A literal JSON brace collides with the single-brace delimiters, so this text is a syntax
  // error.
  const std::string literal_json = R"(Answer as {"a": 1})";
  EXPECT_TRUE(value_error([&] { s.extract_keys(literal_json); })
                  .starts_with("JinjaFormatStrategy: Failed to extract keys from Jinja template: "));
  std::string message = value_error([&] { render(s, literal_json); });
  // Render errors start with the environment's description, while extraction errors use their own
  // prefix.
  EXPECT_TRUE(message.starts_with("JinjaFormatStrategy <SandboxedEnvironment")) << message;
  EXPECT_NE(message.find(": Failed to format Jinja template: "), std::string::npos) << message;
  EXPECT_TRUE(s.extract_keys("").empty());
}

// A template from a catalog meets the limits of PROMPT_BUILDER_SANDBOX_POLICY:
// each case ends quickly with the formatting error, the sandbox error as cause.
TEST(JinjaFormatStrategy, LimitsEndRunawayTemplatesWithATypedError) {
  // 'x' * 5000000 builds one five-million-character string, and range(10001) needs a range longer
  // than 10000. Each template must end with the formatting error, not just run long.
  const char* cases[] = {
      "{ range(10001)|length }",                                                           // range length
      "{% for i in range(10000) %}{% for j in range(10000) %}{% endfor %}{% endfor %}",    // iterations
      "{ 'x' * 5000000 }",                                                                 // one text
      "{% for i in range(2000) %}{ 'y' * 4000 }{% endfor %}",                              // output size
      "{% macro f(n) %}{ f(n + 1) }{% endmacro %}{ f(0) }",                                // recursion depth
      "{% macro f(n) %}{% if n %}{% set a = f(n - 1) %}{% set b = f(n - 1) %}{% endif %}{% endmacro %}{ f(40) }",
      "{% macro f(s, n) %}{% if n %}{ f(s ~ s, n - 1) }{% else %}{ s|length }{% endif %}{% endmacro %}{ f('ab', 40) }",
      "{% for i in range(9000) %}{% set t = 'w' * 4000000 %}{% endfor %}",                 // text built in all
      "{ [1]|batch(1000000000, 0)|list }",
      "{ 'a\nb'|indent(1000000000) }",
  };
  JinjaFormatStrategy s;
  for (const char* tmpl : cases) {
    try {
      render(s, tmpl);
      ADD_FAILURE() << "no error for " << tmpl;
    } catch (const core::ValueError& e) {
      EXPECT_NE(e.message().find(": Failed to format Jinja template: "), std::string::npos) << e.message();
      // A cause is required, and it must be the sandbox's SecurityError rather than some other
      // engine failure.
      ASSERT_TRUE(e.cause()) << tmpl;
      EXPECT_THROW(std::rethrow_exception(e.cause()), jinja::SecurityError) << tmpl;
    }
  }
  // Ordinary prompts stay well inside the limits.
  Json docs = Json::array();
  // 2000 items with filters stay inside the iteration and output limits, so long ordinary lists
  // still render in full.
  for (int i = 0; i < 2000; ++i) docs.push_back("document text " + std::to_string(i));
  std::string out = render(s, "{% for d in docs %}{ loop.index }. { d|trim|upper }\n{% endfor %}", {{"docs", docs}});
  EXPECT_NE(out.find("2000. DOCUMENT TEXT 1999"), std::string::npos);
}

}  // namespace
}  // namespace tazu::inference::prompt_builder::format_strategy
