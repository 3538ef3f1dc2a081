/*
 * Filters stream events by type. The constructor expands each requested type into its base, start
 * and end forms and stores them in one set. _transform_event keeps an event only when its type is
 * in that set and returns no events otherwise. Output items pass through the inherited identity
 * hook unchanged.
 */
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/utf8.hpp"

namespace tazu::inference::output_transformer {

EventFilterOutputTransformer::EventFilterOutputTransformer(const std::vector<std::string>& event_types)
    : IdentityOutputTransformer("EventFilterOutputTransformer", nullptr),
      allowed_event_types(_build_allowed_event_types(event_types)) {}

std::string EventFilterOutputTransformer::_extract_base_event_type(std::string_view event_type) {
  const std::string_view start = core::to_string(core::EventTypeSuffix::START);
  const std::string_view end = core::to_string(core::EventTypeSuffix::END);
  // At most one suffix is removed, with the start form tried before the end form, so the start and
  // end forms of a type both reduce to the same base.
  if (event_type.ends_with(start)) return std::string(event_type.substr(0, event_type.size() - start.size()));
  if (event_type.ends_with(end)) return std::string(event_type.substr(0, event_type.size() - end.size()));
  return std::string(event_type);
}

std::unordered_set<std::string> EventFilterOutputTransformer::_build_allowed_event_types(
    const std::vector<std::string>& event_types) {
  std::unordered_set<std::string> allowed;
  for (const auto& event_type : event_types) {
    std::string base = _extract_base_event_type(event_type);
    // Only this blank test strips white space, so a base made entirely of spaces is refused.
    if (core::utf8::strip(base).empty()) throw core::ValueError("Event type cannot be empty.");
    allowed.insert(base + core::EventTypeSuffix::START);
    allowed.insert(base + core::EventTypeSuffix::END);
    allowed.insert(std::move(base));
  }
  return allowed;
}

std::vector<core::Event> EventFilterOutputTransformer::_transform_event(core::Event event) {
  std::vector<core::Event> events;
  if (allowed_event_types.contains(event.type)) events.push_back(std::move(event));
  return events;
}

}  // namespace tazu::inference::output_transformer
