/*
 * Tests ContextConfig::render, which fills {name} placeholders in template_ from a JSON object and
 * returns nullopt when no template is set. Doubled braces give literal braces, and substituted
 * values are not scanned again, so "A {b}" stays as it is.
 */
#include "tazu/core/context_config.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {
namespace {

TEST(ContextConfig, RenderSubstitutesPlaceholders) {
  const Json mapping = {{"source", "atlas"}, {"page", 7}, {"text", "A {b}"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"From {source}, p. {page}: {text}", "From atlas, p. 7: A {b}"},
      {"{{literal}} {source}", "{literal} atlas"},
      {"no placeholders", "no placeholders"},
      {"", ""},
  };
  for (const auto& [tpl, expected] : cases) {
    EXPECT_EQ(ContextConfig{.template_ = tpl}.render(mapping), expected) << tpl;
  }
  EXPECT_EQ(ContextConfig{}.render(mapping), std::nullopt);
}

TEST(ContextConfig, RenderRejectsBadTemplatesAndMappings) {
  const Json mapping = {{"a", 1}};
  EXPECT_THROW(ContextConfig{.template_ = "{missing}"}.render(mapping), KeyError);
  // An unclosed or unmatched brace is a ValueError, while an unknown key is a KeyError.
  EXPECT_THROW(ContextConfig{.template_ = "open {a"}.render(mapping), ValueError);
  EXPECT_THROW(ContextConfig{.template_ = "close a}"}.render(mapping), ValueError);
  EXPECT_THROW(ContextConfig{.template_ = "{a}"}.render(Json::array()), TypeError);
}

}  // namespace
}  // namespace tazu::core
