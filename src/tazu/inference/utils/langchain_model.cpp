/*
 * A process-wide registry of model factories keyed by package and class name. It is searched
 * linearly under a mutex, so add and find may run on different threads.
 */
#include "tazu/inference/utils/langchain_model.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::inference::utils {

LangChainModelRegistry& LangChainModelRegistry::instance() {
  static LangChainModelRegistry registry;
  return registry;
}

void LangChainModelRegistry::add(std::string package, std::string class_name, LangChainModelFactory factory) {
  std::lock_guard lock(mutex_);
  // Adding an existing pair again replaces its factory in place, which keeps its position and
  // never creates a duplicate entry.
  for (auto& [key, f] : factories_) {
    if (key.first == package && key.second == class_name) {
      f = std::move(factory);
      return;
    }
  }
  factories_.push_back({{std::move(package), std::move(class_name)}, std::move(factory)});
}

LangChainModelFactory LangChainModelRegistry::find(std::string_view package, std::string_view class_name) const {
  std::lock_guard lock(mutex_);
  bool package_known = false;
  for (const auto& [key, f] : factories_) {
    if (key.first != package) continue;
    package_known = true;
    // Returns a copy of the factory, so the caller can invoke it after the lock is released.
    if (key.second == class_name) return f;
  }
  // No entry for the package gives "No module named". A known package without the class gives the
  // "has no attribute" error below.
  if (!package_known) throw core::KeyError("No module named " + core::py::repr(package));
  throw core::KeyError("Module " + core::py::repr(package) + " has no attribute " + core::py::repr(class_name));
}

}  // namespace tazu::inference::utils
