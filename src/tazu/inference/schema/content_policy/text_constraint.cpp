/*
 * Implements the text constraint. The constructor checks both bounds and resolves each enumeration
 * argument before _validate_bounds runs on the stored fields. from_json fills a Params only from
 * keys that are present, so absent keys keep the Params defaults, and to_json writes every field
 * back with null for an absent bound or side. Measuring and the default transform both read the
 * item through text_of, so a non-text item raises TypeError before anything is counted.
 */
#include "tazu/inference/schema/content_policy/text_constraint.hpp"

#include <string>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/utf8.hpp"
#include "tazu/inference/schema/content_policy/detail/record_fields.hpp"

namespace tazu::inference::schema::content_policy {

namespace {

constexpr std::string_view kRecord = "TextConstraint";

// Returns a reference into the item itself, so the caller must keep the item alive while it uses
// the text.
const std::string& text_of(const ContentItem& item) {
  const auto* text = std::get_if<std::string>(&item);
  if (!text) throw core::TypeError("TextConstraint applies to texts only.");
  return *text;
}

}  // namespace

TextConstraint::TextConstraint(Params p) : max_size(p.max_size), min_size(p.min_size) {
  detail::check_bound_field(kRecord, "max_size", max_size);
  detail::check_bound_field(kRecord, "min_size", min_size);
  on_violation = detail::resolve_enum(kRecord, "on_violation", p.on_violation);
  transform_func = std::move(p.transform_func);
  unit = detail::resolve_enum(kRecord, "unit", p.unit);
  // An absent side stays absent rather than falling back to RIGHT; _default_transform checks only
  // for LEFT, so it then cuts like RIGHT.
  if (p.truncate_side) {
    truncate_side = detail::resolve_enum(kRecord, "truncate_side", *p.truncate_side);
  } else {
    truncate_side.reset();
  }
  // Runs last so it sees the bounds already checked and stored, and rejects a pair with no bound
  // or with min_size above max_size.
  _validate_bounds();
}

TextConstraint TextConstraint::from_json(const Json& data) {
  Params p{.max_size = detail::bound_from_json(kRecord, "max_size", data),
           .min_size = detail::bound_from_json(kRecord, "min_size", data)};
  if (auto it = data.find("on_violation"); it != data.end()) {
    p.on_violation = detail::enum_from_json<OnViolation>(kRecord, "on_violation", *it);
  }
  if (auto it = data.find("unit"); it != data.end()) {
    p.unit = detail::enum_from_json<TextUnit>(kRecord, "unit", *it);
  }
  if (auto it = data.find("truncate_side"); it != data.end()) {
    // An explicit null clears the side, while a missing key keeps the RIGHT default from Params.
    if (it->is_null()) {
      p.truncate_side.reset();
    } else {
      p.truncate_side = detail::enum_from_json<TruncateSide>(kRecord, "truncate_side", *it);
    }
  }
  return TextConstraint(std::move(p));
}

Json TextConstraint::to_json() const {
  return Json{{"max_size", max_size ? Json(*max_size) : Json()},
              {"min_size", min_size ? Json(*min_size) : Json()},
              {"on_violation", core::to_string(on_violation)},
              {"unit", core::to_string(unit)},
              {"truncate_side", truncate_side ? Json(core::to_string(*truncate_side)) : Json()}};
}

Measure TextConstraint::_measure(const ContentItem& item, LazyLoad&) const {
  return static_cast<std::int64_t>(core::utf8::length(text_of(item)));
}

ContentItem TextConstraint::_default_transform(const ContentItem& item, LazyLoad&) const {
  const std::string& text = text_of(item);
  if (!max_size) return item;
  const auto length = static_cast<std::int64_t>(core::utf8::length(text));
  // Example: with max_size 4, a 4-code-point text comes back unchanged and a 10-code-point text
  // goes on to be cut.
  if (length <= *max_size) return item;
  const auto keep = static_cast<std::size_t>(*max_size);
  // LEFT keeps the tail: for length 10 and keep 4 the cut starts at code point 6, so the last 4
  // remain; RIGHT or no side keeps the first 4.
  if (truncate_side == TruncateSide::LEFT) {
    return core::utf8::substr(text, static_cast<std::size_t>(length) - keep);
  }
  return core::utf8::truncate(text, keep);
}

}  // namespace tazu::inference::schema::content_policy
