// Test helper: the field a record's validation names when `build` fails, or
// "<none>" when it succeeds.
//   EXPECT_EQ(failing_field([] { Thinking::from_json({{"thinking", 5}}); }), "thinking");
#pragma once
#include <string>

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::test_support {

template <typename F>
std::string failing_field(F&& build) {
  try {
    build();
  } catch (const ValidationError& e) {
    return e.field();
  }
  return "<none>";
}

}  // namespace tazu::inference::schema::test_support
