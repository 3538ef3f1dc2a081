// The limits a render stays within; exceeding one raises SecurityError.
// Defaults suit chat and prompt templates; tighten them for untrusted input.
//   Environment env({}, SandboxPolicy{.max_output_bytes = 1 << 20});
//   Environment untrusted({}, SandboxPolicy{.max_built_bytes = 64 << 20, .max_render_seconds = 2});
#pragma once
#include <cstddef>
#include <cstdint>

namespace tazu::jinja {

struct SandboxPolicy {
  // Largest text a render may produce, and largest text any expression may build.
  std::size_t max_output_bytes = 16u << 20;
  // Loop iterations per render, summed over every loop, every filter that
  // walks a sequence, every macro, caller or recursive-loop call, and every
  // item of a list that a call, a filter or an operator returns.
  std::size_t max_loop_iterations = 1'000'000;
  // Longest sequence `range` (and a repeated list) may produce.
  std::size_t max_range = 100'000;
  // Deepest nesting of macro calls, caller blocks and recursive loops.
  int max_recursion_depth = 200;
  // Bytes of text that calls, filters, operators and captured blocks may
  // build in one render, summed; what the render prints counts against
  // max_output_bytes only. SIZE_MAX: no limit.
  std::size_t max_built_bytes = SIZE_MAX;
  // Wall-clock seconds one render may take; 0: no limit. Checked between
  // operations, so a single operation (bounded by the limits above) may
  // overrun it briefly.
  double max_render_seconds = 0;
};

}  // namespace tazu::jinja
