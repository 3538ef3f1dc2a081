// How invokers take input transformers: as a configuration, not an object. A
// configuration is a record (type plus constructor arguments), a type name or
// a flat mapping whose "type" entry names the type and whose other entries are
// the constructor's arguments; from_config turns any of them into a record and
// build() makes a new transformer from it:
//   auto record = InputTransformerConfig::from_config(Json{{"type", "filter_empty"}});
//   std::shared_ptr<BaseInputTransformer> filter = record.build();
//   std::vector<InputTransformer> forms = {"identity", InputTransformerConfig::filter_empty()};
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "tazu/core/json.hpp"
#include "tazu/inference/input_transformer/input_transformer.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::input_transformer {

namespace input_transformer_config {
// The key that names the transformer type in the mapping form.
struct Key {
  static constexpr std::string_view TYPE = "type";
};
}  // namespace input_transformer_config

// Constructs a transformer from its keyword arguments (a JSON object). Raises
// core::TypeError for an argument the constructor does not take.
using InputTransformerFactory = std::shared_ptr<BaseInputTransformer> (*)(const Json& kwargs);

// One registered transformer class.
struct InputTransformerClass {
  schema::InputTransformerType type;
  std::string_view name;
  InputTransformerFactory construct;
};

// Every input transformer type with its class, in type order; fixed. Neither
// transformer takes constructor arguments.
extern const std::array<InputTransformerClass, 2> INPUT_TRANSFORMER_TYPE_MAP;

// The registered class of `type` (a member, or a text compared by value); null when none.
const InputTransformerClass* find_input_transformer_class(schema::InputTransformerType type);
const InputTransformerClass* find_input_transformer_class(std::string_view type);

struct InputTransformer;

// Plain value record; its fields may be reassigned freely, unchecked.
struct InputTransformerConfig {
  schema::InputTransformerType type;
  // Keyword arguments of the transformer's constructor; judged by build().
  Json kwargs = Json::object();

  // Raises schema::ValidationError when `kwargs` is not a JSON object.
  explicit InputTransformerConfig(schema::InputTransformerType type, Json kwargs = Json::object());
  // `type` as its exact text value; raises schema::ValidationError for any
  // other text, or when `kwargs` is not a JSON object.
  explicit InputTransformerConfig(std::string_view type, Json kwargs = Json::object());

  static InputTransformerConfig identity();
  static InputTransformerConfig filter_empty();

  // A record as it is; a type name, or a mapping whose "type" entry names the
  // type and whose other entries become `kwargs` (a copy: the caller's mapping
  // is never changed). Raises core::ValueError "Missing the 'type' key in the
  // input transformer configuration." for a mapping without "type",
  // core::ValueError for a type that names none, and core::TypeError for a JSON
  // value that is neither a text nor a mapping.
  static InputTransformerConfig from_config(const InputTransformer& config);

  // A new transformer of `type` constructed with `kwargs`. Raises
  // core::ValueError "Invalid input transformer type: ..." for an unregistered
  // type and core::TypeError for arguments the constructor does not take.
  std::shared_ptr<BaseInputTransformer> build() const;

  friend bool operator==(const InputTransformerConfig&, const InputTransformerConfig&) = default;
};

// One input transformer configuration in any accepted form: a record, a type
// (member or text), or a mapping (a JSON object; a JSON text counts as a type name).
struct InputTransformer {
  std::variant<InputTransformerConfig, std::string, Json> value;

  InputTransformer(InputTransformerConfig config) : value(std::move(config)) {}
  InputTransformer(schema::InputTransformerType type) : value(std::string(core::to_string(type))) {}
  InputTransformer(std::string type) : value(std::move(type)) {}
  InputTransformer(std::string_view type) : value(std::string(type)) {}
  InputTransformer(const char* type) : value(std::string(type)) {}
  InputTransformer(Json mapping) : value(std::move(mapping)) {}
};

namespace detail {
// "Invalid input transformer type: <quoted>. Valid options: {<InputTransformerType.FILTER_EMPTY: 'filter_empty'>, ...}"
std::string invalid_type_message(const std::string& quoted);
std::string quoted_type(schema::InputTransformerType type);
}  // namespace detail

}  // namespace tazu::inference::input_transformer
