// The base of every content-policy constraint. A constraint bounds one
// modality (text, image, audio) and runs one cycle per item: measure, compare
// with the bounds, then reject the item or transform it and measure it again.
// Concrete constraints supply the decode, measure and transform hooks:
//   TextConstraint limit({.max_size = 100, .on_violation = OnViolation::RAISE});
//   ContentItem kept = limit.enforce(std::string("short enough"));
//   ContentItem off_loop = co_await limit.enforce_async(std::move(item));
#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema::content_policy {

// What a constraint does with content outside its bounds.
enum class OnViolation { TRANSFORM, RAISE };

}  // namespace tazu::inference::schema::content_policy

TAZU_STRING_ENUM(tazu::inference::schema::content_policy::OnViolation,
                 {tazu::inference::schema::content_policy::OnViolation::TRANSFORM, "transform"},
                 {tazu::inference::schema::content_policy::OnViolation::RAISE, "raise"});

namespace tazu::inference::schema::content_policy {

using ::operator==;
using ::operator<<;

// One item a constraint judges: a text or an attachment (shared, never changed).
using ContentItem = EMPart;

// A caller's replacement for the built-in transform: item in, item out.
using TransformFunc = std::function<ContentItem(const ContentItem&)>;

// A measured size in the constraint's unit: a whole number (characters,
// bytes) or a real one (seconds).
using Measure = std::variant<std::int64_t, double>;

// The text form of a size in messages: digits for a whole number, the
// shortest round-trip decimal with at least one fractional digit for a real.
std::string measure_text(const Measure& size);
// Digits, or "None" when absent.
std::string bound_text(const std::optional<std::int64_t>& bound);

// A memoising loader: the decode shared by a constraint's measure and
// transform steps of one enforcement. The loader runs on the first get() and
// never again once it has returned (also when it returned an empty value); a
// loader that raised runs again on the next get(). Not for concurrent use.
class LazyLoad {
 public:
  explicit LazyLoad(std::function<std::any()> loader);

  const std::any& get();
  // The loaded value as T; std::bad_any_cast for another type.
  template <typename T>
  const T& get_as() {
    return std::any_cast<const T&>(get());
  }
  bool is_loaded() const noexcept { return is_loaded_; }

 private:
  std::function<std::any()> loader_;
  std::any value_;
  bool is_loaded_ = false;
};

// What the initial check found: the two violation flags and the measured size
// in the text form that messages show.
struct InitialCheck {
  bool violates_max = false;
  bool violates_min = false;
  std::string size;
};

// Abstract: concrete constraints supply the bounds, the unit, _measure and
// _default_transform. A built constraint is only read while it enforces, so
// one constraint may serve concurrent enforcements.
class BaseConstraint {
 public:
  OnViolation on_violation = OnViolation::TRANSFORM;
  // Replaces the built-in transform when set; its result is still re-checked.
  // Not serialised.
  TransformFunc transform_func;

  virtual ~BaseConstraint() = default;

  // The item itself when within bounds, else the transformed item. Raises
  // core::ValueError when it rejects the item (RAISE) or when the transformed
  // item is still out of bounds; errors of the hooks pass through unchanged.
  // Synchronous: decoding and re-encoding run on the calling thread.
  ContentItem enforce(const ContentItem& item) const;
  // enforce() on the shared worker pool, so a caller's event loop never blocks
  // on decoding or re-encoding. The constraint must outlive the awaited call.
  core::Awaitable<ContentItem> enforce_async(ContentItem item) const;

  // The record's class name, shown in messages.
  virtual std::string_view class_name() const = 0;
  // The text value of the constraint's unit.
  virtual std::string_view unit_text() const = 0;
  // The mapping form: bounds, on_violation as text and the concrete fields;
  // transform_func is left out.
  virtual Json to_json() const = 0;

  // The bounds as messages write them (digits, a pair, or "None").
  virtual std::string _max_size_text() const { return bound_text(_max_bound()); }
  virtual std::string _min_size_text() const { return bound_text(_min_bound()); }

  // Raises core::ValueError "min_size[ <axis>] (<min>) cannot be greater than
  // max_size[ <axis>] (<max>)." when both bounds are present and min > max.
  static void _validate_axis_bounds(std::optional<std::int64_t> min_bound,
                                    std::optional<std::int64_t> max_bound,
                                    std::optional<std::string_view> axis_name = std::nullopt);

  // The hooks of the enforcement cycle, in the order enforce calls them.
  virtual InitialCheck _initial_check(const ContentItem& item, LazyLoad& loaded) const;
  [[noreturn]] virtual void _raise_violation(const std::string& size, bool violates_max) const;
  // The decoded, modality-specific object; the base raises NotImplementedError.
  virtual std::any _load(const ContentItem& item) const;
  virtual Measure _measure(const ContentItem& item, LazyLoad& loaded) const = 0;
  // Strict comparison with each present single-number bound.
  std::pair<bool, bool> _check_bounds(const Measure& size) const;
  virtual ContentItem _default_transform(const ContentItem& item, LazyLoad& loaded) const = 0;
  virtual void _post_transformation_check(const ContentItem& transformed) const;

 protected:
  BaseConstraint() = default;
  BaseConstraint(const BaseConstraint&) = default;
  BaseConstraint& operator=(const BaseConstraint&) = default;

  // The bounds as single numbers (those the base compares and prints).
  virtual std::optional<std::int64_t> _max_bound() const = 0;
  virtual std::optional<std::int64_t> _min_bound() const = 0;

  // The base bound rule: at least one bound, and min_size not above max_size.
  void _validate_bounds() const;
  // The info line written before transforming.
  void _log_transforming(const std::string& size) const;
};

}  // namespace tazu::inference::schema::content_policy
