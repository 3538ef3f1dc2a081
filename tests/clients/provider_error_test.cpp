#include "tazu/clients/provider_error.hpp"

#include <gtest/gtest.h>

namespace tazu::clients {
namespace {

TEST(ProviderErrorTest, CarriesTypesReplyAndAttributes) {
  ProviderError e("Rate limit reached", {"openai.RateLimitError", "openai.APIStatusError", "openai.APIError"},
                  core::ErrorResponse{429, {{"error", {{"type", "requests"}}}}, {{"retry-after", "3"}}},
                  {{"code", "rate_limit_exceeded"}, {"param", nullptr}});
  EXPECT_STREQ(e.what(), "Rate limit reached");
  EXPECT_EQ(e.qualified_type_name(), "openai.RateLimitError");
  EXPECT_EQ(e.type_name(), "RateLimitError");
  EXPECT_TRUE(e.is_a("openai.APIError"));
  EXPECT_EQ(e.status_code(), 429);
  EXPECT_EQ(e.response()->header("retry-after"), "3");
  ASSERT_NE(e.attribute("code"), nullptr);
  EXPECT_EQ(*e.attribute("code"), "rate_limit_exceeded");
  // An attribute set to none exists and is null; a missing one is absent.
  ASSERT_TRUE(e.has_attribute("param"));
  EXPECT_TRUE(e.attribute("param")->is_null());
  EXPECT_FALSE(e.has_attribute("type"));

  ProviderError bare("boom", {}, std::nullopt, Json::array({1}));
  EXPECT_EQ(bare.qualified_type_name(), "builtins.Exception");
  EXPECT_TRUE(bare.attributes().is_object());
  EXPECT_FALSE(bare.status_code().has_value());
  const core::LibraryError& as_library = bare;
  EXPECT_EQ(as_library.library_types().size(), 1u);
}

}  // namespace
}  // namespace tazu::clients
