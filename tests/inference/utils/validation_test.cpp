/*
 * Tests three validation helpers. validate_trace_attributes keeps only the string, boolean,
 * signed-integer and floating values, in input order, and logs one warning for each entry it
 * drops. validate_os accepts the running platform when it starts with any listed system, and
 * otherwise throws OSError with a message listing those systems. The deprecated is_valid_url gives
 * the same answer as core::is_valid_url and warns on every call. Each test that checks logging
 * creates a LogCapture first, because it collects only the records emitted after it is
 * constructed.
 */
#include "tazu/inference/utils/validation.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/url_validation.hpp"

namespace tazu::inference::utils {
namespace {

// A fixed logger name lets the trace-attribute test confirm that each warning came from the logger
// it passed in.
core::Logger test_logger() { return core::LoggerManager().get_logger("tests.validation"); }

TEST(ValidateTraceAttributesTest, KeepsScalarsInOrderAndWarnsForEachOther) {
  core::LogCapture capture;
  // Both a missing value and an empty object give an empty result, and neither one logs anything.
  EXPECT_TRUE(validate_trace_attributes(std::nullopt, test_logger()).empty());
  EXPECT_TRUE(validate_trace_attributes(Json::object(), test_logger()).empty());
  EXPECT_TRUE(capture.records().empty());

  // The input mixes kept scalars with a list, a null, a nested object and the largest unsigned
  // 64-bit integer. That integer cannot be held as a signed 64-bit value, so it is dropped even
  // though it is an integer.
  const Json input = {{"text", "a"},       {"tags", {"x", "y"}}, {"flag", true}, {"missing", nullptr},
                      {"count", 3},        {"ratio", 0.5},       {"meta", {{"k", 1}}},
                      {"big", 18446744073709551615ull}};
  // The copy shows that validation reads its input without changing it.
  const Json before = input;
  auto out = validate_trace_attributes(input, test_logger());
  EXPECT_EQ(input, before);
  // Only the four scalar entries survive, still in input order, and the integer 3 is stored as
  // std::int64_t.
  const TraceAttributes expected = {{"text", std::string("a")},
                                    {"flag", true},
                                    {"count", std::int64_t{3}},
                                    {"ratio", 0.5}};
  EXPECT_EQ(out, expected);
  // Every captured record must be a warning from the test logger. Their messages must follow the
  // order of the dropped keys and name each value's type as 'list', 'NoneType', 'dict' or 'int'.
  std::vector<std::string> warnings;
  for (const auto& r : capture.records()) {
    EXPECT_EQ(r.level, core::LogLevel::Warning);
    EXPECT_EQ(r.logger, "tests.validation");
    warnings.push_back(r.message);
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Skipping trace attribute 'tags' with unsupported value type 'list'.",
                          "Skipping trace attribute 'missing' with unsupported value type 'NoneType'.",
                          "Skipping trace attribute 'meta' with unsupported value type 'dict'.",
                          "Skipping trace attribute 'big' with unsupported value type 'int'.",
                      }));
}

// This test assumes a Linux host. An exact name, an empty string and the list {"win", "lin"} all
// pass, the last one because "lin" is a prefix of "linux".
TEST(ValidateOsTest, PrefixMatchAndMessages) {
  EXPECT_EQ(platform_identifier(), "linux");
  EXPECT_NO_THROW(validate_os("linux", "LinuxMicInputStreamer"));
  EXPECT_NO_THROW(validate_os("", "AnyStreamer"));
  EXPECT_NO_THROW(validate_os(std::vector<std::string>{"win", "lin"}, "X"));
  struct Case {
    std::vector<std::string> supported;
    std::string message;
  };
  // Listed systems are joined with ", " in the order given. An empty list gets its own message.
  const std::vector<Case> cases = {
      {{"win"},
       "The 'WindowsMicInputStreamer' is only supported on the following systems: win."},
      {{"win", "darwin"},
       "The 'WindowsMicInputStreamer' is only supported on the following systems: win, darwin."},
      {{}, "The 'WindowsMicInputStreamer' is not supported on any operating system."},
  };
  for (const auto& c : cases) {
    try {
      validate_os(c.supported, "WindowsMicInputStreamer");
      // This line runs only if validate_os did not throw, so reaching it fails the case.
      ADD_FAILURE() << c.message;
    } catch (const core::OSError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// Three URLs lead to three matching warnings, one for each call. Records with other messages are
// ignored, so unrelated logging cannot change the count.
TEST(DeprecatedIsValidUrlTest, WarnsOnEveryCallAndDelegates) {
  core::LogCapture capture;
  const std::vector<std::string> urls = {"https://example.com/a", "http://127.0.0.1/", "not a url"};
  for (const auto& url : urls) EXPECT_EQ(is_valid_url(url), core::is_valid_url(url)) << url;
  int warnings = 0;
  for (const auto& r : capture.records()) {
    if (r.message ==
        "Importing 'is_valid_url' from 'tazu_inference.utils.validation' is deprecated. Please use 'from "
        "tazu_core.utils import is_valid_url' instead. This import path will be removed in v0.7.0.") {
      EXPECT_EQ(r.logger, "tazu_inference.utils.validation");
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 3);
}

}  // namespace
}  // namespace tazu::inference::utils
