/*
 * Tests the Environment: sandbox limits end rendering with SecurityError, every error carries its
 * kind and line, and options, filters, tests and globals behave as callers expect. Filters and
 * globals are resolved when a template is compiled. A Template keeps the tables it was compiled
 * with, and later changes to the Environment affect only later compiles. Rendering the same
 * Template again starts from fresh state each time.
 */
#include "tazu/jinja/environment.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/errors.hpp"
#include "tazu/jinja/meta.hpp"

namespace tazu::jinja {
namespace {

// The helper compiles and renders in one step, so any filter or global change made earlier in a
// test takes effect at from_string.
std::string render(const Environment& env, const std::string& src, const Json& vars = Json::object()) {
  return env.from_string(src).render(vars);
}

// ---- sandbox limits: every one stops with SecurityError, never a hang or a crash

TEST(SandboxLimits, HugeRangeStopsWithClearError) {
  Environment env;
  try {
    render(env, "{{ range(10**9)|length }}");
    FAIL() << "expected SecurityError";
  } catch (const SecurityError& e) {
    EXPECT_NE(std::string(e.what()).find("Range too big"), std::string::npos) << e.what();
    EXPECT_EQ(e.line(), 1);
  }
}

TEST(SandboxLimits, EachLimitIsEnforced) {
  // These traces assume the tight bounds above. range(60) exceeds 50 iterations, the nested 10 by
  // 10 loops add up to 100 iterations, range(101) exceeds 100, 'x' * 1001 exceeds 1000 bytes, and
  // 40 loops of 30 characters write 1200 bytes. The macro recurses without end, the brackets nest
  // 12 deep against a depth of 10, and the doubling loop grows 'ab' to about 2 MiB.
  SandboxPolicy tight{.max_output_bytes = 1000, .max_loop_iterations = 50, .max_range = 100, .max_recursion_depth = 10};
  Environment env({}, tight);
  const char* cases[] = {
      "{% for i in range(60) %}{% endfor %}",                                      // iterations
      "{% for i in range(10) %}{% for j in range(10) %}{% endfor %}{% endfor %}",  // summed over loops
      "{{ range(101)|list }}",                                                     // range length
      "{{ 'x' * 1001 }}",                                                          // text built by an expression
      "{% for i in range(40) %}{{ '0123456789' * 3 }}{% endfor %}",                // output size
      "{% macro f(n) %}{{ f(n + 1) }}{% endmacro %}{{ f(0) }}",                    // recursion
      "{% for x in [[[[[[[[[[[[1]]]]]]]]]]]] recursive %}{{ loop(x) if x is iterable }}{% endfor %}",
      "{{ [1, 2] * 51 }}",                                                         // repeated list
      "{% set ns = namespace(s='ab') %}{% for i in range(20) %}{% set ns.s = ns.s ~ ns.s %}{% endfor %}",
  };
  for (const char* src : cases) EXPECT_THROW(render(env, src), SecurityError) << src;
}

TEST(SandboxLimits, DefaultsLeaveTypicalTemplatesAlone) {
  Environment env;
  // The defaults allow 1000 loop iterations and a range of 100000 items.
  EXPECT_EQ(render(env, "{% for i in range(1000) %}{% endfor %}{{ range(100000)|length }}"), "100000");
}

TEST(SandboxLimits, DeepNestingIsASyntaxErrorNotACrash) {
  Environment env;
  // Parentheses, brackets, a 5000-term addition chain, 1000 open ifs and 3000 pipes each nest past
  // the parser's limit. Each is rejected as a syntax error before rendering starts.
  EXPECT_THROW(render(env, "{{ " + std::string(5000, '(') + "1" + std::string(5000, ')') + " }}"), TemplateSyntaxError);
  EXPECT_THROW(render(env, "{{ " + std::string(5000, '[') + std::string(5000, ']') + " }}"), TemplateSyntaxError);
  std::string chain = "{{ 1";
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  EXPECT_THROW(render(env, chain + " }}"), TemplateSyntaxError);
  std::string ifs;
  for (int i = 0; i < 1000; ++i) ifs += "{% if true %}";
  EXPECT_THROW(render(env, ifs), TemplateSyntaxError);
  EXPECT_THROW(render(env, "{{ x" + std::string(3000, '|') + " }}"), TemplateSyntaxError);
}

TEST(SandboxLimits, UnsafeAttributesNeverReachTheProcess) {
  Environment env;
  // A dunder attribute on a string renders as empty output, but reading further through it raises
  // SecurityError. Calling a method on the undefined ns raises UndefinedError, and an
  // underscore-prefixed attribute of a namespace is refused.
  EXPECT_EQ(render(env, "[{{ ''.__class__ }}]"), "[]");
  EXPECT_THROW(render(env, "{{ ''.__class__.__mro__ }}"), SecurityError);
  EXPECT_THROW(render(env, "{{ ns.__dict__() }}", Json::object()), UndefinedError);
  EXPECT_THROW(render(env, "{% set n = namespace() %}{{ n._private.x }}"), SecurityError);
}

// ---- errors carry their kind and line

TEST(Errors, KindsAndLines) {
  // Each case must report both the expected kind and the expected line, and what() must contain
  // "(line N)". A block left open is reported at the line where it opened, not at the end of the
  // text.
  Environment env;
  struct Case {
    const char* src;
    int line;
    const char* kind;
  } cases[] = {
      {"a\nb\n{% if %}", 3, "TemplateSyntaxError"},
      {"a\n\n{{ x.y }}", 3, "UndefinedError"},
      {"a\n{% for i in [1] %}\n{{ 1 / 0 }}\n{% endfor %}", 3, "TemplateRuntimeError"},
      {"{{ 1 }}\n{{ x|nope }}", 2, "TemplateSyntaxError"},
      {"\n{{ 'unterminated }}", 2, "TemplateSyntaxError"},
      {"\n{% for x in y %}\n\n", 2, "TemplateSyntaxError"},  // the block left open
  };
  for (const auto& c : cases) {
    try {
      render(env, c.src);
      ADD_FAILURE() << "no error for " << c.src;
    } catch (const TemplateError& e) {
      EXPECT_EQ(e.line(), c.line) << c.src << ": " << e.what();
      EXPECT_EQ(e.type_name(), c.kind) << c.src;
      EXPECT_NE(std::string(e.what()).find("(line " + std::to_string(c.line) + ")"), std::string::npos);
    }
  }
}

// Syntax, undefined, security and runtime errors all derive from core::Exception, so a caller can
// catch every template failure through that one base class.
TEST(Errors, AllDeriveFromCoreException) {
  Environment env;
  for (const char* src : {"{% if %}", "{{ x.y }}", "{{ range(10**9) }}", "{{ 1 / 0 }}"}) {
    EXPECT_THROW(render(env, src), core::Exception) << src;
  }
}

TEST(Errors, RaiseExceptionGlobalCarriesTheMessage) {
  Environment env;
  env.add_global("raise_exception", raise_exception_function());
  try {
    render(env, "\n{{ raise_exception('roles must alternate') }}");
    FAIL();
  } catch (const TemplateRuntimeError& e) {
    EXPECT_EQ(e.detail(), "roles must alternate");
    EXPECT_EQ(e.line(), 2);
  }
}

// ---- configuration the callers rely on

TEST(Environment, StrictUndefinedRaisesWhereDefaultIsSilent) {
  // In strict mode, using an undefined value raises when it is printed, iterated, tested,
  // concatenated or filtered. The is defined test and the default filter still work, which is why
  // the last line renders "False" followed by "d".
  EnvironmentOptions strict{.undefined = UndefinedBehavior::Strict};
  Environment lenient, env(strict);
  for (const char* src : {"{{ missing }}", "{% for x in missing %}{% endfor %}", "{% if missing %}{% endif %}",
                          "{{ missing ~ 'a' }}", "{{ missing|upper }}"}) {
    EXPECT_NO_THROW(render(lenient, src)) << src;
    EXPECT_THROW(render(env, src), UndefinedError) << src;
  }
  EXPECT_EQ(render(env, "{{ missing is defined }}{{ missing|default('d') }}"), "Falsed");
}

// remove_filter returns true when a filter is removed and false when it is already gone.
// set_globals replaces all globals, so namespace becomes undefined at render time, while an
// unknown filter fails at compile time.
TEST(Environment, RestrictedTablesAreEnforcedAtCompileTime) {
  Environment env;
  for (const char* f : {"attr", "escape", "forceescape", "safe", "tojson", "xmlattr"}) EXPECT_TRUE(env.remove_filter(f));
  EXPECT_FALSE(env.remove_filter("tojson"));
  env.set_globals(builtin_functions());
  EXPECT_THROW(env.from_string("{{ x|tojson }}"), TemplateSyntaxError);
  EXPECT_THROW(render(env, "{{ namespace() }}"), UndefinedError);
  EXPECT_EQ(render(env, "{{ len('abc') }} {{ max(1, 5) }} {{ x|upper }}", {{"x", "hi"}}), "3 5 HI");
  // a parse alone does not check filters, so keys can still be extracted
  EXPECT_EQ(find_undeclared_variables(env.parse("{{ x|tojson }}{{ len(y) }}")), (std::set<std::string>{"x", "y"}));
}

// a.get reads position 0 or the keyword "suffix" and falls back to "!". check_consumed(1, ...)
// rejects any argument left over, so an unknown keyword becomes a TemplateRuntimeError. The test
// returns a bool, which renders as "True".
TEST(Environment, CallerFiltersTestsAndCallables) {
  Environment env;
  env.add_filter("shout", [](const Value& v, Arguments& a, CallContext&) {
    Value suffix = a.get(0, "suffix", Value("!"));
    a.check_consumed(1, "shout");
    return Value(v.str() + suffix.str());
  });
  env.add_test("short", [](const Value& v, Arguments&, CallContext&) { return v.is_string() && v.as_string().size() < 3; });
  EXPECT_EQ(render(env, "{{ 'hi'|shout }}{{ 'a'|shout(suffix='?') }}{{ 'ab' is short }}"), "hi!a?True");
  EXPECT_THROW(render(env, "{{ 'a'|shout(bogus=1) }}"), TemplateRuntimeError);

  Dict vars;
  // A Dict can hold a callable Value, which templates call like a function.
  vars.set("greet", Value::function([](Arguments& a, CallContext&) { return Value("hello " + a.at(0).str()); }));
  vars.set("name", Value("Ada"));
  EXPECT_EQ(env.from_string("{{ greet(name) }}").render(vars), "hello Ada");
}

// The Template compiled before the removal still renders upper. A new compile after the removal
// fails.
TEST(Environment, CompiledTemplatesKeepTheirTables) {
  Environment env;
  Template t = env.from_string("{{ 'a'|upper }}");
  env.remove_filter("upper");
  EXPECT_EQ(t.render(), "A");
  EXPECT_THROW(env.from_string("{{ 'a'|upper }}"), TemplateSyntaxError);
}

// The constructor rejects an empty delimiter, a block start equal to the default variable start
// and an unsupported newline sequence. Variables that form an array raise TypeError, while null
// variables act as an empty set, so y renders as nothing.
TEST(Environment, BadOptionsAndVariablesAreTypedErrors) {
  EXPECT_THROW(Environment(EnvironmentOptions{.variable_start_string = ""}), core::ValueError);
  EXPECT_THROW(Environment(EnvironmentOptions{.block_start_string = "{{"}), core::ValueError);
  EXPECT_THROW(Environment(EnvironmentOptions{.newline_sequence = "\t"}), core::ValueError);
  Environment env;
  EXPECT_THROW(env.from_string("x").render(Json::array({1})), core::TypeError);
  EXPECT_EQ(env.from_string("x{{ y }}").render(nullptr), "x");
}

// With single-brace variable delimiters, literal braces in text start an expression, so JSON-like
// text fails to parse. An empty template has no undeclared names.
TEST(Environment, SingleBraceDelimitersAndKeyExtraction) {
  Environment env(EnvironmentOptions{.variable_start_string = "{", .variable_end_string = "}"});
  EXPECT_EQ(render(env, "Hello {name}", {{"name", "Ada"}}), "Hello Ada");
  EXPECT_EQ(find_undeclared_variables(env.parse("{a} and {b}")), (std::set<std::string>{"a", "b"}));
  EXPECT_THROW(env.parse("Reply as {\"answer\": 1}"), TemplateSyntaxError);
  EXPECT_EQ(find_undeclared_variables(env.parse("")), std::set<std::string>{});
}

// The namespace is created again on each render, so the second call gives 5, not 8.
TEST(Environment, RenderIsRepeatableAndIndependent) {
  Environment env;
  Template t = env.from_string("{% set ns = namespace(n=0) %}{% for x in xs %}{% set ns.n = ns.n + x %}{% endfor %}{{ ns.n }}");
  EXPECT_EQ(t.render({{"xs", {1, 2}}}), "3");
  EXPECT_EQ(t.render({{"xs", {5}}}), "5");
}

}  // namespace
}  // namespace tazu::jinja
