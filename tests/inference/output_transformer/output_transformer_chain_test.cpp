/*
 * Tests the chain that runs output transformers in order. For a streamed event, each transformer
 * handles every result of the one before, and only the final results reach the chain's own
 * emitter. A dropped event stops there, and a failure stops the chain. For output items, each
 * transformer's changes feed the next. The chain also fires a first-chunk callback at most once
 * and can be built from config records.
 */
#include "tazu/inference/output_transformer/output_transformer_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/output_transformer/json_output_transformer.hpp"
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

// The shared stream fixtures: EventCollector, emit_all, event_of, text_item.
using namespace testing;

// Records every call into a shared log and rewrites by a table: an event
// value (or item text) found in `map` becomes the listed values; "fail" raises.
class Mapping : public BaseOutputTransformer {
 public:
  // log is held by reference and must outlive the transformer. An empty map lets every event pass
  // unchanged.
  Mapping(std::string name, std::vector<std::string>& log, std::map<std::string, std::vector<std::string>> map = {})
      : BaseOutputTransformer("Mapping"), name_(std::move(name)), log_(log), map_(std::move(map)) {}

 protected:
  // Expects every item to hold text. It appends "+name", so A then B turns "x" into "x+A+B".
  std::vector<schema::LMOutputItem> _transform_output_item(const schema::LMOutputItem& item) override {
    const auto& text = std::get<std::string>(item.output);
    log_.push_back(name_ + ":" + text);
    if (text == "fail") throw core::RuntimeError(name_ + " failed");
    return {text_item(text + "+" + name_)};
  }
  // A value found in map fans out into one response event per listed value; an empty list drops
  // the event.
  std::vector<core::Event> _transform_event(core::Event event) override {
    const auto value = event.value.get<std::string>();
    log_.push_back(name_ + ":" + value);
    if (value == "fail") throw core::RuntimeError(name_ + " failed");
    auto found = map_.find(value);
    if (found == map_.end()) return {event};
    std::vector<core::Event> out;
    for (const auto& v : found->second) out.push_back(event_of("response", v));
    return out;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::map<std::string, std::vector<std::string>> map_;
};

// Collects event values in order, for comparison with expected lists.
std::vector<std::string> values(const std::vector<core::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.value.get<std::string>());
  return out;
}

TEST(OutputTransformerChain, EmptyChainPassesOutputAndEventThrough) {
  EventCollector sink;
  OutputTransformerChain chain({}, sink.emitter);
  schema::LMOutput output;
  output.outputs = {text_item("a")};
  // An empty chain returns the very output object it was given.
  EXPECT_EQ(&chain.transform(output), &output);
  emit_all(chain, {event_of("response", "x")});
  EXPECT_EQ(values(sink.events), (std::vector<std::string>{"x"}));

  // Without an emitter the chain cannot send, so emitting fails with ValueError.
  OutputTransformerChain silent({});
  try {
    emit_all(silent, {event_of("response", "x")});
    FAIL() << "expected ValueError";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Event emitter must be set to emit events.");
  }
}

TEST(OutputTransformerChain, EachTransformerHandlesAllResultsOfThePreviousOneBeforeAnythingIsSent) {
  std::vector<std::string> log;
  EventCollector sink;
  // This second handler writes each send into the same log, which shows that sends follow all
  // transformer calls.
  sink.emitter->add_handler([&](const core::Event& e) -> core::Awaitable<void> {
    log.push_back("sent:" + e.value.get<std::string>());
    co_return;
  });
  OutputTransformerChain chain({std::make_shared<Mapping>("A", log, std::map<std::string, std::vector<std::string>>{
                                                                         {"e", {"a1", "a2"}}}),
                                std::make_shared<Mapping>("B", log, std::map<std::string, std::vector<std::string>>{
                                                                         {"a1", {"b1"}}, {"a2", {"b2", "b3"}}})},
                               sink.emitter);
  emit_all(chain, {event_of("response", "e")});
  EXPECT_EQ(values(sink.events), (std::vector<std::string>{"b1", "b2", "b3"}));
  // A maps e to a1 and a2, and B handles both before anything is sent, giving b1 and then b2 and
  // b3.
  EXPECT_EQ(log, (std::vector<std::string>{"A:e", "B:a1", "B:a2", "sent:b1", "sent:b2", "sent:b3"}));
}

TEST(OutputTransformerChain, DroppedEventReachesNoLaterTransformer) {
  std::vector<std::string> log;
  EventCollector sink;
  OutputTransformerChain chain(
      {std::make_shared<Mapping>("A", log, std::map<std::string, std::vector<std::string>>{{"e", {}}}),
       std::make_shared<Mapping>("B", log)},
      sink.emitter);
  emit_all(chain, {event_of("response", "e")});
  EXPECT_TRUE(sink.events.empty());
  // A maps e to an empty list, so B is never called and nothing is sent.
  EXPECT_EQ(log, (std::vector<std::string>{"A:e"}));
}

TEST(OutputTransformerChain, FailuresStopTheChain) {
  std::vector<std::string> log;
  EventCollector sink;
  OutputTransformerChain chain({std::make_shared<Mapping>("A", log, std::map<std::string, std::vector<std::string>>{
                                                                         {"e", {"ok", "fail"}}}),
                                std::make_shared<Mapping>("B", log), std::make_shared<Mapping>("C", log)},
                               sink.emitter);
  // A transformer failing on the second result: nothing of the event is sent.
  EXPECT_THROW(emit_all(chain, {event_of("response", "e")}), core::RuntimeError);
  EXPECT_TRUE(sink.events.empty());
  // B stops at "fail", so C is never called and the earlier "ok" result is not sent either.
  EXPECT_EQ(log, (std::vector<std::string>{"A:e", "B:ok", "B:fail"}));

  // The emitter failing on the second result: the first was sent, the third is not.
  log.clear();
  EventCollector flaky;
  // The collector's emitter is set to fail on the event at index 1.
  flaky.fail_at = 1;
  OutputTransformerChain fan_out(
      {std::make_shared<Mapping>("A", log, std::map<std::string, std::vector<std::string>>{{"e", {"1", "2", "3"}}})},
      flaky.emitter);
  EXPECT_THROW(emit_all(fan_out, {event_of("response", "e")}), core::RuntimeError);
  EXPECT_EQ(values(flaky.events), (std::vector<std::string>{"1"}));

  // transform: later transformers do not run, earlier changes stay.
  log.clear();
  schema::LMOutput output;
  output.outputs = {text_item("x")};
  OutputTransformerChain items({std::make_shared<Mapping>("A", log), std::make_shared<Mapping>("B", log)});
  items.transform(output);
  EXPECT_EQ(std::get<std::string>(output.outputs[0].output), "x+A+B");
  output.outputs = {text_item("fail")};
  log.clear();
  EXPECT_THROW(items.transform(output), core::RuntimeError);
  // A throws on "fail", so B never logs a call.
  EXPECT_EQ(log, (std::vector<std::string>{"A:fail"}));
}

TEST(OutputTransformerChain, FirstChunkNoticeIsOneShot) {
  int calls = 0;
  OutputTransformerChain chain({}, nullptr, [&] { ++calls; });
  // However often it is marked, the callback runs once per chain.
  for (int i = 0; i < 10; ++i) chain.mark_first_chunk();
  EXPECT_EQ(calls, 1);

  OutputTransformerChain none({});
  // With no callback, marking the first chunk does nothing and does not throw.
  none.mark_first_chunk();

  int failing_calls = 0;
  OutputTransformerChain failing({}, nullptr, [&] {
    ++failing_calls;
    throw core::RuntimeError("recorder broke");
  });
  EXPECT_THROW(failing.mark_first_chunk(), core::RuntimeError);
  // The callback threw the first time, yet later marks do not call it again: the one shot is spent
  // even on failure.
  failing.mark_first_chunk();
  EXPECT_EQ(failing_calls, 1);
}

TEST(OutputTransformerChain, FromConfigsBuildsNewTransformersInOrder) {
  auto chain = OutputTransformerChain::from_configs(
      {OutputTransformerConfig::think_tag(), OutputTransformerConfig::event_filter({"response"})});
  ASSERT_EQ(chain.transformers.size(), 2u);
  EXPECT_NE(dynamic_cast<ThinkTagOutputTransformer*>(chain.transformers[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<EventFilterOutputTransformer*>(chain.transformers[1].get()), nullptr);
  EXPECT_EQ(chain.event_emitter, nullptr);
  EXPECT_TRUE(OutputTransformerChain::from_configs({}).transformers.empty());
  // An EVENT_FILTER record without event_types makes from_configs throw TypeError, so no chain is
  // built.
  EXPECT_THROW(OutputTransformerChain::from_configs(
                   {OutputTransformerConfig::json(), OutputTransformerConfig(schema::OutputTransformerType::EVENT_FILTER)}),
               core::TypeError);
}

TEST(OutputTransformerChain, TransformerAddedLaterTakesPartAndOwnEmittersAreIgnored) {
  EventCollector chain_sink;
  EventCollector own_sink;
  OutputTransformerChain chain({std::make_shared<IdentityOutputTransformer>(own_sink.emitter)}, chain_sink.emitter);
  emit_all(chain, {event_of("response", "a")});
  // transformers is a public vector, so a filter pushed after the first emit takes part in later
  // emits.
  chain.transformers.push_back(std::make_shared<EventFilterOutputTransformer>(std::vector<std::string>{"thinking"}));
  emit_all(chain, {event_of("response", "b"), event_of("thinking", "c")});
  EXPECT_EQ(values(chain_sink.events), (std::vector<std::string>{"a", "c"}));
  // The identity transformer's own emitter is never used; results go only to the chain's emitter.
  EXPECT_TRUE(own_sink.events.empty());
}

// The streamer contract as a provider drives it: a notice per chunk, the
// chunk's events, then the final output through the same chain.
TEST(OutputTransformerChain, ThinkTagStreamAndOutputThroughOneChain) {
  EventCollector sink;
  int first_chunk = 0;
  auto chain = OutputTransformerChain::from_configs(
      {OutputTransformerConfig::from_config("think_tag"),
       OutputTransformerConfig::from_config(Json{{"type", "event_filter"}, {"event_types", {"response"}}})},
      sink.emitter, [&] { ++first_chunk; });

  // Tags split across chunk borders are still stripped. Only the text after the closing tag
  // reaches the sink, as two response events.
  const std::vector<std::string> chunks = {"<thi", "nk>hidden</th", "ink>{\"answer\"", ": 42}"};
  core::syncify([&]() -> core::Awaitable<void> {
    auto start = schema::ResponseEvent::start("p");
    co_await chain.emit(std::move(start));
    for (const auto& chunk : chunks) {
      // It is marked for every chunk, as a provider would do, yet the counter ends at one.
      chain.mark_first_chunk();
      auto content = schema::ResponseEvent::content("p", chunk);
      co_await chain.emit(std::move(content));
    }
    auto end = schema::ResponseEvent::end("p");
    co_await chain.emit(std::move(end));
  });
  EXPECT_EQ(first_chunk, 1);
  EXPECT_EQ(sink.types(), (std::vector<std::string>{"response_start", "response", "response", "response_end"}));
  std::string streamed;
  for (const auto& e : sink.events) streamed += e.value.get<std::string>();
  EXPECT_EQ(streamed, "{\"answer\": 42}");

  schema::LMOutput output;
  output.outputs = {text_item("<think>hidden</think>{\"answer\": 42}")};
  // The event filter leaves items alone, so the final text splits into a thinking item and a text
  // item.
  chain.transform(output);
  EXPECT_EQ(testing::item_types(output), (std::vector<std::string>{"thinking", "text"}));

  // With the JSON transformer in place of the filter, the text after the think block becomes a
  // structured item.
  auto json_chain = OutputTransformerChain::from_configs(
      {OutputTransformerConfig::think_tag(), OutputTransformerConfig::json()});
  schema::LMOutput structured;
  structured.outputs = {text_item("<think>hidden</think>{\"answer\": 42}")};
  json_chain.transform(structured);
  EXPECT_EQ(testing::item_types(structured), (std::vector<std::string>{"thinking", "structured"}));
  EXPECT_EQ(std::get<Json>(structured.outputs[1].output), (Json{{"answer", 42}}));
}

}  // namespace
}  // namespace tazu::inference::output_transformer
