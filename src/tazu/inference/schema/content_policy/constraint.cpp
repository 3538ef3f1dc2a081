/*
 * Runs the enforcement cycle that every constraint shares. enforce wraps the subclass's _load in
 * one LazyLoad, measures through _initial_check, and then either returns the item untouched,
 * raises for RAISE, or transforms the item and measures it again with a fresh loader. Every size
 * and bound comes from the subclass hooks; the base only compares and formats them. measure_text
 * and bound_text give the text forms used in errors and in the log line. The detail helpers check
 * and read single bound fields for the concrete constraints.
 */
#include "tazu/inference/schema/content_policy/constraint.hpp"

#include "tazu/core/concurrency.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/content_policy/detail/record_fields.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema::content_policy {

namespace {

// Created on first use and then reused; a function-local static is initialised once, even when the
// first calls come from several threads.
const core::Logger& logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.schema.content_policy.constraint");
  return log;
}

}  // namespace

std::string measure_text(const Measure& size) {
  if (const auto* whole = std::get_if<std::int64_t>(&size)) return std::to_string(*whole);
  return core::py::float_repr(std::get<double>(size));
}

std::string bound_text(const std::optional<std::int64_t>& bound) {
  return bound ? std::to_string(*bound) : std::string("None");
}

LazyLoad::LazyLoad(std::function<std::any()> loader) : loader_(std::move(loader)) {}

// value_ is stored before the flag is set, so a loader that throws leaves nothing marked as
// loaded.
const std::any& LazyLoad::get() {
  if (!is_loaded_) {
    value_ = loader_();
    is_loaded_ = true;
  }
  return value_;
}

void BaseConstraint::_validate_bounds() const {
  const auto max_bound = _max_bound();
  const auto min_bound = _min_bound();
  // The presence rule runs before the order rule, so a constraint with no bounds gets the "At
  // least one" message and never reaches the comparison.
  if (!max_bound && !min_bound) {
    throw core::ValueError("At least one of `max_size` or `min_size` must be set.");
  }
  _validate_axis_bounds(min_bound, max_bound);
}

void BaseConstraint::_validate_axis_bounds(std::optional<std::int64_t> min_bound,
                                           std::optional<std::int64_t> max_bound,
                                           std::optional<std::string_view> axis_name) {
  // Equal bounds pass (min 5, max 5). With axis_name "width", min 9 and max 4 produce "min_size
  // width (9) cannot be greater than max_size width (4).".
  if (!min_bound || !max_bound || *min_bound <= *max_bound) return;
  std::string suffix;
  if (axis_name && !axis_name->empty()) suffix = " " + std::string(*axis_name);
  throw core::ValueError("min_size" + suffix + " (" + std::to_string(*min_bound) +
                         ") cannot be greater than max_size" + suffix + " (" +
                         std::to_string(*max_bound) + ").");
}

ContentItem BaseConstraint::enforce(const ContentItem& item) const {
  // loaded is local to this call, so the captured reference to item never outlives it. _measure
  // and _default_transform share this loader, so a decode done for measuring is reused when
  // transforming.
  LazyLoad loaded([this, &item] { return _load(item); });
  auto check = _initial_check(item, loaded);
  // When neither flag is set, the same item is returned with no transform and no re-check.
  if (!check.violates_max && !check.violates_min) return item;
  // _raise_violation never returns, so only TRANSFORM constraints reach the lines below. When both
  // flags are set, the max bound is the one reported.
  if (on_violation == OnViolation::RAISE) _raise_violation(check.size, check.violates_max);
  _log_transforming(check.size);
  // A caller's transform_func takes precedence and never sees the decode held in loaded; both
  // kinds of result go through the same re-check.
  ContentItem transformed = transform_func ? transform_func(item) : _default_transform(item, loaded);
  // The transformed item has new data, so it is measured with its own loader; a result still out
  // of bounds throws instead of being returned.
  _post_transformation_check(transformed);
  return transformed;
}

core::Awaitable<ContentItem> BaseConstraint::enforce_async(ContentItem item) const {
  // The lambda captures this, so the constraint must outlive the awaited task; the item is moved
  // into the task rather than referenced.
  return core::asyncify([this](const ContentItem& input) { return enforce(input); }, std::move(item));
}

void BaseConstraint::_log_transforming(const std::string& size) const {
  logger().info("Content size " + size + " violates " + std::string(class_name()) +
                " constraint (max_size=" + _max_size_text() + ", min_size=" + _min_size_text() +
                ", unit=" + std::string(unit_text()) + "); transforming.");
}

InitialCheck BaseConstraint::_initial_check(const ContentItem& item, LazyLoad& loaded) const {
  const Measure size = _measure(item, loaded);
  const auto [violates_max, violates_min] = _check_bounds(size);
  // Only the text form of the measure is kept, because callers use the size only in messages.
  return {violates_max, violates_min, measure_text(size)};
}

std::pair<bool, bool> BaseConstraint::_check_bounds(const Measure& size) const {
  const auto max_bound = _max_bound();
  const auto min_bound = _min_bound();
  // Whole sizes compare exactly; a real size compares with the bound as a real.
  const auto above = [&size](std::int64_t bound) {
    return std::visit([bound](auto value) { return value > static_cast<decltype(value)>(bound); }, size);
  };
  const auto below = [&size](std::int64_t bound) {
    return std::visit([bound](auto value) { return value < static_cast<decltype(value)>(bound); }, size);
  };
  // An absent bound never flags. The pair is ordered as (max violated, min violated).
  return {max_bound && above(*max_bound), min_bound && below(*min_bound)};
}

void BaseConstraint::_raise_violation(const std::string& size, bool violates_max) const {
  const std::string bound_name = violates_max ? "max_size" : "min_size";
  const std::string bound_value = violates_max ? _max_size_text() : _min_size_text();
  throw core::ValueError("Content violates " + std::string(class_name()) + " constraint: " + bound_name +
                         "=" + bound_value + " (" + std::string(unit_text()) + "), actual size=" + size +
                         ".");
}

// A constraint can keep this base version only if its _measure never calls loaded.get(), because
// this throws on the first load.
std::any BaseConstraint::_load(const ContentItem&) const { throw core::NotImplementedError(""); }

void BaseConstraint::_post_transformation_check(const ContentItem& transformed) const {
  LazyLoad loaded([this, &transformed] { return _load(transformed); });
  const Measure new_size = _measure(transformed, loaded);
  const auto [violates_max, violates_min] = _check_bounds(new_size);
  if (!violates_max && !violates_min) return;
  throw core::ValueError("Size is now " + measure_text(new_size) + " (" + std::string(unit_text()) +
                         "), still outside [min_size=" + _min_size_text() + ", max_size=" +
                         _max_size_text() + "].");
}

namespace detail {

void check_bound_field(std::string_view record, std::string_view field,
                       const std::optional<std::int64_t>& bound) {
  // Zero and negative bounds fail, so max_size 0 is rejected; an absent bound passes.
  if (bound && *bound < 1) throw ValidationError(record, field, "Input should be greater than or equal to 1");
}

std::optional<std::int64_t> bound_from_json(std::string_view record, std::string_view field,
                                            const Json& data) {
  return schema::detail::RecordReader(record, data).optional_int(field);
}

}  // namespace detail

}  // namespace tazu::inference::schema::content_policy
