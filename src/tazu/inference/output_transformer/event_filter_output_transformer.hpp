// Keeps only the streamed events of chosen base types, with their start and
// end events, and drops every other event; output items pass unchanged:
//   EventFilterOutputTransformer only_thinking({"thinking"});
//   only_thinking.transform_event(ThinkingEvent::start("t1"));  // kept
//   only_thinking.transform_event(ResponseEvent::content("r1", "Hi"));  // dropped
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tazu/inference/output_transformer/identity_output_transformer.hpp"

namespace tazu::inference::output_transformer {

class EventFilterOutputTransformer : public IdentityOutputTransformer {
 public:
  // Each entry may be a base type ("thinking") or its start or end form; all
  // three forms of its base type are kept. Raises core::ValueError "Event type
  // cannot be empty." for an entry whose base type is blank. No event emitter.
  explicit EventFilterOutputTransformer(const std::vector<std::string>& event_types);

  // Every kept type text: each base type and its "_start" and "_end" forms.
  // Looked up exactly (case and white space count).
  const std::unordered_set<std::string> allowed_event_types;

  // `event_type` without one trailing "_start" (tried first) or "_end".
  static std::string _extract_base_event_type(std::string_view event_type);

 protected:
  std::vector<core::Event> _transform_event(core::Event event) override;

 private:
  static std::unordered_set<std::string> _build_allowed_event_types(const std::vector<std::string>& event_types);
};

}  // namespace tazu::inference::output_transformer
