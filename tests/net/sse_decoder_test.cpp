/*
 * Feeds server-sent-event streams to SseDecoder and compares the decoded events. Each stream is
 * decoded whole, one byte at a time and in random cuts, so the result must not depend on where
 * reads split the text. Further tests check the retry and last-event-id state kept across feed
 * calls. They also check that data complete within one piece is passed as a view into that piece.
 */
#include "tazu/net/sse_decoder.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tazu::net {
namespace {

// One table row: a label for the trace, the raw stream, and the expected events in order, each
// written as type, data and id.
struct Case {
  const char* name;
  std::string stream;
  std::vector<SseEvent> events;
};

// Feeds the stream split at the given ascending offsets, then the tail, then calls finish() so
// that a last event without its blank line is still flushed. For a 5-byte stream and cuts {2, 4},
// the pieces are bytes 0-1, 2-3 and 4.
std::vector<SseEvent> decode_in_pieces(const std::string& stream, const std::vector<std::size_t>& cuts) {
  SseDecoder d;
  std::vector<SseEvent> out;
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    for (auto& e : d.feed(std::string_view(stream).substr(start, cut - start))) out.push_back(e);
    start = cut;
  }
  for (auto& e : d.feed(std::string_view(stream).substr(start))) out.push_back(e);
  for (auto& e : d.finish()) out.push_back(e);
  return out;
}

TEST(SseDecoder, DecodesTheWireFormatInAnyPieces) {
  const std::vector<Case> cases = {
      {"multi-line data", "data: YHOO\ndata: +2\ndata: 10\n\n", {{"", "YHOO\n+2\n10", ""}}},
      {"comments and ids", ": test stream\n\ndata: first event\nid: 1\n\ndata:second event\nid\n\ndata:  third event\n\n",
       {{"", "first event", "1"}, {"", "second event", ""}, {"", " third event", ""}}},
      {"empty data fields", "data\n\ndata\ndata\n\n", {{"", "", ""}, {"", "\n", ""}}},
      {"optional space", "data:test\n\ndata: test\n\n", {{"", "test", ""}, {"", "test", ""}}},
      {"named events", "event: add\ndata: 73857293\n\nevent: remove\ndata: 2153\n\nevent: add\ndata: 113411\n\n",
       {{"add", "73857293", ""}, {"remove", "2153", ""}, {"add", "113411", ""}}},
      {"CRLF line ends", "event: a\r\ndata: 1\r\n\r\ndata: 2\r\n\r\n", {{"a", "1", ""}, {"", "2", ""}}},
      {"CR line ends", "data: 1\rdata: 2\r\rdata: 3\r\r", {{"", "1\n2", ""}, {"", "3", ""}}},
      {"mixed line ends", "data: a\r\ndata: b\rdata: c\n\r\n", {{"", "a\nb\nc", ""}}},
      {"no event without data", "event: ping\n\n: keep-alive\n\nid: 7\n\ndata: x\n\n", {{"", "x", "7"}}},
      {"id persists", "id: 5\ndata: a\n\ndata: b\n\nid:\ndata: c\n\n", {{"", "a", "5"}, {"", "b", "5"}, {"", "c", ""}}},
      {"unknown fields ignored", "foo: bar\ndata: x\nDATA: no\ndata\n\n", {{"", "x\n", ""}}},
      {"byte-order mark", "\xEF\xBB\xBF" "data: bom\n\n", {{"", "bom", ""}}},
      {"final event without blank line", "data: a\n\ndata: {\"done\":true}", {{"", "a", ""}, {"", "{\"done\":true}", ""}}},
      {"final event ended by one newline", "event: end\ndata: z\n", {{"end", "z", ""}}},
      {"chat stream", "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n",
       {{"", "{\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}", ""}, {"", "[DONE]", ""}}},
      {"responses stream", "event: response.output_text.delta\ndata: {\"delta\":\"He\"}\n\nevent: response.completed\ndata: {}\n\n",
       {{"response.output_text.delta", "{\"delta\":\"He\"}", ""}, {"response.completed", "{}", ""}}},
  };
  // A fixed seed makes the random cuts the same on every run, so a failure can be reproduced.
  std::mt19937 rng(42);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_in_pieces(c.stream, {}), c.events);
    std::vector<std::size_t> every_byte;
    // Cuts at every offset from 1 to size-1 give one-byte pieces, which split each CRLF pair and
    // the three-byte BOM.
    for (std::size_t i = 1; i < c.stream.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(decode_in_pieces(c.stream, every_byte), c.events);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::size_t> cuts;
      for (std::size_t i = 1; i < c.stream.size(); ++i) {
        if (rng() % 4 == 0) cuts.push_back(i);
      }
      EXPECT_EQ(decode_in_pieces(c.stream, cuts), c.events);
    }
  }
}

// An event with no event field reports type "message". A retry value that is not all digits, such
// as "3s", leaves the earlier value in place.
TEST(SseDecoder, KeepsRetryAndTypeDefaults) {
  SseDecoder d;
  auto events = d.feed("retry: 3000\ndata: x\n\nretry: 3s\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type(), "message");
  EXPECT_EQ(d.retry(), 3000);
  d.feed("retry: " + std::string(40, '3') + "\n\n");  // too long for the clock: ignored
  EXPECT_EQ(d.retry(), 3000);
  d.feed("id: abc\n\n");
  EXPECT_EQ(d.last_event_id(), "abc");
}

// A data line that is complete inside one piece reaches the callback as a view into that piece. An
// event that spans pieces must instead be kept by the decoder itself.
TEST(SseDecoder, PassesDataLinesInsideOnePieceWithoutCopying) {
  SseDecoder d;
  std::string piece = "data: payload\n\n";
  bool in_piece = false;
  d.feed(piece, [&](const SseEventView& e) {
    // Compares raw pointers to tell whether the view lies inside the piece's buffer.
    in_piece = e.data.data() >= piece.data() && e.data.data() < piece.data() + piece.size();
  });
  EXPECT_TRUE(in_piece);
  // Across pieces the event is kept, then delivered intact.
  std::string first = "data: a", second = "bc\n\n";
  std::string got;
  d.feed(first, [&](const SseEventView& e) { got = e.data; });
  first.assign(first.size(), '#');  // the decoder must not point into old pieces
  d.feed(second, [&](const SseEventView& e) { got = e.data; });
  EXPECT_EQ(got, "abc");
}

}  // namespace
}  // namespace tazu::net
