// Settings of the retry helper: per-attempt time-out, retry count, back-off,
// and the translators every failure passes through. The defaults make no retry.
//   core::RetryConfig cfg{.timeout = 30.0};
//   auto cfg2 = core::RetryConfig::model_validate({{"timeout", 10}, {"max_retries", 3}});
//   auto cfg3 = cfg2.with_appended_error_translator(my_translator);  // cfg2 unchanged
#pragma once
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "tazu/core/json.hpp"

namespace tazu::core {

// Maps one failure to the failure that should be raised in its place (it may
// return its argument unchanged).
using ErrorTranslator = std::function<std::exception_ptr(std::exception_ptr)>;

// An aggregate value; copies are independent (translators are shared callables,
// the list itself is copied). A const configuration may be read from any thread.
struct RetryConfig {
  // Time-out of each attempt, in seconds. None or 0: attempts are not timed out.
  std::optional<double> timeout;
  // Retries after the first attempt; 0 makes no retry.
  int max_retries = 0;
  // Wait before the first retry, in seconds; doubled for each further retry.
  double base_delay = 1.0;
  // Upper bound of the wait between attempts, in seconds.
  double max_delay = 10.0;
  // Spread each wait at random over [wait / 2, wait].
  bool jitter = true;
  // Applied in list order to every failure of an attempt.
  std::vector<ErrorTranslator> error_translators;

  // A configuration from a mapping of field names to values. Numbers may be
  // given as numeric text, `jitter` as true/false text; "error_translators",
  // which JSON cannot hold, may only be absent, null or empty. Raises
  // ValueError for anything else, naming the field.
  static RetryConfig model_validate(const Json& data);

  // A copy with the fields of `update` (as in model_validate) replaced; this
  // configuration is left unchanged. Raises ValueError like model_validate.
  RetryConfig model_copy(const Json& update) const;
  // A copy whose translators are `translators`; this configuration is unchanged.
  RetryConfig with_error_translators(std::vector<ErrorTranslator> translators) const;
  // A copy whose translators are this one's followed by `translator`.
  RetryConfig with_appended_error_translator(ErrorTranslator translator) const;

  // Raises ValueError when a field is out of range: a negative or non-finite
  // timeout, delay, or a negative retry count.
  void validate() const;
};

}  // namespace tazu::core
