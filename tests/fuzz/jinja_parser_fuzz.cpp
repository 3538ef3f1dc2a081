// Feeds arbitrary text to the template parser (standard and single-brace
// delimiters) and renders whatever compiles under tight sandbox limits.
// Any outcome but a typed template error or a clean render is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/environment.hpp"
#include "tazu/jinja/errors.hpp"

using namespace tazu::jinja;

namespace {
const SandboxPolicy kPolicy{.max_output_bytes = 1 << 16, .max_loop_iterations = 2000, .max_range = 1000,
                            .max_recursion_depth = 20};

void exercise(const Environment& env, std::string_view src) {
  try {
    Template t = env.parse(src);
    (void)t.undeclared_variables();
    tazu::Json vars = {{"messages", {{{"role", "user"}, {"content", "hi"}}}}, {"x", 1}, {"s", "text"}};
    env.from_string(src).render(vars);
  } catch (const TemplateError&) {
  } catch (const tazu::core::Exception&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Environment standard({}, kPolicy);
  static const Environment single = [] {
    Environment env(EnvironmentOptions{.variable_start_string = "{", .variable_end_string = "}",
                                       .trim_blocks = true, .lstrip_blocks = true},
                    kPolicy);
    env.set_globals(builtin_functions());
    env.add_global("raise_exception", raise_exception_function());
    return env;
  }();
  std::string_view src(reinterpret_cast<const char*>(data), size);
  exercise(standard, src);
  exercise(single, src);
  return 0;
}
