// Python's rounding of numbers, shared by the round filter and function.
//   Value r = round_number(Value(2.675), 2);   // 2.67
#pragma once
#include <optional>

#include "tazu/jinja/value.hpp"

namespace tazu::jinja::detail {

// round(x) with `ndigits` absent gives an int (ties to even); with `ndigits`
// an int stays an int and a float is rounded correctly to that many places.
Value round_number(const Value& x, std::optional<std::int64_t> ndigits);

}  // namespace tazu::jinja::detail
