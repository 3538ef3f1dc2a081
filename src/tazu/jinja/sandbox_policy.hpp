// The limits a render stays within; exceeding one raises SecurityError.
// Defaults suit chat and prompt templates; tighten them for untrusted input.
//   Environment env({}, SandboxPolicy{.max_output_bytes = 1 << 20});
#pragma once
#include <cstddef>

namespace tazu::jinja {

struct SandboxPolicy {
  // Largest text a render may produce, and largest text any expression may build.
  std::size_t max_output_bytes = 16u << 20;
  // Loop iterations per render, summed over every loop and every filter that
  // walks a sequence.
  std::size_t max_loop_iterations = 1'000'000;
  // Longest sequence `range` (and a repeated list) may produce.
  std::size_t max_range = 100'000;
  // Deepest nesting of macro calls, caller blocks and recursive loops.
  int max_recursion_depth = 200;
};

}  // namespace tazu::jinja
