// What a content-policy call raises, as the tests compare it: the field of a
// ValidationError, the message of any other invalid-value error, or "<none>".
//   EXPECT_EQ(error_of([&] { constraint.enforce(item); }), "Size is now ...");
#pragma once
#include <functional>
#include <string>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::content_policy {

inline std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ValidationError& e) {
    return "ValidationError:" + e.field();
  } catch (const core::ValueError& e) {
    return e.what();
  }
  return "<none>";
}

}  // namespace tazu::inference::schema::content_policy
