// The root of the error family the library surfaces. Every invoker error has a
// stable code ("TAZU-INF-..."), a message prefixed with the raising class's
// name in square brackets, and developer-only debug information about the raw
// error behind it. what() is always the clean message; verbose() is the dump.
//   throw ProviderRateLimitError({.class_name = "OpenAILMInvoker", .error = raw});
//   catch (const BaseInvokerError& e) { if (e.code() == "TAZU-INF-RATE-LIMIT") ...; log(e.verbose()); }
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/core/base_error.hpp"
#include "tazu/core/json.hpp"
#include "tazu/inference/exceptions/error_str_mode.hpp"

namespace tazu::inference::exceptions {

using DebugInfo = core::DebugInfo;

// Names of the abstract invokers; class-name inference recognises invokers by them.
inline constexpr std::array<std::string_view, 3> BASE_INVOKER_CLASS_NAMES = {
    "BaseLMInvoker", "BaseEMInvoker", "BaseDMInvoker"};
// Most deprecated positional arguments the constructor accepts.
inline constexpr std::size_t MAX_POSITIONAL_ARGS = 2;
// The code of an error class that defines none and inherits none.
inline constexpr std::string_view UNKNOWN_ERROR_CODE = "TAZU-INF-UNKNOWN";

// Named construction arguments of every invoker error.
struct InvokerErrorArgs {
  // Empty: the class's default message.
  std::string message;
  // The raising class (as a rule the invoker). nullopt: inferred, which yields
  // the empty text (callers pass their class name explicitly). An empty text
  // stays empty and adds no prefix.
  std::optional<std::string> class_name;
  // Caller debug entries (a JSON object, or null for none); never modified.
  DebugInfo debug_info = DebugInfo::object();
  // The raw error that caused this one; only its type name, text and chain
  // reach debug_info, the error itself is not kept.
  std::exception_ptr error;
};

// The deprecated positional form: up to two values, class name then message.
struct PositionalArgs {
  std::vector<std::optional<std::string>> values;
};

// What registration fixed for one error class: its name, code, default message
// and whether it counts as abstract.
struct InvokerErrorClassInfo {
  std::string name;
  std::string code;
  std::string default_message;
  bool abstract = false;
};

// Thread safety: an error is immutable once built (set_str_mode aside, which
// belongs before it is thrown); errors may be built and rendered on any thread.
class BaseInvokerError : public core::BaseError {
 public:
  explicit BaseInvokerError(InvokerErrorArgs args = {});
  // Deprecated: logs a warning; more than MAX_POSITIONAL_ARGS values raise
  // core::TypeError.
  [[deprecated("pass class_name and message by name")]] BaseInvokerError(PositionalArgs positional,
                                                                       InvokerErrorArgs args = {});

  // The class that raised the error, possibly empty.
  const std::string& class_name() const noexcept { return class_name_; }
  // The stable code, "TAZU-INF-<NAME>"; empty on the abstract base itself.
  std::optional<std::string_view> code() const noexcept override {
    if (info_->code.empty()) return std::nullopt;
    return std::string_view(info_->code);
  }
  std::string_view type_name() const noexcept override { return info_->name; }
  const std::string& default_message() const noexcept { return info_->default_message; }

  // The full debug dump: "<Type>: <message>", then "Debug Info:" and one
  // indented line per debug entry. Logs nothing. (Hides the core base's form.)
  std::string verbose() const;
  // Python's str() and repr() of the error: verbose() in verbose mode,
  // otherwise the message, or "<Type>('<message>')". The first verbose
  // rendering in the process logs a one-time notice.
  std::string str() const;
  std::string repr() const;

  // The mode in force for this error: its own, else the class-level one.
  std::string str_mode() const;
  void set_str_mode(std::string_view mode) { own_str_mode_ = std::string(mode); }
  void set_str_mode(ErrorStrMode mode) { set_str_mode(core::to_string(mode)); }
  // The class-level mode of every invoker error (default "verbose").
  static void set_class_str_mode(std::string_view mode);
  static void set_class_str_mode(ErrorStrMode mode) { set_class_str_mode(core::to_string(mode)); }
  static std::string class_str_mode();

  // Whether the one-time notice about verbose text forms has been logged.
  static inline std::atomic<bool> _verbose_warned{false};

  // What registration fixed for BaseInvokerError itself (abstract, no code).
  static const InvokerErrorClassInfo& class_info();

  // The pieces of construction and rendering, kept apart so that each can be
  // checked on its own.
  static std::pair<std::string, std::optional<std::string>> _handle_positional_args(
      const std::vector<std::optional<std::string>>& args, std::string message,
      std::optional<std::string> class_name);
  static std::string _infer_class_name();
  static std::string _indent_continuation_lines(const Json& value);
  // The chain of the raw error and its causes, earliest first, one
  // "<type>: <text>" report each; nullopt for a null pointer.
  static std::optional<std::string> _format_traceback(const std::exception_ptr& error);
  DebugInfo _build_debug_info(const std::exception_ptr& error, const DebugInfo& entries) const;
  void _warn_if_verbose() const;

 protected:
  // For the classes of the family: `info` is the registered class's record.
  BaseInvokerError(const InvokerErrorClassInfo& info, InvokerErrorArgs args);
  BaseInvokerError(const InvokerErrorClassInfo& info, PositionalArgs positional, InvokerErrorArgs args);

 private:
  struct Prepared;
  BaseInvokerError(const InvokerErrorClassInfo& info, Prepared prepared);
  static DebugInfo build_debug_info(const std::string& class_name, const std::exception_ptr& error,
                                    const DebugInfo& entries);
  static Prepared prepare(const InvokerErrorClassInfo& info, const std::vector<std::optional<std::string>>* positional,
                          InvokerErrorArgs args);

  const InvokerErrorClassInfo* info_;
  std::string class_name_;
  std::optional<std::string> own_str_mode_;
};

namespace detail {
// Registration of one error class: fills in an inherited default message and a
// missing code, logging the warning the family gives for a class without one.
InvokerErrorClassInfo register_invoker_error_class(std::string_view name, std::optional<std::string_view> own_code,
                                                   std::optional<std::string_view> own_default_message,
                                                   bool declared_abstract, const InvokerErrorClassInfo& base);

template <typename D, typename B>
std::optional<std::string_view> own_code() {
  if constexpr (!requires { D::kCode; }) {
    return std::nullopt;
  } else if constexpr (!requires { B::kCode; }) {
    return std::string_view(D::kCode);
  } else {
    if (static_cast<const void*>(&D::kCode) == static_cast<const void*>(&B::kCode)) return std::nullopt;
    return std::string_view(D::kCode);
  }
}
template <typename D, typename B>
std::optional<std::string_view> own_default_message() {
  if constexpr (!requires { D::kDefaultMessage; }) {
    return std::nullopt;
  } else if constexpr (!requires { B::kDefaultMessage; }) {
    return std::string_view(D::kDefaultMessage);
  } else {
    if (static_cast<const void*>(&D::kDefaultMessage) == static_cast<const void*>(&B::kDefaultMessage))
      return std::nullopt;
    return std::string_view(D::kDefaultMessage);
  }
}
template <typename D, typename B>
bool own_abstract() {
  if constexpr (!requires { D::kAbstract; }) {
    return false;
  } else if constexpr (!requires { B::kAbstract; }) {
    return D::kAbstract;
  } else {
    if (static_cast<const void*>(&D::kAbstract) == static_cast<const void*>(&B::kAbstract)) return false;
    return D::kAbstract;
  }
}
}  // namespace detail

// The one mechanism that defines an error class of the family. The class
// names itself and may declare its code, default message and abstractness:
//   class MyError : public InvokerErrorClass<MyError> {
//    public:
//     static constexpr std::string_view kClassName = "MyError";
//     static constexpr std::string_view kCode = "TAZU-INF-MINE";
//     static constexpr std::string_view kDefaultMessage = "Something failed.";
//     using InvokerErrorClass::InvokerErrorClass;
//   };
// Registration runs once, the first time the class is used: a class without a
// code of its own takes the inherited one (or "TAZU-INF-UNKNOWN") and logs a
// warning; one without a default message inherits its base's.
template <typename Derived, typename Base = BaseInvokerError>
class InvokerErrorClass : public Base {
 public:
  explicit InvokerErrorClass(InvokerErrorArgs args = {}) : Base(class_info(), std::move(args)) {}
  // Deprecated: logs a warning; more than MAX_POSITIONAL_ARGS values raise
  // core::TypeError.
  InvokerErrorClass(PositionalArgs positional, InvokerErrorArgs args = {})
      : Base(class_info(), std::move(positional), std::move(args)) {}

  static const InvokerErrorClassInfo& class_info() {
    static const InvokerErrorClassInfo info = detail::register_invoker_error_class(
        Derived::kClassName, detail::own_code<Derived, Base>(), detail::own_default_message<Derived, Base>(),
        detail::own_abstract<Derived, Base>(), Base::class_info());
    return info;
  }

 protected:
  InvokerErrorClass(const InvokerErrorClassInfo& info, InvokerErrorArgs args) : Base(info, std::move(args)) {}
  InvokerErrorClass(const InvokerErrorClassInfo& info, PositionalArgs positional, InvokerErrorArgs args)
      : Base(info, std::move(positional), std::move(args)) {}
};

}  // namespace tazu::inference::exceptions
