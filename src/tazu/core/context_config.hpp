// Base record of a context configuration: which metadata keys a context
// carries and the template that renders a mapping into text.
//   core::ContextConfig cfg{.metadata_keys = {"source"}, .template_ = "From {source}: {text}"};
//   std::optional<std::string> text = cfg.render({{"source", "atlas"}, {"text", "..."}});
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tazu/core/json.hpp"

namespace tazu::core {

// An aggregate that subclasses extend with their own fields. A plain value:
// a const configuration may be rendered from any thread.
struct ContextConfig {
  std::vector<std::string> metadata_keys;
  // Brace-style template: "{key}" is replaced by the mapping's value of that
  // key, "{{" and "}}" are literal braces. Absent: nothing to render.
  std::optional<std::string> template_;

  // The template with every placeholder replaced, or nothing when there is no
  // template. Text values are inserted as they are, other values as compact
  // JSON. Raises TypeError when `mapping` is not a JSON object, KeyError for
  // a placeholder the mapping lacks, ValueError for an unmatched brace.
  std::optional<std::string> render(const Json& mapping) const;

  bool operator==(const ContextConfig&) const = default;
};

}  // namespace tazu::core
