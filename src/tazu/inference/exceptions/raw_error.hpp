// What the error framework reads of a raw error (any exception, held as a
// std::exception_ptr): its qualified type name, its bare type name and its text.
// Tables of the extraction strategies are keyed by the qualified name:
//   exceptions::qualified_type_name(eptr);  // "openai.RateLimitError", "httpx.ReadTimeout"
//   exceptions::error_type_name(eptr);      // "RateLimitError"
#pragma once
#include <exception>
#include <string>

namespace tazu::inference::exceptions {

// The module path, "." and the name of the error's own, most-derived type:
// - an outside library's error (core::LibraryError, clients::ProviderError):
//   its first library type name, e.g. "openai.BadRequestError";
// - an invoker error: "tazu_inference.exceptions.exceptions.<Class>";
// - the library's own kinds and standard exceptions stand for the built-in
//   kinds: "builtins.ValueError", "builtins.TimeoutError", "builtins.Exception".
// A null pointer gives "builtins.NoneType".
std::string qualified_type_name(const std::exception_ptr& error);

// The type's own name without module or namespace ("ReadTimeout").
std::string error_type_name(const std::exception_ptr& error);

// The error's plain text form: what() of a std::exception, "" for a null
// pointer, "unknown error" for any other thrown value.
std::string error_text(const std::exception_ptr& error);

}  // namespace tazu::inference::exceptions
