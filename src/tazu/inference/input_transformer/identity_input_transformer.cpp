/*
 * A pass-through transformer: transform returns its by-value argument, so a list moved in comes
 * back without copying the messages.
 */
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"

namespace tazu::inference::input_transformer {

IdentityInputTransformer::IdentityInputTransformer() : BaseInputTransformer("IdentityInputTransformer") {}

std::vector<schema::Message> IdentityInputTransformer::transform(std::vector<schema::Message> messages) {
  return messages;
}

}  // namespace tazu::inference::input_transformer
