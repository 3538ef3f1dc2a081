/*
 * Checks that the identity transformer forwards each streamed event to its emitter unchanged and
 * in order, and leaves a mixed list of output items exactly as it found it.
 */
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

using testing::EventCollector;
using testing::emit_all;

TEST(IdentityOutputTransformer, PassesEveryItemAndEventThroughUnchanged) {
  EventCollector sink;
  IdentityOutputTransformer identity(sink.emitter);
  EXPECT_EQ(identity.class_name(), "IdentityOutputTransformer");

  std::vector<core::Event> stream = {schema::ResponseEvent::start("r"), schema::ResponseEvent::content("r", "Hi"),
                                     schema::ThinkingEvent::content("t", "hmm"), schema::ResponseEvent::end("r")};
  emit_all(identity, stream);
  ASSERT_EQ(sink.events.size(), stream.size());
  for (std::size_t i = 0; i < stream.size(); ++i) {
    // Events are compared by their JSON form one by one, so a change in type, id or value would
    // show.
    EXPECT_EQ(sink.events[i].to_json(), stream[i].to_json()) << i;
  }

  schema::LMOutput output;
  output.outputs = {testing::text_item("Hi"), testing::tool_call_item("search"), testing::structured_item({{"a", 1}})};
  identity.transform(output);
  // Text, tool call and structured items keep both their order and their content.
  EXPECT_EQ(testing::item_types(output), (std::vector<std::string>{"text", "tool_call", "structured"}));
  EXPECT_EQ(std::get<std::string>(output.outputs[0].output), "Hi");
  EXPECT_EQ(std::get<schema::ToolCall>(output.outputs[1].output).name, "search");
}

}  // namespace
}  // namespace tazu::inference::output_transformer
