/*
 * Tests the think-tag transformer, which splits text at <think> and </think> into thinking and
 * response parts. It does this both on a finished LMOutput and on a stream of response events. In
 * the final output, each part becomes a Thinking item or a text item, empty parts disappear, and
 * other item types stay untouched. In a stream, each part becomes a block of start, content and
 * end events with its own new id. Text that could still begin a tag is held back until it is
 * settled or the response ends. Helpers rebuild blocks from the events so the stream can be
 * compared with the final output at every way of cutting a sample into chunks.
 */
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

using schema::ResponseEvent;
using schema::ThinkingEvent;
using testing::EventCollector;
using testing::emit_all;
using testing::text_item;

// One block as a reader of the stream sees it, or one item of the output.
struct Piece {
  std::string kind;  // "response" or "thinking"
  std::string text;
  bool operator==(const Piece&) const = default;
};
// Lets gtest print Piece values in failure messages, with the text quoted.
std::ostream& operator<<(std::ostream& os, const Piece& p) { return os << p.kind << ":" << ::testing::PrintToString(p.text); }

// Accepts only 36-character lowercase hex ids with dashes at 8, 13, 18 and 23 and the digit 4 at
// index 14; the variant digit is not checked.
bool is_uuid4(const std::string& id) {
  if (id.size() != 36 || id[14] != '4') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && std::string("0123456789abcdef").find(id[i]) == std::string::npos) return false;
  }
  return true;
}

// Checks the block structure (start, contents, end, one block at a time, all
// with the block's own new id) and returns each block with its joined text.
std::vector<Piece> blocks_of(const std::vector<core::Event>& events) {
  std::vector<Piece> blocks;
  std::set<std::string> ids;
  std::string open_id;
  for (const auto& e : events) {
    const std::string type = e.type;
    const bool start = type.ends_with("_start");
    const bool end = type.ends_with("_end");
    // Removes _start (6 characters) or _end (4 characters); thinking_start gives thinking, and a
    // content event keeps its type as the kind.
    const std::string kind = start ? type.substr(0, type.size() - 6) : end ? type.substr(0, type.size() - 4) : type;
    EXPECT_TRUE(kind == "response" || kind == "thinking") << type;
    EXPECT_TRUE(e.id.has_value()) << type;
    // value_or keeps the loop running when an id is missing, after the expectation above has
    // already failed.
    const std::string id = e.id.value_or("");
    if (start) {
      // Blocks may not nest: open_id is non-empty exactly while a block is open.
      EXPECT_TRUE(open_id.empty()) << "block opened inside another";
      EXPECT_EQ(e.value, "");
      EXPECT_TRUE(is_uuid4(id)) << id;
      // insert reports false for an id seen before, so every block must bring a new id.
      EXPECT_TRUE(ids.insert(id).second) << "id reused: " << id;
      blocks.push_back({kind, ""});
      open_id = id;
    } else {
      EXPECT_FALSE(open_id.empty()) << type << " outside a block";
      EXPECT_EQ(id, open_id);
      // Guards back(), so a stream that starts with content instead of a start event fails an
      // expectation instead of crashing.
      if (!blocks.empty()) {
        EXPECT_EQ(blocks.back().kind, kind);
      }
      if (end) {
        EXPECT_EQ(e.value, "");
        open_id.clear();
      } else if (!blocks.empty()) {
        // Content events must carry text, so empty chunks must not reach the sink.
        EXPECT_FALSE(e.value.get<std::string>().empty()) << "empty content event";
        blocks.back().text += e.value.get<std::string>();
      }
    }
  }
  EXPECT_TRUE(open_id.empty()) << "stream left a block open";
  return blocks;
}

std::vector<Piece> pieces_of(const schema::LMOutput& output) {
  std::vector<Piece> pieces;
  for (const auto& item : output.outputs) {
    if (item.type == "thinking") {
      const auto& t = std::get<schema::Thinking>(item.output);
      // Thinking items built from tags carry only the text, with id, type and data left empty.
      EXPECT_TRUE(t.id.empty() && t.type.empty() && t.data.empty());
      pieces.push_back({"thinking", t.thinking});
    } else {
      // Any other item is read as a string, so callers pass only text and thinking items.
      pieces.push_back({"response", std::get<std::string>(item.output)});
    }
  }
  return pieces;
}

std::vector<core::Event> stream_of(const std::vector<std::string>& chunks) {
  // All chunks go into one provider response block; blocks_of then requires new uuid4 ids on the
  // output, so the provider id is not kept.
  std::vector<core::Event> events = {ResponseEvent::start("provider")};
  for (const auto& chunk : chunks) events.push_back(ResponseEvent::content("provider", chunk));
  events.push_back(ResponseEvent::end("provider"));
  return events;
}

// Streams the chunks through a real emitter and returns what reached it.
std::vector<core::Event> run_stream(ThinkTagOutputTransformer& think, const std::vector<std::string>& chunks) {
  EventCollector sink;
  // The emitter is set on the public field after construction, instead of being passed to the
  // constructor.
  think.event_emitter = sink.emitter;
  emit_all(think, stream_of(chunks));
  return sink.events;
}

TEST(ThinkTagOutputTransformer, SplitsATextItemIntoThinkingAndText) {
  ThinkTagOutputTransformer think;
  schema::LMOutput output;
  output.outputs = {text_item("<think>I'm thinking...</think>I'm responding...")};
  think.transform(output);
  EXPECT_EQ(pieces_of(output), (std::vector<Piece>{{"thinking", "I'm thinking..."}, {"response", "I'm responding..."}}));
  EXPECT_EQ(testing::item_types(output), (std::vector<std::string>{"thinking", "text"}));
}

TEST(ThinkTagOutputTransformer, TextItemCases) {
  struct Case {
    std::string text;
    std::vector<Piece> pieces;
  };
  // Empty parts give no item, and a stray </think> outside thinking stays text. A nested <think>
  // inside thinking stays literal. An unclosed <think> still yields its thinking text, and
  // whitespace around tags is kept.
  const std::vector<Case> cases = {
      {"", {}},
      {"<think></think>", {}},
      {"plain", {{"response", "plain"}}},
      {"a</think>b", {{"response", "a</think>b"}}},
      {"<think>a<think>b</think>c", {{"thinking", "a<think>b"}, {"response", "c"}}},
      {"<think>unclosed", {{"thinking", "unclosed"}}},
      {"x<think> t </think>\ny", {{"response", "x"}, {"thinking", " t "}, {"response", "\ny"}}},
      {"<thi nk>", {{"response", "<thi nk>"}}},
  };
  for (const auto& c : cases) {
    ThinkTagOutputTransformer think;
    schema::LMOutput output;
    output.outputs = {text_item(c.text)};
    think.transform(output);
    EXPECT_EQ(pieces_of(output), c.pieces) << c.text;
  }
}

TEST(ThinkTagOutputTransformer, TextItemsAreIndependentAndOtherItemsStay) {
  ThinkTagOutputTransformer think;
  schema::LMOutput output;
  // Each text item is parsed on its own: the first ends inside thinking, yet the third starts as
  // response again, so its </think> stays literal.
  output.outputs = {text_item("<think>open"), testing::tool_call_item("f"), text_item("after</think>still text")};
  think.transform(output);
  ASSERT_EQ(output.outputs.size(), 3u);
  EXPECT_EQ(output.outputs[0].type, "thinking");
  EXPECT_EQ(std::get<schema::ToolCall>(output.outputs[1].output).name, "f");
  EXPECT_EQ(output.outputs[2].type, "text");
  EXPECT_EQ(std::get<std::string>(output.outputs[2].output), "after</think>still text");
}

TEST(ThinkTagOutputTransformer, StreamOfFourChunksYieldsEightEvents) {
  ThinkTagOutputTransformer think;
  // The third chunk crosses </think>, so it gives one thinking content and one response content,
  // and the block change falls between them; with start and end events this makes eight.
  auto events = run_stream(think, {"<think>", "I'm thinking...", "leading text</think>trailing text", "I'm responding..."});
  ASSERT_EQ(events.size(), 8u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"thinking_start", ""},          {"thinking", "I'm thinking..."}, {"thinking", "leading text"},
      {"thinking_end", ""},            {"response_start", ""},          {"response", "trailing text"},
      {"response", "I'm responding..."}, {"response_end", ""}};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, expected[i].first) << i;
    EXPECT_EQ(events[i].value, expected[i].second) << i;
  }
  const std::string t = events[0].id.value_or(""), r = events[4].id.value_or("");
  EXPECT_TRUE(is_uuid4(t) && is_uuid4(r));
  EXPECT_NE(t, r);
  for (int i : {1, 2, 3}) EXPECT_EQ(events[i].id, t);
  for (int i : {5, 6, 7}) EXPECT_EQ(events[i].id, r);
  // After response_end the per-stream state is cleared, so the instance is ready for another
  // stream.
  EXPECT_TRUE(think.response_id.empty() && think.thinking_id.empty() && !think.thinking);
}

TEST(ThinkTagOutputTransformer, StreamEdgeCases) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> types;
  };
  // No chunks, or one empty chunk, give no events, not even an empty response block. A thinking
  // block left open is closed at response end. An empty thinking block still emits its start and
  // end.
  const std::vector<Case> cases = {
      {{}, {}},
      {{""}, {}},
      {{"<think>never closed"}, {"thinking_start", "thinking", "thinking_end"}},
      {{"<think></think>"}, {"thinking_start", "thinking_end"}},
      {{"a<think>b</think>c<think>d</think>e"},
       {"response_start", "response", "response_end", "thinking_start", "thinking", "thinking_end", "response_start",
        "response", "response_end", "thinking_start", "thinking", "thinking_end", "response_start", "response",
        "response_end"}},
  };
  for (const auto& c : cases) {
    ThinkTagOutputTransformer think;
    auto events = run_stream(think, c.chunks);
    std::vector<std::string> types;
    for (const auto& e : events) types.push_back(e.type);
    EXPECT_EQ(types, c.types) << ::testing::PrintToString(c.chunks);
    // Called only for its structural expectations on blocks and ids; the returned pieces are not
    // needed here.
    blocks_of(events);
  }
}

TEST(ThinkTagOutputTransformer, OtherEventsPassUnchangedWhileABlockStaysOpen) {
  EventCollector sink;
  ThinkTagOutputTransformer think(sink.emitter);
  core::Event activity = testing::event_of("activity");
  activity.metadata = Json{{"tool", "search"}};
  // The stream starts with content and no response_start, and a foreign thinking event and an
  // activity event arrive while the transformer's thinking block is open.
  emit_all(think, {ResponseEvent::content("p", "<think>a"), ThinkingEvent::content("provider", "own thinking"),
                   activity, ResponseEvent::content("p", "b</think>c"), ResponseEvent::end("p")});
  std::vector<std::string> types = sink.types();
  // The foreign events pass through inside the open block without closing it; only the later
  // </think> ends it.
  EXPECT_EQ(types, (std::vector<std::string>{"thinking_start", "thinking", "thinking", "activity", "thinking",
                                             "thinking_end", "response_start", "response", "response_end"}));
  // The provider's own events are the same events.
  EXPECT_EQ(sink.events[2].id, "provider");
  EXPECT_EQ(sink.events[2].value, "own thinking");
  EXPECT_EQ(sink.events[3].metadata, (Json{{"tool", "search"}}));
  // The transformer's thinking block spans them.
  EXPECT_EQ(sink.events[1].id, sink.events[4].id);
}

// The sample holds two thinking blocks, a stray closing tag and a "<" that
// looks like the start of a tag, outside and inside thinking, and ends in one.
const std::string kSample =
    "Intro</think> <think>plan A</think>Answer <b>42</b>.\n<think>check <think> twice</th</think> done<";
// In kSample the stray </think> stays response text, while the inner <think> and the partial </th
// stay inside thinking. The trailing < is finally released as text.
const std::vector<Piece> kSamplePieces = {{"response", "Intro</think> "},
                                          {"thinking", "plan A"},
                                          {"response", "Answer <b>42</b>.\n"},
                                          {"thinking", "check <think> twice</th"},
                                          {"response", " done<"}};

TEST(ThinkTagOutputTransformer, FinalOutputOfTheSample) {
  ThinkTagOutputTransformer think;
  schema::LMOutput output;
  output.outputs = {text_item(kSample)};
  think.transform(output);
  EXPECT_EQ(pieces_of(output), kSamplePieces);
}

TEST(ThinkTagOutputTransformer, StreamAgreesWithOutputAtEveryChunkBoundary) {
  // Every cut from 0 to the full length, including empty first or last chunks, must give the same
  // blocks as the unsplit text.
  for (std::size_t i = 0; i <= kSample.size(); ++i) {
    ThinkTagOutputTransformer think;
    auto events = run_stream(think, {kSample.substr(0, i), kSample.substr(i)});
    EXPECT_EQ(blocks_of(events), kSamplePieces) << "split at " << i;
    // The same instance then transforms the final output of its stream.
    schema::LMOutput output;
    output.outputs = {text_item(kSample)};
    // Reusing the streamed instance checks that leftover stream state does not change the final
    // transform.
    think.transform(output);
    EXPECT_EQ(pieces_of(output), kSamplePieces);
  }
}

TEST(ThinkTagOutputTransformer, StreamAgreesWithOutputAtEveryPairOfChunkBoundaries) {
  for (std::size_t i = 0; i <= kSample.size(); ++i) {
    // j starts at i, so empty middle chunks are covered too; the run count grows with the square
    // of the sample length.
    for (std::size_t j = i; j <= kSample.size(); ++j) {
      ThinkTagOutputTransformer think;
      auto events = run_stream(think, {kSample.substr(0, i), kSample.substr(i, j - i), kSample.substr(j)});
      // ASSERT stops at the first failing pair instead of reporting every later one.
      ASSERT_EQ(blocks_of(events), kSamplePieces) << "split at " << i << " and " << j;
    }
  }
}

TEST(ThinkTagOutputTransformer, StreamOfSingleCharacters) {
  std::vector<std::string> chunks;
  // One character per chunk means every tag arrives split, so partial tags must be held across
  // chunk after chunk.
  for (char c : kSample) chunks.emplace_back(1, c);
  ThinkTagOutputTransformer think;
  EXPECT_EQ(blocks_of(run_stream(think, chunks)), kSamplePieces);
}

TEST(ThinkTagOutputTransformer, HeldBackPartialTagIsSentAtResponseEnd) {
  ThinkTagOutputTransformer think;
  EventCollector sink;
  think.event_emitter = sink.emitter;
  // <thi could still become <think>, so only "x " goes out and the rest is held back.
  emit_all(think, {ResponseEvent::content("p", "x <thi")});
  // Only the text that cannot be part of a tag went out so far.
  ASSERT_EQ(sink.types(), (std::vector<std::string>{"response_start", "response"}));
  EXPECT_EQ(sink.events[1].value, "x ");
  // At response_end the held text can no longer become a tag, so it goes out as its own response
  // event before the end event.
  emit_all(think, {ResponseEvent::end("p")});
  EXPECT_EQ(sink.types(), (std::vector<std::string>{"response_start", "response", "response", "response_end"}));
  EXPECT_EQ(sink.events[2].value, "<thi");
}

}  // namespace
}  // namespace tazu::inference::output_transformer
