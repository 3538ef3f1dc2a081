/*
 * Converts a Skill to and from its JSON mapping; to_json writes all six fields, with null where
 * the name or version is absent.
 */
#include "tazu/inference/schema/skill.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

Skill Skill::from_json(const Json& value) {
  detail::RecordReader in("Skill", value);
  Skill out;
  out.id = in.required_string("id");
  out.name = in.optional_string("name");
  out.provider = in.required_string("provider");
  out.skill_type = in.required_string("skill_type");
  out.version = in.optional_string("version");
  out.metadata = in.object_or_empty("metadata");
  return out;
}

Json Skill::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  // The optional fields are written as explicit nulls rather than left out.
  out["name"] = name ? Json(*name) : Json(nullptr);
  out["provider"] = provider;
  out["skill_type"] = skill_type;
  out["version"] = version ? Json(*version) : Json(nullptr);
  out["metadata"] = metadata;
  return out;
}

}  // namespace tazu::inference::schema
