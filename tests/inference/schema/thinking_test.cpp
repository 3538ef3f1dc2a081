/*
 * Checks the defaults of Thinking and MCPCall. MCPCall's optional output tells unset from empty:
 * unset serialises as JSON null, an empty string stays an empty string, and the two records
 * compare unequal.
 */
#include "tazu/inference/schema/thinking.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inference/schema/failing_field.hpp"

#include "tazu/inference/schema/mcp.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using test_support::failing_field;

TEST(ReasoningRecords, DefaultsAndOptionalOutput) {
  EXPECT_EQ(Thinking::from_json(Json::object()), Thinking{});
  EXPECT_EQ(failing_field([] { Thinking::from_json({{"thinking", 5}}); }), "thinking");

  MCPCall a = MCPCall::from_json(Json::object());
  MCPCall b;
  // Each record owns its args map, so filling a leaves b empty.
  a.args["k"] = 1;
  EXPECT_TRUE(b.args.empty());
  EXPECT_FALSE(a.output.has_value());
  MCPCall empty_output;
  empty_output.output = "";
  EXPECT_NE(empty_output, MCPCall{});
  EXPECT_TRUE(MCPCall{}.to_json()["output"].is_null());
  EXPECT_EQ(empty_output.to_json()["output"], "");
}

}  // namespace
}  // namespace tazu::inference::schema
