// Something that builds an error from the class name of the invoker, the raw
// error and debug entries: an error class or one of its named variants. Error
// tables of the extraction strategies map their keys to these.
//   ErrorFactory f = error_class<ModelNotFoundError>();
//   ErrorFactory g = error_factory("ProviderAuthError.no_organization", &ProviderAuthError::no_organization);
//   std::exception_ptr built = f("OpenAILMInvoker", raw, {{"status_code", 404}});
#pragma once
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tazu/inference/exceptions/base_invoker_error.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// Copyable and immutable; callable from any thread.
class ErrorFactory {
 public:
  using Fn = std::function<std::exception_ptr(const std::string& class_name, const std::exception_ptr& error,
                                              const DebugInfo& debug_info)>;

  // Holds no factory: a table entry without one resolves nothing.
  ErrorFactory() = default;
  ErrorFactory(std::string name, Fn fn) : name_(std::move(name)), fn_(std::move(fn)) {}

  explicit operator bool() const noexcept { return static_cast<bool>(fn_); }
  // The error class (or variant) it builds, for listings and tests.
  const std::string& name() const noexcept { return name_; }

  // Builds the error with the three named arguments and no message.
  std::exception_ptr operator()(const std::string& class_name, const std::exception_ptr& error,
                                const DebugInfo& debug_info) const {
    return fn_(class_name, error, debug_info);
  }

 private:
  std::string name_;
  Fn fn_;
};

// An error class as a factory: T({.class_name, .debug_info, .error}).
template <typename T>
ErrorFactory error_class() {
  return ErrorFactory(std::string(T::kClassName),
                      [](const std::string& class_name, const std::exception_ptr& error, const DebugInfo& debug_info) {
                        return std::make_exception_ptr(
                            T(InvokerErrorArgs{.class_name = class_name, .debug_info = debug_info, .error = error}));
                      });
}

// A named variant as a factory: `make(class_name, debug_info, error)` returns
// the error by value, e.g. &ProviderAuthError::no_organization.
template <typename Make>
ErrorFactory error_factory(std::string name, Make make) {
  return ErrorFactory(std::move(name), [make](const std::string& class_name, const std::exception_ptr& error,
                                              const DebugInfo& debug_info) {
    return std::make_exception_ptr(make(std::optional<std::string>(class_name), debug_info, error));
  });
}

}  // namespace tazu::inference::exceptions::extractor_strategy
