/*
 * Checks deprecation warnings. warn_deprecated logs one warning per name and returns whether it
 * logged. deprecated wraps a callable: each call still returns its result, but the warning is
 * logged only once. LogCapture collects the records made during each test.
 */
#include "tazu/core/deprecated.hpp"

#include <gtest/gtest.h>

#include "tazu/core/logger_manager.hpp"

namespace tazu::core {
namespace {

TEST(Deprecated, WarnsOncePerNameNamingTheRemoval) {
  LogCapture capture;
  const DeprecationInfo info{.deprecated_in = "0.5", .removed_in = "0.7", .details = "Use g instead."};
  EXPECT_TRUE(warn_deprecated("deprecated_test.f", info));
  // A second call with the same name logs nothing and returns false.
  EXPECT_FALSE(warn_deprecated("deprecated_test.f", info));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Warning);
  EXPECT_EQ(records[0].message,
            "'deprecated_test.f' is deprecated since version 0.5 and will be removed in version "
            "0.7. Use g instead.");
}

TEST(Deprecated, WrappedFunctionStillWorks) {
  LogCapture capture;
  auto add = deprecated({.deprecated_in = "0.5", .removed_in = "0.7"}, "deprecated_test.add",
                        [](int a, int b) { return a + b; });
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(add(1, 1), 2);
  EXPECT_EQ(capture.records().size(), 1u);
}

}  // namespace
}  // namespace tazu::core
