/*
 * Tests the base constraint: bound checks at construction, the raise and transform paths of
 * enforce, logging, the re-check after a transform, and the async form. Two local subclasses stand
 * in for a real constraint. CountingConstraint counts how often its loader and built-in transform
 * run, which shows one decode serving both measuring and transforming. NoLoadConstraint keeps the
 * base loader. The LazyLoad tests cover load-once behaviour and retry after a failure. The last
 * test covers how sizes and unset bounds are printed in messages.
 */
#include "tazu/inference/schema/content_policy/constraint.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tazu/core/concurrency.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/content_policy/text_constraint.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/schema/content_policy/error_of.hpp"

namespace tazu::inference::schema::content_policy {
namespace {

// Measures a text through its loader (which counts its calls) and truncates
// it with the length the loader produced.
class CountingConstraint : public BaseConstraint {
 public:
  // The bounds are checked in the constructor, so bad bounds fail at construction as they do for
  // real constraints. With decode false, _measure reads the string directly and the loader is
  // never called.
  CountingConstraint(std::optional<std::int64_t> max, std::optional<std::int64_t> min, bool decode = true)
      : max_(max), min_(min), decode_(decode) {
    _validate_bounds();
  }
  // Mutable because they are bumped inside const overrides; tests read them after enforce returns.
  mutable int loads = 0;
  mutable int transforms = 0;

  std::string_view class_name() const override { return "CountingConstraint"; }
  std::string_view unit_text() const override { return "units"; }
  Json to_json() const override { return Json::object(); }
  // The length is stored as std::size_t in the std::any, so every get_as here must ask for
  // std::size_t.
  std::any _load(const ContentItem& item) const override {
    ++loads;
    return std::get<std::string>(item).size();
  }
  Measure _measure(const ContentItem& item, LazyLoad& loaded) const override {
    // This shortcut is what lets the with_func case below finish with zero loads.
    if (!decode_) return static_cast<std::int64_t>(std::get<std::string>(item).size());
    return static_cast<std::int64_t>(loaded.get_as<std::size_t>());
  }
  ContentItem _default_transform(const ContentItem& item, LazyLoad& loaded) const override {
    ++transforms;
    const auto length = loaded.get_as<std::size_t>();
    // Keeps the first min(length, max) characters. For example, "abcdef" with max 3 gives min(6,
    // 3) = 3, so the result is "abc".
    return std::get<std::string>(item).substr(0, std::min<std::size_t>(length, static_cast<std::size_t>(*max_)));
  }

 protected:
  std::optional<std::int64_t> _max_bound() const override { return max_; }
  std::optional<std::int64_t> _min_bound() const override { return min_; }

 private:
  std::optional<std::int64_t> max_, min_;
  bool decode_;
};

// Asks its loader for a value without supplying a decoder.
class NoLoadConstraint : public CountingConstraint {
 public:
  // Max 5 and no min. Because _load defers to the base class, which has no decoder, enforce throws
  // NotImplementedError.
  NoLoadConstraint() : CountingConstraint(5, std::nullopt) {}
  std::any _load(const ContentItem& item) const override { return BaseConstraint::_load(item); }
};

TEST(OnViolation, MembersEqualTheirTexts) {
  EXPECT_EQ(core::to_string(OnViolation::TRANSFORM), "transform");
  EXPECT_EQ(core::to_string(OnViolation::RAISE), "raise");
  EXPECT_TRUE(OnViolation::RAISE == "raise");
  EXPECT_EQ(core::from_string<OnViolation>("transform"), OnViolation::TRANSFORM);
}

TEST(BaseConstraint, BoundValidation) {
  struct Case {
    std::optional<std::int64_t> max, min;
    std::string expected;
  };
  // A max of 0 fails on the max_size field itself, before the bound rules run. A min of 0 or -1
  // fails on min_size, so both bounds must be positive. Equal bounds such as 10/10 are accepted.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "At least one of `max_size` or `min_size` must be set."},
      {5, 10, "min_size (10) cannot be greater than max_size (5)."},
      {10, 10, "<none>"},
      {std::nullopt, 3, "<none>"},
      {0, std::nullopt, "ValidationError:max_size"},   // field rule before the bound rules
      {5, -1, "ValidationError:min_size"},
      {std::nullopt, 0, "ValidationError:min_size"},
  };
  for (const auto& c : cases) {
    // The streamed bound texts label a failing case, with None shown for an unset bound.
    EXPECT_EQ(error_of([&] { TextConstraint({.max_size = c.max, .min_size = c.min}); }), c.expected)
        << bound_text(c.max) << "/" << bound_text(c.min);
  }
  // The axis name follows each bound name in the message. An empty axis gives the plain message,
  // and an unset max skips the comparison.
  EXPECT_EQ(error_of([] { BaseConstraint::_validate_axis_bounds(10, 5, "width"); }),
            "min_size width (10) cannot be greater than max_size width (5).");
  EXPECT_EQ(error_of([] { BaseConstraint::_validate_axis_bounds(10, 5, ""); }),
            "min_size (10) cannot be greater than max_size (5).");
  EXPECT_EQ(error_of([] { BaseConstraint::_validate_axis_bounds(std::nullopt, 5); }), "<none>");
}

TEST(BaseConstraint, OnViolationAsTextAndSerialisation) {
  // on_violation also accepts its text form, which is stored as the enum.
  TextConstraint raising({.max_size = 3, .on_violation = "raise", .transform_func = [](const ContentItem& i) { return i; }});
  EXPECT_EQ(raising.on_violation, OnViolation::RAISE);
  const Json json = raising.to_json();
  EXPECT_EQ(json["on_violation"], "raise");
  // transform_func is left out of the JSON form.
  EXPECT_FALSE(json.contains("transform_func"));
  // Text that names no OnViolation member is reported on the on_violation field.
  EXPECT_EQ(error_of([] { TextConstraint({.max_size = 3, .on_violation = "reject"}); }),
            "ValidationError:on_violation");
}

TEST(BaseConstraint, ItemWithinBoundsIsReturnedAsIsAndNothingLogged) {
  core::LogCapture capture;
  TextConstraint both({.max_size = 5, .min_size = 5});
  // Bounds are inclusive: a size equal to both bounds passes.
  EXPECT_EQ(std::get<std::string>(both.enforce(std::string("12345"))), "12345");  // equal to both bounds
  auto only_min = TextConstraint({.min_size = 1});
  EXPECT_EQ(std::get<std::string>(only_min.enforce(std::string(1000, 'a'))).size(), 1000u);  // no upper bound
  EXPECT_TRUE(capture.records().empty());
}

TEST(BaseConstraint, RaiseNamesTheViolatedBoundAndLogsNothing) {
  core::LogCapture capture;
  // The raise path throws before any logging. Its message names the violated bound, the unit and
  // the measured size.
  TextConstraint upper({.max_size = 100, .on_violation = OnViolation::RAISE});
  EXPECT_EQ(error_of([&] { upper.enforce(std::string(150, 'x')); }),
            "Content violates TextConstraint constraint: max_size=100 (chars), actual size=150.");
  TextConstraint lower({.min_size = 5, .on_violation = OnViolation::RAISE});
  EXPECT_EQ(error_of([&] { lower.enforce(std::string("abc")); }),
            "Content violates TextConstraint constraint: min_size=5 (chars), actual size=3.");
  EXPECT_TRUE(capture.records().empty());
}

TEST(BaseConstraint, TransformLogsAndReChecks) {
  core::LogCapture capture;
  TextConstraint upper({.max_size = 100});
  // The transform path logs one Info line on the constraint logger, then truncates 150 characters
  // to 100.
  EXPECT_EQ(std::get<std::string>(upper.enforce(std::string(150, 'x'))).size(), 100u);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].logger, "tazu_inference.schema.content_policy.constraint");
  EXPECT_EQ(capture.records()[0].level, core::LogLevel::Info);
  EXPECT_EQ(capture.records()[0].message,
            "Content size 150 violates TextConstraint constraint (max_size=100, min_size=None, unit=chars); "
            "transforming.");

  // The built-in truncation cannot lengthen a text: the re-check rejects it.
  TextConstraint lower({.min_size = 5});
  EXPECT_EQ(error_of([&] { lower.enforce(std::string("abc")); }),
            "Size is now 3 (chars), still outside [min_size=5, max_size=None].");
  // An empty text is measured as 0 and rejected like any other short text.
  EXPECT_EQ(error_of([&] { lower.enforce(std::string()); }),
            "Size is now 0 (chars), still outside [min_size=5, max_size=None].");
}

TEST(BaseConstraint, TransformFuncReplacesTheBuiltInAndIsReChecked) {
  int calls = 0;
  // A caller's transform replaces the truncation. Its output "abc!!!" is 6 characters, which
  // passes the min-5 re-check.
  TextConstraint padded({.min_size = 5, .transform_func = [&calls](const ContentItem& item) -> ContentItem {
                           ++calls;
                           return std::get<std::string>(item) + "!!!";
                         }});
  EXPECT_EQ(std::get<std::string>(padded.enforce(std::string("abc"))), "abc!!!");
  // The identity transform leaves "abcd" at 4 characters, which is still over 2. truncate_side has
  // no effect because the built-in truncation never runs.
  TextConstraint useless({.max_size = 2, .transform_func = [](const ContentItem& item) { return item; },
                          .truncate_side = TruncateSide::LEFT});
  EXPECT_EQ(error_of([&] { useless.enforce(std::string("abcd")); }),
            "Size is now 4 (chars), still outside [min_size=None, max_size=2].");
  // Only the padded lambda touches calls, so 1 means it ran once.
  EXPECT_EQ(calls, 1);
}

TEST(BaseConstraint, MeasureAndTransformShareOneDecode) {
  CountingConstraint constraint(3, std::nullopt);
  EXPECT_EQ(std::get<std::string>(constraint.enforce(std::string("abcdef"))), "abc");
  // One decode for the incoming item (measure + transform), one for the re-check.
  EXPECT_EQ(constraint.loads, 2);
  // Only the incoming item is transformed; the re-check just measures.
  EXPECT_EQ(constraint.transforms, 1);

  CountingConstraint with_func(3, std::nullopt, /*decode=*/false);
  // transform_func is a public field, so it can be set after construction.
  with_func.transform_func = [](const ContentItem&) -> ContentItem { return std::string("ok"); };
  EXPECT_EQ(std::get<std::string>(with_func.enforce(std::string("abcdef"))), "ok");
  EXPECT_EQ(with_func.loads, 0);  // neither measuring nor the caller's transform decodes
  // The built-in transform is not run when a caller's transform is set.
  EXPECT_EQ(with_func.transforms, 0);
}

TEST(BaseConstraint, MissingDecoderRaisesNotImplemented) {
  NoLoadConstraint constraint;
  EXPECT_THROW(constraint.enforce(std::string("abc")), core::NotImplementedError);
}

TEST(BaseConstraint, AsyncFormRunsOffTheCallerAndGivesTheSameResult) {
  TextConstraint upper({.max_size = 4});
  // syncify waits for the async result, which matches the synchronous truncation.
  const ContentItem result = core::syncify(upper.enforce_async(std::string("abcdefgh")));
  EXPECT_EQ(std::get<std::string>(result), "abcd");
  TextConstraint raising({.max_size = 4, .on_violation = OnViolation::RAISE});
  // A raise surfaces from the async form as the same ValueError.
  EXPECT_THROW(core::syncify(raising.enforce_async(std::string("abcdefgh"))), core::ValueError);
}

TEST(LazyLoad, LoadsOnceEvenWhenEmptyAndRetriesAfterAFailure) {
  int calls = 0;
  LazyLoad empty([&calls] {
    ++calls;
    // An empty std::any still counts as a loaded value, so the second get does not call the loader
    // again.
    return std::any();
  });
  EXPECT_FALSE(empty.is_loaded());
  EXPECT_FALSE(empty.get().has_value());
  EXPECT_FALSE(empty.get().has_value());
  EXPECT_EQ(calls, 1);

  int attempts = 0;
  LazyLoad flaky([&attempts]() -> std::any {
    // A throwing first attempt leaves the value unloaded, so the next get retries.
    if (++attempts == 1) throw core::RuntimeError("first");
    return 7;
  });
  EXPECT_THROW(flaky.get(), core::RuntimeError);
  EXPECT_FALSE(flaky.is_loaded());
  EXPECT_EQ(flaky.get_as<int>(), 7);
  EXPECT_EQ(attempts, 2);
}

TEST(MeasureText, WholeAndRealNumbers) {
  // Whole numbers print plainly, a whole double keeps one decimal, other reals print as given, and
  // an unset bound prints None, as in the messages above.
  EXPECT_EQ(measure_text(std::int64_t{150}), "150");
  EXPECT_EQ(measure_text(12.0), "12.0");
  EXPECT_EQ(measure_text(12.5), "12.5");
  EXPECT_EQ(measure_text(1.999), "1.999");
  EXPECT_EQ(bound_text(std::nullopt), "None");
}

}  // namespace
}  // namespace tazu::inference::schema::content_policy
