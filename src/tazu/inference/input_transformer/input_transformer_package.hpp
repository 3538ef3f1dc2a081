// The input transformer package in one include: the filter-empty and identity
// transformers, their configuration forms, the chain and the single builder.
// The base class, the Key constant and the registry come from their own headers.
//   #include "tazu/inference/input_transformer/input_transformer_package.hpp"
//   auto chain = InputTransformerChain::from_configs({InputTransformerConfig::from_config("filter_empty")});
#pragma once
#include "tazu/inference/input_transformer/build_input_transformer.hpp"
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"
#include "tazu/inference/input_transformer/input_transformer_chain.hpp"
#include "tazu/inference/input_transformer/input_transformer_config.hpp"
