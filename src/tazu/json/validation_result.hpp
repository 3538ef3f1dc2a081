// The outcome of validating one JSON value against a compiled schema: whether
// it is valid and, when not, every failed keyword with where it failed.
// Use it when a caller wants to show or inspect all errors, not just the first:
//   ValidationResult r = validator.validate(value);
//   for (const auto& e : r.errors) std::cout << e.to_string() << "\n";
#pragma once
#include <string>
#include <vector>

namespace tazu::json {

// One failed keyword.
struct ValidationIssue {
  // JSON Pointer to the failing part of the instance ("" is the whole value).
  std::string instance_location;
  // JSON Pointer of the keyword along the evaluation path from the schema
  // root, through every `$ref` followed ("/properties/age/minimum").
  std::string keyword_location;
  // The keyword's absolute location: its resource's URI and a fragment pointer.
  std::string absolute_keyword_location;
  // The keyword that failed ("type", "required", ...).
  std::string keyword;
  // What went wrong, in plain English.
  std::string message;

  // "<instance location>: <message> (schema: <keyword location>)", with "(root)"
  // standing for the empty instance location.
  std::string to_string() const;
};

struct ValidationResult {
  std::vector<ValidationIssue> errors;

  bool valid() const noexcept { return errors.empty(); }
  explicit operator bool() const noexcept { return valid(); }
  // The first error's text, followed by "(and N more errors)" when there are
  // more; empty when valid.
  std::string message() const;
};

}  // namespace tazu::json
