/*
 * Registers the five output transformer classes and turns configurations into transformers. Each
 * registry entry pairs a type with its class name and a factory. The factory checks the kwargs
 * mapping with the detail helpers, then calls the class's constructor. The shared form helpers,
 * given kWords, look up types, validate kwargs, build messages and turn the text or mapping forms
 * into records. build() finds its type in the registry and calls that entry's factory with no
 * emitter.
 */
#include "tazu/inference/output_transformer/output_transformer_config.hpp"

#include <optional>
#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/detail/transformer_config_form.hpp"
#include "tazu/inference/output_transformer/detail/kwargs.hpp"
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/output_transformer/json_output_transformer.hpp"
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"

namespace tazu::inference::output_transformer {

using schema::OutputTransformerType;
namespace key = output_transformer_config;
namespace form = inference::detail;

namespace {

// The wording and the type key that the shared config-form helpers use for this package's messages
// and mappings.
constexpr form::TransformerConfigWords kWords{"output", "OutputTransformerConfig", key::Key::TYPE};

// The emitter of an identity, JSON or think-tag transformer: the one given,
// unless the mapping names one, which it can only do as null.
EventEmitterPtr emitter_argument(std::string_view class_name, const Json& kwargs, const EventEmitterPtr& given) {
  // Any key other than "event_emitter" is rejected first, so a JSON transformer given {"mode":
  // "all"} fails before the emitter is looked at.
  detail::check_kwargs(class_name, kwargs, {"event_emitter"});
  const Json* value = detail::optional_kwarg(kwargs, "event_emitter");
  if (value == nullptr) return given;
  // A mapping entry together with a given emitter counts as a duplicate argument, even when the
  // entry is null.
  if (given) {
    throw core::TypeError(std::string(class_name) + "() got multiple values for keyword argument 'event_emitter'");
  }
  // A JSON value cannot hold an emitter object, so null is the only accepted value, and it yields
  // no emitter.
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

// The texts of a JSON list; none when `value` is not a list of texts only.
std::optional<std::vector<std::string>> text_list(const Json& value) {
  // A non-array, or an array with any entry that is not a string, such as ["a", 1], yields
  // nullopt; an empty array yields an empty list.
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& entry : value) {
    if (!entry.is_string()) return std::nullopt;
    texts.push_back(entry.get<std::string>());
  }
  return texts;
}

// The emitter parameter is unnamed because this transformer is constructed without one.
std::shared_ptr<BaseOutputTransformer> make_event_filter(const Json& kwargs, const EventEmitterPtr&) {
  constexpr std::string_view name = "EventFilterOutputTransformer";
  detail::check_kwargs(name, kwargs, {key::Key::EVENT_TYPES});
  const Json& value = detail::required_kwarg(name, kwargs, key::Key::EVENT_TYPES);
  std::optional<std::vector<std::string>> event_types = text_list(value);
  if (!event_types) throw core::TypeError(std::string(name) + "() argument 'event_types' must be a list of strings");
  return std::make_shared<EventFilterOutputTransformer>(*event_types);
}

std::shared_ptr<BaseOutputTransformer> make_validation(const Json& kwargs, const EventEmitterPtr&) {
  constexpr std::string_view name = "ValidationOutputTransformer";
  detail::check_kwargs(name, kwargs, {key::Key::OUTPUT_TYPES, key::Key::MODE});
  const Json& value = detail::required_kwarg(name, kwargs, key::Key::OUTPUT_TYPES);
  // Configurations read from catalogs and JSON carry the set as a list.
  const std::optional<std::vector<std::string>> texts = text_list(value);
  // The message is the same as the constructor's check for an empty set. An empty list passes this
  // step and is then rejected by that constructor.
  if (!texts) throw core::ValueError("output_types must be a non-empty set of strings.");
  // Building the set merges duplicates, so ["text", "text", "json"] becomes {"json", "text"}.
  std::set<std::string> output_types(texts->begin(), texts->end());

  const Json* mode = detail::optional_kwarg(kwargs, key::Key::MODE);
  // Without "mode", the constructor's default mode applies.
  if (mode == nullptr) return std::make_shared<ValidationOutputTransformer>(std::move(output_types));
  // A mode that is not text fails here, naming the enum. A mode given as text goes to the
  // constructor that takes a string_view, which parses it.
  if (!mode->is_string()) {
    throw core::ValueError(core::py::repr(*mode) + " is not a valid " +
                           std::string(core::enum_name<schema::ValidationOutputMode>()));
  }
  return std::make_shared<ValidationOutputTransformer>(std::move(output_types),
                                                       std::string_view(mode->get_ref<const std::string&>()));
}

}  // namespace

// Entries are listed in type order; lookups by member or by text both search this array through
// find_config_class.
constexpr std::array<OutputTransformerClass, 5> OUTPUT_TRANSFORMER_TYPE_MAP = {{
    {OutputTransformerType::EVENT_FILTER, "EventFilterOutputTransformer", &make_event_filter},
    {OutputTransformerType::IDENTITY, "IdentityOutputTransformer", &make_identity},
    {OutputTransformerType::JSON, "JSONOutputTransformer", &make_json},
    {OutputTransformerType::THINK_TAG, "ThinkTagOutputTransformer", &make_think_tag},
    {OutputTransformerType::VALIDATION, "ValidationOutputTransformer", &make_validation},
}};

const OutputTransformerClass* find_output_transformer_class(OutputTransformerType type) {
  return form::find_config_class(OUTPUT_TRANSFORMER_TYPE_MAP, type);
}

const OutputTransformerClass* find_output_transformer_class(std::string_view type) {
  return form::find_config_class(OUTPUT_TRANSFORMER_TYPE_MAP, type);
}

namespace detail {

std::string quoted_type(std::string_view type) { return core::py::repr(type); }

std::string quoted_type(OutputTransformerType type) { return form::quoted_config_type(type); }

std::string invalid_type_message(const std::string& quoted) {
  return form::invalid_config_type_message(quoted, OUTPUT_TRANSFORMER_TYPE_MAP, kWords);
}

}  // namespace detail

// Only kwargs is checked here; a member type is taken as given and is checked again by build().
OutputTransformerConfig::OutputTransformerConfig(OutputTransformerType type, Json kwargs)
    : type(type), kwargs(form::validated_config_kwargs(std::move(kwargs), kWords)) {}

OutputTransformerConfig::OutputTransformerConfig(std::string_view type, Json kwargs)
    : type(form::validated_config_type<OutputTransformerType>(type, kWords)),
      kwargs(form::validated_config_kwargs(std::move(kwargs), kWords)) {}

OutputTransformerConfig OutputTransformerConfig::identity() {
  return OutputTransformerConfig(OutputTransformerType::IDENTITY);
}

OutputTransformerConfig OutputTransformerConfig::event_filter(std::vector<std::string> event_types) {
  Json kwargs = Json::object();
  // The vector is stored as a JSON list, the form that text_list reads back in make_event_filter.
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
  // The set is stored as a JSON list, the form that make_validation accepts.
  kwargs[std::string(key::Key::OUTPUT_TYPES)] = std::move(output_types);
  // The mode is stored as its text name, so build() passes it to the validation constructor that
  // takes a string_view.
  kwargs[std::string(key::Key::MODE)] = std::string(core::to_string(mode));
  return OutputTransformerConfig(OutputTransformerType::VALIDATION, std::move(kwargs));
}

OutputTransformerConfig OutputTransformerConfig::from_config(const OutputTransformer& config) {
  return form::config_from_form<OutputTransformerConfig, OutputTransformerType>(config.value, kWords);
}

std::shared_ptr<BaseOutputTransformer> OutputTransformerConfig::build() const {
  const OutputTransformerClass* entry = find_output_transformer_class(type);
  // `type` is a public field that can be reassigned after construction, so build() looks it up
  // again; an unregistered value gets the invalid-type message.
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(detail::quoted_type(type)));
  // No emitter is passed, so a mapping's null "event_emitter" entry passes the duplicate check in
  // emitter_argument.
  return entry->construct(kwargs, nullptr);
}

}  // namespace tazu::inference::output_transformer
