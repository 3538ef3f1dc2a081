/*
 * Parses the embedded meta-schema texts into a map keyed by each document's "$id" on first call,
 * then answers lookups by URI.
 */
#include "tazu/json/meta_schemas.hpp"

#include <map>
#include <string>

#include "tazu/json/detail/meta_schema_texts.hpp"

namespace tazu::json {

const Json* find_embedded_schema(std::string_view uri) {
  // A function-local static, so the texts are parsed once even when the first calls race. Returned
  // pointers stay valid because the map is never changed afterwards.
  static const std::map<std::string, Json, std::less<>> documents = [] {
    std::map<std::string, Json, std::less<>> docs;
    for (std::string_view text : detail::meta_schema_texts()) {
      Json doc = Json::parse(text);
      std::string id = doc.at("$id").get<std::string>();
      docs.emplace(std::move(id), std::move(doc));
    }
    return docs;
  }();
  std::string_view key = uri;
  // One trailing "#" is dropped, so ".../schema#" finds the same entry as ".../schema".
  if (!key.empty() && key.back() == '#') key.remove_suffix(1);
  auto it = documents.find(key);
  return it == documents.end() ? nullptr : &it->second;
}

}  // namespace tazu::json
