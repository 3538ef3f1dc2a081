/*
 * Holds shared transformers and threads one message list through them in order. from_configs
 * builds them all first, so a chain exists only if every build succeeded.
 */
#include "tazu/inference/input_transformer/input_transformer_chain.hpp"

#include <utility>

namespace tazu::inference::input_transformer {

InputTransformerChain::InputTransformerChain(std::vector<std::shared_ptr<BaseInputTransformer>> transformers)
    : transformers(std::move(transformers)) {}

InputTransformerChain InputTransformerChain::from_configs(const std::vector<InputTransformerConfig>& configs) {
  std::vector<std::shared_ptr<BaseInputTransformer>> built;
  built.reserve(configs.size());
  // Builds in config order; a build that throws ends the loop, and the exception leaves this
  // function without a chain.
  for (const auto& config : configs) built.push_back(config.build());
  return InputTransformerChain(std::move(built));
}

std::vector<schema::Message> InputTransformerChain::transform(std::vector<schema::Message> messages) {
  // Each result replaces the list and is moved into the next transformer, avoiding copies. The
  // loop reads the size on each step.
  for (std::size_t i = 0; i < transformers.size(); ++i) messages = transformers[i]->transform(std::move(messages));
  return messages;
}

}  // namespace tazu::inference::input_transformer
