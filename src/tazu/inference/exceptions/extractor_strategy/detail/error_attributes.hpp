// What the provider strategies read of a raw error: a named attribute of a
// provider library's exception, the status and body of the HTTP reply it
// carries, and the merge of two ordered error tables.
//   std::optional<Json> code = detail::error_attribute(error, "code");  // nullopt: no such attribute
//   ErrorMapping mine = detail::merged(HTTP_STATUS_TO_EXCEPTION_MAP(), {{504, error_class<APITimeoutError>()}});
#pragma once
#include <exception>
#include <optional>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy::detail {

// The attribute `name` of a clients::ProviderError; nullopt when the error is
// not one or has no attribute of that name. A null value means the attribute
// exists and holds none.
std::optional<Json> error_attribute(const std::exception_ptr& error, std::string_view name);

// The status of the HTTP reply a core::LibraryError carries; nullopt without one.
std::optional<int> reply_status(const std::exception_ptr& error);
// The parsed body of that reply; nullopt without one.
std::optional<Json> reply_body(const std::exception_ptr& error);

// The attribute `name`, else (for an error without that attribute) the value
// the HTTP reply stands for: its status for a status attribute, its body for
// "body". `reply_field` names which of the two it is.
enum class ReplyField { STATUS, BODY };
std::optional<Json> attribute_or_reply(const std::exception_ptr& error, std::string_view name, ReplyField reply_field);

// An integer JSON value that fits an int (booleans are no integers).
std::optional<int> as_int(const Json& value);

// `base` updated by `update`: a key already present takes the new factory and
// keeps its place, a new key is appended.
ErrorMapping merged(ErrorMapping base, const ErrorMapping& update);

}  // namespace tazu::inference::exceptions::extractor_strategy::detail
