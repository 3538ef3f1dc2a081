// Defines the context window schema: a model's token limits as the provider
// reports them; an absent limit was not reported. The two are independent:
//   ContextWindow w = ContextWindow::from_json({{"max_input_tokens", 200000}});
//   w.max_output_tokens.has_value();  // false
#pragma once
#include <cstdint>
#include <optional>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct ContextWindow {
  std::optional<std::int64_t> max_input_tokens;   // at least 0 when present
  std::optional<std::int64_t> max_output_tokens;  // at least 0 when present

  // Raises ValidationError naming the field for a non-integer or a negative value.
  static ContextWindow from_json(const Json& value);
  Json to_json() const;

  bool operator==(const ContextWindow&) const = default;
};

}  // namespace tazu::inference::schema
