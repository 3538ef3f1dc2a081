// Lenient reading of almost-JSON text, as language models write it: code
// fences, prose around the value, single quotes, unquoted keys, trailing or
// missing commas, missing closing brackets, True/False/None, comments and
// truncated strings. Valid JSON reads exactly as the strict parser reads it.
//   Json value = json::repair_json(model_text);  // throws json::JsonRepairError
#pragma once
#include <string_view>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"

namespace tazu::json {

// No JSON value could be recovered from the text (empty text, prose with no
// object, array or literal in it, nesting deeper than 512 levels). Retrying
// the same text never helps.
class JsonRepairError : public core::ValueError {
 public:
  using core::ValueError::ValueError;
  std::string_view type_name() const noexcept override { return "JsonRepairError"; }
};

// Reads `text` as JSON, repairing it where needed. Runs in time linear in the
// text's length. Invalid UTF-8 in strings becomes U+FFFD; a NUL byte ends the
// text, as it does for the strict parser.
Json repair_json(std::string_view text);

}  // namespace tazu::json
