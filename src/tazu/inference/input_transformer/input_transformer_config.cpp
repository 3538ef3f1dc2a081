/*
 * Registers the two input transformers and implements the configuration record. The constructors
 * check type and kwargs through the shared transformer-config helpers. from_config turns any
 * accepted form into a record, and build() finds the registry row for the type and calls its
 * factory. build_input_transformer uses the same registry and the same error wording.
 */
#include "tazu/inference/input_transformer/input_transformer_config.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/detail/transformer_config_form.hpp"
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"

namespace tazu::inference::input_transformer {

using schema::InputTransformerType;
namespace key = input_transformer_config;
namespace form = inference::detail;

namespace {

// These are the words the shared helpers put into their error messages, plus the key they read the
// type from in the mapping form.
constexpr form::TransformerConfigWords kWords{"input", "InputTransformerConfig", key::Key::TYPE};

// Neither transformer takes an argument.
void check_no_kwargs(std::string_view class_name, const Json& kwargs) {
  // The loop throws at the first item, so any non-empty object raises TypeError naming that key,
  // quoted by core::py::repr. An empty object passes.
  for (const auto& item : kwargs.items()) {
    throw core::TypeError(std::string(class_name) + "() got an unexpected keyword argument " +
                          core::py::repr(item.key()));
  }
}

std::shared_ptr<BaseInputTransformer> make_filter_empty(const Json& kwargs) {
  check_no_kwargs("FilterEmptyInputTransformer", kwargs);
  return std::make_shared<FilterEmptyInputTransformer>();
}

std::shared_ptr<BaseInputTransformer> make_identity(const Json& kwargs) {
  check_no_kwargs("IdentityInputTransformer", kwargs);
  return std::make_shared<IdentityInputTransformer>();
}

}  // namespace

// find_config_class searches this table for both lookups, so a new type needs a row here and a
// factory above it.
constexpr std::array<InputTransformerClass, 2> INPUT_TRANSFORMER_TYPE_MAP = {{
    {InputTransformerType::FILTER_EMPTY, "FilterEmptyInputTransformer", &make_filter_empty},
    {InputTransformerType::IDENTITY, "IdentityInputTransformer", &make_identity},
}};

const InputTransformerClass* find_input_transformer_class(InputTransformerType type) {
  return form::find_config_class(INPUT_TRANSFORMER_TYPE_MAP, type);
}

const InputTransformerClass* find_input_transformer_class(std::string_view type) {
  return form::find_config_class(INPUT_TRANSFORMER_TYPE_MAP, type);
}

namespace detail {

std::string quoted_type(InputTransformerType type) { return form::quoted_config_type(type); }

std::string invalid_type_message(const std::string& quoted) {
  return form::invalid_config_type_message(quoted, INPUT_TRANSFORMER_TYPE_MAP, kWords);
}

}  // namespace detail

InputTransformerConfig::InputTransformerConfig(InputTransformerType type, Json kwargs)
    : type(type), kwargs(form::validated_config_kwargs(std::move(kwargs), kWords)) {}

InputTransformerConfig::InputTransformerConfig(std::string_view type, Json kwargs)
    : type(form::validated_config_type<InputTransformerType>(type, kWords)),
      kwargs(form::validated_config_kwargs(std::move(kwargs), kWords)) {}

InputTransformerConfig InputTransformerConfig::identity() { return InputTransformerConfig(InputTransformerType::IDENTITY); }

InputTransformerConfig InputTransformerConfig::filter_empty() {
  return InputTransformerConfig(InputTransformerType::FILTER_EMPTY);
}

InputTransformerConfig InputTransformerConfig::from_config(const InputTransformer& config) {
  // The record, text and mapping cases of the variant are all handled by the shared helper using
  // kWords.
  return form::config_from_form<InputTransformerConfig, InputTransformerType>(config.value, kWords);
}

std::shared_ptr<BaseInputTransformer> InputTransformerConfig::build() const {
  const InputTransformerClass* entry = find_input_transformer_class(type);
  // A type without a row raises the same message build_input_transformer gives for it.
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(detail::quoted_type(type)));
  // Each call constructs a new transformer, and none is cached.
  return entry->construct(kwargs);
}

}  // namespace tazu::inference::input_transformer
