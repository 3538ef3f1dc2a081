/*
 * Tests the event vocabulary. EventType and EventTypeSuffix members compare equal to their text
 * and join into names like thinking_start; from_string parses them or raises ValueError. Event
 * defaults to no id, type response, empty metadata and a timestamp set at construction, and
 * to_json keeps binary values as binary.
 */
#include "tazu/core/event.hpp"

#include <gtest/gtest.h>

namespace tazu::core {
namespace {

TEST(EventType, MembersEqualTheirTextAndJoinWithSuffixes) {
  EXPECT_TRUE(EventType::RESPONSE == "response");
  EXPECT_TRUE(EventType::THINKING == "thinking");
  EXPECT_TRUE(EventType::CODE == "code");
  EXPECT_TRUE(EventType::ACTIVITY == "activity");
  EXPECT_EQ(EventType::THINKING + EventTypeSuffix::START, "thinking_start");
  EXPECT_EQ(std::string("code") + EventTypeSuffix::END, "code_end");
  EXPECT_EQ(from_string<EventTypeSuffix>("_end"), EventTypeSuffix::END);
  EXPECT_THROW(from_string<EventType>("reply"), ValueError);
}

TEST(Event, DefaultsAndJsonForm) {
  auto before = std::chrono::system_clock::now();
  Event e{.value = "partial"};
  auto after = std::chrono::system_clock::now();
  EXPECT_FALSE(e.id.has_value());
  EXPECT_EQ(e.type, "response");
  EXPECT_TRUE(e.metadata.is_object() && e.metadata.empty());
  // The timestamp lies between the two clock reads around the construction, so it is taken when
  // the Event is made.
  EXPECT_GE(e.timestamp, before);
  EXPECT_LE(e.timestamp, after);

  Event fixed{.id = "ev-1",
              .type = EventType::ACTIVITY + EventTypeSuffix::START,
              .value = Json::binary({0x00, 0xFF}),
              .value_type = "bytes",
              .timestamp = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::microseconds(12),
              .metadata = {{"k", 1}}};
  Json j = fixed.to_json();
  EXPECT_EQ(j["id"], "ev-1");
  EXPECT_EQ(j["type"], "activity_start");
  ASSERT_TRUE(j["value"].is_binary());  // raw bytes are kept unchanged
  EXPECT_EQ(j["value"].get_binary(), (std::vector<std::uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(j["value_type"], "bytes");
  // The twelve added microseconds appear as six fractional digits, and the time is written in UTC
  // with a Z suffix.
  EXPECT_EQ(j["timestamp"], "2023-11-14T22:13:20.000012Z");
  EXPECT_EQ(j["metadata"], (Json{{"k", 1}}));
  EXPECT_TRUE(Event{}.to_json()["id"].is_null());
}

}  // namespace
}  // namespace tazu::core
