/*
 * Builds one transformer straight from a type by finding its registry row and calling the row's
 * factory with the keyword arguments. The two overloads differ only in how the type is quoted when
 * it is not registered.
 */
#include "tazu/inference/input_transformer/build_input_transformer.hpp"

#include <string>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/input_transformer/input_transformer_config.hpp"

namespace tazu::inference::input_transformer {

namespace {

// Shared tail of both overloads. An unknown type raises ValueError quoting the type as the caller
// gave it, and the kwargs must be a JSON object before the factory sees them.
std::shared_ptr<BaseInputTransformer> build_registered(const InputTransformerClass* entry, const std::string& quoted,
                                                       const Json& kwargs) {
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(quoted));
  if (!kwargs.is_object()) throw core::TypeError("build_input_transformer() keyword arguments must be a mapping");
  return entry->construct(kwargs);
}

}  // namespace

std::shared_ptr<BaseInputTransformer> build_input_transformer(schema::InputTransformerType type, const Json& kwargs) {
  return build_registered(find_input_transformer_class(type), detail::quoted_type(type), kwargs);
}

std::shared_ptr<BaseInputTransformer> build_input_transformer(std::string_view type, const Json& kwargs) {
  // A text type is quoted with core::py::repr of the text as given, while a member is quoted
  // through detail::quoted_type.
  return build_registered(find_input_transformer_class(type), core::py::repr(type), kwargs);
}

}  // namespace tazu::inference::input_transformer
