// One reasoning block of a language model: its id, text, provider block type
// and provider data (a signature or a redacted payload). An output item, and a
// message content sent back unchanged on later turns:
//   Thinking t{.thinking = "First, compare the two totals."};
//   Thinking redacted{.type = "redacted_thinking", .data = payload};
#pragma once
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct Thinking {
  std::string id;
  std::string thinking;
  std::string type;
  std::string data;

  // Every field optional (default ""); raises ValidationError for a non-text.
  static Thinking from_json(const Json& value);
  Json to_json() const;

  bool operator==(const Thinking&) const = default;
};

}  // namespace tazu::inference::schema
