// Errors of the JSON Schema facility. `SchemaError`: the schema itself is
// unusable (fails the meta-schema, bad keyword value, unresolvable `$ref`).
// `ValidationError`: a value does not satisfy a valid schema.
//   try { validator.check(value); }
//   catch (const json::ValidationError& e) { log(e.what()); e.errors(); }
#pragma once
#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/json/validation_result.hpp"

namespace tazu::json {

// The schema cannot be used. Raised while compiling a schema and by
// `validate_schema`. Retrying never helps; the schema must change.
class SchemaError : public core::ValueError {
 public:
  explicit SchemaError(std::string message, std::vector<ValidationIssue> errors = {},
                       std::exception_ptr cause = nullptr)
      : core::ValueError(std::move(message), std::move(cause)), errors_(std::move(errors)) {}
  std::string_view type_name() const noexcept override { return "SchemaError"; }
  // The meta-schema failures, when the schema failed the meta-schema check.
  const std::vector<ValidationIssue>& errors() const noexcept { return errors_; }

 private:
  std::vector<ValidationIssue> errors_;
};

// A value failed validation against a schema. Retrying with the same value
// never helps. `what()` is the first error and the count of the others.
class ValidationError : public core::ValueError {
 public:
  explicit ValidationError(std::vector<ValidationIssue> errors)
      : core::ValueError(ValidationResult{errors}.message()), errors_(std::move(errors)) {}
  std::string_view type_name() const noexcept override { return "ValidationError"; }
  const std::vector<ValidationIssue>& errors() const noexcept { return errors_; }

 private:
  std::vector<ValidationIssue> errors_;
};

}  // namespace tazu::json
