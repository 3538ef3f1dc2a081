/*
 * Checks that the empty-input filter drops blank text contents from each message, leaving other
 * contents and metadata untouched. It checks that the input vector is left unchanged and that a
 * message left with no contents is rejected with a `core::ValueError`, whose text quotes the
 * message in a fixed format.
 */
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::input_transformer {
namespace {

using schema::Message;
using schema::MessageContent;
using schema::MessageRole;

// Fixed start of the rejection text; the quoted message follows it.
const std::string kPrefix = "Message must have at least one non-empty content. Invalid message: ";

// Text made only of whitespace, no-break space, ideographic space or the unit separator is
// dropped. Padded non-blank text is kept as is, with its padding. Tool calls, tool results with
// empty output and empty thinking blocks are kept. Empty input gives empty output.
TEST(FilterEmptyInputTransformer, DropsBlankTextsAndKeepsEverythingElse) {
  const schema::ToolCall call{.id = "c1", .name = "search"};
  const schema::ToolResult result{.id = "c1", .output = ""};
  const std::vector<Message> input = {
      Message(MessageRole::USER, {std::string(" \n\t"), std::string(" word "), std::string("")}, Json{{"k", "v"}}),
      Message(MessageRole::ASSISTANT, {call}),
      Message(MessageRole::USER, {result, std::string("\u00a0\u3000\u001f")}),
      Message(MessageRole::SYSTEM, {schema::Thinking{.thinking = ""}}),
  };
  // A copy taken before the call, so the final check proves that `transform` did not edit its
  // argument.
  const std::vector<Message> before = input;

  FilterEmptyInputTransformer filter;
  auto output = filter.transform(input);
  ASSERT_EQ(output.size(), 4u);
  EXPECT_EQ(output[0], Message(MessageRole::USER, {std::string(" word ")}, Json{{"k", "v"}}));
  EXPECT_EQ(output[1], Message(MessageRole::ASSISTANT, {call}));
  EXPECT_EQ(output[2], Message(MessageRole::USER, {result}));
  EXPECT_EQ(output[3], input[3]);
  EXPECT_EQ(input, before);
  EXPECT_TRUE(filter.transform({}).empty());
}

// An earlier valid message does not prevent the error, and the characters 0x1C to 0x1E count as
// blank. A message that starts with no contents is rejected too. The input's contents keep their
// size afterwards.
TEST(FilterEmptyInputTransformer, RejectsAMessageLeftWithoutContents) {
  const std::vector<std::vector<MessageContent>> cases = {
      {std::string("")},
      {std::string(" \t\r\n")},
      {std::string("\u00a0"), std::string("\u3000"), std::string("\u001c\u001d\u001e")},
      {},
  };
  for (const auto& contents : cases) {
    const std::vector<Message> input = {Message::user(std::string("fine")), Message(MessageRole::USER, contents)};
    try {
      FilterEmptyInputTransformer().transform(input);
      ADD_FAILURE() << "accepted " << contents.size() << " contents";
    } catch (const core::ValueError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(kPrefix)) << e.what();
    }
    EXPECT_EQ(input[1].contents.size(), contents.size());
  }
}

// The error text spells out role, contents and metadata in Python form. Changing the message's
// printing changes this exact string.
TEST(FilterEmptyInputTransformer, ErrorQuotesTheMessage) {
  try {
    FilterEmptyInputTransformer().transform({Message(MessageRole::ASSISTANT, {std::string("  ")}, Json{{"n", 1}})});
    FAIL() << "expected ValueError";
  } catch (const core::ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              kPrefix + "role=<MessageRole.ASSISTANT: 'assistant'> contents=['  '] metadata={'n': 1}");
  }
}

}  // namespace
}  // namespace tazu::inference::input_transformer
