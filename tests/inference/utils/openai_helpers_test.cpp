/*
 * Tests small helpers for OpenAI-style responses: coercing a status code from JSON, building an
 * exception for an error embedded in a response body, deciding whether a base URL needs a model id
 * path, and shaping OpenRouter provider preferences.
 */
#include "tazu/inference/utils/openai_helpers.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/constants.hpp"

namespace tazu::inference::utils {
namespace {

TEST(CoerceOpenAIStatusCodeTest, Table) {
  // Only JSON integers and strings of ASCII digits coerce. Booleans, floats, signs, spaces, other
  // digit scripts and numbers too large to fit are refused. Leading zeros are dropped ("007" gives
  // 7), and a negative JSON integer passes.
  const std::vector<std::pair<Json, std::optional<std::int64_t>>> rows = {
      {true, std::nullopt},  {false, std::nullopt}, {404, 404},          {-1, -1},
      {0, 0},                {"429", 429},          {"007", 7},          {"", std::nullopt},
      {" 429", std::nullopt}, {"429 ", std::nullopt}, {"+429", std::nullopt}, {"-1", std::nullopt},
      {"4.0", std::nullopt}, {429.0, std::nullopt}, {nullptr, std::nullopt}, {Json::array({429}), std::nullopt},
      {Json::object(), std::nullopt}, {"99999999999999999999999", std::nullopt}, {"٤٢٩", std::nullopt},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(coerce_openai_status_code(value), expected) << value.dump();
}

TEST(BuildOpenAIEmbeddedErrorTest, MessageCodeStatusAndBody) {
  struct Case {
    Json message, code, status;
    std::string expected_message;
    Json expected_status;
  };
  const std::string fallback = "The model provider reported an error in the response.";
  // The message falls back to a fixed text when it is null or empty. status_code is the coerced
  // status when that is non-zero, else the coerced code, else null. So status 0 with code 500
  // gives 500, and status true with code 404 gives 404.
  const std::vector<Case> cases = {
      {nullptr, "x", nullptr, fallback, nullptr},
      {"", "x", nullptr, fallback, nullptr},
      {"Too many", "rate_limit_exceeded", "503", "Too many", 503},
      {"m", "429", nullptr, "m", 429},
      {"m", 500, 0, "m", 500},
      {"m", "server_error", 0, "m", nullptr},
      {"m", 404, true, "m", 404},
  };
  for (const auto& c : cases) {
    auto e = build_openai_embedded_error(c.message, c.code, c.status);
    EXPECT_STREQ(e.what(), c.expected_message.c_str());
    EXPECT_EQ(*e.attribute("code"), c.code);
    EXPECT_EQ(*e.attribute("status_code"), c.expected_status) << c.status.dump();
    // body is always present and null unless passed. The error is a plain builtins Exception with
    // no response.
    ASSERT_TRUE(e.has_attribute("body"));
    EXPECT_TRUE(e.attribute("body")->is_null());
    EXPECT_EQ(e.qualified_type_name(), "builtins.Exception");
    EXPECT_FALSE(e.response().has_value());
  }
  const Json body = {{"message", "m"}, {"metadata", {{"raw", "x"}}}};
  EXPECT_EQ(*build_openai_embedded_error("m", "c", nullptr, body).attribute("body"), body);
}

TEST(OpenAIModelIdPathTest, OnlyTheOpenAIEndpointHasNoPath) {
  const std::string openai(OPENAI_DEFAULT_URL);
  // Only the default OpenAI URL, with any number of trailing slashes, returns nullopt; other URLs
  // come back unchanged.
  EXPECT_EQ(get_openai_model_id_path(openai), std::nullopt);
  EXPECT_EQ(get_openai_model_id_path(openai + "/"), std::nullopt);
  EXPECT_EQ(get_openai_model_id_path(openai + "///"), std::nullopt);
  std::string upper = openai;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Comparison is exact apart from trailing slashes, so uppercase and a trailing space make it
  // another URL.
  EXPECT_EQ(get_openai_model_id_path(upper), upper);
  EXPECT_EQ(get_openai_model_id_path(openai + " "), openai + " ");
  EXPECT_EQ(get_openai_model_id_path("https://llm.internal/v1/"), "https://llm.internal/v1/");
  EXPECT_EQ(get_openai_model_id_path(""), "");
}

TEST(OpenRouterProviderConfigTest, Shapes) {
  // null stays null, and a string, even an empty one, becomes a one-item order list. An array
  // becomes the order list as it is, and an object is passed through unchanged.
  EXPECT_TRUE(build_openrouter_provider_config(nullptr).is_null());
  EXPECT_EQ(build_openrouter_provider_config("anthropic"), Json({{"order", {"anthropic"}}}));
  EXPECT_EQ(build_openrouter_provider_config(""), Json({{"order", {""}}}));
  EXPECT_EQ(build_openrouter_provider_config(Json::array()), Json({{"order", Json::array()}}));
  EXPECT_EQ(build_openrouter_provider_config(Json::array({"a", 1})), Json({{"order", {"a", 1}}}));
  const Json prefs = {{"order", {"a"}}, {"allow_fallbacks", false}};
  EXPECT_EQ(build_openrouter_provider_config(prefs), prefs);
}

}  // namespace
}  // namespace tazu::inference::utils
