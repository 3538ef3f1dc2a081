/*
 * Finds the names and text of a raw error by rethrowing it and catching it by type.
 * error_type_name cuts the result of qualified_type_name at its last dot.
 */
#include "tazu/inference/exceptions/raw_error.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/core/library_error.hpp"
#include "tazu/inference/exceptions/base_invoker_error.hpp"

namespace tazu::inference::exceptions {

std::string qualified_type_name(const std::exception_ptr& error) {
  if (!error) return "builtins.NoneType";
  try {
    // Rethrowing is the only way to learn the dynamic type behind an exception_ptr. The catch
    // clauses are tried top to bottom, and the last one catches any other thrown value.
    std::rethrow_exception(error);
  } catch (const BaseInvokerError& e) {
    return "tazu_inference.exceptions.exceptions." + std::string(e.type_name());
  } catch (const core::LibraryError& e) {
    return e.qualified_type_name();
  } catch (...) {
    return "builtins." + core::exception_type_name(error);
  }
}

std::string error_type_name(const std::exception_ptr& error) {
  std::string qualified = qualified_type_name(error);
  // For example, "openai.RateLimitError" gives "RateLimitError", while a name without any dot
  // comes back whole.
  auto dot = qualified.rfind('.');
  return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
}

std::string error_text(const std::exception_ptr& error) { return core::exception_message(error); }

}  // namespace tazu::inference::exceptions
