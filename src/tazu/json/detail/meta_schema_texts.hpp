// The texts of the embedded Draft 2020-12 meta-schemas, one JSON document per
// entry (generated file meta_schema_texts.cpp). Parsed once by meta_schemas.cpp.
//   for (std::string_view text : detail::meta_schema_texts()) Json::parse(text);
#pragma once
#include <string_view>
#include <vector>

namespace tazu::json::detail {

const std::vector<std::string_view>& meta_schema_texts();

}  // namespace tazu::json::detail
