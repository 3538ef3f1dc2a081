// Shared fixtures of the output transformer tests: a real core EventEmitter
// that records what reaches it, a way to push a stream through any sink with
// an emit() (a transformer or a chain), and short builders for items.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/concurrency.hpp"
#include "tazu/core/event.hpp"
#include "tazu/core/event_emitter.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/lm_output.hpp"

namespace tazu::inference::output_transformer::testing {

// An emitter whose one handler records every event; `fail_at` makes the
// handler raise core::RuntimeError("emitter down") for the event with that
// position (0-based, counted over all events handed to it).
struct EventCollector {
  std::shared_ptr<core::EventEmitter> emitter = std::make_shared<core::EventEmitter>();
  std::vector<core::Event> events;
  int fail_at = -1;
  int seen = 0;

  EventCollector() {
    emitter->add_handler([this](const core::Event& event) -> core::Awaitable<void> {
      if (seen++ == fail_at) throw core::RuntimeError("emitter down");
      events.push_back(event);
      co_return;
    });
  }

  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.type);
    return out;
  }
};

// Awaits `sink.emit` with each event in turn, on a private event loop.
template <typename Sink>
void emit_all(Sink& sink, const std::vector<core::Event>& events) {
  core::syncify([&]() -> core::Awaitable<void> {
    for (const auto& event : events) {
      core::Event next = event;
      co_await sink.emit(std::move(next));
    }
  });
}

inline core::Event event_of(std::string type, std::string value = "") {
  core::Event event;
  event.type = std::move(type);
  event.value = std::move(value);
  return event;
}

inline schema::LMOutputItem text_item(std::string text) {
  return schema::LMOutputItem(std::string(core::to_string(schema::LMOutputType::TEXT)),
                              schema::LMOutputData(std::in_place_type<std::string>, std::move(text)));
}

inline schema::LMOutputItem structured_item(Json value) {
  return schema::LMOutputItem(std::string(core::to_string(schema::LMOutputType::STRUCTURED)),
                              schema::LMOutputData(std::in_place_type<Json>, std::move(value)));
}

inline schema::LMOutputItem tool_call_item(std::string name) {
  return schema::LMOutputItem(std::string(core::to_string(schema::LMOutputType::TOOL_CALL)),
                              schema::ToolCall{.id = "call-1", .name = std::move(name)});
}

inline std::vector<std::string> item_types(const schema::LMOutput& output) {
  std::vector<std::string> out;
  for (const auto& item : output.outputs) out.push_back(item.type);
  return out;
}

}  // namespace tazu::inference::output_transformer::testing
