// The message of the core::ValueError that `f` raises; fails the calling test
// when it raises none.
//   EXPECT_EQ(value_error([&] { builder.format(vars); }), "Missing required keys: {'name'}");
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::prompt_builder {

template <class F>
std::string value_error(F&& f) {
  try {
    f();
  } catch (const core::ValueError& e) {
    return e.message();
  }
  ADD_FAILURE() << "no ValueError";
  return {};
}

}  // namespace tazu::inference::prompt_builder
