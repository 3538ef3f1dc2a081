// The exception family every layer raises: Python-like kinds over std::exception.
// Catch by kind, keep a cause, group several failures, recognise cancellation:
//   throw core::ValueError("Invalid value.", std::current_exception());
//   if (core::is_cancellation(eptr)) std::rethrow_exception(eptr);
#pragma once
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tazu::core {

// Base of every library exception. `what()` is the message alone; the cause is
// kept for debugging and never folded into the message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::exception_ptr cause = nullptr)
      : message_(std::move(message)), cause_(std::move(cause)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::exception_ptr& cause() const noexcept { return cause_; }
  // The kind's name as messages show it ("ValueError", "TimeoutError", ...).
  virtual std::string_view type_name() const noexcept { return "Exception"; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

#define TAZU_DEFINE_EXCEPTION(Name, Base)                                         \
  class Name : public Base {                                                      \
   public:                                                                        \
    using Base::Base;                                                             \
    std::string_view type_name() const noexcept override { return #Name; }        \
  }

// A bad argument value. Retrying never helps.
TAZU_DEFINE_EXCEPTION(ValueError, Exception);
// An argument of the wrong kind. Retrying never helps.
TAZU_DEFINE_EXCEPTION(TypeError, Exception);
// A missing key in a mapping or registry. Retrying never helps.
TAZU_DEFINE_EXCEPTION(KeyError, Exception);
// A failure at run time that fits no other kind.
TAZU_DEFINE_EXCEPTION(RuntimeError, Exception);
// An operation ran past its time-out. A retry may help.
TAZU_DEFINE_EXCEPTION(TimeoutError, Exception);
// The awaiting coroutine was cancelled. Never retried, never swallowed.
TAZU_DEFINE_EXCEPTION(CancelledError, Exception);
// An optional extra was not compiled into this build.
TAZU_DEFINE_EXCEPTION(ImportError, Exception);
// Reading or writing a file or stream failed.
TAZU_DEFINE_EXCEPTION(OSError, Exception);

// Tag for "not implemented". It does not derive from std::exception, so a class
// that is both an invoker error and not-implemented is still caught as
// std::exception: `class X : public SomeError, public core::NotImplemented {}`.
class NotImplemented {
 public:
  virtual ~NotImplemented() = default;
};

// The plain not-implemented error.
class NotImplementedError : public RuntimeError, public NotImplemented {
 public:
  using RuntimeError::RuntimeError;
  std::string_view type_name() const noexcept override { return "NotImplementedError"; }
};

// Several failures at once, from concurrent children. The message lists how
// many failed; `errors()` keeps each one in the order they were collected.
class ErrorGroup : public Exception {
 public:
  ErrorGroup(std::string message, std::vector<std::exception_ptr> errors);
  const std::vector<std::exception_ptr>& errors() const noexcept { return errors_; }
  std::string_view type_name() const noexcept override { return "ErrorGroup"; }

 private:
  std::vector<std::exception_ptr> errors_;
};

// True when the exception is a cancellation: core::CancelledError, or an Asio
// or Boost.System error whose code is operation_aborted.
bool is_cancellation(const std::exception_ptr& error) noexcept;

// The type name of an exception for messages: type_name() for library
// exceptions, a short fixed name for standard ones, "Exception" otherwise.
std::string exception_type_name(const std::exception_ptr& error);
// The message of an exception (what()), or "unknown error" for non-std ones.
std::string exception_message(const std::exception_ptr& error);

}  // namespace tazu::core
