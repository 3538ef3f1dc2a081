// A template environment: syntax options, sandbox limits and the tables of
// filters, tests and globals that templates may use. Nothing else is reachable.
//   Environment env;                       // standard filters, tests, globals
//   env.add_global("raise_exception", raise_exception_function());
//   std::string out = env.from_string("Hi {{ name }}").render({{"name", "Ada"}});
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tazu/jinja/environment_options.hpp"
#include "tazu/jinja/function.hpp"
#include "tazu/jinja/sandbox_policy.hpp"
#include "tazu/jinja/template.hpp"
#include "tazu/jinja/value.hpp"

namespace tazu::jinja {

// Thread safety: a const Environment may be shared by threads; templates it
// compiled keep their own snapshot of the tables, so later changes to the
// environment do not reach them.
class Environment {
 public:
  // Raises core::ValueError for empty or clashing delimiters and a newline
  // sequence other than "\n", "\r\n" or "\r".
  explicit Environment(EnvironmentOptions options = {}, SandboxPolicy policy = {});

  const EnvironmentOptions& options() const noexcept;
  const SandboxPolicy& policy() const noexcept;
  void set_policy(SandboxPolicy policy);

  const FilterTable& filters() const noexcept;
  const TestTable& tests() const noexcept;
  const GlobalTable& globals() const noexcept;
  void set_filters(FilterTable table);
  void set_tests(TestTable table);
  void set_globals(GlobalTable table);
  void add_filter(std::string name, Filter filter);
  void add_test(std::string name, Test test);
  void add_global(std::string name, Value value);
  bool remove_filter(std::string_view name);
  bool remove_test(std::string_view name);
  bool remove_global(std::string_view name);

  // Parses and checks a template: TemplateSyntaxError for malformed text and
  // for filters or tests the environment lacks.
  Template from_string(std::string_view source) const;
  // Parses only (no filter or test check); enough for find_undeclared_variables.
  Template parse(std::string_view source) const;

 private:
  detail::EnvironmentState& mutable_state();
  std::shared_ptr<detail::EnvironmentState> state_;
};

}  // namespace tazu::jinja
