/*
 * Tests the optional-package checks. extra_of_package maps a package to the build extra that
 * provides it, and is_package_available says whether a package is linked in.
 * check_optional_packages raises ImportError naming what is missing and how to get it; packages
 * and extras may be given as one name or as a list.
 */
#include "tazu/core/optional_packages.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {
namespace {

// Returns the ImportError message from the check, or an empty string when the check passes.
std::string import_error_of(const NameList& packages, const NameList& extras,
                            std::optional<std::string> message = std::nullopt) {
  try {
    check_optional_packages(packages, extras, message);
  } catch (const ImportError& e) {
    return e.what();
  }
  return "";
}

TEST(OptionalPackages, ResolvesPackagesToExtras) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"openai", "openai"},          {"google.genai", "google"},      {"xai_sdk", "xai"},
      {"snowflake.connector", "snowflake"}, {"voyageai", "voyage"}, {"langchain_openai", "langchain"},
      {"portkey_ai", "portkey"},     {"huggingface_hub", "huggingface"}, {"twelvelabs", "twelvelabs"},
  };
  for (const auto& [package, extra] : cases) {
    ASSERT_TRUE(extra_of_package(package)) << package;
    EXPECT_EQ(*extra_of_package(package), extra);
  }
  // An unmapped name gives no extra and counts as unavailable.
  EXPECT_FALSE(extra_of_package("no_such_package"));
  EXPECT_TRUE(is_package_available("soxr"));  // always linked
  EXPECT_FALSE(is_package_available("no_such_package"));
}

// The default build turns every extra on, so every mapped package is present.
TEST(OptionalPackages, PassesWhenEveryExtraIsBuiltIn) {
  ASSERT_TRUE(is_extra_enabled("openai"));
  EXPECT_NO_THROW(check_optional_packages("openai", "openai"));
  EXPECT_NO_THROW(check_optional_packages({"livekit", "soxr"}, {"livekit"}));
  EXPECT_NO_THROW(check_optional_packages(std::vector<std::string>{"google.genai"}, "google"));
  EXPECT_NO_THROW(check_optional_packages("langchain_openai"));
  // A package may come from an extra with a different name, as vips does from image.
  EXPECT_NO_THROW(check_optional_packages("vips", "image"));
}

TEST(OptionalPackages, MissingPackageNamesTheExtraToBuild) {
  // One missing package gets the singular wording, naming the extra and its CMake option.
  EXPECT_EQ(import_error_of("typesafe_sdk", "typesafe"),
            "Missing optional package 'typesafe_sdk': this build does not include it. Install it "
            "with the optional extra 'typesafe' (CMake option TAZU_WITH_TYPESAFE=ON).");
  // The first package is present, so only the two unknown names are listed, in the plural wording,
  // with no extra to suggest.
  EXPECT_EQ(import_error_of({"openai", "nope_a", "nope_b"}, {}),
            "Missing optional packages 'nope_a', 'nope_b': this build does not include them, and "
            "no optional extra provides them.");
  // A caller's message replaces the built text entirely.
  EXPECT_EQ(import_error_of("nope", "x", "nope is required to process audio attachments"),
            "nope is required to process audio attachments");
}

}  // namespace
}  // namespace tazu::core
