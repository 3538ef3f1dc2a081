// The exception a provider client layer raises for a failed provider call:
// the provider library's qualified type names (most-derived first), the HTTP
// reply when one came back, and the named attributes that library's exception
// exposes ("code", "type", "param", "error_code", ...). Error strategies
// classify it by those names, the status and the attributes.
//   throw clients::ProviderError("Rate limit reached", {"openai.RateLimitError", "openai.APIStatusError"},
//                                core::ErrorResponse{429, body, headers}, {{"code", "rate_limit_exceeded"}});
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/core/library_error.hpp"

namespace tazu::clients {

// Thread safety: immutable after construction; share freely.
class ProviderError : public core::LibraryError {
 public:
  // `attributes` must be a JSON object (anything else is stored as an empty
  // object). A null attribute value is kept: it exists and is absent, as an
  // attribute that the provider library sets to none.
  ProviderError(std::string message, std::vector<std::string> library_types,
                std::optional<core::ErrorResponse> response = std::nullopt,
                Json attributes = Json::object(), std::exception_ptr cause = nullptr);

  // Every named attribute, in the order the client layer set them.
  const Json& attributes() const noexcept { return attributes_; }
  // The attribute of that name, or nullptr when the exception has none.
  const Json* attribute(std::string_view name) const noexcept;
  bool has_attribute(std::string_view name) const noexcept { return attribute(name) != nullptr; }

 private:
  Json attributes_;
};

}  // namespace tazu::clients
