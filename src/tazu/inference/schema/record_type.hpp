// A record type used as the schema of structured output: its name, its JSON
// schema and the conversion that validates a JSON value into the record.
//   RecordType weather{.name = "Weather", .json_schema = schema_json,
//                      .validate = [](const Json& v) { return Weather::from_json(v).to_json(); }};
#pragma once
#include <functional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// A plain value; safe to share across threads when `validate` is.
struct RecordType {
  std::string name;
  // A JSON schema (Draft 2020-12) describing the record's fields.
  Json json_schema = Json::object();
  // Validates a JSON value as the record and returns its mapping form; raises
  // ValidationError. Empty: the schema alone describes the record.
  std::function<Json(const Json&)> validate;
};

}  // namespace tazu::inference::schema
