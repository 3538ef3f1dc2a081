// The event record an EventEmitter carries, and the type texts events use.
// Build one with the fields you need; the rest keep their defaults:
//   core::Event e{.type = core::EventType::RESPONSE + core::EventTypeSuffix::START};
//   core::Event v{.value = "partial text"};
//   co_await emitter.emit(v);
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"

namespace tazu::core {

// Kinds of model output an event reports.
enum class EventType { RESPONSE, THINKING, CODE, ACTIVITY };
// Suffixes of a block's start and end events, appended directly to a type.
enum class EventTypeSuffix { START, END };

}  // namespace tazu::core

TAZU_STRING_ENUM(tazu::core::EventType, {tazu::core::EventType::RESPONSE, "response"},
                 {tazu::core::EventType::THINKING, "thinking"},
                 {tazu::core::EventType::CODE, "code"},
                 {tazu::core::EventType::ACTIVITY, "activity"});
TAZU_STRING_ENUM(tazu::core::EventTypeSuffix, {tazu::core::EventTypeSuffix::START, "_start"},
                 {tazu::core::EventTypeSuffix::END, "_end"});

namespace tazu::core {

// A member joins with other text as its text: "response" + "_start".
std::string operator+(EventType type, EventTypeSuffix suffix);
std::string operator+(std::string_view base, EventTypeSuffix suffix);
std::string operator+(EventType type, std::string_view text);
std::string operator+(std::string_view text, EventType type);

// One emitted event. An aggregate: subclasses add fields and narrow the
// defaults of `type` and `value` in their own initialisers. A plain value:
// copies are independent; a const event may be read from any thread.
struct Event {
  // Absent unless given.
  std::optional<std::string> id;
  std::string type = std::string(to_string(EventType::RESPONSE));
  // Text, raw bytes (Json::binary) or any other JSON value, kept unchanged.
  Json value = "";
  // The kind of `value` as the producer names it ("str", "bytes", ...).
  std::string value_type = "str";
  std::string level = "INFO";
  // The moment of creation unless given.
  std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
  // A JSON object; empty unless given.
  Json metadata = Json::object();

  // {"id", "type", "value", "value_type", "level", "timestamp" (ISO 8601 UTC
  // text with microseconds), "metadata"}; a bytes value stays a binary JSON value.
  Json to_json() const;
};

// ISO 8601 UTC text of a time point, with microseconds: "2025-01-31T12:00:00.000000Z".
std::string format_timestamp(std::chrono::system_clock::time_point time);

}  // namespace tazu::core
