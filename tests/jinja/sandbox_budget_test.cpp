#include "tazu/jinja/sandbox_policy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tazu/jinja/environment.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja {
namespace {

std::string render(const Environment& env, const std::string& src, const Json& vars = Json::object()) {
  return env.from_string(src).render(vars);
}

// Work that no single limit used to bound: wide call trees, lists and texts
// built over and over, and single operations that allocate before checking.
TEST(SandboxBudget, EveryKindOfWorkIsCharged) {
  SandboxPolicy tight{.max_output_bytes = 1000,
                      .max_loop_iterations = 500,
                      .max_range = 100,
                      .max_recursion_depth = 30,
                      .max_built_bytes = 5000};
  Environment env({}, tight);
  const char* cases[] = {
      // a call tree 2^20 wide but only 20 deep
      "{% macro f(n) %}{% if n %}{% set a = f(n - 1) %}{% set b = f(n - 1) %}{% endif %}{% endmacro %}{{ f(20) }}",
      // lists built by a function inside a loop
      "{% for i in range(100) %}{% if range(100) %}{% endif %}{% endfor %}",
      // a list that grows by concatenation
      "{% set ns = namespace(l=[]) %}{% for i in range(100) %}{% set ns.l = ns.l + [i] %}{% endfor %}",
      // texts built and dropped, each under the one-text limit
      "{% for i in range(50) %}{% set t = 'x' * 900 %}{% endfor %}",
      "{% for i in range(50) %}{% set t %}{{ 'y' * 900 }}{% endset %}{% endfor %}",
      // single operations that once allocated before any check
      "{{ [1]|batch(1000000000, 0)|list }}",
      "{{ 'a\nb'|indent(1000000000) }}",
      "{{ ('\n' * 900)|indent(900, blank=true) }}",
  };
  for (const char* src : cases) EXPECT_THROW(render(env, src), SecurityError) << src;
  EXPECT_THROW(render(env, "{{ '%*d' % (1000000000, 1) }}"), TemplateRuntimeError);
  EXPECT_THROW(render(env, "{{ '%*d' % ('a', 1) }}"), TemplateRuntimeError);
  EXPECT_EQ(render(env, "[{{ '%*d' % (3, 1) }}]"), "[  1]");
}

TEST(SandboxBudget, RenderTimeLimit) {
  Environment expired({}, SandboxPolicy{.max_render_seconds = 1e-9});
  EXPECT_THROW(render(expired, "{% for i in range(1000) %}{{ i }}{% endfor %}"), SecurityError);
  Environment untimed;  // no time limit by default
  EXPECT_EQ(render(untimed, "{% for i in range(3) %}{{ i }}{% endfor %}"), "012");
}

TEST(SandboxBudget, DefaultsChargeTypicalTemplatesLittle) {
  Environment env;
  Json messages = Json::array();
  for (int i = 0; i < 1000; ++i) messages.push_back({{"role", i % 2 ? "assistant" : "user"}, {"content", "text"}});
  std::string out = render(env,
                           "{% macro line(m) %}<{{ m.role }}>{{ m.content|trim }}{% endmacro %}"
                           "{% for m in messages|selectattr('role', 'equalto', 'user')|list %}{{ line(m) }}{% endfor %}",
                           {{"messages", messages}});
  EXPECT_EQ(out.size(), 500u * std::string("<user>text").size());
}

TEST(LineSyntax, StatementsAndComments) {
  Environment env(EnvironmentOptions{.line_statement_prefix = "#", .line_comment_prefix = "##"});
  const char* src =
      "Items:\n"
      "  # for x in xs:\n"
      "- {{ x }}  ## shown once per item\n"
      "  # endfor\n"
      "## a whole-line comment\n"
      "# if xs|length > 1\n"
      "many\n"
      "# endif\n"
      "done";
  EXPECT_EQ(render(env, src, {{"xs", {1, 2}}}), "Items:\n- 1\n- 2\n\nmany\ndone");
  // A bracket keeps a line statement open across lines.
  EXPECT_EQ(render(env, "# set xs = [1,\n  2]\n{{ xs|sum }}"), "3");
  // Prefixes inside tags and plain '#' without the option are text.
  EXPECT_EQ(render(Environment(), "# not a statement {{ '#' }}"), "# not a statement #");
  EXPECT_THROW(render(env, "# for x in xs\nno end"), TemplateSyntaxError);
}

TEST(LineSyntax, ColonAfterBlockHeader) {
  Environment env;
  EXPECT_EQ(render(env, "{% if true: %}y{% else: %}n{% endif %}"), "y");
  EXPECT_THROW(render(env, "{% set x = 1: %}"), TemplateSyntaxError);
}

TEST(Autoescape, EscapesWhatIsNotSafe) {
  Environment env(EnvironmentOptions{.autoescape = true});
  Json vars = {{"x", "<b>&"}};
  EXPECT_EQ(render(env, "{{ x }}|{{ x|safe }}|{{ x|e }}", vars), "&lt;b&gt;&amp;|<b>&|&lt;b&gt;&amp;");
  // Macro and block captures are already escaped once.
  EXPECT_EQ(render(env, "{% macro m() %}<i>{{ x }}</i>{% endmacro %}{{ m() }}", vars), "<i>&lt;b&gt;&amp;</i>");
  EXPECT_EQ(render(env, "{% set c %}<p>{{ x }}</p>{% endset %}{{ c }}", vars), "<p>&lt;b&gt;&amp;</p>");
  EXPECT_EQ(render(Environment(), "{{ x }}", vars), "<b>&");  // off by default
}

}  // namespace
}  // namespace tazu::jinja
