#include "tazu/inference/schema/content_policy/text_constraint.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/utf8.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::content_policy {
namespace {

struct TruncationCase {
  std::string name;
  std::optional<std::int64_t> max_size;
  std::optional<std::int64_t> min_size;
  std::optional<detail::EnumArg<TruncateSide>> side;
  std::string input;
  std::string expected;  // "!" + message when enforcement fails
};

TEST(TextConstraint, EnforceTable) {
  const std::string eleven = "abcdefghijk";
  const TruncationCase cases[] = {
      {"exactly max", 10, std::nullopt, TruncateSide::RIGHT, "abcdefghij", "abcdefghij"},
      {"right keeps the start", 10, std::nullopt, TruncateSide::RIGHT, eleven, "abcdefghij"},
      {"none cuts like right", 10, std::nullopt, std::nullopt, eleven, "abcdefghij"},
      {"left keeps the end", 10, std::nullopt, TruncateSide::LEFT, eleven, "bcdefghijk"},
      {"left as text", 10, std::nullopt, "LEFT", eleven, "bcdefghijk"},
      {"both bounds, long text", 10, 5, TruncateSide::RIGHT, std::string(20, 'z'), std::string(10, 'z')},
      {"code points, not bytes", 5, std::nullopt, TruncateSide::RIGHT, "héllo wörld", "héllo"},
      {"left on code points", 3, std::nullopt, TruncateSide::LEFT, "日本語テキスト", "キスト"},
      {"emoji counts as one", 2, std::nullopt, TruncateSide::RIGHT, "a😀b", "a😀"},
      {"too short stays too short", std::nullopt, 5, TruncateSide::RIGHT, "abc",
       "!Size is now 3 (chars), still outside [min_size=5, max_size=None]."},
  };
  for (const auto& c : cases) {
    TextConstraint constraint({.max_size = c.max_size, .min_size = c.min_size, .truncate_side = c.side});
    if (c.expected.starts_with("!")) {
      try {
        constraint.enforce(c.input);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string("!") + e.what(), c.expected) << c.name;
      }
      continue;
    }
    const auto out = std::get<std::string>(constraint.enforce(c.input));
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_TRUE(core::utf8::is_valid(out)) << c.name;
  }
}

TEST(TextConstraint, MeasuresCodePoints) {
  TextConstraint constraint({.max_size = 5, .on_violation = OnViolation::RAISE});
  const std::string five = "ñéíóú";  // 10 bytes of UTF-8
  ASSERT_GT(five.size(), 5u);
  LazyLoad unused([]() -> std::any { throw core::RuntimeError("a text is never decoded"); });
  EXPECT_EQ(std::get<std::int64_t>(constraint._measure(five, unused)), 5);
  EXPECT_EQ(std::get<std::string>(constraint.enforce(five)), five);
}

TEST(TextConstraint, FieldsAndMappingForm) {
  TextConstraint defaults({.max_size = 3});
  EXPECT_EQ(defaults.unit, TextUnit::CHARS);
  EXPECT_EQ(defaults.truncate_side, TruncateSide::RIGHT);
  EXPECT_EQ(defaults.on_violation, OnViolation::TRANSFORM);
  EXPECT_EQ(TextConstraint({.max_size = 3, .unit = "chars"}).unit, TextUnit::CHARS);

  const auto field_of = [](const Json& data) -> std::string {
    try {
      TextConstraint::from_json(data);
    } catch (const ValidationError& e) {
      return e.field();
    }
    return "<none>";
  };
  EXPECT_EQ(field_of({{"max_size", 3}, {"unit", "words"}}), "unit");
  EXPECT_EQ(field_of({{"max_size", "3"}}), "max_size");
  EXPECT_EQ(field_of({{"max_size", 0}}), "max_size");
  EXPECT_EQ(field_of({{"max_size", 3}, {"truncate_side", "left"}}), "truncate_side");
  EXPECT_EQ(field_of({{"max_size", 3}, {"other", 1}}), "<none>");

  const auto parsed = TextConstraint::from_json(
      {{"max_size", 10}, {"min_size", 2}, {"on_violation", "raise"}, {"truncate_side", nullptr}});
  EXPECT_EQ(parsed.max_size, 10);
  EXPECT_EQ(parsed.min_size, 2);
  EXPECT_EQ(parsed.on_violation, OnViolation::RAISE);
  EXPECT_FALSE(parsed.truncate_side.has_value());
  EXPECT_EQ(parsed.to_json(), (Json{{"max_size", 10},
                                    {"min_size", 2},
                                    {"on_violation", "raise"},
                                    {"unit", "chars"},
                                    {"truncate_side", nullptr}}));
  EXPECT_EQ(TextConstraint::from_json(parsed.to_json()).to_json(), parsed.to_json());
}

TEST(TextConstraint, RejectsItemsThatAreNoText) {
  TextConstraint constraint({.max_size = 3});
  const ContentItem image = std::make_shared<attachment::Attachment>(Bytes{1, 2, 3, 4}, "a.png", "image/png", "png");
  EXPECT_THROW(constraint.enforce(image), core::TypeError);
}

}  // namespace
}  // namespace tazu::inference::schema::content_policy
