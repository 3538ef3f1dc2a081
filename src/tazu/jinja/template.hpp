// A compiled template: parse once, render many times with different variables.
// Get one from Environment::from_string; copies share the compiled form.
//   Template t = env.from_string("{% for m in messages %}{{ m.content }}{% endfor %}");
//   std::string out = t.render({{"messages", messages_json}});
#pragma once
#include <memory>
#include <set>
#include <string>

#include "tazu/core/json.hpp"
#include "tazu/jinja/value.hpp"

namespace tazu::jinja {

namespace detail {
struct Program;
struct EnvironmentState;
}  // namespace detail

// Thread safety: render is const and may run on several threads at once.
class Template {
 public:
  // Renders with the entries of a JSON object as variables (null or an empty
  // object for none). Raises TemplateError kinds; a non-object raises core::TypeError.
  std::string render(const Json& variables = Json::object()) const;
  // Renders with values that may include callables.
  std::string render(const Dict& variables) const;
  // The names the template reads from its variables (see find_undeclared_variables).
  std::set<std::string> undeclared_variables() const;

 private:
  friend class Environment;
  Template(std::shared_ptr<const detail::Program> program,
           std::shared_ptr<const detail::EnvironmentState> env);
  std::shared_ptr<const detail::Program> program_;
  std::shared_ptr<const detail::EnvironmentState> env_;
};

}  // namespace tazu::jinja
