/*
 * Validates and reads constructor keyword arguments held in a JSON object, raising TypeError
 * messages shaped like those of a keyword-argument call.
 */
#include "tazu/inference/output_transformer/detail/kwargs.hpp"

#include <algorithm>
#include <string>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::inference::output_transformer::detail {

void check_kwargs(std::string_view class_name, const Json& kwargs,
                  std::initializer_list<std::string_view> parameters) {
  for (const auto& item : kwargs.items()) {
    const std::string& key = item.key();
    // A linear scan of the allowed names with exact comparison, so "Event_Types" does not match
    // "event_types".
    if (std::find(parameters.begin(), parameters.end(), key) == parameters.end()) {
      throw core::TypeError(std::string(class_name) + "() got an unexpected keyword argument " +
                            core::py::repr(key));
    }
  }
}

const Json& required_kwarg(std::string_view class_name, const Json& kwargs, std::string_view name) {
  const Json* value = optional_kwarg(kwargs, name);
  if (value == nullptr) {
    throw core::TypeError(std::string(class_name) + "() missing 1 required argument: " + core::py::repr(name));
  }
  return *value;
}

const Json* optional_kwarg(const Json& kwargs, std::string_view name) {
  auto found = kwargs.find(name);
  // The returned pointer refers into `kwargs`, so it is usable only while that object lives.
  return found == kwargs.end() ? nullptr : &*found;
}

}  // namespace tazu::inference::output_transformer::detail
