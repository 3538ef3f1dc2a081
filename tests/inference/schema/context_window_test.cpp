#include "tazu/inference/schema/context_window.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inference/schema/failing_field.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using test_support::failing_field;

TEST(ContextWindowRecord, NonNegativeIndependentLimits) {
  EXPECT_EQ(ContextWindow::from_json(Json::object()), ContextWindow{});
  EXPECT_EQ(ContextWindow::from_json({{"max_input_tokens", 0}}).max_input_tokens, 0);
  EXPECT_EQ(failing_field([] { ContextWindow::from_json({{"max_input_tokens", -1}}); }),
            "max_input_tokens");
  EXPECT_EQ(failing_field([] { ContextWindow::from_json({{"max_output_tokens", -1}}); }),
            "max_output_tokens");
  EXPECT_EQ(failing_field([] { ContextWindow::from_json({{"max_output_tokens", "many"}}); }),
            "max_output_tokens");
  auto w = ContextWindow::from_json({{"max_input_tokens", 10}, {"max_output_tokens", 100}});
  EXPECT_EQ(w.max_output_tokens, 100);
}

}  // namespace
}  // namespace tazu::inference::schema
