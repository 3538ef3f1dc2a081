// The Draft 2020-12 meta-schema and its vocabulary meta-schemas, built into
// the library so that schemas are checked and `$ref`s to them resolve with no
// network access.
//   const Json* meta = json::find_embedded_schema(json::kDraft202012MetaSchemaUri);
#pragma once
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::json {

inline constexpr std::string_view kDraft202012MetaSchemaUri =
    "https://json-schema.org/draft/2020-12/schema";

// The embedded document for `uri` (without fragment, as in its "$id"), or
// nullptr. The documents live for the whole program.
const Json* find_embedded_schema(std::string_view uri);

}  // namespace tazu::json
