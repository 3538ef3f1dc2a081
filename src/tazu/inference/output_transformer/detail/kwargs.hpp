// Reading constructor keyword arguments from a JSON object, with the type
// errors a constructor gives for a missing or an unexpected argument.
//   detail::check_kwargs("JSONOutputTransformer", kwargs, {"event_emitter"});
//   const Json& types = detail::required_kwarg("EventFilterOutputTransformer", kwargs, "event_types");
#pragma once
#include <initializer_list>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::inference::output_transformer::detail {

// Raises core::TypeError "<class_name>() got an unexpected keyword argument
// '<name>'" for the first key of `kwargs` outside `parameters`.
void check_kwargs(std::string_view class_name, const Json& kwargs, std::initializer_list<std::string_view> parameters);

// The value of `name`; raises core::TypeError "<class_name>() missing 1
// required argument: '<name>'" when absent.
const Json& required_kwarg(std::string_view class_name, const Json& kwargs, std::string_view name);

// The value of `name`, or null when absent.
const Json* optional_kwarg(const Json& kwargs, std::string_view name);

}  // namespace tazu::inference::output_transformer::detail
