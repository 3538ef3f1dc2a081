// The logic the input and output transformer configurations share: checking a
// record's fields, finding a registered class, the texts of their messages and
// turning a configuration form (record, type name or mapping) into a record.
// Each side passes its own type enum, registry and words:
//   constexpr TransformerConfigWords kWords{"input", "InputTransformerConfig", "type"};
//   auto record = config_from_form<InputTransformerConfig, InputTransformerType>(config.value, kWords);
#pragma once
#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::detail {

// The words one side's messages use.
struct TransformerConfigWords {
  // "input" or "output".
  std::string_view side;
  // The record's class name, e.g. "InputTransformerConfig".
  std::string_view record_name;
  // The key that names the type in the mapping form.
  std::string_view type_key;
};

// The member whose exact text is `type`; raises schema::ValidationError
// "Input should be 'a', 'b' or 'c'" on the record's "type" field otherwise.
template <typename Type>
Type validated_config_type(std::string_view type, const TransformerConfigWords& words) {
  Type member{};
  if (!core::try_from_string(type, member)) {
    std::string allowed;
    const auto members = core::enum_members<Type>();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) allowed += (i + 1 == members.size()) ? " or " : ", ";
      allowed += core::py::repr(members[i].text);
    }
    throw schema::ValidationError(words.record_name, "type", "Input should be " + allowed);
  }
  return member;
}

// `kwargs` when it is a JSON object; raises schema::ValidationError on the
// record's "kwargs" field otherwise.
inline Json validated_config_kwargs(Json kwargs, const TransformerConfigWords& words) {
  if (!kwargs.is_object()) {
    throw schema::ValidationError(words.record_name, "kwargs", "Input should be a valid dictionary");
  }
  return kwargs;
}

// The registry entry of `type` (a member, or a text compared by value); null when none.
template <typename Entry, std::size_t N, typename Type>
const Entry* find_config_class(const std::array<Entry, N>& map, Type type) {
  for (const auto& entry : map) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

template <typename Entry, std::size_t N>
const Entry* find_config_class(const std::array<Entry, N>& map, std::string_view type) {
  for (const auto& entry : map) {
    if (core::to_string(entry.type) == type) return &entry;
  }
  return nullptr;
}

// "<Type.MEMBER: 'member'>", or "<Type: 7>" for a value that names no member.
template <typename Type>
std::string quoted_config_type(Type type) {
  const std::string_view text = core::to_string(type);
  if (text.empty()) {
    return "<" + std::string(core::enum_name<Type>()) + ": " + std::to_string(static_cast<int>(type)) + ">";
  }
  // The member names are the upper-case forms of their texts.
  std::string member(text);
  for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "<" + std::string(core::enum_name<Type>()) + "." + member + ": " + core::py::repr(text) + ">";
}

// "Invalid <side> transformer type: <quoted>. Valid options: {<member>, ...}",
// listing the registered types in registry order.
template <typename Entry, std::size_t N>
std::string invalid_config_type_message(const std::string& quoted, const std::array<Entry, N>& map,
                                        const TransformerConfigWords& words) {
  std::string options;
  for (const auto& entry : map) {
    options += options.empty() ? "{" : ", ";
    options += quoted_config_type(entry.type);
  }
  return "Invalid " + std::string(words.side) + " transformer type: " + quoted + ". Valid options: " + options + "}";
}

// A record as it is; a type name, or a mapping whose type entry names the type
// and whose other entries become the record's kwargs (a copy: the caller's
// mapping is never changed). Raises core::ValueError for a mapping without the
// type entry or with a type that names no member, and core::TypeError for a
// JSON value that is neither a text nor a mapping.
template <typename Record, typename Type>
Record config_from_form(const std::variant<Record, std::string, Json>& form, const TransformerConfigWords& words) {
  if (const auto* record = std::get_if<Record>(&form)) return *record;

  const std::string type_key(words.type_key);
  Json mapping;
  if (const auto* text = std::get_if<std::string>(&form)) {
    mapping = Json::object({{type_key, *text}});
  } else {
    const Json& given = std::get<Json>(form);
    if (given.is_string()) {
      mapping = Json::object({{type_key, given}});
    } else if (given.is_object()) {
      mapping = given;  // the caller's mapping stays as it is
    } else {
      throw core::TypeError("Invalid " + std::string(words.side) +
                            " transformer configuration: " + core::py::repr(given) + ". Expected an " +
                            std::string(words.record_name) + ", a type name or a mapping.");
    }
  }

  if (!mapping.contains(type_key)) {
    throw core::ValueError("Missing the " + core::py::repr(words.type_key) + " key in the " +
                           std::string(words.side) + " transformer configuration.");
  }
  Json type = std::move(mapping[type_key]);
  mapping.erase(type_key);

  if (!type.is_string()) {
    throw core::ValueError(core::py::repr(type) + " is not a valid " + std::string(core::enum_name<Type>()));
  }
  const Type member = core::validate_enum<Type>(type.get_ref<const std::string&>());
  return Record(member, std::move(mapping));
}

}  // namespace tazu::inference::detail
