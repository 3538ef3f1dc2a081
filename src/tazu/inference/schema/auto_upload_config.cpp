/*
 * Validates and converts AutoUploadConfig. from_json checks the JSON type of each present key,
 * fills Params and passes them to the constructor. The constructor holds the only range check, so
 * both paths reject a max_concurrency below 1.
 */
#include "tazu/inference/schema/auto_upload_config.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

AutoUploadConfig::AutoUploadConfig(Params p) : enabled(p.enabled), max_concurrency(p.max_concurrency) {
  if (max_concurrency < 1) {
    throw ValidationError("AutoUploadConfig", "max_concurrency", "Input should be greater than or equal to 1");
  }
}

AutoUploadConfig AutoUploadConfig::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError("AutoUploadConfig", "", "Input should be a valid dictionary");
  Params p;
  // Absent keys keep the Params defaults (enabled true, max_concurrency 8), and any other key is
  // ignored.
  if (auto it = data.find("enabled"); it != data.end()) {
    if (!it->is_boolean()) throw ValidationError("AutoUploadConfig", "enabled", "Input should be a valid boolean");
    p.enabled = it->get<bool>();
  }
  if (auto it = data.find("max_concurrency"); it != data.end()) {
    // Only JSON integers pass, so 4.0 or "4" is rejected instead of converted.
    if (!it->is_number_integer()) {
      throw ValidationError("AutoUploadConfig", "max_concurrency", "Input should be a valid integer");
    }
    p.max_concurrency = it->get<std::int64_t>();
  }
  return AutoUploadConfig(p);
}

Json AutoUploadConfig::to_json() const {
  return Json{{"enabled", enabled}, {"max_concurrency", max_concurrency}};
}

}  // namespace tazu::inference::schema
