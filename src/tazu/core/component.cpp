/*
 * Checks run()'s arguments, then awaits the registered entry method on this component.
 */
#include "tazu/core/component.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

Component::Component(std::string_view logger_name) : _logger(LoggerManager().get_logger(logger_name)) {}

void Component::register_main(MainMethod method) { main_ = std::move(method); }

Awaitable<Json> Component::run(Json kwargs) {
  if (kwargs.is_null()) kwargs = Json::object();
  if (!kwargs.is_object()) {
    throw TypeError("Component arguments must be a mapping of argument names to values, got " +
                    std::string(kwargs.type_name()));
  }
  if (!main_) {
    throw NotImplementedError("Component '" + _logger.name() + "' has no entry method registered as main");
  }
  // Copied to a local so the coroutine frame owns the callable it awaits, even if main_ is
  // reassigned while it is suspended.
  MainMethod method = main_;
  co_return co_await method(*this, kwargs);
}

}  // namespace tazu::core
