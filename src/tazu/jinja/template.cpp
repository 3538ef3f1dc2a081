/*
 * Template pairs a shared compiled program with the environment state it was built in. Rendering
 * converts JSON variables to a Dict and hands both to the interpreter. Analysis asks the program
 * for the names it reads before setting them, then drops those the environment's globals supply.
 */
#include "tazu/jinja/template.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/jinja/detail/environment_state.hpp"
#include "tazu/jinja/detail/interpreter.hpp"

namespace tazu::jinja {

Template::Template(std::shared_ptr<const detail::Program> program,
                   std::shared_ptr<const detail::EnvironmentState> env)
    : program_(std::move(program)), env_(std::move(env)) {}

std::string Template::render(const Json& variables) const {
  // A JSON null renders as if no variables were given.
  if (variables.is_null()) return render(Dict{});
  if (!variables.is_object()) throw core::TypeError("template variables must be a JSON object");
  Value v = Value::from_json(variables);
  return render(v.as_dict());
}

std::string Template::render(const Dict& variables) const {
  return detail::render_program(*program_, *env_, variables);
}

std::set<std::string> Template::undeclared_variables() const {
  std::set<std::string> names = detail::undeclared_names(*program_);
  for (auto it = names.begin(); it != names.end();) {
    if (env_->globals.count(*it))
      it = names.erase(it);
    else
      ++it;
  }
  return names;
}

}  // namespace tazu::jinja
