// The events a language model emits while streaming. Text comes in blocks
// (response, thinking, code): one start event, content events, one end event,
// all with the block's id; an activity (a web search, an MCP call) is one event:
//   emit(ResponseEvent::start("b1"));  emit(ResponseEvent::content("b1", "Hel"));
//   emit(ResponseEvent::end("b1"));    emit(ActivityEvent::from_activity("a1", activity));
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/event.hpp"
#include "tazu/core/json.hpp"
#include "tazu/inference/schema/activity.hpp"

namespace tazu::inference::schema {

// An activity the model triggered, sent whole; `value` is its fields by name.
// Plain value record.
struct ActivityEvent : core::Event {
  // Raises ValidationError when `value` is no mapping.
  explicit ActivityEvent(Json value, std::optional<std::string> id = std::nullopt);

  // `value` is the activity's dump (its `type` and every extra field), or a new
  // empty mapping without an activity; `type` is EventType::ACTIVITY.
  static ActivityEvent from_activity(std::optional<std::string> id_ = std::nullopt,
                                     const std::optional<Activity>& activity = std::nullopt);
};

// The base of block events: text `value`, any text `type` (default "").
struct BlockBasedEvent : core::Event {
  BlockBasedEvent() { type = ""; }

  // The bare START suffix as type; ids are never invented.
  static BlockBasedEvent start(std::optional<std::string> id_ = std::nullopt);
  static BlockBasedEvent content(std::optional<std::string> id_ = std::nullopt, std::string value = "");
  static BlockBasedEvent end(std::optional<std::string> id_ = std::nullopt);
};

// A block event whose type is its base type or the start or end form of it.
template <typename Self, core::EventType Base>
struct TypedBlockEvent : BlockBasedEvent {
  // The three types this record admits: base, base + "_start", base + "_end".
  static std::array<std::string, 3> allowed_types() {
    return {std::string(core::to_string(Base)), Base + core::EventTypeSuffix::START,
            Base + core::EventTypeSuffix::END};
  }
  static bool is_valid_type(std::string_view text) {
    for (const auto& allowed : allowed_types()) {
      if (allowed == text) return true;
    }
    return false;
  }

  static Self start(std::optional<std::string> id_ = std::nullopt) {
    Self event;
    event.id = std::move(id_);
    event.type += std::string(core::to_string(core::EventTypeSuffix::START));
    return event;
  }
  static Self content(std::optional<std::string> id_ = std::nullopt, std::string value = "") {
    Self event;
    event.id = std::move(id_);
    event.value = std::move(value);
    return event;
  }
  static Self end(std::optional<std::string> id_ = std::nullopt) {
    Self event;
    event.id = std::move(id_);
    event.type += std::string(core::to_string(core::EventTypeSuffix::END));
    return event;
  }

 protected:
  TypedBlockEvent() { type = std::string(core::to_string(Base)); }
  // Raises ValidationError naming `type` when it is none of allowed_types().
  void check(std::string_view record) const;
};

// The model's response text.
struct ResponseEvent : TypedBlockEvent<ResponseEvent, core::EventType::RESPONSE> {
  ResponseEvent() = default;
  // Validated direct construction; raises ValidationError for another type.
  ResponseEvent(std::string type, std::string value, std::optional<std::string> id = std::nullopt);
};

// The model's reasoning.
struct ThinkingEvent : TypedBlockEvent<ThinkingEvent, core::EventType::THINKING> {
  ThinkingEvent() = default;
  ThinkingEvent(std::string type, std::string value, std::optional<std::string> id = std::nullopt);
};

// Code the model writes to be executed.
struct CodeEvent : TypedBlockEvent<CodeEvent, core::EventType::CODE> {
  CodeEvent() = default;
  CodeEvent(std::string type, std::string value, std::optional<std::string> id = std::nullopt);
};

}  // namespace tazu::inference::schema
