// The sixteen concrete invoker errors. Callers tell failures apart by class or
// by code(), never by message text; no class of the catalogue is a kind of
// another one.
//   throw ModelNotFoundError({.class_name = "OpenAILMInvoker", .error = raw});
//   catch (const ProviderRateLimitError& e) { /* e.code() == "TAZU-INF-RATE-LIMIT" */ }
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/exceptions/base_invoker_error.hpp"

namespace tazu::inference::exceptions {

// Raised for a bad or malformed request: invalid parameters or request structure. Retrying the same request never helps.
class ProviderInvalidArgsError : public InvokerErrorClass<ProviderInvalidArgsError> {
 public:
  static constexpr std::string_view kClassName = "ProviderInvalidArgsError";
  static constexpr std::string_view kCode = "TAZU-INF-INVALID-ARGS";
  static constexpr std::string_view kDefaultMessage =
      "Invalid model parameters format or structure. Check your request and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for an input larger than the model's context length. Retry only with a smaller input.
class ContextOverflowError : public InvokerErrorClass<ContextOverflowError> {
 public:
  static constexpr std::string_view kClassName = "ContextOverflowError";
  static constexpr std::string_view kCode = "TAZU-INF-CONTEXT-OVERFLOW";
  static constexpr std::string_view kDefaultMessage =
      "The input size is too large. Please reduce the input size and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for an authorization failure caused by the API key. Retrying never helps.
class ProviderAuthError : public InvokerErrorClass<ProviderAuthError> {
 public:
  static constexpr std::string_view kClassName = "ProviderAuthError";
  static constexpr std::string_view kCode = "TAZU-INF-AUTH";
  static constexpr std::string_view kDefaultMessage =
      "Authorization failed due to issue with API Key. Check your API key and try again.";
  using InvokerErrorClass::InvokerErrorClass;

  // The variant for an API key that belongs to no valid organization.
  static ProviderAuthError no_organization(std::optional<std::string> class_name = std::nullopt,
                                           DebugInfo debug_info = DebugInfo::object(),
                                           std::exception_ptr error = nullptr);
};

// Raised for a rate limit or throughput quota that clears on its own. A retry after a pause helps.
class ProviderRateLimitError : public InvokerErrorClass<ProviderRateLimitError> {
 public:
  static constexpr std::string_view kClassName = "ProviderRateLimitError";
  static constexpr std::string_view kCode = "TAZU-INF-RATE-LIMIT";
  static constexpr std::string_view kDefaultMessage =
      "The request was rate limited. Please try again later.";
  using InvokerErrorClass::InvokerErrorClass;

  // The variant for an account whose quota is used up (still a rate-limit
  // error, not a billing error).
  static ProviderRateLimitError insufficient_quota(std::optional<std::string> class_name = std::nullopt,
                                                   DebugInfo debug_info = DebugInfo::object(),
                                                   std::exception_ptr error = nullptr);
};

// Raised for an account that cannot be billed. Neither retrying nor another model on the same account helps.
class ProviderBillingError : public InvokerErrorClass<ProviderBillingError> {
 public:
  static constexpr std::string_view kClassName = "ProviderBillingError";
  static constexpr std::string_view kCode = "TAZU-INF-BILLING";
  static constexpr std::string_view kDefaultMessage =
      "The provider account cannot be billed. Prepaid credits are exhausted or a spend limit has been reached. Update the account billing details and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for an unexpected server-side error of the provider. A retry may help.
class ProviderInternalError : public InvokerErrorClass<ProviderInternalError> {
 public:
  static constexpr std::string_view kClassName = "ProviderInternalError";
  static constexpr std::string_view kCode = "TAZU-INF-PROVIDER-INTERNAL";
  static constexpr std::string_view kDefaultMessage =
      "Internal server error from the model provider. Please try again later.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a provider engine that is currently overloaded. A retry after a pause helps.
class ProviderOverloadedError : public InvokerErrorClass<ProviderOverloadedError> {
 public:
  static constexpr std::string_view kClassName = "ProviderOverloadedError";
  static constexpr std::string_view kCode = "TAZU-INF-OVERLOADED";
  static constexpr std::string_view kDefaultMessage =
      "The model provider engine is currently overloaded. Please try again later.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a model that the provider does not know. Retrying never helps.
class ModelNotFoundError : public InvokerErrorClass<ModelNotFoundError> {
 public:
  static constexpr std::string_view kClassName = "ModelNotFoundError";
  static constexpr std::string_view kCode = "TAZU-INF-MODEL-NOT-FOUND";
  static constexpr std::string_view kDefaultMessage =
      "Model not found. Please check your model configuration and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a client that cannot connect to the provider. A retry may help.
class APIConnectionError : public InvokerErrorClass<APIConnectionError> {
 public:
  static constexpr std::string_view kClassName = "APIConnectionError";
  static constexpr std::string_view kCode = "TAZU-INF-API-CONNECTION";
  static constexpr std::string_view kDefaultMessage =
      "Unable to connect to the provider due to network issues or service downtime. Please try again later.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a request to the provider that timed out. A retry may help.
class APITimeoutError : public InvokerErrorClass<APITimeoutError> {
 public:
  static constexpr std::string_view kClassName = "APITimeoutError";
  static constexpr std::string_view kCode = "TAZU-INF-API-TIMEOUT";
  static constexpr std::string_view kDefaultMessage =
      "The request to the model provider timed out. Try again or adjust the timeout setting.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a request that conflicts with the current state of a provider resource. Retry once the state has changed.
class ProviderConflictError : public InvokerErrorClass<ProviderConflictError> {
 public:
  static constexpr std::string_view kClassName = "ProviderConflictError";
  static constexpr std::string_view kCode = "TAZU-INF-CONFLICT";
  static constexpr std::string_view kDefaultMessage =
      "The request could not be completed due to a conflict with the current state of the resource.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a runtime failure during an invocation, and any failure no strategy recognises. A retry may help.
class InvokerRuntimeError : public InvokerErrorClass<InvokerRuntimeError> {
 public:
  static constexpr std::string_view kClassName = "InvokerRuntimeError";
  static constexpr std::string_view kCode = "TAZU-INF-RUNTIME";
  static constexpr std::string_view kDefaultMessage =
      "An unexpected error occurred during model invocation. Please try again or contact support if the problem persists.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a language model output that lacks required output item types. A retry may help.
class MissingOutputItemError : public InvokerErrorClass<MissingOutputItemError> {
 public:
  static constexpr std::string_view kClassName = "MissingOutputItemError";
  static constexpr std::string_view kCode = "TAZU-INF-MISSING-OUTPUT-ITEM";
  static constexpr std::string_view kDefaultMessage =
      "Language model output is missing required output item types.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a failed provider file operation.
class FileOperationError : public InvokerErrorClass<FileOperationError> {
 public:
  static constexpr std::string_view kClassName = "FileOperationError";
  static constexpr std::string_view kCode = "TAZU-INF-FILE-OPERATION";
  static constexpr std::string_view kDefaultMessage =
      "File operation failed. Check the file and operation status.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for a failed provider skill operation.
class SkillOperationError : public InvokerErrorClass<SkillOperationError> {
 public:
  static constexpr std::string_view kClassName = "SkillOperationError";
  static constexpr std::string_view kCode = "TAZU-INF-SKILL-OPERATION";
  static constexpr std::string_view kDefaultMessage =
      "Skill operation failed. Please check the skill and operation status and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

// Raised for an operation the provider does not support or that is not implemented; also a core::NotImplemented. Retrying never helps.
class OperationUnsupportedError : public InvokerErrorClass<OperationUnsupportedError>, public core::NotImplemented {
 public:
  static constexpr std::string_view kClassName = "OperationUnsupportedError";
  static constexpr std::string_view kCode = "TAZU-INF-UNSUPPORTED-OPERATION";
  static constexpr std::string_view kDefaultMessage =
      "Operation is unsupported. Please use a supported operation or provider and try again.";
  using InvokerErrorClass::InvokerErrorClass;
};

}  // namespace tazu::inference::exceptions
