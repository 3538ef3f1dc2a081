/*
 * Tests for streamed block events. Each event kind's start, content and end factories build a type
 * text from a per-kind prefix. ActivityEvent holds an Activity as a JSON mapping. Direct
 * construction rejects any type text that does not belong to the kind.
 */
#include "tazu/inference/schema/events.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

// There is one row per kind. The BlockBasedEvent row shows that the base prefix is empty, so its
// three types come out as "_start", "" and "_end".
TEST(StreamedEvents, BlockFactoriesPerRecord) {
  struct Row {
    std::string start, content, end;
    BlockBasedEvent s, c, e;
  };
  const Row rows[] = {
      {"response_start", "response", "response_end", ResponseEvent::start("b1"), ResponseEvent::content("b1", "Hel"),
       ResponseEvent::end("b1")},
      {"thinking_start", "thinking", "thinking_end", ThinkingEvent::start("b1"), ThinkingEvent::content("b1", "Hel"),
       ThinkingEvent::end("b1")},
      {"code_start", "code", "code_end", CodeEvent::start("b1"), CodeEvent::content("b1", "Hel"),
       CodeEvent::end("b1")},
      {"_start", "", "_end", BlockBasedEvent::start("b1"), BlockBasedEvent::content("b1", "Hel"),
       BlockBasedEvent::end("b1")},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.s.type, row.start);
    EXPECT_EQ(row.c.type, row.content);
    EXPECT_EQ(row.e.type, row.end);
    // Only content events carry text; start and end events get an empty value but keep the id
    // given.
    EXPECT_EQ(row.s.value, "");
    EXPECT_EQ(row.c.value, "Hel");
    EXPECT_EQ(row.e.value, "");
    EXPECT_EQ(row.s.id, "b1");
    EXPECT_EQ(row.e.id, "b1");
  }
  // Called with no arguments, content yields no id and an empty text, while the type still comes
  // from the kind.
  auto bare = ResponseEvent::content();
  EXPECT_FALSE(bare.id.has_value());  // ids are never invented
  EXPECT_EQ(bare.value, "");
  EXPECT_EQ(bare.type, "response");
}

// The type check runs in the constructor, so another kind's type text throws ValidationError, and
// so does an activity value that is a JSON array rather than a mapping.
TEST(StreamedEvents, DirectConstructionChecksTheType) {
  EXPECT_NO_THROW(ResponseEvent("response_end", ""));
  EXPECT_THROW(ResponseEvent("thinking", ""), ValidationError);
  EXPECT_THROW(CodeEvent("response", ""), ValidationError);
  EXPECT_THROW(ActivityEvent(Json::array()), ValidationError);
}

TEST(StreamedEvents, ActivityEventsDumpTheActivity) {
  auto empty = ActivityEvent::from_activity();
  auto other = ActivityEvent::from_activity();
  EXPECT_FALSE(empty.id.has_value());
  EXPECT_EQ(empty.type, "activity");
  EXPECT_EQ(empty.value, Json::object());
  empty.value["k"] = 1;
  EXPECT_TRUE(other.value.empty());  // never one shared mapping

  // A default Activity still dumps its type key, with empty text. Extra fields are merged flat
  // beside type rather than nested, as the search case shows.
  EXPECT_EQ(ActivityEvent::from_activity("a1", Activity{}).value, (Json{{"type", ""}}));
  Activity search{.type = "search", .extra = {{"query", "weather"}, {"sources", {"a"}}}};
  auto event = ActivityEvent::from_activity("a2", search);
  EXPECT_EQ(event.id, "a2");
  EXPECT_EQ(event.value, (Json{{"type", "search"}, {"query", "weather"}, {"sources", {"a"}}}));
}

}  // namespace
}  // namespace tazu::inference::schema
