#include "tazu/core/event_emitter.hpp"

#include <iostream>
#include <mutex>
#include <string>

namespace tazu::core {

EventEmitter::EventEmitter(std::vector<EventHandler> handlers) {
  for (auto& handler : handlers) add_handler(std::move(handler));
}

void EventEmitter::add_handler(EventHandler handler) {
  if (handler) handlers_.push_back(std::move(handler));
}

EventEmitter EventEmitter::with_print_handler() {
  EventHandler print = [](const Event& event) -> Awaitable<void> {
    static std::mutex output;
    std::string line = event.to_json().dump(-1, ' ', false, Json::error_handler_t::replace);
    {
      std::lock_guard lock(output);
      std::cout << line << '\n' << std::flush;
    }
    co_return;
  };
  return EventEmitter({std::move(print)});
}

// The handlers are copied when emit is called: a handler may add handlers,
// and this emitter may go away, while we wait.
Awaitable<void> EventEmitter::emit(Event event) const { return emit_to(handlers_, std::move(event)); }

Awaitable<void> EventEmitter::emit_to(std::vector<EventHandler> handlers, Event event) {
  for (const auto& handler : handlers) co_await handler(event);
}

}  // namespace tazu::core
