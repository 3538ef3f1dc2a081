// The library's dynamic value and byte types.
// `Json` is an insertion-ordered JSON value: mappings keep the order their keys
// were added in, as keyword arguments, metadata and payloads do.
//   tazu::Json payload = {{"model", "gpt-4.1"}, {"stream", true}};
#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tazu {
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
}  // namespace tazu
