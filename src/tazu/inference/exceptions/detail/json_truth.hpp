// Python truthiness of a JSON value: null, false, 0, 0.0, "" and empty
// arrays and objects are false; everything else is true.
//   if (!detail::truthy(value)) return std::nullopt;
#pragma once
#include "tazu/core/json.hpp"

namespace tazu::inference::exceptions::detail {

inline bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: return !value.empty();
    default: return true;
  }
}

}  // namespace tazu::inference::exceptions::detail
