// Template analysis: the variables a template reads without setting them.
// Use it to learn which keys a caller must supply before rendering.
//   std::set<std::string> keys = find_undeclared_variables(env.parse("{{ a }}{% set b = 1 %}"));
//   // keys == {"a"}
#pragma once
#include <set>
#include <string>

#include "tazu/jinja/template.hpp"

namespace tazu::jinja {

// Names loaded before any assignment in their scope, leaving out the
// environment's globals. Names set only inside an `if` branch or a loop body
// count as undeclared where they are read afterwards.
inline std::set<std::string> find_undeclared_variables(const Template& parsed) {
  return parsed.undeclared_variables();
}

}  // namespace tazu::jinja
