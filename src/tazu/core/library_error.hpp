// An error standing for an exception type of an outside library: the HTTP
// transport or a provider's client library. It carries that library's type
// names (most-derived first, e.g. {"openai.RateLimitError", "openai.APIStatusError",
// "openai.APIError", "openai.OpenAIError"}) and, when a reply was received, its
// HTTP status and body, so error tables keyed by those names classify it.
//   throw core::LibraryError("Connection refused", {"httpx.ConnectError", "httpx.TransportError"});
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"

namespace tazu::core {

// The HTTP reply an error carries, when one was received.
struct ErrorResponse {
  int status_code = 0;
  // Parsed JSON body, or the raw text as a JSON string when it is not JSON.
  Json body;
  // Headers that matter for error handling (lower-case names), e.g.
  // "retry-after", "retry-after-ms", "x-request-id".
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that lower-case name, if present.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (k == name) return v;
    }
    return std::nullopt;
  }
};

class LibraryError : public Exception {
 public:
  LibraryError(std::string message, std::vector<std::string> library_types,
               std::optional<ErrorResponse> response = std::nullopt,
               std::exception_ptr cause = nullptr);

  // Qualified type names, most-derived first; never empty.
  const std::vector<std::string>& library_types() const noexcept { return library_types_; }
  // The qualified name of the error's own type ("httpx.ReadTimeout").
  const std::string& qualified_type_name() const noexcept { return library_types_.front(); }
  // True when `qualified` is the own type or one of its bases.
  bool is_a(std::string_view qualified) const noexcept {
    for (const auto& t : library_types_) {
      if (t == qualified) return true;
    }
    return false;
  }
  const std::optional<ErrorResponse>& response() const noexcept { return response_; }
  std::optional<int> status_code() const noexcept {
    if (response_) return response_->status_code;
    return std::nullopt;
  }
  // The short name of the own type ("ReadTimeout").
  std::string_view type_name() const noexcept override {
    std::string_view q = library_types_.front();
    auto dot = q.rfind('.');
    return dot == std::string_view::npos ? q : q.substr(dot + 1);
  }

 private:
  std::vector<std::string> library_types_;
  std::optional<ErrorResponse> response_;
};

}  // namespace tazu::core
