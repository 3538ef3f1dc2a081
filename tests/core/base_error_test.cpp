/*
 * Checks BaseError's message, its debug-info object built up with update, the optional code that
 * subclasses override, and the verbose text form. A null debug info becomes an empty object, while
 * an array raises TypeError.
 */
#include "tazu/core/base_error.hpp"

#include <gtest/gtest.h>

namespace tazu::core {
namespace {

// Overrides code and type_name, so the test can show that a subclass's code reaches callers
// through the base interface.
class CodedError : public BaseError {
 public:
  using BaseError::BaseError;
  std::optional<std::string_view> code() const noexcept override { return "E42"; }
  std::string_view type_name() const noexcept override { return "CodedError"; }
};

TEST(BaseError, MessageDebugInfoAndCode) {
  DebugInfo info = {{"class_name", "OpenAILMInvoker"}};
  info.update({{"status", 500}});
  const BaseError error("Request failed.", info);
  EXPECT_STREQ(error.what(), "Request failed.");
  EXPECT_EQ(error.debug_info(), (Json{{"class_name", "OpenAILMInvoker"}, {"status", 500}}));
  EXPECT_EQ(error.debug_info().begin().key(), "class_name");  // order kept
  EXPECT_FALSE(error.code());
  EXPECT_EQ(error.verbose(),
            "BaseError: Request failed.\n{\n  \"class_name\": \"OpenAILMInvoker\",\n  \"status\": 500\n}");
  EXPECT_EQ(CodedError("x").code(), "E42");
  EXPECT_TRUE(BaseError("x", nullptr).debug_info().is_object());
  EXPECT_THROW(BaseError("x", Json::array()), TypeError);
}

}  // namespace
}  // namespace tazu::core
