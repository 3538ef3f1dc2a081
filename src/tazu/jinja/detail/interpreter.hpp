// Renders a parsed template, and works out the names it reads from its
// variables. Internal to Template.
//   std::string out = render_program(program, state, variables);
#pragma once
#include <set>
#include <string>

#include "tazu/jinja/detail/ast.hpp"
#include "tazu/jinja/detail/environment_state.hpp"

namespace tazu::jinja::detail {

std::string render_program(const Program& program, const EnvironmentState& env, const Dict& variables);
std::set<std::string> undeclared_names(const Program& program);

}  // namespace tazu::jinja::detail
