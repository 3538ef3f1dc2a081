#include "tazu/core/tool.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

Awaitable<Json> Tool::invoke(Json arguments) const {
  Json args = arguments.is_null() ? Json::object() : std::move(arguments);
  if (!args.is_object()) {
    throw TypeError("Arguments of tool '" + name + "' must be a mapping of argument names to values, got " +
                    std::string(args.type_name()));
  }
  if (!func) {
    throw NotImplementedError("Tool '" + name + "' has no function to invoke");
  }
  // Keep the function in this frame: the tool may go away while it runs.
  ToolFunction fn = func;
  co_return co_await fn(args);
}

}  // namespace tazu::core
