/*
 * Invoking a tool passes a copy of its name and function, together with the arguments, to a static
 * coroutine. Null arguments become an empty object, a non-object or a missing function raises, and
 * otherwise the result of awaiting `func` is returned as is.
 */
#include "tazu/core/tool.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

Awaitable<Json> Tool::invoke(Json arguments) const {
  // Coroutine parameters taken by value live in the coroutine frame, so the awaitable keeps no
  // reference to this Tool.
  return invoke_function(name, func, std::move(arguments));
}

Awaitable<Json> Tool::invoke_function(std::string name, ToolFunction func, Json arguments) {
  Json args = arguments.is_null() ? Json::object() : std::move(arguments);
  if (!args.is_object()) {
    throw TypeError("Arguments of tool '" + name + "' must be a mapping of argument names to values, got " +
                    std::string(args.type_name()));
  }
  if (!func) {
    throw NotImplementedError("Tool '" + name + "' has no function to invoke");
  }
  co_return co_await func(args);
}

}  // namespace tazu::core
