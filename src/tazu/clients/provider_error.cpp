/*
 * Builds the provider exception on LibraryError and keeps its attributes as a JSON object, which
 * attribute() searches by name.
 */
#include "tazu/clients/provider_error.hpp"

#include <utility>

namespace tazu::clients {

ProviderError::ProviderError(std::string message, std::vector<std::string> library_types,
                             std::optional<core::ErrorResponse> response, Json attributes,
                             std::exception_ptr cause)
    : LibraryError(std::move(message), std::move(library_types), std::move(response), std::move(cause)),
      attributes_(attributes.is_object() ? std::move(attributes) : Json::object()) {}

const Json* ProviderError::attribute(std::string_view name) const noexcept {
  auto it = attributes_.find(name);
  // Points into attributes_ and stays valid while the exception lives; a key holding JSON null
  // still gives a non-null pointer.
  return it == attributes_.end() ? nullptr : &*it;
}

}  // namespace tazu::clients
