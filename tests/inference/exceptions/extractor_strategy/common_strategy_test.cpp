/*
 * Checks the common extraction strategy, which turns ten transport type names into
 * APIConnectionError or APITimeoutError. A reply status, when present and nonzero, decides first
 * through the status table. library_error builds a library error from a type list and an optional
 * status. resolved_type parses that error for the class name Inv and returns the resulting type
 * name.
 */
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"

namespace tazu::inference::exceptions::extractor_strategy {
namespace {

// The first type is the error's own name and later ones are its bases; a given status, even 0,
// becomes a reply with an empty JSON body.
std::exception_ptr library_error(std::vector<std::string> types, std::optional<int> status = std::nullopt) {
  std::optional<core::ErrorResponse> response;
  if (status) response = core::ErrorResponse{*status, Json::object(), {}};
  return std::make_exception_ptr(core::LibraryError("failure", std::move(types), std::move(response)));
}

std::string resolved_type(const std::exception_ptr& raw) {
  auto out = CommonExtractionStrategy().parse(raw, "Inv");
  if (!out) return "";
  const auto* e = error_cast<BaseInvokerError>(out);
  // "?" marks a result that is not an invoker error, so it can never equal an expected name.
  return e ? std::string(e->type_name()) : "?";
}

TEST(CommonExtractionStrategyTest, TransportTypeNames) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"httpx.RemoteProtocolError", "APIConnectionError"}, {"httpx.ConnectError", "APIConnectionError"},
      {"httpx.ReadError", "APIConnectionError"},           {"httpx.WriteError", "APIConnectionError"},
      {"httpx.CloseError", "APIConnectionError"},          {"httpx.ProxyError", "APIConnectionError"},
      {"httpx.ConnectTimeout", "APITimeoutError"},         {"httpx.ReadTimeout", "APITimeoutError"},
      {"httpx.WriteTimeout", "APITimeoutError"},           {"httpx.PoolTimeout", "APITimeoutError"},
      {"httpx.LocalProtocolError", ""},                    {"httpx.httpx.ReadTimeout", ""},
  };
  for (const auto& [name, type] : rows) {
    // Each row adds httpx.TransportError as a base, which shows that only the first name is looked
    // up and that it must match exactly.
    EXPECT_EQ(resolved_type(library_error({name, "httpx.TransportError"})), type) << name;
  }
  auto out = CommonExtractionStrategy().parse(library_error({"httpx.ConnectTimeout"}), "Inv");
  EXPECT_EQ(error_cast<BaseInvokerError>(out)->debug_info()["exception_name"], "httpx.ConnectTimeout");
  // A derived type with another name is not one of the ten, even though its
  // base is.
  EXPECT_EQ(resolved_type(library_error({"acme.MyTimeout", "httpx.ReadTimeout"})), "");
  EXPECT_EQ(HTTP_ERROR_MAPPING().size(), 10u);
  // The strategy holds its own copy of the table, not the module-level object.
  EXPECT_NE(&CommonExtractionStrategy().exception_mapping(), &HTTP_ERROR_MAPPING());
}

TEST(CommonExtractionStrategyTest, ReplyStatusDecidesBeforeTypeName) {
  // The 503 reply wins over the timeout name, and 400 wins over the read error. The 418 teapot has
  // neither a status row nor a known name.
  EXPECT_EQ(resolved_type(library_error({"httpx.ConnectTimeout"}, 503)), "ProviderOverloadedError");
  EXPECT_EQ(resolved_type(library_error({"httpx.ReadError"}, 400)), "ProviderInvalidArgsError");
  EXPECT_EQ(resolved_type(library_error({"acme.Teapot"}, 418)), "");
  // A status of 0 counts as none: the type name alone decides.
  EXPECT_EQ(resolved_type(library_error({"httpx.ReadTimeout"}, 0)), "APITimeoutError");

  // A provider library's own error with a listed status.
  auto provider = std::make_exception_ptr(clients::ProviderError(
      "Rate limit reached", {"openai.RateLimitError", "openai.APIStatusError"},
      core::ErrorResponse{429, {{"error", {{"code", "rate_limit_exceeded"}}}}, {{"retry-after", "2"}}}));
  auto out = CommonExtractionStrategy().parse(provider, "OpenAILMInvoker");
  const auto* e = error_cast<ProviderRateLimitError>(out);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->debug_info()["status_code"], 429);
  // error_type keeps only the short name after the package prefix.
  EXPECT_EQ(e->debug_info()["error_type"], "RateLimitError");

  // Errors that are not outside-library errors carry no reply.
  EXPECT_EQ(resolved_type(std::make_exception_ptr(core::TimeoutError("t"))), "");
}

}  // namespace
}  // namespace tazu::inference::exceptions::extractor_strategy
