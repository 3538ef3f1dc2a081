// Builds a LangChain model from a class path, a model name and settings, and
// reads a model's name and class path back in the form the invokers keep in
// their model identifiers.
//   auto model = utils::load_langchain_model("langchain_openai.ChatOpenAI", "gpt-4.1", Json::object());
//   Json data = utils::parse_model_data(*model);  // {"name": "gpt-4.1", "path": "langchain_openai.ChatOpenAI"}
#pragma once
#include <array>
#include <memory>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/inference/utils/langchain_model.hpp"

namespace tazu::inference::utils {

// The settings under which a model may hold its model name, in the fixed
// order parse_model_data reads them.
inline constexpr std::array<std::string_view, 3> MODEL_NAME_KEYS = {"model", "model_name", "model_id"};

// Splits the path at its last "." (core::ValueError "Invalid format: '<path>'.
// Expected '<package>.<class>'." without one), checks the package with
// core::check_optional_packages, resolves the class in LangChainModelRegistry
// (core::KeyError when unknown) and builds it with {"model": model_name} plus
// every entry of `model_kwargs` (a JSON object; a "model" entry raises
// core::TypeError and builds nothing). A new instance on every call.
std::shared_ptr<LangChainModel> load_langchain_model(std::string_view model_class_path, std::string_view model_name,
                                                     const Json& model_kwargs);

// {"name": <first value that counts under MODEL_NAME_KEYS, unchanged>,
//  "path": "<top-level package of the class's module>.<class name>"}.
// Raises core::ValueError "The model name is not found in the model data."
// when no key holds a value that counts (missing, null, false, 0 and empty
// values do not).
Json parse_model_data(const LangChainModel& model);

}  // namespace tazu::inference::utils
