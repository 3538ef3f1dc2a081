// One row of a strategy's classification table for the provider strategy
// tests: a raw provider error described by its type name, text, attributes
// and HTTP reply, and the error class it must resolve to ("" = unresolved).
//   INSTANTIATE_TEST_SUITE_P(Rows, MyTest, ::testing::ValuesIn(kCases), case_name);
//   EXPECT_EQ(resolved(MyExtractionStrategy(), GetParam()), GetParam().expected);
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/base_invoker_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy::testing {

struct StrategyCase {
  std::string name;      // test name suffix
  std::string type;      // qualified type name; "" raises a plain core::RuntimeError
  std::string message;
  Json attributes = Json::object();
  std::optional<int> reply_status;  // an HTTP reply with this status
  Json reply_body = Json::object();
  std::string expected;  // error class; "" when the strategy leaves it unresolved
};

inline void PrintTo(const StrategyCase& c, std::ostream* os) { *os << c.name; }

inline std::string case_name(const ::testing::TestParamInfo<StrategyCase>& info) { return info.param.name; }

inline std::exception_ptr raw_error(const StrategyCase& c) {
  if (c.type.empty()) return std::make_exception_ptr(core::RuntimeError(c.message));
  std::optional<core::ErrorResponse> reply;
  if (c.reply_status) reply = core::ErrorResponse{*c.reply_status, c.reply_body, {}};
  return std::make_exception_ptr(clients::ProviderError(c.message, {c.type}, reply, c.attributes));
}

// The class name of the error built for `error`, "" when none is built.
inline std::string resolved_name(const std::exception_ptr& built) {
  if (!built) return "";
  const auto* e = error_cast<BaseInvokerError>(built);
  return e ? std::string(e->type_name()) : "<not an invoker error>";
}

inline std::string resolved(const BaseExtractionStrategy& strategy, const StrategyCase& c) {
  return resolved_name(strategy.parse(raw_error(c), "Invoker"));
}

// The debug entries of the error built for the case (null when none is built).
inline Json debug_of(const BaseExtractionStrategy& strategy, const StrategyCase& c) {
  auto built = strategy.parse(raw_error(c), "Invoker");
  const auto* e = error_cast<BaseInvokerError>(built);
  return e ? Json(e->debug_info()) : Json();
}

}  // namespace tazu::inference::exceptions::extractor_strategy::testing
