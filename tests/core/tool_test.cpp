/*
 * Checks Tool::invoke: a Json object is passed to func as named arguments and its awaited result
 * is returned, a non-object raises TypeError, null counts as no arguments, and a tool with only a
 * schema raises NotImplemented.
 */
#include "tazu/core/tool.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::run_async;

Tool adder() {
  return Tool{.name = "add",
              .description = "Adds two numbers.",
              .input_schema = {{"type", "object"}},
              .func = [](const Json& args) -> Awaitable<Json> {
                if (!args.contains("x")) throw KeyError("x");
                // y defaults to 0 when absent, while a missing x raises KeyError, which the
                // null-argument test relies on.
                co_return args["x"].get<int>() + args.value("y", 0);
              }};
}

TEST(Tool, InvokePassesArgumentsByName) {
  EXPECT_EQ(run_async([] { return adder().invoke({{"x", 2}, {"y", 3}}); }), Json(5));
}

TEST(Tool, BadInvocationsRaiseTypedErrors) {
  Tool tool = adder();
  EXPECT_THROW(run_async([&] { return tool.invoke(Json::array({1, 2})); }), TypeError);
  EXPECT_THROW(run_async([&] { return tool.invoke(nullptr); }), KeyError);  // null means no arguments
  Tool schema_only{.name = "answer", .description = "Structured answer.", .input_schema = Json::object()};
  try {
    run_async([&] { return schema_only.invoke(); });
    FAIL() << "expected a failure";
  } catch (const NotImplemented&) {
  }
}

}  // namespace
}  // namespace tazu::core
