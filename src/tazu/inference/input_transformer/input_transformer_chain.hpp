// Applies input transformers in order to the message list of a call; the
// invoker core builds a fresh chain from its configuration records per call:
//   auto chain = InputTransformerChain::from_configs({InputTransformerConfig::filter_empty()});
//   messages = chain.transform(std::move(messages));
#pragma once
#include <memory>
#include <vector>

#include "tazu/inference/input_transformer/input_transformer.hpp"
#include "tazu/inference/input_transformer/input_transformer_config.hpp"
#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::input_transformer {

// One chain serves one call; it is not thread-safe.
class InputTransformerChain {
 public:
  explicit InputTransformerChain(std::vector<std::shared_ptr<BaseInputTransformer>> transformers);

  // A chain of new transformers built from `configs`, in order. A failing
  // build() builds no chain.
  static InputTransformerChain from_configs(const std::vector<InputTransformerConfig>& configs);

  // Each transformer's transform() in list order, each on the previous
  // result; `messages` itself without transformers. A failing transformer
  // stops the chain and its error reaches the caller.
  std::vector<schema::Message> transform(std::vector<schema::Message> messages);

  // Applied in list order; transformers added later take part in later calls.
  std::vector<std::shared_ptr<BaseInputTransformer>> transformers;
};

}  // namespace tazu::inference::input_transformer
