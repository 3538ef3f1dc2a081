/*
 * Tests the transformer that turns a text output item into a structured item when the text holds
 * one JSON object, and leaves it as text otherwise. The cases fix which texts parse, which stay
 * text silently, and which stay text with a logged warning. Other item kinds and streamed events
 * are left untouched.
 */
#include "tazu/inference/output_transformer/json_output_transformer.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

// Logged when the text has an opening brace before a later closing one but still does not parse as
// a single object.
constexpr const char* kWarning = "Failed to parse JSON string from LM output. Fallback to original output.";

TEST(JSONOutputTransformer, TextItemsBecomeStructuredOrStay) {
  struct Case {
    const char* text;
    std::optional<Json> structured;  // nullopt: the item stays as it was
    bool warns;
  };
  // A text with no '{' before a '}' stays text silently. Text around one object, a fenced block,
  // or an array holding one object yields that object. Two objects, a stray brace, single quotes
  // or a two-object array log the warning and stay text.
  const std::vector<Case> cases = {
      {R"(Here is the output: {"key": "value"})", Json{{"key", "value"}}, false},
      {"{}", Json::object(), false},
      {"```json\n{\"a\": [1, 2]}\n```", Json{{"a", {1, 2}}}, false},
      {R"({"outer": {"inner": {"x": true}}} done)", Json{{"outer", {{"inner", {{"x", true}}}}}}, false},
      {R"([{"only": 1}])", Json{{"only", 1}}, false},
      {"no braces at all", std::nullopt, false},
      {"only an opening { here", std::nullopt, false},
      {"} before {", std::nullopt, false},
      {"[1, 2, 3]", std::nullopt, false},
      {R"({"a": 1} and {"b": 2})", std::nullopt, true},
      {R"({"a": 1} and a stray })", std::nullopt, true},
      {R"(Fill {name} in: {"a": 1})", std::nullopt, true},
      {R"([{"a": 1}, {"b": 2}])", std::nullopt, true},
      {"{'single': 'quotes'}", std::nullopt, true},
  };
  for (const auto& c : cases) {
    core::LogCapture capture;
    JSONOutputTransformer json;
    schema::LMOutput output;
    output.outputs = {testing::text_item(c.text)};
    json.transform(output);
    ASSERT_EQ(output.outputs.size(), 1u) << c.text;
    const auto& item = output.outputs[0];
    if (c.structured) {
      EXPECT_EQ(item.type, "structured") << c.text;
      EXPECT_EQ(std::get<Json>(item.output), *c.structured) << c.text;
    } else {
      EXPECT_EQ(item.type, "text") << c.text;
      EXPECT_EQ(std::get<std::string>(item.output), c.text);
    }
    EXPECT_EQ(capture.contains(kWarning), c.warns) << c.text;
  }
}

TEST(JSONOutputTransformer, EachTextItemIsHandledAloneAndOtherItemsStay) {
  JSONOutputTransformer json;
  schema::LMOutput output;
  // Each text item is parsed on its own, so the leading words in the last item do not stop its
  // object from parsing. The thinking item keeps its JSON-looking text.
  output.outputs = {testing::text_item(R"({"a": 1})"), testing::tool_call_item("f"),
                    schema::LMOutputItem("thinking", schema::Thinking{.thinking = R"({"t": 1})"}),
                    testing::text_item(R"(and {"b": 2})")};
  json.transform(output);
  EXPECT_EQ(testing::item_types(output), (std::vector<std::string>{"structured", "tool_call", "thinking", "structured"}));
  EXPECT_EQ(std::get<Json>(output.outputs[0].output), (Json{{"a", 1}}));
  EXPECT_EQ(std::get<schema::Thinking>(output.outputs[2].output).thinking, R"({"t": 1})");
  EXPECT_EQ(std::get<Json>(output.outputs[3].output), (Json{{"b", 2}}));
}

TEST(JSONOutputTransformer, StreamedEventsPassUnchanged) {
  testing::EventCollector sink;
  JSONOutputTransformer json(sink.emitter);
  testing::emit_all(json, {schema::ResponseEvent::content("r", R"({"partial": )"), schema::ResponseEvent::end("r")});
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].value, R"({"partial": )");
  EXPECT_EQ(sink.events[1].type, "response_end");
}

}  // namespace
}  // namespace tazu::inference::output_transformer
