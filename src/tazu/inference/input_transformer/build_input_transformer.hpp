// Makes one input transformer straight from its type and keyword arguments,
// without a configuration record:
//   auto filter = build_input_transformer("filter_empty");
#pragma once
#include <memory>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/inference/input_transformer/input_transformer.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::input_transformer {

// A new transformer of `type` constructed with `kwargs` (a JSON object).
// Raises core::ValueError "Invalid input transformer type: '<type>'. Valid
// options: {...}" for a type that is not registered and core::TypeError for
// arguments the constructor does not take.
std::shared_ptr<BaseInputTransformer> build_input_transformer(schema::InputTransformerType type,
                                                              const Json& kwargs = Json::object());
std::shared_ptr<BaseInputTransformer> build_input_transformer(std::string_view type,
                                                              const Json& kwargs = Json::object());

}  // namespace tazu::inference::input_transformer
