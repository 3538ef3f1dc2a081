/*
 * Builds the exception text from the record, field and problem, and keeps each part so callers can
 * read them without parsing the message.
 */
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

ValidationError::ValidationError(std::string_view record, std::string_view field,
                                 std::string_view problem, std::exception_ptr cause)
    : core::ValueError("1 validation error for " + std::string(record) + "\n" +
                           std::string(field) + "\n  " + std::string(problem),
                       std::move(cause)),
      record_(record),
      field_(field),
      problem_(problem) {}

}  // namespace tazu::inference::schema
