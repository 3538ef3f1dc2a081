/*
 * Checks ToolCall and ToolResult JSON handling. ToolCall serialises its keys in the order id,
 * name, args, data, with null for missing data. Parsing requires the key args (not arguments), a
 * string id and an object args, and binary data round-trips. ToolResult requires output but
 * accepts an empty one.
 */
#include "tazu/inference/schema/tool_call.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inference/schema/failing_field.hpp"

#include "tazu/inference/schema/tool_result.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using test_support::failing_field;

TEST(ToolCallRecord, MappingFormAndValidation) {
  ToolCall call = ToolCall::from_json({{"id", "c1"}, {"name", "f"}, {"args", Json::object()}});
  EXPECT_FALSE(call.data.has_value());
  Json j = call.to_json();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "args", "data"}));
  EXPECT_TRUE(j["data"].is_null());

  EXPECT_EQ(failing_field([] {
              ToolCall::from_json({{"id", "c1"}, {"name", "f"}, {"arguments", Json::object()}});
            }),
            "args");
  EXPECT_EQ(failing_field([] { ToolCall::from_json({{"id", 1}, {"name", "f"}, {"args", {}}}); }),
            "id");
  EXPECT_EQ(failing_field([] {
              ToolCall::from_json({{"id", "c"}, {"name", "f"}, {"args", Json::array({1})}});
            }),
            "args");

  // with_data is a copy, so setting its data leaves call unchanged and the two compare unequal.
  ToolCall with_data = call;
  with_data.data = Bytes{1, 2, 3};
  EXPECT_EQ(ToolCall::from_json(with_data.to_json()), with_data);
  EXPECT_NE(with_data, call);
}

TEST(ToolResultRecord, OutputRequiredButMayBeEmpty) {
  // An empty output counts as present; only a missing key fails.
  EXPECT_EQ(ToolResult::from_json({{"id", "c1"}, {"output", ""}}), (ToolResult{"c1", ""}));
  EXPECT_EQ(failing_field([] { ToolResult::from_json({{"id", "c1"}}); }), "output");
}

}  // namespace
}  // namespace tazu::inference::schema
