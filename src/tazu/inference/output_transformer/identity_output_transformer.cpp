/*
 * Passes every output item and every event through unchanged. The protected constructor lets
 * subclasses supply their own class name, which the base uses to name the logger.
 */
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"

#include <utility>

namespace tazu::inference::output_transformer {

IdentityOutputTransformer::IdentityOutputTransformer(EventEmitterPtr event_emitter)
    : IdentityOutputTransformer("IdentityOutputTransformer", std::move(event_emitter)) {}

IdentityOutputTransformer::IdentityOutputTransformer(std::string_view class_name, EventEmitterPtr event_emitter)
    : BaseOutputTransformer(class_name, std::move(event_emitter)) {}

std::vector<schema::LMOutputItem> IdentityOutputTransformer::_transform_output_item(
    const schema::LMOutputItem& output_item) {
  // Returns a copy of the item, so transform rebuilds the list from copies.
  return {output_item};
}

std::vector<core::Event> IdentityOutputTransformer::_transform_event(core::Event event) {
  std::vector<core::Event> events;
  events.push_back(std::move(event));
  return events;
}

}  // namespace tazu::inference::output_transformer
