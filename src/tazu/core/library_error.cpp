/*
 * Builds a LibraryError and keeps its list of foreign type names non-empty, so the accessors that
 * read the front always have an element.
 */
#include "tazu/core/library_error.hpp"

namespace tazu::core {

LibraryError::LibraryError(std::string message, std::vector<std::string> library_types,
                           std::optional<ErrorResponse> response, std::exception_ptr cause)
    : Exception(std::move(message), std::move(cause)),
      library_types_(std::move(library_types)),
      response_(std::move(response)) {
  if (library_types_.empty()) library_types_.emplace_back("builtins.Exception");
}

}  // namespace tazu::core
