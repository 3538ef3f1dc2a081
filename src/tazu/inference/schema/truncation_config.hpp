// The length limit, in characters (code points), and the cut side for text sent
// to embedding models. RIGHT keeps the beginning, LEFT keeps the end:
//   TruncationConfig cut({.max_length = 512, .truncate_side = TruncateSide::LEFT});
//   auto from_mapping = TruncationConfig::from_json({{"max_length", 512}});
#pragma once
#include <cstdint>
#include <optional>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::schema {

// Plain value record; copies are independent.
struct TruncationConfig {
  struct Params {
    std::int64_t max_length;  // required, at least 1
    // None is kept as none; the embedding invokers treat it as RIGHT.
    std::optional<TruncateSide> truncate_side = TruncateSide::RIGHT;
  };

  // Raises ValidationError when max_length is missing or below 1.
  explicit TruncationConfig(Params params);
  // Undeclared field names are dropped.
  static TruncationConfig from_json(const Json& data);
  Json to_json() const;

  std::int64_t max_length;
  std::optional<TruncateSide> truncate_side = TruncateSide::RIGHT;

  friend bool operator==(const TruncationConfig&, const TruncationConfig&) = default;
};

}  // namespace tazu::inference::schema
