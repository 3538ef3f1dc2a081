/*
 * Tests the validation transformer, which checks an LMOutput for required item types and raises
 * MissingOutputItemError when they are absent. In ALL mode every required type must appear, and in
 * ANY mode at least one must. On success the same object comes back with its item vector
 * untouched. On failure, the message lists types in sorted order and the items stay. The
 * constructor rejects an empty set and any mode string but the exact lowercase names. Streamed
 * events pass through unchecked.
 */
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

using schema::ValidationOutputMode;

schema::LMOutput output_of(std::vector<schema::LMOutputItem> items) {
  schema::LMOutput output;
  output.outputs = std::move(items);
  return output;
}

TEST(ValidationOutputTransformer, ChecksRequiredTypesByMode) {
  struct Case {
    std::set<std::string> required;
    ValidationOutputMode mode;
    std::vector<schema::LMOutputItem> items;
    std::optional<std::string> error;  // nullopt: passes
  };
  // ALL mode lists only the missing types, while ANY mode lists every required type.
  const std::string all = "[ValidationOutputTransformer] Missing required LM output item types: ";
  const std::string any = "[ValidationOutputTransformer] At least one of these LM output item types must be present: ";
  // Unknown type names are not rejected: ALL reports them missing, while in ANY another present
  // type satisfies the check. An empty text still counts as a text item, and item order does not
  // matter.
  const std::vector<Case> cases = {
      {{"text", "structured"}, ValidationOutputMode::ALL, {testing::text_item("a")}, all + "structured."},
      {{"tool_call", "text", "citation"}, ValidationOutputMode::ALL, {}, all + "citation, text, tool_call."},
      {{"text", "structured"}, ValidationOutputMode::ANY, {testing::tool_call_item("f")}, any + "structured, text."},
      {{"text", "structured"}, ValidationOutputMode::ANY, {testing::structured_item({{"a", 1}})}, std::nullopt},
      {{"text"}, ValidationOutputMode::ALL, {testing::text_item("")}, std::nullopt},
      {{"text", "no_such_type"}, ValidationOutputMode::ALL, {testing::text_item("a")}, all + "no_such_type."},
      {{"text", "no_such_type"}, ValidationOutputMode::ANY, {testing::text_item("a")}, std::nullopt},
      {{"text", "tool_call"}, ValidationOutputMode::ALL, {testing::tool_call_item("f"), testing::text_item("a")},
       std::nullopt},
  };
  for (const auto& c : cases) {
    ValidationOutputTransformer validation(c.required, c.mode);
    auto output = output_of(c.items);
    // Keeping the data pointer catches a new vector being built, even one with equal contents.
    const auto* items_before = output.outputs.data();
    if (!c.error) {
      EXPECT_EQ(&validation.transform(output), &output);
      EXPECT_EQ(output.outputs.data(), items_before) << "item list replaced";
      continue;
    }
    try {
      validation.transform(output);
      ADD_FAILURE() << "passed: " << *c.error;
    } catch (const exceptions::MissingOutputItemError& e) {
      EXPECT_EQ(std::string(e.what()), *c.error);
      EXPECT_EQ(e.code(), "TAZU-INF-MISSING-OUTPUT-ITEM");
    }
    // A failed check must leave every item in place.
    EXPECT_EQ(output.outputs.size(), c.items.size());
  }
}

TEST(ValidationOutputTransformer, ConstructorChecksTypesAndMode) {
  try {
    // Braces give an empty set, which the constructor rejects before any output is seen.
    ValidationOutputTransformer empty({});
    ADD_FAILURE() << "empty set accepted";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "output_types must be a non-empty set of strings.");
  }
  // Mode strings match case-sensitively: any works, while ANY and unknown words raise ValueError.
  // The default mode is ALL.
  EXPECT_EQ(ValidationOutputTransformer({"text"}, "any").mode, ValidationOutputMode::ANY);
  EXPECT_EQ(ValidationOutputTransformer({"text"}).mode, ValidationOutputMode::ALL);
  EXPECT_THROW(ValidationOutputTransformer({"text"}, "ANY"), core::ValueError);
  EXPECT_THROW(ValidationOutputTransformer({"text"}, "some"), core::ValueError);
  EXPECT_EQ(ValidationOutputTransformer({"text"}).event_emitter, nullptr);
}

TEST(ValidationOutputTransformer, StreamedEventsPassUnchecked) {
  ValidationOutputTransformer validation({"structured"});
  // An event that could never satisfy the structured requirement still passes with its value and
  // id unchanged, since only final outputs are checked.
  auto events = validation.transform_event(schema::ResponseEvent::content("r", "partial"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, "partial");
  EXPECT_EQ(events[0].id, "r");
}

}  // namespace
}  // namespace tazu::inference::output_transformer
