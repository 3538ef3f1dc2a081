// Hands each emitted event to its handlers, in order, and is awaited per event.
// Model calls take one and emit streaming output through it:
//   auto emitter = core::EventEmitter::with_print_handler();
//   emitter.add_handler([&](const core::Event& e) -> core::Awaitable<void> { log(e); co_return; });
//   core::Event event{.value = "Hello"};  // named: see the note on emit()
//   co_await emitter.emit(event);
#pragma once
#include <functional>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/event.hpp"

namespace tazu::core {

// An asynchronous event handler.
using EventHandler = std::function<Awaitable<void>(const Event& event)>;

// emit() may run from many coroutines at once; add handlers before sharing
// the emitter (add_handler is not safe while another thread emits).
class EventEmitter {
 public:
  EventEmitter() = default;
  explicit EventEmitter(std::vector<EventHandler> handlers);

  // A new emitter whose one handler writes each event, as one line of JSON, to stdout.
  static EventEmitter with_print_handler();

  void add_handler(EventHandler handler);
  const std::vector<EventHandler>& handlers() const noexcept { return handlers_; }

  // Awaits every handler with the event, in the order they were added, and
  // returns once the last one has. A handler's failure reaches the caller
  // unchanged and the handlers after it are not called.
  // Name the event before awaiting: g++ 12 destroys a braced aggregate
  // temporary inside a co_await expression twice (`co_await emit(Event{...})`).
  Awaitable<void> emit(Event event) const;

 private:
  static Awaitable<void> emit_to(std::vector<EventHandler> handlers, Event event);
  std::vector<EventHandler> handlers_;
};

}  // namespace tazu::core
