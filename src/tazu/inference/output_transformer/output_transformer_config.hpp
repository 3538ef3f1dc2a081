// How invokers take output transformers: as a configuration, not an object. A
// configuration is a record (type plus constructor arguments), a type name or
// a flat mapping whose "type" entry names the type and whose other entries are
// the constructor's arguments; from_config turns any of them into a record and
// build() makes a new transformer from it:
//   auto record = OutputTransformerConfig::from_config(Json{{"type", "event_filter"},
//                                                           {"event_types", {"thinking"}}});
//   std::shared_ptr<BaseOutputTransformer> filter = record.build();
//   std::vector<OutputTransformer> forms = {"json", OutputTransformerConfig::think_tag()};
#pragma once
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/output_transformer/output_transformer.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::output_transformer {

namespace output_transformer_config {
// The keys of the mapping form: TYPE names the transformer type; the others
// are the constructor arguments the factories put into `kwargs`.
struct Key {
  static constexpr std::string_view EVENT_TYPES = "event_types";
  static constexpr std::string_view MODE = "mode";
  static constexpr std::string_view OUTPUT_TYPES = "output_types";
  static constexpr std::string_view TYPE = "type";
};
}  // namespace output_transformer_config

// Constructs a transformer from its keyword arguments (a JSON object) and an
// optional event emitter. Raises core::TypeError for a missing or unexpected
// argument (naming the class and the argument) or an argument of the wrong
// kind, and the constructor's own errors for a rejected value.
using OutputTransformerFactory = std::shared_ptr<BaseOutputTransformer> (*)(const Json& kwargs,
                                                                            const EventEmitterPtr& event_emitter);

// One registered transformer class.
struct OutputTransformerClass {
  schema::OutputTransformerType type;
  std::string_view name;
  OutputTransformerFactory construct;
};

// Every output transformer type with its class, in type order; fixed.
// Constructor arguments by type: event_filter takes "event_types" (a list of
// texts); validation takes "output_types" (a list of texts, duplicates merged)
// and optionally "mode" ("all" or "any"); identity, json and think_tag take an
// optional "event_emitter" that may only be null in a mapping.
extern const std::array<OutputTransformerClass, 5> OUTPUT_TRANSFORMER_TYPE_MAP;

// The registered class of `type` (a member, or a text compared by value); null when none.
const OutputTransformerClass* find_output_transformer_class(schema::OutputTransformerType type);
const OutputTransformerClass* find_output_transformer_class(std::string_view type);

struct OutputTransformer;

// Plain value record; its fields may be reassigned freely.
struct OutputTransformerConfig {
  schema::OutputTransformerType type;
  // Keyword arguments of the transformer's constructor; judged by build().
  Json kwargs = Json::object();

  // Raises schema::ValidationError when `kwargs` is not a JSON object.
  explicit OutputTransformerConfig(schema::OutputTransformerType type, Json kwargs = Json::object());
  // `type` as its exact text value; raises schema::ValidationError for any
  // other text, or when `kwargs` is not a JSON object.
  explicit OutputTransformerConfig(std::string_view type, Json kwargs = Json::object());

  // Factories: the values are stored as given, unchecked.
  static OutputTransformerConfig identity();
  static OutputTransformerConfig event_filter(std::vector<std::string> event_types);
  static OutputTransformerConfig json();
  static OutputTransformerConfig think_tag();
  static OutputTransformerConfig validation(std::set<std::string> output_types,
                                            schema::ValidationOutputMode mode = schema::ValidationOutputMode::ALL);

  // A record as it is; a type name, or a mapping whose "type" entry names the
  // type and whose other entries become `kwargs` (a shallow copy: the caller's
  // mapping is never changed). Raises core::ValueError "Missing the 'type' key
  // in the output transformer configuration." for a mapping without "type",
  // core::ValueError for a type that names none, and core::TypeError for a JSON
  // value that is neither a text nor a mapping.
  static OutputTransformerConfig from_config(const OutputTransformer& config);

  // A new transformer of `type`, constructed with `kwargs` and no event
  // emitter. Raises core::ValueError "Invalid output transformer type: ..."
  // for an unregistered type, and the factory's errors.
  std::shared_ptr<BaseOutputTransformer> build() const;

  friend bool operator==(const OutputTransformerConfig&, const OutputTransformerConfig&) = default;
};

// One output transformer configuration in any accepted form: a record, a type
// (member or text), or a mapping (a JSON object; a JSON text counts as a type name).
struct OutputTransformer {
  std::variant<OutputTransformerConfig, std::string, Json> value;

  OutputTransformer(OutputTransformerConfig config) : value(std::move(config)) {}
  OutputTransformer(schema::OutputTransformerType type) : value(std::string(core::to_string(type))) {}
  OutputTransformer(std::string type) : value(std::move(type)) {}
  OutputTransformer(std::string_view type) : value(std::string(type)) {}
  OutputTransformer(const char* type) : value(std::string(type)) {}
  OutputTransformer(Json mapping) : value(std::move(mapping)) {}
};

namespace detail {
// Quoted forms for messages: "'foo'" for a text, "<OutputTransformerType.JSON: 'json'>" for a member.
std::string quoted_type(std::string_view type);
std::string quoted_type(schema::OutputTransformerType type);
// "Invalid output transformer type: <quoted>. Valid options: {<member>, ...}"
std::string invalid_type_message(const std::string& quoted);
}  // namespace detail

}  // namespace tazu::inference::output_transformer
