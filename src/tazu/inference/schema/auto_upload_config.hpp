// Whether files are uploaded to the provider automatically, and how many
// uploads run at once; read by the Google language model invoker:
//   AutoUploadConfig upload({.max_concurrency = 4});
//   auto off = AutoUploadConfig::from_json({{"enabled", false}});
#pragma once
#include <cstdint>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// Plain value record; copies are independent.
struct AutoUploadConfig {
  struct Params {
    bool enabled = true;
    std::int64_t max_concurrency = 8;  // at least 1
  };

  AutoUploadConfig() = default;
  // Raises ValidationError when max_concurrency is below 1.
  explicit AutoUploadConfig(Params params);
  // Undeclared field names are dropped.
  static AutoUploadConfig from_json(const Json& data);
  Json to_json() const;

  bool enabled = true;
  std::int64_t max_concurrency = 8;

  friend bool operator==(const AutoUploadConfig&, const AutoUploadConfig&) = default;
};

}  // namespace tazu::inference::schema
