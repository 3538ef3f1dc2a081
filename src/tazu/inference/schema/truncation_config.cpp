/*
 * Builds and checks the truncation settings. from_json does the type checks for the JSON form,
 * then the constructor enforces the range of max_length and a named side, so both routes apply the
 * same limits.
 */
#include "tazu/inference/schema/truncation_config.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

TruncationConfig::TruncationConfig(Params p) : max_length(p.max_length), truncate_side(p.truncate_side) {
  // A length of 0 or below raises; 1 is the smallest accepted.
  if (max_length < 1) {
    throw ValidationError("TruncationConfig", "max_length", "Input should be greater than or equal to 1");
  }
  // A side for which core::to_string yields empty text is rejected, with the same message
  // from_json uses.
  if (truncate_side && core::to_string(*truncate_side).empty()) {
    throw ValidationError("TruncationConfig", "truncate_side", "Input should be 'RIGHT' or 'LEFT'");
  }
}

TruncationConfig TruncationConfig::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError("TruncationConfig", "", "Input should be a valid dictionary");
  auto it = data.find("max_length");
  if (it == data.end()) throw ValidationError("TruncationConfig", "max_length", "Field required");
  if (!it->is_number_integer()) {
    throw ValidationError("TruncationConfig", "max_length", "Input should be a valid integer");
  }
  Params p{.max_length = it->get<std::int64_t>()};
  // An absent key keeps the default RIGHT, an explicit null clears the side, and an unknown name
  // such as "MIDDLE" raises.
  if (auto side = data.find("truncate_side"); side != data.end()) {
    TruncateSide member{};
    if (side->is_null()) {
      p.truncate_side.reset();
    } else if (side->is_string() && core::try_from_string(side->get<std::string>(), member)) {
      p.truncate_side = member;
    } else {
      throw ValidationError("TruncationConfig", "truncate_side", "Input should be 'RIGHT' or 'LEFT'");
    }
  }
  // Any other keys in data were never read, so they are dropped.
  return TruncationConfig(p);
}

Json TruncationConfig::to_json() const {
  return Json{{"max_length", max_length},
              {"truncate_side", truncate_side ? Json(std::string(core::to_string(*truncate_side))) : Json()}};
}

}  // namespace tazu::inference::schema
