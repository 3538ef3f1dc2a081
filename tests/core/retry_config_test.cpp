/*
 * Tests RetryConfig. By default it makes one attempt with no time-out. model_validate reads a JSON
 * mapping, accepts numbers and booleans given as text, and rejects bad input with a ValueError
 * naming the field. The with_ methods and model_copy return changed copies and leave the source as
 * it was.
 */
#include "tazu/core/retry_config.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {
namespace {

TEST(RetryConfig, DefaultsMakeNoRetryAndNoTimeout) {
  RetryConfig cfg{.timeout = 30.0};
  EXPECT_EQ(cfg.timeout, 30.0);
  // A max_retries of 0 means only the first attempt runs.
  EXPECT_EQ(cfg.max_retries, 0);
  EXPECT_TRUE(cfg.error_translators.empty());
  EXPECT_EQ(RetryConfig{}.timeout, std::nullopt);
}

TEST(RetryConfig, ModelValidateAcceptsValidMappings) {
  auto cfg = RetryConfig::model_validate(
      {{"timeout", 10}, {"max_retries", 3}, {"base_delay", 0.5}, {"max_delay", 4}, {"jitter", false}});
  EXPECT_EQ(cfg.timeout, 10.0);
  EXPECT_EQ(cfg.max_retries, 3);
  EXPECT_EQ(cfg.base_delay, 0.5);
  EXPECT_EQ(cfg.max_delay, 4.0);
  EXPECT_FALSE(cfg.jitter);
  // Values as text (for example from a spreadsheet) are read as numbers.
  auto text = RetryConfig::model_validate({{"timeout", "2.5"}, {"max_retries", "2"}, {"jitter", "True"}});
  EXPECT_EQ(text.timeout, 2.5);
  EXPECT_EQ(text.max_retries, 2);
  EXPECT_TRUE(text.jitter);
  // A null timeout and an absent one both mean no time-out.
  EXPECT_EQ(RetryConfig::model_validate({{"timeout", nullptr}}).timeout, std::nullopt);
  EXPECT_EQ(RetryConfig::model_validate(Json::object()).timeout, std::nullopt);
  // A whole-valued double is accepted as a count, while 1.5 below is not.
  EXPECT_EQ(RetryConfig::model_validate({{"max_retries", 2.0}}).max_retries, 2);
}

TEST(RetryConfig, ModelValidateRejectsInvalidInputNamingTheField) {
  // Each case pairs an input with text its error must contain: a non-object is named as not a
  // mapping, overflowing text such as 1e999 is rejected, and an unknown key such as retries is
  // named.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::array(), "mapping"},
      {"30", "mapping"},
      {{{"timeout", -1}}, "'timeout'"},
      {{{"timeout", "abc"}}, "'timeout'"},
      {{{"timeout", true}}, "'timeout'"},
      {{{"timeout", "1e999"}}, "'timeout'"},
      {{{"max_retries", 1.5}}, "'max_retries'"},
      {{{"max_retries", -1}}, "'max_retries'"},
      {{{"max_retries", 1e12}}, "'max_retries'"},
      {{{"base_delay", -0.1}}, "'base_delay'"},
      {{{"jitter", "maybe"}}, "'jitter'"},
      {{{"error_translators", Json::array({1})}}, "'error_translators'"},
      {{{"retries", 3}}, "'retries'"},
  };
  for (const auto& [input, field] : cases) {
    try {
      RetryConfig::model_validate(input);
      ADD_FAILURE() << "accepted " << input.dump();
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
    }
  }
}

TEST(RetryConfig, CopiesLeaveTheOriginalUnchanged) {
  ErrorTranslator first = [](std::exception_ptr e) { return e; };
  ErrorTranslator second = [](std::exception_ptr e) { return e; };
  RetryConfig base = RetryConfig{.timeout = 5.0}.with_error_translators({first});

  // Two appends from the same base each get their own list, so base keeps one translator.
  RetryConfig a = base.with_appended_error_translator(second);
  RetryConfig b = base.with_appended_error_translator(second);
  EXPECT_EQ(base.error_translators.size(), 1u);
  EXPECT_EQ(a.error_translators.size(), 2u);
  EXPECT_EQ(b.error_translators.size(), 2u);

  RetryConfig updated = a.model_copy({{"timeout", 1}, {"max_retries", 4}});
  EXPECT_EQ(updated.timeout, 1.0);
  EXPECT_EQ(updated.max_retries, 4);
  EXPECT_EQ(updated.error_translators.size(), 2u);  // kept
  EXPECT_EQ(a.timeout, 5.0);
  EXPECT_EQ(a.max_retries, 0);
  // A rejected update throws and leaves a as it was.
  EXPECT_THROW(a.model_copy({{"timeout", -3}}), ValueError);
  EXPECT_EQ(a.timeout, 5.0);
}

}  // namespace
}  // namespace tazu::core
