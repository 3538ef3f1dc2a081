/*
 * Builds the deprecation warning text and logs each deprecated name at most once per process,
 * using a mutex-guarded set of the names already warned.
 */
#include "tazu/core/deprecated.hpp"

#include <mutex>
#include <set>

#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::core {

std::string deprecation_message(std::string_view name, const DeprecationInfo& info) {
  std::string message = py::repr(name) + " is deprecated";
  if (!info.deprecated_in.empty()) message += " since version " + std::string(info.deprecated_in);
  if (!info.removed_in.empty()) {
    message += " and will be removed in version " + std::string(info.removed_in);
  }
  message += ".";
  if (!info.details.empty()) message += " " + std::string(info.details);
  return message;
}

bool warn_deprecated(std::string_view name, const DeprecationInfo& info) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> warned;
  {
    std::lock_guard lock(mutex);
    if (warned.find(name) != warned.end()) return false;
    // The name is recorded under the lock before logging, so concurrent first calls with the same
    // name produce a single warning between them.
    warned.emplace(name);
  }
  static const Logger logger = LoggerManager().get_logger("tazu.deprecation");
  logger.warning(deprecation_message(name, info));
  return true;
}

}  // namespace tazu::core
