#include "tazu/inference/schema/thinking.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/inference/schema/mcp.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

template <typename F>
std::string failing_field(F&& build) {
  try {
    build();
  } catch (const ValidationError& e) {
    return e.field();
  }
  return "<none>";
}

TEST(ReasoningRecords, DefaultsAndOptionalOutput) {
  EXPECT_EQ(Thinking::from_json(Json::object()), Thinking{});
  EXPECT_EQ(failing_field([] { Thinking::from_json({{"thinking", 5}}); }), "thinking");

  MCPCall a = MCPCall::from_json(Json::object());
  MCPCall b;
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
