/*
 * Reads and writes the mapping form of Activity, splitting "type" from every other key.
 */
#include "tazu/inference/schema/activity.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

Activity Activity::from_json(const Json& value) {
  detail::RecordReader in("Activity", value);
  Activity out;
  out.type = in.string_or("type", "");
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() != "type") out.extra[it.key()] = it.value();
  }
  return out;
}

Json Activity::to_json() const {
  Json out = Json::object();
  out["type"] = type;
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    // A "type" key in extra is skipped so it cannot overwrite the type field.
    if (it.key() != "type") out[it.key()] = it.value();
  }
  return out;
}

}  // namespace tazu::inference::schema
