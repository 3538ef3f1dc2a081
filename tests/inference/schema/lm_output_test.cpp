/*
 * Tests for LMOutput, an ordered list of typed items in outputs, with per-type views that filter
 * that list. It is filled by chained add_* builders and rendered by repr and str. Views skip items
 * whose type they do not know, while repr prints every item along with the token usage, duration,
 * finish details and metadata that are set.
 */
#include "tazu/inference/schema/lm_output.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

// Two default instances must not share their metadata or finish_details storage.
TEST(LMOutput, EmptyOutput) {
  LMOutput a, b;
  EXPECT_EQ(a.text(), "");
  EXPECT_FALSE(a.structured_output());
  EXPECT_TRUE(a.texts().empty() && a.tool_calls().empty() && a.attachments().empty() && a.thinkings().empty() &&
              a.citations().empty() && a.code_exec_results().empty() && a.mcp_calls().empty() &&
              a.structured_outputs().empty());
  // repr prints only what is set, so an empty output renders as "LMOutput()".
  EXPECT_EQ(a.repr(), "LMOutput()");
  a.metadata["k"] = 1;
  a.finish_details["r"] = 1;
  EXPECT_TRUE(b.metadata.empty() && b.finish_details.empty());
}

// Each builder returns the same object, and items keep call order whatever their kind. text()
// gives the first text, while texts() gives all of them.
TEST(LMOutput, BuildersChainInCallOrder) {
  LMOutput out;
  ToolCall call{.id = "c1", .name = "f"};
  LMOutput& same = out.add_thinking(Thinking{.thinking = "hmm"}).add_text("first").add_tool_call(call);
  EXPECT_EQ(&same, &out);
  ASSERT_EQ(out.outputs.size(), 3u);
  EXPECT_EQ(out.outputs[0].type, "thinking");
  EXPECT_EQ(out.outputs[1].type, "text");
  EXPECT_EQ(out.outputs[2].type, "tool_call");
  // A list of texts adds one item per string, taking outputs from 3 to 5; the empty list after it
  // adds nothing.
  out.add_text(std::vector<std::string>{"second", "third"});
  EXPECT_EQ(out.text(), "first");
  EXPECT_EQ(out.texts(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(out.tool_calls(), std::vector<ToolCall>{call});
  out.add_text(std::vector<std::string>{});
  EXPECT_EQ(out.outputs.size(), 5u);
}

// A JSON array passed to add_structured is spread into one item per element, and
// structured_output() returns the first. A StructuredRecord contributes only its fields mapping,
// so after the two array items the record sits at index 2.
TEST(LMOutput, StructuredListsSpreadAndMappingsMayBeText) {
  LMOutput out;
  out.add_structured(Json::array({Json{{"a", 1}}, Json{{"b", 2}}}));
  EXPECT_EQ(out.structured_outputs().size(), 2u);
  EXPECT_EQ(*out.structured_output(), (Json{{"a", 1}}));
  out.add_structured(StructuredRecord{.type_name = "Weather", .fields = {{"temp", 20}}});
  EXPECT_EQ(out.structured_outputs()[2], (Json{{"temp", 20}}));

  LMOutput mapping_text;
  // A mapping given to add_text is stored as a text item, and text() renders it in the quoted dict
  // form "{'k': 'v'}".
  mapping_text.add_text(Json{{"k", "v"}});
  EXPECT_EQ(mapping_text.outputs[0].type, "text");
  EXPECT_EQ(mapping_text.text(), "{'k': 'v'}");
}

TEST(LMOutput, BadValueLeavesOutputsUnchanged) {
  LMOutput out;
  out.add_text("kept");
  // The whole value is checked before anything is appended. A non-string list element or a null
  // attachment therefore throws and leaves exactly one item.
  EXPECT_THROW(out.add_text(Json::array({"fine", 5})), ValidationError);
  EXPECT_THROW(out.add_attachment(AttachmentPtr()), ValidationError);
  EXPECT_EQ(out.outputs.size(), 1u);
  // An item of unknown type stays in outputs and is skipped by the typed views, yet repr still
  // prints it.
  out.outputs.emplace_back("unknown_kind", std::string("x"));
  EXPECT_EQ(out.texts().size(), 1u);  // passed over by every view
  EXPECT_NE(out.repr().find("unknown_kind"), std::string::npos);
}

// repr puts outputs and token_usage on indented lines. A duration of 1.5 is shown while 0.0 is
// left out, and a TokenUsage is shown even with zero counts.
TEST(LMOutput, DebugTextForm) {
  LMOutput out;
  out.add_text("Hello");
  out.token_usage = TokenUsage({.input_tokens = 10, .output_tokens = 5});
  EXPECT_EQ(out.repr(),
            "LMOutput(\n"
            "    outputs=[\n"
            "        LMOutputItem(type='text', output='Hello')\n"
            "    ],\n"
            "    token_usage=TokenUsage(input_tokens=10, output_tokens=5, input_token_details=None, "
            "output_token_details=None)\n"
            ")");
  EXPECT_EQ(out.str(), out.repr());

  LMOutput timed;
  timed.duration = 1.5;
  EXPECT_EQ(timed.repr(), "LMOutput(\n    duration=1.5\n)");

  LMOutput quiet;
  quiet.duration = 0.0;
  quiet.token_usage = TokenUsage();  // shown even with zero counts
  EXPECT_EQ(quiet.repr(),
            "LMOutput(\n    token_usage=TokenUsage(input_tokens=0, output_tokens=0, input_token_details=None, "
            "output_token_details=None)\n)");

  LMOutput lines;
  lines.add_text("a\nb");
  lines.finish_details = {{"stop_reason", "end_turn"}};
  lines.metadata = {{"m", 1}};
  const std::string text = lines.repr();
  // Line feeds inside an item are escaped as "\n", keeping each item on one line.
  EXPECT_NE(text.find("LMOutputItem(type='text', output='a\\nb')"), std::string::npos);
  EXPECT_NE(text.find("finish_details={'stop_reason': 'end_turn'}"), std::string::npos);
  EXPECT_LT(text.find("finish_details"), text.find("metadata="));  // metadata comes last
}

// The attachment object is stored as given, but its logged form must not contain the signature
// value from the URL's query.
TEST(LMOutput, LoggedFormHidesSignedUrls) {
  auto signed_url = std::make_shared<attachment::URLAttachment>(attachment::URLAttachment::Params{
      .url = "https://bucket.example/out.png?X-Amz-Signature=deadbeef", .mime_type = "image/png"});
  LMOutput out;
  out.add_attachment(signed_url);
  EXPECT_EQ(out.attachments().front().get(), signed_url.get());
  EXPECT_EQ(out.repr().find("deadbeef"), std::string::npos);
}

}  // namespace
}  // namespace tazu::inference::schema
