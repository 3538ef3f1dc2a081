// The output transformer that changes nothing: every item and every event
// passes through as it came. The base of the event-filter, JSON and
// validation transformers, which inherit whichever hook they leave alone:
//   IdentityOutputTransformer identity;
//   identity.transform(output);  // same items, same order
#pragma once
#include <string_view>
#include <vector>

#include "tazu/inference/output_transformer/output_transformer.hpp"

namespace tazu::inference::output_transformer {

class IdentityOutputTransformer : public BaseOutputTransformer {
 public:
  explicit IdentityOutputTransformer(EventEmitterPtr event_emitter = nullptr);

 protected:
  // For derived classes: `class_name` names the concrete class.
  IdentityOutputTransformer(std::string_view class_name, EventEmitterPtr event_emitter);

  // The item alone.
  std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& output_item) override;
  // The event alone.
  std::vector<core::Event> _transform_event(core::Event event) override;
};

}  // namespace tazu::inference::output_transformer
