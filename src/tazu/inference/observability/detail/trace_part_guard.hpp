// The per-part guard of content capture: build one part, prove it serializes
// within the byte limit on its own, and skip it with a warning when either
// step fails. Cancellation is never swallowed.
//   auto part = detail::guarded_part(logger, "Skipping input part 'ToolCall'", limit, [&] { return build(); });
#pragma once
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/observability/lm_span_attribute_setter.hpp"

namespace tazu::inference::observability::detail {

// `build` returns std::optional<Json> (none: not captured, no log) or Json.
// On failure logs "<skip_prefix>: <message>" at warning level and returns none.
template <typename Build>
std::optional<Json> guarded_part(const core::Logger& logger, std::string_view skip_prefix,
                                 std::optional<std::size_t> max_attribute_bytes, Build&& build) {
  try {
    std::optional<Json> part = build();
    if (part) (void)LMSpanAttributeSetter::_serialize_json(*part, max_attribute_bytes);
    return part;
  } catch (const std::exception&) {
    const auto failure = std::current_exception();
    if (core::is_cancellation(failure)) throw;
    logger.warning(std::string(skip_prefix) + ": " + core::exception_message(failure));
    return std::nullopt;
  }
}

}  // namespace tazu::inference::observability::detail
