/*
 * Joins event type and suffix enums with text through their string forms, formats time points as
 * UTC ISO 8601 text with microseconds, and serialises an Event to a JSON object.
 */
#include "tazu/core/event.hpp"

#include <cstdio>
#include <ctime>

namespace tazu::core {

std::string operator+(EventType type, EventTypeSuffix suffix) {
  return std::string(to_string(type)) + std::string(to_string(suffix));
}
std::string operator+(std::string_view base, EventTypeSuffix suffix) {
  return std::string(base) + std::string(to_string(suffix));
}
std::string operator+(EventType type, std::string_view text) {
  return std::string(to_string(type)) + std::string(text);
}
std::string operator+(std::string_view text, EventType type) {
  return std::string(text) + std::string(to_string(type));
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto secs = micros / 1'000'000;
  auto frac = micros % 1'000'000;
  // Integer division truncates toward zero, so a time before the epoch needs a borrow: -1
  // microsecond gives secs -1 and frac 999999, that is 1969-12-31T23:59:59.999999Z.
  if (frac < 0) {
    frac += 1'000'000;
    secs -= 1;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(frac));
  return buf;
}

Json Event::to_json() const {
  Json out = Json::object();
  // A missing id is written as JSON null, so the key is always present.
  out["id"] = id ? Json(*id) : Json(nullptr);
  out["type"] = type;
  out["value"] = value;
  out["value_type"] = value_type;
  out["level"] = level;
  out["timestamp"] = format_timestamp(timestamp);
  out["metadata"] = metadata;
  return out;
}

}  // namespace tazu::core
