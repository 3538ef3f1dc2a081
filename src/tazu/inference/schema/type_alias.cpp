/*
 * Turns a JSON value into a DMValue of the matching alternative, recursing into objects and arrays
 * so that nested values keep their kinds. The attachment alternative is never produced here.
 */
#include "tazu/inference/schema/type_alias.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::schema {

DMValue DMValue::from_json(const Json& json) {
  DMValue out;
  switch (json.type()) {
    case Json::value_t::boolean:
      out.value = json.get<bool>();
      break;
    case Json::value_t::number_integer:
    // Unsigned values are also read as a signed 64-bit integer.
    case Json::value_t::number_unsigned:
      out.value = json.get<std::int64_t>();
      break;
    case Json::value_t::number_float:
      out.value = json.get<double>();
      break;
    case Json::value_t::string:
      out.value = json.get<std::string>();
      break;
    case Json::value_t::object: {
      Mapping mapping;
      // Object entries are kept in the order items() yields them.
      for (const auto& [key, item] : json.items()) mapping.push_back({key, from_json(item)});
      out.value = std::move(mapping);
      break;
    }
    case Json::value_t::array: {
      Sequence sequence;
      for (const auto& item : json) sequence.push_back(from_json(item));
      out.value = std::move(sequence);
      break;
    }
    case Json::value_t::null:
      out.value = nullptr;
      break;
    // Any other kind, such as a binary value, raises a TypeError.
    default:
      throw core::TypeError("A binary JSON value is no DMValue.");
  }
  return out;
}

}  // namespace tazu::inference::schema
