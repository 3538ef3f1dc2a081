/*
 * Tests the StreamBuffer record and the switch_buffer and flush_tool_call_buffer flow that turns
 * streamed deltas into ordered steps. switch_buffer compares the requested type with the open one.
 * The same type keeps the block and its id. A different type, or "" to finish, emits END for the
 * open block, then an ADD step for any gathered text, then START for the new block. The boolean
 * argument decides whether gathered thinking becomes an ADD_THINKING step. Tool calls open no
 * block; their JSON is parsed into a ToolCall when flushed.
 */
#include "tazu/inference/schema/stream_buffer.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/stream_buffer_flow.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using Kind = StreamBufferStep::Kind;

// Reduces steps to their kinds so that a whole sequence compares in one assertion.
std::vector<Kind> kinds(const std::vector<StreamBufferStep>& steps) {
  std::vector<Kind> out;
  for (const auto& s : steps) out.push_back(s.kind);
  return out;
}

TEST(StreamBufferRecord, DefaultsAreEmptyAndOwned) {
  StreamBuffer a;
  // An empty object parses to the same record as default construction, so every field has a
  // default.
  StreamBuffer b = StreamBuffer::from_json(Json::object());
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.id.empty() && a.type.empty() && a.text.empty() && a.thinking.empty());
  a.tool_call["id"] = "x";
  // Changing a must leave b untouched, because each record owns its map and its list.
  a.citations.push_back(core::Chunk{.content = "c"});
  EXPECT_TRUE(b.tool_call.empty());
  EXPECT_TRUE(b.citations.empty());
  a.type = "anything";  // not checked
  // A field of the wrong JSON type is refused: a number for text, and an array where tool_call
  // needs an object.
  EXPECT_THROW(StreamBuffer::from_json({{"text", 5}}), ValidationError);
  EXPECT_THROW(StreamBuffer::from_json({{"tool_call", Json::array()}}), ValidationError);
  EXPECT_EQ(StreamBuffer::from_json({{"citations", {{{"content", "c"}}}}}).citations.at(0).content,
            "c");
}

TEST(StreamBufferFlow, ConsecutiveTextSharesOneBlock) {
  StreamBuffer buffer;
  auto first = switch_buffer(buffer, StreamBufferType::TEXT, false);
  ASSERT_EQ(kinds(first), (std::vector<Kind>{Kind::START}));
  std::string id = buffer.id;
  // START generates a fresh block id; only its length, 36 characters, is fixed here.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(first[0].id, id);
  buffer.text += "Hel";
  // Same type again: the open block continues, so no step is emitted and text keeps accumulating.
  EXPECT_TRUE(switch_buffer(buffer, StreamBufferType::TEXT, false).empty());
  buffer.text += "lo";
  EXPECT_EQ(buffer.id, id);
  // An empty type closes the block. END comes before ADD_TEXT, which carries "Hel" + "lo" =
  // "Hello", and both text and id are cleared.
  auto end = switch_buffer(buffer, "", false);
  ASSERT_EQ(kinds(end), (std::vector<Kind>{Kind::END, Kind::ADD_TEXT}));
  EXPECT_EQ(end[0].id, id);
  EXPECT_EQ(end[1].text, "Hello");
  EXPECT_TRUE(buffer.text.empty());
  EXPECT_TRUE(buffer.id.empty());
  // With nothing open and nothing gathered, finishing again emits nothing.
  EXPECT_TRUE(switch_buffer(buffer, "", false).empty());
}

TEST(StreamBufferFlow, SwitchingTextToThinkingClosesTheOldBlockFirst) {
  StreamBuffer buffer;
  switch_buffer(buffer, StreamBufferType::TEXT, true);
  std::string text_id = buffer.id;
  buffer.text = "answer";
  // The old text block is ended and its text added before the thinking block starts under a new
  // id.
  auto steps = switch_buffer(buffer, StreamBufferType::THINKING, true);
  ASSERT_EQ(kinds(steps), (std::vector<Kind>{Kind::END, Kind::ADD_TEXT, Kind::START}));
  EXPECT_EQ(steps[0].block_type, "text");
  EXPECT_EQ(steps[0].id, text_id);
  EXPECT_EQ(steps[2].block_type, "thinking");
  EXPECT_NE(steps[2].id, text_id);
  buffer.thinking = "hmm";
  auto done = switch_buffer(buffer, "", true);
  ASSERT_EQ(kinds(done), (std::vector<Kind>{Kind::END, Kind::ADD_THINKING}));
  EXPECT_EQ(done[1].text, "hmm");
}

TEST(StreamBufferFlow, AnOpenedBlockAlwaysGetsItsEnd) {
  StreamBuffer buffer;
  auto start = switch_buffer(buffer, StreamBufferType::TEXT, false);
  // TOOL_CALL opens no block, so switching to it only closes the text block.
  auto end = switch_buffer(buffer, StreamBufferType::TOOL_CALL, false);
  // Nothing arrived: no output item, but the start is closed.
  ASSERT_EQ(kinds(end), (std::vector<Kind>{Kind::END}));
  EXPECT_EQ(end[0].id, start[0].id);
  EXPECT_TRUE(buffer.id.empty());
  // Reasoning switched off: its block is closed without adding a Thinking.
  switch_buffer(buffer, StreamBufferType::THINKING, false);
  buffer.thinking = "ignored";
  EXPECT_EQ(kinds(switch_buffer(buffer, "", false)), (std::vector<Kind>{Kind::END}));
}

TEST(StreamBufferFlow, ToolCallsAreAssembledAndFlushed) {
  StreamBuffer buffer;
  // Tool calls open no block, so no START is emitted and the id stays empty until the stream sets
  // it.
  EXPECT_TRUE(switch_buffer(buffer, StreamBufferType::TOOL_CALL, false).empty());
  EXPECT_TRUE(buffer.id.empty());
  buffer.id = "0";
  buffer.tool_call = {{"id", "call_1"}, {"function", {{"name", "f"}, {"arguments", "{\"a\":"}}}};
  // Arguments arrive as a string appended across deltas, here "{\"a\":" + " 1}", and are parsed
  // only at flush.
  buffer.tool_call["function"]["arguments"] =
      buffer.tool_call["function"]["arguments"].get<std::string>() + " 1}";
  // Flushing parses the argument string into a JSON object and clears the buffer, so a second
  // flush emits nothing.
  auto steps = flush_tool_call_buffer(buffer);
  ASSERT_EQ(kinds(steps), (std::vector<Kind>{Kind::ADD_TOOL_CALL}));
  EXPECT_EQ(*steps[0].tool_call, (ToolCall{"call_1", "f", {{"a", 1}}, std::nullopt}));
  EXPECT_TRUE(buffer.tool_call.empty());
  EXPECT_TRUE(flush_tool_call_buffer(buffer).empty());

  buffer.tool_call = {{"id", "call_2"}, {"function", {{"name", "g"}, {"arguments", ""}}}};
  // Finishing the stream also flushes a pending tool call, and an empty argument string becomes
  // empty args.
  auto no_args = switch_buffer(buffer, "", false);
  ASSERT_EQ(no_args.size(), 1u);
  EXPECT_TRUE(no_args[0].tool_call->args.empty());
}

// The cases are unfinished JSON, arguments that are an array rather than an object, a function
// with no name, and no function at all. Each throws core::ValueError, not ValidationError.
TEST(StreamBufferFlow, MalformedToolCallsRaiseValueError) {
  const std::vector<Json> bad = {
      {{"id", "c"}, {"function", {{"name", "f"}, {"arguments", "{\"a\": "}}}},
      {{"id", "c"}, {"function", {{"name", "f"}, {"arguments", "[1, 2]"}}}},
      {{"id", "c"}, {"function", {{"arguments", "{}"}}}},
      {{"id", "c"}},
  };
  for (const auto& call : bad) {
    StreamBuffer buffer;
    buffer.type = StreamBufferType::TOOL_CALL;
    buffer.tool_call = call;
    EXPECT_THROW(flush_tool_call_buffer(buffer), core::ValueError) << call.dump();
  }
}

}  // namespace
}  // namespace tazu::inference::schema
