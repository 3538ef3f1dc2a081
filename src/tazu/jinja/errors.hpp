// The errors a template raises: one kind per failure, each with its line.
// Catch TemplateError for all of them; what() reads "message (line N)".
//   try { env.from_string(src).render(vars); }
//   catch (const tazu::jinja::TemplateSyntaxError& e) { log(e.line(), e.what()); }
#pragma once
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"

namespace tazu::jinja {

// Base of every template error. `line()` is 1-based, 0 when unknown.
class TemplateError : public core::Exception {
 public:
  TemplateError(std::string message, int line = 0)
      : core::Exception(compose(message, line)), detail_(std::move(message)), line_(line) {}
  int line() const noexcept { return line_; }
  // The message without the line suffix.
  const std::string& detail() const noexcept { return detail_; }
  std::string_view type_name() const noexcept override { return "TemplateError"; }
  // Throws a copy of this error of the same kind, carrying `line`.
  [[noreturn]] virtual void rethrow_at(int line) const { throw TemplateError(detail_, line); }

 private:
  static std::string compose(const std::string& message, int line) {
    return line > 0 ? message + " (line " + std::to_string(line) + ")" : message;
  }
  std::string detail_;
  int line_;
};

#define TAZU_JINJA_DEFINE_ERROR(Name)                                             \
  class Name : public TemplateError {                                             \
   public:                                                                        \
    using TemplateError::TemplateError;                                           \
    std::string_view type_name() const noexcept override { return #Name; }        \
    [[noreturn]] void rethrow_at(int line) const override { throw Name(detail(), line); } \
  }

// The template text is malformed, or names a filter or test that the
// environment does not have. Raised when compiling; retrying never helps.
TAZU_JINJA_DEFINE_ERROR(TemplateSyntaxError);
// An undefined value was used in a way that needs a value (attribute access,
// arithmetic, calling; with strict undefined also printing and iterating).
TAZU_JINJA_DEFINE_ERROR(UndefinedError);
// The sandbox refused an operation or a limit of the sandbox policy was
// exceeded (output size, loop iterations, range length, recursion depth).
TAZU_JINJA_DEFINE_ERROR(SecurityError);
// Any other failure while rendering: a wrong operand type, a division by
// zero, a bad filter argument, or an error raised by the template itself.
TAZU_JINJA_DEFINE_ERROR(TemplateRuntimeError);

#undef TAZU_JINJA_DEFINE_ERROR

}  // namespace tazu::jinja
