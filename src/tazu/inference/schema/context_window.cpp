/*
 * Reads and writes the two token limits. from_json checks each field through non_negative, and
 * to_json always writes both keys, with null for a limit that is absent.
 */
#include "tazu/inference/schema/context_window.hpp"

#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

namespace {
// An absent or null field gives none and 0 is accepted, while -1 raises ValidationError naming the
// field.
std::optional<std::int64_t> non_negative(const detail::RecordReader& in, const char* field) {
  auto v = in.optional_int(field);
  if (v && *v < 0) in.fail(field, "Input should be greater than or equal to 0");
  return v;
}
}  // namespace

ContextWindow ContextWindow::from_json(const Json& value) {
  detail::RecordReader in("ContextWindow", value);
  return ContextWindow{non_negative(in, "max_input_tokens"), non_negative(in, "max_output_tokens")};
}

Json ContextWindow::to_json() const {
  Json out = Json::object();
  out["max_input_tokens"] = max_input_tokens ? Json(*max_input_tokens) : Json(nullptr);
  out["max_output_tokens"] = max_output_tokens ? Json(*max_output_tokens) : Json(nullptr);
  return out;
}

}  // namespace tazu::inference::schema
