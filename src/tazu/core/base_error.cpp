/*
 * Validates an error's debug mapping at construction and renders it on demand in the verbose form.
 */
#include "tazu/core/base_error.hpp"

#include "tazu/core/text_forms.hpp"

namespace tazu::core {

namespace {
// Null becomes an empty object, so debug_info() is always an object after construction.
DebugInfo checked(DebugInfo info) {
  if (info.is_null()) return Json::object();
  if (!info.is_object()) throw TypeError("debug_info must be a mapping.");
  return info;
}
}  // namespace

BaseError::BaseError(std::string message, DebugInfo debug_info, std::exception_ptr cause)
    : Exception(std::move(message), std::move(cause)), debug_info_(checked(std::move(debug_info))) {}

std::string BaseError::verbose() const {
  // type_name() is virtual, so a subclass's own name leads the line.
  std::string out = std::string(type_name()) + ": " + message();
  if (!debug_info_.empty()) {
    // Values that JSON cannot show (bytes) fall back to the Python form.
    try {
      out += "\n" + py::json_dumps(debug_info_, {.indent = 2, .ensure_ascii = false});
    } catch (const TypeError&) {
      out += "\n" + py::repr(debug_info_);
    }
  }
  return out;
}

}  // namespace tazu::core
