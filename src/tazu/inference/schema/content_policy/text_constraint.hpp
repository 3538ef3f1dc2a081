// The content-policy constraint for texts: bounds the length in characters
// (Unicode code points) and, when it transforms, keeps the first or the last
// max_size characters:
//   TextConstraint cap({.max_size = 4000, .truncate_side = TruncateSide::LEFT});
//   auto from_mapping = TextConstraint::from_json({{"max_size", 10}, {"on_violation", "raise"}});
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "tazu/inference/schema/content_policy/constraint.hpp"
#include "tazu/inference/schema/content_policy/detail/enum_arg.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::schema::content_policy {

// The unit of a text constraint.
enum class TextUnit { CHARS };

}  // namespace tazu::inference::schema::content_policy

TAZU_STRING_ENUM(tazu::inference::schema::content_policy::TextUnit,
                 {tazu::inference::schema::content_policy::TextUnit::CHARS, "chars"});

namespace tazu::inference::schema::content_policy {

class TextConstraint : public BaseConstraint {
 public:
  struct Params {
    std::optional<std::int64_t> max_size;  // at least 1 when given
    std::optional<std::int64_t> min_size;  // at least 1 when given
    detail::EnumArg<OnViolation> on_violation = OnViolation::TRANSFORM;
    TransformFunc transform_func;
    detail::EnumArg<TextUnit> unit = TextUnit::CHARS;
    // None cuts like RIGHT.
    std::optional<detail::EnumArg<TruncateSide>> truncate_side = TruncateSide::RIGHT;
  };

  // Raises ValidationError for a bound below 1 or an unknown enumeration text,
  // then core::ValueError when no bound is set or min_size > max_size.
  explicit TextConstraint(Params params);
  // The same fields from the mapping form; other keys are ignored.
  static TextConstraint from_json(const Json& data);
  Json to_json() const override;

  std::optional<std::int64_t> max_size;
  std::optional<std::int64_t> min_size;
  TextUnit unit = TextUnit::CHARS;
  std::optional<TruncateSide> truncate_side = TruncateSide::RIGHT;

  std::string_view class_name() const override { return "TextConstraint"; }
  std::string_view unit_text() const override { return core::to_string(unit); }

  // The number of code points (a broken UTF-8 byte counts as one).
  Measure _measure(const ContentItem& item, LazyLoad& loaded) const override;
  // The text itself when within max_size, else its first (RIGHT, None) or last
  // (LEFT) max_size code points; never lengthens a text.
  ContentItem _default_transform(const ContentItem& item, LazyLoad& loaded) const override;

 protected:
  std::optional<std::int64_t> _max_bound() const override { return max_size; }
  std::optional<std::int64_t> _min_bound() const override { return min_size; }
};

}  // namespace tazu::inference::schema::content_policy
