#include "tazu/inference/output_transformer/output_transformer_config.hpp"

#include <cctype>
#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/output_transformer/detail/kwargs.hpp"
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/output_transformer/json_output_transformer.hpp"
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::output_transformer {

using schema::OutputTransformerType;
namespace key = output_transformer_config;

namespace {

// The emitter of an identity, JSON or think-tag transformer: the one given,
// unless the mapping names one, which it can only do as null.
EventEmitterPtr emitter_argument(std::string_view class_name, const Json& kwargs, const EventEmitterPtr& given) {
  detail::check_kwargs(class_name, kwargs, {"event_emitter"});
  const Json* value = detail::optional_kwarg(kwargs, "event_emitter");
  if (value == nullptr) return given;
  if (given) {
    throw core::TypeError(std::string(class_name) + "() got multiple values for keyword argument 'event_emitter'");
  }
  if (!value->is_null()) {
    throw core::TypeError(std::string(class_name) + "() argument 'event_emitter' must be an EventEmitter or None");
  }
  return nullptr;
}

std::shared_ptr<BaseOutputTransformer> make_identity(const Json& kwargs, const EventEmitterPtr& event_emitter) {
  return std::make_shared<IdentityOutputTransformer>(
      emitter_argument("IdentityOutputTransformer", kwargs, event_emitter));
}

std::shared_ptr<BaseOutputTransformer> make_json(const Json& kwargs, const EventEmitterPtr& event_emitter) {
  return std::make_shared<JSONOutputTransformer>(emitter_argument("JSONOutputTransformer", kwargs, event_emitter));
}

std::shared_ptr<BaseOutputTransformer> make_think_tag(const Json& kwargs, const EventEmitterPtr& event_emitter) {
  return std::make_shared<ThinkTagOutputTransformer>(
      emitter_argument("ThinkTagOutputTransformer", kwargs, event_emitter));
}

std::shared_ptr<BaseOutputTransformer> make_event_filter(const Json& kwargs, const EventEmitterPtr&) {
  constexpr std::string_view name = "EventFilterOutputTransformer";
  detail::check_kwargs(name, kwargs, {key::Key::EVENT_TYPES});
  const Json& value = detail::required_kwarg(name, kwargs, key::Key::EVENT_TYPES);
  std::vector<std::string> event_types;
  bool texts = value.is_array();
  if (texts) {
    for (const auto& entry : value) {
      if (!entry.is_string()) {
        texts = false;
        break;
      }
      event_types.push_back(entry.get<std::string>());
    }
  }
  if (!texts) throw core::TypeError(std::string(name) + "() argument 'event_types' must be a list of strings");
  return std::make_shared<EventFilterOutputTransformer>(event_types);
}

std::shared_ptr<BaseOutputTransformer> make_validation(const Json& kwargs, const EventEmitterPtr&) {
  constexpr std::string_view name = "ValidationOutputTransformer";
  detail::check_kwargs(name, kwargs, {key::Key::OUTPUT_TYPES, key::Key::MODE});
  const Json& value = detail::required_kwarg(name, kwargs, key::Key::OUTPUT_TYPES);
  // Configurations read from catalogs and JSON carry the set as a list.
  std::set<std::string> output_types;
  bool texts = value.is_array();
  if (texts) {
    for (const auto& entry : value) {
      if (!entry.is_string()) {
        texts = false;
        break;
      }
      output_types.insert(entry.get<std::string>());
    }
  }
  if (!texts) throw core::ValueError("output_types must be a non-empty set of strings.");

  const Json* mode = detail::optional_kwarg(kwargs, key::Key::MODE);
  if (mode == nullptr) return std::make_shared<ValidationOutputTransformer>(std::move(output_types));
  if (!mode->is_string()) {
    throw core::ValueError(core::py::repr(*mode) + " is not a valid " +
                           std::string(core::enum_name<schema::ValidationOutputMode>()));
  }
  return std::make_shared<ValidationOutputTransformer>(std::move(output_types),
                                                       std::string_view(mode->get_ref<const std::string&>()));
}

schema::OutputTransformerType validated_type(std::string_view type) {
  OutputTransformerType member{};
  if (!core::try_from_string(type, member)) {
    std::string allowed;
    const auto members = core::enum_members<OutputTransformerType>();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) allowed += (i + 1 == members.size()) ? " or " : ", ";
      allowed += core::py::repr(members[i].text);
    }
    throw schema::ValidationError("OutputTransformerConfig", "type", "Input should be " + allowed);
  }
  return member;
}

Json validated_kwargs(Json kwargs) {
  if (!kwargs.is_object()) {
    throw schema::ValidationError("OutputTransformerConfig", "kwargs", "Input should be a valid dictionary");
  }
  return kwargs;
}

}  // namespace

constexpr std::array<OutputTransformerClass, 5> OUTPUT_TRANSFORMER_TYPE_MAP = {{
    {OutputTransformerType::EVENT_FILTER, "EventFilterOutputTransformer", &make_event_filter},
    {OutputTransformerType::IDENTITY, "IdentityOutputTransformer", &make_identity},
    {OutputTransformerType::JSON, "JSONOutputTransformer", &make_json},
    {OutputTransformerType::THINK_TAG, "ThinkTagOutputTransformer", &make_think_tag},
    {OutputTransformerType::VALIDATION, "ValidationOutputTransformer", &make_validation},
}};

const OutputTransformerClass* find_output_transformer_class(OutputTransformerType type) {
  for (const auto& entry : OUTPUT_TRANSFORMER_TYPE_MAP) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

const OutputTransformerClass* find_output_transformer_class(std::string_view type) {
  for (const auto& entry : OUTPUT_TRANSFORMER_TYPE_MAP) {
    if (core::to_string(entry.type) == type) return &entry;
  }
  return nullptr;
}

namespace detail {

std::string quoted_type(std::string_view type) { return core::py::repr(type); }

std::string quoted_type(OutputTransformerType type) {
  const std::string_view text = core::to_string(type);
  if (text.empty()) {
    return "<" + std::string(core::enum_name<OutputTransformerType>()) + ": " +
           std::to_string(static_cast<int>(type)) + ">";
  }
  // The member names are the upper-case forms of their texts.
  std::string member(text);
  for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "<" + std::string(core::enum_name<OutputTransformerType>()) + "." + member + ": " + core::py::repr(text) +
         ">";
}

std::string invalid_type_message(const std::string& quoted) {
  std::string options;
  for (const auto& entry : OUTPUT_TRANSFORMER_TYPE_MAP) {
    options += options.empty() ? "{" : ", ";
    options += quoted_type(entry.type);
  }
  return "Invalid output transformer type: " + quoted + ". Valid options: " + options + "}";
}

}  // namespace detail

OutputTransformerConfig::OutputTransformerConfig(OutputTransformerType type, Json kwargs)
    : type(type), kwargs(validated_kwargs(std::move(kwargs))) {}

OutputTransformerConfig::OutputTransformerConfig(std::string_view type, Json kwargs)
    : type(validated_type(type)), kwargs(validated_kwargs(std::move(kwargs))) {}

OutputTransformerConfig OutputTransformerConfig::identity() {
  return OutputTransformerConfig(OutputTransformerType::IDENTITY);
}

OutputTransformerConfig OutputTransformerConfig::event_filter(std::vector<std::string> event_types) {
  Json kwargs = Json::object();
  kwargs[std::string(key::Key::EVENT_TYPES)] = std::move(event_types);
  return OutputTransformerConfig(OutputTransformerType::EVENT_FILTER, std::move(kwargs));
}

OutputTransformerConfig OutputTransformerConfig::json() { return OutputTransformerConfig(OutputTransformerType::JSON); }

OutputTransformerConfig OutputTransformerConfig::think_tag() {
  return OutputTransformerConfig(OutputTransformerType::THINK_TAG);
}

OutputTransformerConfig OutputTransformerConfig::validation(std::set<std::string> output_types,
                                                            schema::ValidationOutputMode mode) {
  Json kwargs = Json::object();
  kwargs[std::string(key::Key::OUTPUT_TYPES)] = std::move(output_types);
  kwargs[std::string(key::Key::MODE)] = std::string(core::to_string(mode));
  return OutputTransformerConfig(OutputTransformerType::VALIDATION, std::move(kwargs));
}

OutputTransformerConfig OutputTransformerConfig::from_config(const OutputTransformer& config) {
  if (const auto* record = std::get_if<OutputTransformerConfig>(&config.value)) return *record;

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
      throw core::TypeError("Invalid output transformer configuration: " + core::py::repr(given) +
                            ". Expected an OutputTransformerConfig, a type name or a mapping.");
    }
  }

  if (!mapping.contains(key::Key::TYPE)) {
    throw core::ValueError("Missing the " + core::py::repr(key::Key::TYPE) +
                           " key in the output transformer configuration.");
  }
  Json type = std::move(mapping[std::string(key::Key::TYPE)]);
  mapping.erase(std::string(key::Key::TYPE));

  if (!type.is_string()) {
    throw core::ValueError(core::py::repr(type) + " is not a valid " +
                           std::string(core::enum_name<OutputTransformerType>()));
  }
  const OutputTransformerType member = core::validate_enum<OutputTransformerType>(type.get_ref<const std::string&>());
  return OutputTransformerConfig(member, std::move(mapping));
}

std::shared_ptr<BaseOutputTransformer> OutputTransformerConfig::build() const {
  const OutputTransformerClass* entry = find_output_transformer_class(type);
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(detail::quoted_type(type)));
  return entry->construct(kwargs, nullptr);
}

}  // namespace tazu::inference::output_transformer
