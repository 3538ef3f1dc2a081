// Checks of the "format" values that JSON Schema defines (date-time, email,
// hostname, ipv4, ipv6, uri, uuid, regex, json-pointer, ...). Unknown formats
// and non-string values pass, as the standard asks.
//   bool ok = detail::check_format("ipv4", Json("127.0.0.1"));
#pragma once
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::json::detail {

bool check_format(std::string_view format, const Json& instance);

}  // namespace tazu::json::detail
