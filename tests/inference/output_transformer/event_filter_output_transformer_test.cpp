/*
 * Tests the transformer that keeps only streamed events whose type is in an allowed set. Naming a
 * type in its plain, _start or _end form allows all three forms. An entry whose base is empty or
 * only whitespace once its suffix is removed is refused. Events are matched by exact type text,
 * output items pass through untouched, and emitting needs an emitter the filter does not have by
 * default.
 */
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

using testing::EventCollector;
using testing::event_of;

using Set = std::unordered_set<std::string>;

TEST(EventFilterOutputTransformer, AnyFormOfATypeAllowsAllThreeForms) {
  const Set thinking = {"thinking", "thinking_start", "thinking_end"};
  for (const char* entry : {"thinking", "thinking_start", "thinking_end"}) {
    EXPECT_EQ(EventFilterOutputTransformer({entry}).allowed_event_types, thinking) << entry;
  }
  // The duplicate collapses in the set, and "code_end" expands to all three code forms, giving six
  // entries.
  EXPECT_EQ(EventFilterOutputTransformer({"thinking", "code_end", "thinking"}).allowed_event_types,
            (Set{"thinking", "thinking_start", "thinking_end", "code", "code_start", "code_end"}));
  EXPECT_TRUE(EventFilterOutputTransformer({}).allowed_event_types.empty());
  // Only one suffix comes off, the start suffix first.
  EXPECT_EQ(EventFilterOutputTransformer::_extract_base_event_type("a_end_start"), "a_end");
  // Suffix matching is case sensitive, so "_END" is not removed.
  EXPECT_EQ(EventFilterOutputTransformer::_extract_base_event_type("a_END"), "a_END");
}

TEST(EventFilterOutputTransformer, BlankBaseTypeIsRejected) {
  // Each of these leaves an empty or whitespace-only base. One bad entry fails the whole list,
  // even next to the valid "thinking".
  for (const char* bad : {"", " ", "_start", "_end", "\t_end"}) {
    try {
      EventFilterOutputTransformer filter({"thinking", bad});
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const core::ValueError& e) {
      EXPECT_STREQ(e.what(), "Event type cannot be empty.");
    }
  }
}

TEST(EventFilterOutputTransformer, StreamKeepsOnlyAllowedTypesMatchedExactly) {
  std::vector<core::Event> stream = {
      schema::ResponseEvent::start("r"),  schema::ThinkingEvent::start("t"), schema::ThinkingEvent::content("t", "a"),
      schema::ResponseEvent::content("r", "b"), schema::ThinkingEvent::end("t"), schema::ResponseEvent::end("r"),
      event_of("activity")};

  struct Case {
    std::vector<std::string> types;
    std::vector<std::string> kept;
  };
  // Allowing "response_end" keeps every response form. "THINKING" and " thinking" match nothing
  // because matching is exact, and an empty list drops every event.
  const std::vector<Case> cases = {
      {{"thinking"}, {"thinking_start", "thinking", "thinking_end"}},
      {{"response_end", "activity"}, {"response_start", "response", "response_end", "activity"}},
      {{"THINKING"}, {}},
      {{" thinking"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // The filter has no emitter of its own: what it keeps goes to a real one.
    EventCollector sink;
    EventFilterOutputTransformer filter(c.types);
    core::syncify([&]() -> core::Awaitable<void> {
      for (const auto& event : stream) {
        // transform_event returns the event or nothing, so the collected types show exactly which
        // events passed.
        auto kept_events = filter.transform_event(event);
        for (auto& kept : kept_events) co_await sink.emitter->emit(std::move(kept));
      }
    });
    EXPECT_EQ(sink.types(), c.kept) << ::testing::PrintToString(c.types);
  }
}

TEST(EventFilterOutputTransformer, ItemsPassAndOwnEmitFailsWithoutEmitter) {
  EventFilterOutputTransformer filter({"response"});
  EXPECT_EQ(filter.event_emitter, nullptr);
  schema::LMOutput output;
  output.outputs = {testing::text_item("a"), schema::LMOutputItem("thinking", schema::Thinking{.thinking = "t"})};
  // transform leaves both items as they were, since the filter acts only on events.
  filter.transform(output);
  EXPECT_EQ(testing::item_types(output), (std::vector<std::string>{"text", "thinking"}));
  EXPECT_THROW(testing::emit_all(filter, {event_of("response", "x")}), core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::output_transformer
