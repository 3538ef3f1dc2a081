// The output transformer package in one include: the identity, event-filter,
// JSON, think-tag and validation transformers, their configuration forms, the
// chain every model call streams through, and the deprecated single builder.
// The base class, the Key constants and the registry come from their own headers.
//   #include "tazu/inference/output_transformer/output_transformer_package.hpp"
//   auto chain = OutputTransformerChain::from_configs({OutputTransformerConfig::think_tag()}, emitter);
#pragma once
#include "tazu/inference/output_transformer/build_output_transformer.hpp"
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/output_transformer/json_output_transformer.hpp"
#include "tazu/inference/output_transformer/output_transformer_chain.hpp"
#include "tazu/inference/output_transformer/output_transformer_config.hpp"
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"
