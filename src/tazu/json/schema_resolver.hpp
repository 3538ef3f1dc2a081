// The hook that supplies schema documents referenced by URI (a remote `$ref`
// or `$schema`). The library never fetches anything itself: a resolver may
// serve documents from memory, disk or a caller-run fetch.
//   json::SchemaResolver r = [&](std::string_view uri) -> std::optional<Json> {
//     if (auto it = docs.find(std::string(uri)); it != docs.end()) return it->second;
//     return std::nullopt; };
#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::json {

// Called with an absolute URI without fragment; returns the document, or
// nullopt when unknown. Called only while a schema is compiled, never while
// validating. An exception it throws ends the compilation as a SchemaError.
using SchemaResolver = std::function<std::optional<Json>(std::string_view uri)>;

}  // namespace tazu::json
