/*
 * Helpers the provider strategies use to read a raw error: a named attribute of a
 * clients::ProviderError, and the status and body of the reply a core::LibraryError carries. It
 * also offers a combination of these, a range-checked integer conversion and a table merge that
 * keeps row order. Each reader returns nullopt when the error is not of the cast type or lacks the
 * part.
 */
#include "tazu/inference/exceptions/extractor_strategy/detail/error_attributes.hpp"

#include <cstdint>
#include <limits>

#include "tazu/clients/provider_error.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"

namespace tazu::inference::exceptions::extractor_strategy::detail {

std::optional<Json> error_attribute(const std::exception_ptr& error, std::string_view name) {
  const auto* provider_error = error_cast<clients::ProviderError>(error);
  if (!provider_error) return std::nullopt;
  const Json* value = provider_error->attribute(name);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<int> reply_status(const std::exception_ptr& error) {
  const auto* library_error = error_cast<core::LibraryError>(error);
  if (!library_error || !library_error->response()) return std::nullopt;
  return library_error->response()->status_code;
}

std::optional<Json> reply_body(const std::exception_ptr& error) {
  const auto* library_error = error_cast<core::LibraryError>(error);
  if (!library_error || !library_error->response()) return std::nullopt;
  return library_error->response()->body;
}

std::optional<Json> attribute_or_reply(const std::exception_ptr& error, std::string_view name,
                                       ReplyField reply_field) {
  // An attribute that exists wins even when it holds null, and the reply is then not consulted.
  // For BODY, a missing body never falls back to the status.
  if (auto value = error_attribute(error, name)) return value;
  if (reply_field == ReplyField::BODY) return reply_body(error);
  if (auto status = reply_status(error)) return Json(*status);
  return std::nullopt;
}

// Signed and unsigned storage are checked separately against int's range. For example, 3000000000
// gives nullopt, and so do 404.0 and "404".
std::optional<int> as_int(const Json& value) {
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  }
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(v);
  }
  return std::nullopt;
}

// Uses a linear search for each update row. `base` is taken by value, so the caller's table is
// untouched. A replaced row keeps its place because lookups take the first matching row. Only the
// first of duplicate base keys is replaced.
ErrorMapping merged(ErrorMapping base, const ErrorMapping& update) {
  for (const auto& [key, factory] : update) {
    bool replaced = false;
    for (auto& row : base) {
      if (row.first == key) {
        row.second = factory;
        replaced = true;
        break;
      }
    }
    if (!replaced) base.emplace_back(key, factory);
  }
  return base;
}

}  // namespace tazu::inference::exceptions::extractor_strategy::detail
