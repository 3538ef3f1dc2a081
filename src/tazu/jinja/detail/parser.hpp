// Turns template text into a Program (syntax tree) under the environment's
// syntax options; raises TemplateSyntaxError with the line of the fault.
//   std::shared_ptr<Program> program = parse_program(source, options);
#pragma once
#include <memory>
#include <string_view>

#include "tazu/jinja/detail/ast.hpp"
#include "tazu/jinja/environment_options.hpp"

namespace tazu::jinja::detail {

std::shared_ptr<Program> parse_program(std::string_view source, const EnvironmentOptions& options);

}  // namespace tazu::jinja::detail
