/*
 * Formats issues as text: one line per issue, and for a whole result the first issue plus a count
 * of the rest.
 */
#include "tazu/json/validation_result.hpp"

namespace tazu::json {

std::string ValidationIssue::to_string() const {
  std::string where = instance_location.empty() ? std::string("(root)") : instance_location;
  return where + ": " + message + " (schema: " +
         (keyword_location.empty() ? std::string("(root)") : keyword_location) + ")";
}

std::string ValidationResult::message() const {
  if (errors.empty()) return {};
  std::string text = errors.front().to_string();
  // Example: three errors give the first error's text followed by " (and 2 more errors)". Two
  // errors give " (and 1 more error)".
  if (errors.size() > 1) {
    std::size_t more = errors.size() - 1;
    text += " (and " + std::to_string(more) + (more == 1 ? " more error)" : " more errors)");
  }
  return text;
}

}  // namespace tazu::json
