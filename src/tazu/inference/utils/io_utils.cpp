/*
 * Decides whether a JSON string holds a base64 media payload. It first decodes strictly, then,
 * when an allow-list is given, sniffs the MIME type of the bytes and matches it against the list's
 * wildcard patterns. Decode failures are caught inside base64_to_bytes and become the original
 * text, so callers only see the bytes-or-string choice.
 */
#include "tazu/inference/utils/io_utils.hpp"

#include <fnmatch.h>


#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/attachment/detail/mime.hpp"
#include "tazu/inference/utils/detail/strict_base64.hpp"

namespace tazu::inference::utils {

namespace {

const core::Logger& module_logger() {
  // A function-local static, created on first use and initialized once even under concurrent
  // calls.
  static const core::Logger log = core::LoggerManager().get_logger("tazu_inference.utils.io_utils");
  return log;
}

// Shell-style wildcard match of the whole type; a backslash is an ordinary character.
bool wildcard_match(const std::string& pattern, const std::string& type) {
  return fnmatch(pattern.c_str(), type.c_str(), FNM_NOESCAPE) == 0;
}

}  // namespace

std::vector<std::string> default_base64_allowed_mimetypes() {
  return {DEFAULT_BASE64_ALLOWED_MIMETYPES.begin(), DEFAULT_BASE64_ALLOWED_MIMETYPES.end()};
}

std::variant<Bytes, std::string> base64_to_bytes(const Json& value,
                                                 const std::optional<std::vector<std::string>>& allowed_mimetypes) {
  if (!value.is_string()) throw core::ValueError("Input must be a string.");
  const std::string& text = value.get_ref<const std::string&>();
  try {
    auto decoded = detail::decode_base64_strict(text);
    // A failed decode is thrown so that the ValueError handler below logs it and returns the text.
    if (!decoded) throw core::ValueError("invalid base64");
    if (!allowed_mimetypes) return std::move(*decoded);
    const std::string type = schema::attachment::detail::magic_mime_type(*decoded);
    // A type that cannot be identified cannot match any pattern, so the text is kept.
    if (type.empty()) return text;
    for (const auto& pattern : *allowed_mimetypes) {
      // Patterns with an embedded NUL are skipped, because fnmatch reads a C string only up to
      // that NUL.
      if (pattern.find('\0') == std::string::npos && wildcard_match(pattern, type)) return std::move(*decoded);
    }
    return text;
  } catch (const core::ValueError&) {
    module_logger().debug("Value is not valid base64, returning original string.");
  } catch (const core::TypeError&) {
    module_logger().debug("Value is not valid base64, returning original string.");
  } catch (const std::exception& e) {
    // Cancellation is rethrown rather than swallowed. Any other unexpected error is logged at
    // error level and falls through to returning the text.
    if (core::is_cancellation(std::current_exception())) throw;
    module_logger().error(std::string("Unexpected error while decoding base64: ") + e.what());
  }
  return text;
}

}  // namespace tazu::inference::utils
