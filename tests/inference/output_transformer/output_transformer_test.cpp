/*
 * Tests the base output transformer through a scripted subclass whose item and event hooks keep,
 * drop, split or raise, depending on marker strings. transform rewrites the item list of an
 * LMOutput in place and returns that same object, leaving its other fields alone. If a hook fails,
 * the old item list stays. emit needs an emitter and checks for it before the event hook runs. It
 * then sends each hook result in order and stops at the first emitter failure.
 */
#include "tazu/inference/output_transformer/output_transformer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

// The shared stream fixtures: EventCollector, emit_all, event_of, text_item.
using namespace testing;

// Item hook: "drop" vanishes, "split" becomes two items, "boom" raises;
// event hook: values the same way. Counts hook calls.
class ScriptedTransformer : public BaseOutputTransformer {
 public:
  // A null default lets one class cover both the emit-without-emitter path and the emitting path.
  explicit ScriptedTransformer(EventEmitterPtr emitter = nullptr)
      : BaseOutputTransformer("ScriptedTransformer", std::move(emitter)) {}
  // Counted in _transform_event, so a test can show the hook never ran when emit failed early.
  int event_calls = 0;
  // Exposes the protected _logger so a test can check the logger name the base class assigned.
  void log_hello() { _logger.info("hello from the hook"); }

 protected:
  // std::get throws on a non-string item, so only text items may reach this hook in these tests.
  std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& item) override {
    const auto& text = std::get<std::string>(item.output);
    if (text == "drop") return {};
    if (text == "split") return {text_item("split-a"), text_item("split-b")};
    // Raised after earlier items were already transformed, to test what happens to a half-built
    // list.
    if (text == "boom") throw core::RuntimeError("item hook failed");
    return {item};
  }
  std::vector<core::Event> _transform_event(core::Event event) override {
    ++event_calls;
    const auto value = event.value.get<std::string>();
    if (value == "drop") return {};
    // The replacements are new events, so they do not carry the source event's id or metadata.
    if (value == "split") return {event_of("response", "split-a"), event_of("response", "split-b")};
    return {event};
  }
};

std::vector<std::string> texts(const schema::LMOutput& output) {
  std::vector<std::string> out;
  for (const auto& item : output.outputs) out.push_back(std::get<std::string>(item.output));
  return out;
}

TEST(BaseOutputTransformer, TransformReplacesItemsInPlaceAndKeepsTheRestOfTheOutput) {
  ScriptedTransformer transformer;
  schema::LMOutput output;
  output.outputs = {text_item("keep"), text_item("drop"), text_item("split")};
  output.token_usage = schema::TokenUsage{};
  output.duration = 1.5;
  output.finish_details = Json{{"reason", "stop"}};
  output.metadata = Json{{"k", 1}};

  // The reference returned must be the argument itself, since the list is edited in place.
  schema::LMOutput& result = transformer.transform(output);
  EXPECT_EQ(&result, &output);
  // keep stays, drop vanishes and split becomes its two items at the same position.
  EXPECT_EQ(texts(output), (std::vector<std::string>{"keep", "split-a", "split-b"}));
  EXPECT_TRUE(output.token_usage.has_value());
  EXPECT_EQ(output.duration, 1.5);
  EXPECT_EQ(output.finish_details, (Json{{"reason", "stop"}}));
  EXPECT_EQ(output.metadata, (Json{{"k", 1}}));

  // An empty output still comes back as the same object, with no items.
  schema::LMOutput empty;
  EXPECT_EQ(&transformer.transform(empty), &empty);
  EXPECT_TRUE(empty.outputs.empty());
}

TEST(BaseOutputTransformer, FailingItemHookLeavesTheOldItemList) {
  ScriptedTransformer transformer;
  schema::LMOutput output;
  output.outputs = {text_item("split"), text_item("boom")};
  EXPECT_THROW(transformer.transform(output), core::RuntimeError);
  // split had already been expanded when boom raised, yet the list still reads split, boom, so no
  // partial result replaced it.
  EXPECT_EQ(texts(output), (std::vector<std::string>{"split", "boom"}));
}

TEST(BaseOutputTransformer, EmitWithoutEmitterFailsBeforeTheHookRuns) {
  ScriptedTransformer transformer;
  try {
    emit_all(transformer, {event_of("response", "x")});
    FAIL() << "expected ValueError";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Event emitter must be set to emit events.");
  }
  // Zero hook calls shows that the emitter check runs before the event hook.
  EXPECT_EQ(transformer.event_calls, 0);
}

TEST(BaseOutputTransformer, EmitSendsTheHookResultsInOrderThroughTheEmitter) {
  EventCollector sink;
  ScriptedTransformer transformer(sink.emitter);
  // a passes, drop yields nothing and split yields two, so three events reach the sink.
  emit_all(transformer, {event_of("response", "a"), event_of("response", "drop"), event_of("response", "split")});
  ASSERT_EQ(sink.events.size(), 3u);
  EXPECT_EQ(sink.events[0].value, "a");
  EXPECT_EQ(sink.events[1].value, "split-a");
  EXPECT_EQ(sink.events[2].value, "split-b");
  // transform_event hands back the same results without emitting.
  EXPECT_EQ(transformer.transform_event(event_of("response", "split")).size(), 2u);
  // The count staying at three shows that transform_event only runs the hook and does not emit.
  EXPECT_EQ(sink.events.size(), 3u);
}

TEST(BaseOutputTransformer, EmitterFailureStopsTheRemainingResults) {
  EventCollector sink;
  // The collector's handler raises on the second event it is handed, index 1.
  sink.fail_at = 1;
  ScriptedTransformer transformer(sink.emitter);
  EXPECT_THROW(emit_all(transformer, {event_of("response", "split")}), core::RuntimeError);
  // Of split's two results, the first is recorded and the second raises.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].value, "split-a");
}

TEST(BaseOutputTransformer, LoggerIsNamedAfterTheConcreteClass) {
  core::LogCapture capture;
  ScriptedTransformer transformer;
  transformer.log_hello();
  EXPECT_EQ(transformer.class_name(), "ScriptedTransformer");
  bool found = false;
  for (const auto& record : capture.records()) {
    // If several records carry this message, the last one decides the result.
    if (record.message == "hello from the hook") found = record.logger == "ScriptedTransformer";
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tazu::inference::output_transformer
