#include "tazu/inference/input_transformer/input_transformer_config.hpp"

#include <cctype>
#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::input_transformer {

using schema::InputTransformerType;
namespace key = input_transformer_config;

namespace {

// Neither transformer takes an argument.
void check_no_kwargs(std::string_view class_name, const Json& kwargs) {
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

InputTransformerType validated_type(std::string_view type) {
  InputTransformerType member{};
  if (!core::try_from_string(type, member)) {
    std::string allowed;
    const auto members = core::enum_members<InputTransformerType>();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) allowed += (i + 1 == members.size()) ? " or " : ", ";
      allowed += core::py::repr(members[i].text);
    }
    throw schema::ValidationError("InputTransformerConfig", "type", "Input should be " + allowed);
  }
  return member;
}

Json validated_kwargs(Json kwargs) {
  if (!kwargs.is_object()) {
    throw schema::ValidationError("InputTransformerConfig", "kwargs", "Input should be a valid dictionary");
  }
  return kwargs;
}

}  // namespace

constexpr std::array<InputTransformerClass, 2> INPUT_TRANSFORMER_TYPE_MAP = {{
    {InputTransformerType::FILTER_EMPTY, "FilterEmptyInputTransformer", &make_filter_empty},
    {InputTransformerType::IDENTITY, "IdentityInputTransformer", &make_identity},
}};

const InputTransformerClass* find_input_transformer_class(InputTransformerType type) {
  for (const auto& entry : INPUT_TRANSFORMER_TYPE_MAP) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

const InputTransformerClass* find_input_transformer_class(std::string_view type) {
  for (const auto& entry : INPUT_TRANSFORMER_TYPE_MAP) {
    if (core::to_string(entry.type) == type) return &entry;
  }
  return nullptr;
}

namespace detail {

std::string quoted_type(InputTransformerType type) {
  const std::string_view text = core::to_string(type);
  if (text.empty()) {
    return "<" + std::string(core::enum_name<InputTransformerType>()) + ": " +
           std::to_string(static_cast<int>(type)) + ">";
  }
  // The member names are the upper-case forms of their texts.
  std::string member(text);
  for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "<" + std::string(core::enum_name<InputTransformerType>()) + "." + member + ": " + core::py::repr(text) +
         ">";
}

std::string invalid_type_message(const std::string& quoted) {
  std::string options;
  for (const auto& entry : INPUT_TRANSFORMER_TYPE_MAP) {
    options += options.empty() ? "{" : ", ";
    options += quoted_type(entry.type);
  }
  return "Invalid input transformer type: " + quoted + ". Valid options: " + options + "}";
}

}  // namespace detail

InputTransformerConfig::InputTransformerConfig(InputTransformerType type, Json kwargs)
    : type(type), kwargs(validated_kwargs(std::move(kwargs))) {}

InputTransformerConfig::InputTransformerConfig(std::string_view type, Json kwargs)
    : type(validated_type(type)), kwargs(validated_kwargs(std::move(kwargs))) {}

InputTransformerConfig InputTransformerConfig::identity() { return InputTransformerConfig(InputTransformerType::IDENTITY); }

InputTransformerConfig InputTransformerConfig::filter_empty() {
  return InputTransformerConfig(InputTransformerType::FILTER_EMPTY);
}

InputTransformerConfig InputTransformerConfig::from_config(const InputTransformer& config) {
  if (const auto* record = std::get_if<InputTransformerConfig>(&config.value)) return *record;

  Json mapping;
  if (const auto* text = std::get_if<std::string>(&config.value)) {
    mapping = Json::object({{std::string(key::Key::TYPE), *text}});
  } else {
    const Json& given = std::get<Json>(config.value);
    if (given.is_string()) {
      mapping = Json::object({{std::string(key::Key::TYPE), given}});
    } else if (given.is_object()) {
      mapping = given;  // the caller's mapping stays as it is
    } else {
      throw core::TypeError("Invalid input transformer configuration: " + core::py::repr(given) +
                            ". Expected an InputTransformerConfig, a type name or a mapping.");
    }
  }

  if (!mapping.contains(key::Key::TYPE)) {
    throw core::ValueError("Missing the " + core::py::repr(key::Key::TYPE) +
                           " key in the input transformer configuration.");
  }
  Json type = std::move(mapping[std::string(key::Key::TYPE)]);
  mapping.erase(std::string(key::Key::TYPE));

  if (!type.is_string()) {
    throw core::ValueError(core::py::repr(type) + " is not a valid " +
                           std::string(core::enum_name<InputTransformerType>()));
  }
  const InputTransformerType member = core::validate_enum<InputTransformerType>(type.get_ref<const std::string&>());
  return InputTransformerConfig(member, std::move(mapping));
}

std::shared_ptr<BaseInputTransformer> InputTransformerConfig::build() const {
  const InputTransformerClass* entry = find_input_transformer_class(type);
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(detail::quoted_type(type)));
  return entry->construct(kwargs);
}

}  // namespace tazu::inference::input_transformer
