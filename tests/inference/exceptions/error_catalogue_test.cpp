/*
 * Checks that each invoker error class in the catalogue reports its own type name, code and
 * default message, and that the message gets the invoker name as a bracketed prefix. A static
 * table of rows pairs the expected strings with a factory for the class, and the first test walks
 * that table. Later tests cover named constructors such as `no_organization` and
 * `insufficient_quota`, and check that catch clauses select the exact class rather than a sibling.
 * A log capture confirms that building the catalogue logs no warning about a missing code.
 */
#include "tazu/inference/exceptions/error_catalogue.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::inference::exceptions {
namespace {

// One expected catalogue entry: the class's type name, its error code, its default message, and a
// factory that builds an instance from constructor arguments.
struct Row {
  std::string class_name;
  std::string code;
  std::string default_message;
  std::function<std::shared_ptr<BaseInvokerError>(InvokerErrorArgs)> make;
};

// Wraps the constructor of `T` so that every row has the same factory type, whatever the concrete
// class.
template <typename T>
std::function<std::shared_ptr<BaseInvokerError>(InvokerErrorArgs)> maker() {
  return [](InvokerErrorArgs a) { return std::make_shared<T>(std::move(a)); };
}

// The table is a function-local static, so it is built once on first use and the same vector is
// returned after that.
const std::vector<Row>& catalogue() {
  static const std::vector<Row> rows = {
      {"ProviderInvalidArgsError", "TAZU-INF-INVALID-ARGS",
       "Invalid model parameters format or structure. Check your request and try again.",
       maker<ProviderInvalidArgsError>()},
      {"ContextOverflowError", "TAZU-INF-CONTEXT-OVERFLOW",
       "The input size is too large. Please reduce the input size and try again.", maker<ContextOverflowError>()},
      {"ProviderAuthError", "TAZU-INF-AUTH",
       "Authorization failed due to issue with API Key. Check your API key and try again.",
       maker<ProviderAuthError>()},
      {"ProviderRateLimitError", "TAZU-INF-RATE-LIMIT", "The request was rate limited. Please try again later.",
       maker<ProviderRateLimitError>()},
      {"ProviderBillingError", "TAZU-INF-BILLING",
       "The provider account cannot be billed. Prepaid credits are exhausted or a spend limit has been reached. "
       "Update the account billing details and try again.",
       maker<ProviderBillingError>()},
      {"ProviderInternalError", "TAZU-INF-PROVIDER-INTERNAL",
       "Internal server error from the model provider. Please try again later.", maker<ProviderInternalError>()},
      {"ProviderOverloadedError", "TAZU-INF-OVERLOADED",
       "The model provider engine is currently overloaded. Please try again later.",
       maker<ProviderOverloadedError>()},
      {"ModelNotFoundError", "TAZU-INF-MODEL-NOT-FOUND",
       "Model not found. Please check your model configuration and try again.", maker<ModelNotFoundError>()},
      {"APIConnectionError", "TAZU-INF-API-CONNECTION",
       "Unable to connect to the provider due to network issues or service downtime. Please try again later.",
       maker<APIConnectionError>()},
      {"APITimeoutError", "TAZU-INF-API-TIMEOUT",
       "The request to the model provider timed out. Try again or adjust the timeout setting.",
       maker<APITimeoutError>()},
      {"ProviderConflictError", "TAZU-INF-CONFLICT",
       "The request could not be completed due to a conflict with the current state of the resource.",
       maker<ProviderConflictError>()},
      {"InvokerRuntimeError", "TAZU-INF-RUNTIME",
       "An unexpected error occurred during model invocation. Please try again or contact support if the problem "
       "persists.",
       maker<InvokerRuntimeError>()},
      {"MissingOutputItemError", "TAZU-INF-MISSING-OUTPUT-ITEM",
       "Language model output is missing required output item types.", maker<MissingOutputItemError>()},
      {"FileOperationError", "TAZU-INF-FILE-OPERATION", "File operation failed. Check the file and operation status.",
       maker<FileOperationError>()},
      {"SkillOperationError", "TAZU-INF-SKILL-OPERATION",
       "Skill operation failed. Please check the skill and operation status and try again.",
       maker<SkillOperationError>()},
      {"OperationUnsupportedError", "TAZU-INF-UNSUPPORTED-OPERATION",
       "Operation is unsupported. Please use a supported operation or provider and try again.",
       maker<OperationUnsupportedError>()},
  };
  return rows;
}

// Builds every class with the invoker name "OpenAILMInvoker" and compares each reported field with
// its row.
TEST(ErrorCatalogueTest, EveryClassHasItsCodeAndPrefixedDefaultMessage) {
  core::LogCapture capture;
  std::set<std::string> codes;
  for (const auto& row : catalogue()) {
    auto e = row.make({.class_name = "OpenAILMInvoker"});
    EXPECT_EQ(e->type_name(), row.class_name);
    EXPECT_EQ(e->code(), row.code) << row.class_name;
    EXPECT_EQ(e->default_message(), row.default_message);
    // With no explicit message, the message is the default message with the invoker name in
    // brackets in front, for example "[OpenAILMInvoker] The request was rate limited. Please try
    // again later."
    EXPECT_EQ(e->message(), "[OpenAILMInvoker] " + row.default_message);
    codes.insert(row.code);
  }
  // The table has 16 rows, so a set size of 16 shows that no two classes share a code.
  EXPECT_EQ(codes.size(), 16u);
  // None of the catalogued classes may use the unknown code.
  EXPECT_FALSE(codes.contains("TAZU-INF-UNKNOWN"));
  // Registration of the catalogue is silent.
  EXPECT_FALSE(capture.contains("does not define a `code`"));
}

TEST(ErrorCatalogueTest, NamedVariants) {
  auto raw = std::make_exception_ptr(core::LibraryError("quota", {"openai.RateLimitError"}));
  // Named constructor taking an invoker name, extra debug info and the underlying library error,
  // which is recorded in the debug info.
  auto no_org = ProviderAuthError::no_organization("OpenAILMInvoker", {{"k", "v"}}, raw);
  EXPECT_EQ(no_org.code(), "TAZU-INF-AUTH");
  EXPECT_EQ(no_org.message(), "[OpenAILMInvoker] Ensure the API key belongs to a valid organization.");
  EXPECT_EQ(no_org.debug_info()["k"], "v");
  // The expected `error_type` is the part of the library type name "openai.RateLimitError" after
  // the last dot.
  EXPECT_EQ(no_org.debug_info()["error_type"], "RateLimitError");

  // With no arguments the variant has no invoker name, so its message has no bracketed prefix.
  auto quota = ProviderRateLimitError::insufficient_quota();
  EXPECT_EQ(quota.code(), "TAZU-INF-RATE-LIMIT");
  EXPECT_EQ(quota.message(), "The account has insufficient quota. Check your plan and billing details.");
  // The variant is built exactly as a direct construction with the same values.
  ProviderRateLimitError direct({.message = "The account has insufficient quota. Check your plan and billing details.",
                                 .class_name = "Inv", .debug_info = {{"k", 1}}, .error = raw});
  // The same values passed through the named constructor must give the same message and debug info
  // as the direct construction above.
  auto variant = ProviderRateLimitError::insufficient_quota("Inv", {{"k", 1}}, raw);
  EXPECT_EQ(variant.message(), direct.message());
  EXPECT_EQ(variant.debug_info(), direct.debug_info());
}

TEST(ErrorCatalogueTest, NoClassIsAKindOfAnother) {
  // `throw error` throws a copy with the static type of the argument, so each call tests the
  // concrete class through the handler chain in order.
  auto thrown_as = [](auto&& error) {
    try {
      throw error;
    } catch (const ProviderRateLimitError&) {
      return std::string("rate");
    } catch (const ProviderBillingError&) {
      return std::string("billing");
    } catch (const APIConnectionError&) {
      return std::string("connection");
    } catch (const BaseInvokerError&) {
      return std::string("base");
    }
  };
  // The billing error is not caught by the rate-limit handler listed before it, so neither class
  // derives from the other.
  EXPECT_EQ(thrown_as(ProviderBillingError()), "billing");
  EXPECT_EQ(thrown_as(ProviderRateLimitError::insufficient_quota()), "rate");
  // A timeout falls through the connection handler to the base handler, so `APITimeoutError` is
  // not a kind of `APIConnectionError`.
  EXPECT_EQ(thrown_as(APITimeoutError()), "base");
  EXPECT_EQ(thrown_as(ContextOverflowError()), "base");

  // `OperationUnsupportedError` can be caught as `core::NotImplemented` and is still a
  // `BaseInvokerError` underneath.
  try {
    throw OperationUnsupportedError({.class_name = "X"});
  } catch (const core::NotImplemented& e) {
    EXPECT_NE(dynamic_cast<const BaseInvokerError*>(&e), nullptr);
  }
  try {
    // Built with no arguments, it is still caught as a `std::exception` and still casts to the
    // invoker base.
    throw OperationUnsupportedError();
  } catch (const std::exception& e) {
    EXPECT_NE(dynamic_cast<const BaseInvokerError*>(&e), nullptr);
  }
}

}  // namespace
}  // namespace tazu::inference::exceptions
