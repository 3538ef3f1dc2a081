/*
 * Builds the two named catalogue variants: each is the usual error class with a fixed message in
 * place of its default, and the caller's class name, debug entries and raw error pass through
 * unchanged.
 */
#include "tazu/inference/exceptions/error_catalogue.hpp"

#include <utility>

namespace tazu::inference::exceptions {

ProviderAuthError ProviderAuthError::no_organization(std::optional<std::string> class_name, DebugInfo debug_info,
                                                     std::exception_ptr error) {
  // A nullopt class_name is passed on as is; the base constructor infers it as empty text, so no
  // prefix is added.
  return ProviderAuthError({.message = "Ensure the API key belongs to a valid organization.",
                            .class_name = std::move(class_name),
                            .debug_info = std::move(debug_info),
                            .error = std::move(error)});
}

ProviderRateLimitError ProviderRateLimitError::insufficient_quota(std::optional<std::string> class_name,
                                                                  DebugInfo debug_info, std::exception_ptr error) {
  // The result keeps the ProviderRateLimitError class and code, so only the message text changes.
  return ProviderRateLimitError({.message = "The account has insufficient quota. Check your plan and billing details.",
                                 .class_name = std::move(class_name),
                                 .debug_info = std::move(debug_info),
                                 .error = std::move(error)});
}

}  // namespace tazu::inference::exceptions
