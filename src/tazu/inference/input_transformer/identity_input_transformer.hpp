// The input transformer that hands the message list back as it came:
//   IdentityInputTransformer identity;
//   auto same = identity.transform(std::move(messages));
#pragma once
#include <vector>

#include "tazu/inference/input_transformer/input_transformer.hpp"

namespace tazu::inference::input_transformer {

class IdentityInputTransformer : public BaseInputTransformer {
 public:
  IdentityInputTransformer();

  // `messages` itself, unchanged.
  std::vector<schema::Message> transform(std::vector<schema::Message> messages) override;
};

}  // namespace tazu::inference::input_transformer
