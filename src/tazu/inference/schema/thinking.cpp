/*
 * Converts a Thinking to and from its mapping; each of the four text fields falls back to "" when
 * it is read.
 */
#include "tazu/inference/schema/thinking.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

Thinking Thinking::from_json(const Json& value) {
  detail::RecordReader in("Thinking", value);
  // These values are positional, so their order must match the order in which Thinking declares
  // its fields.
  return Thinking{in.string_or("id", ""), in.string_or("thinking", ""), in.string_or("type", ""),
                  in.string_or("data", "")};
}

Json Thinking::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["thinking"] = thinking;
  out["type"] = type;
  out["data"] = data;
  return out;
}

}  // namespace tazu::inference::schema
