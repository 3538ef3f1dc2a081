#include "tazu/otel/attribute.hpp"

namespace tazu::otel {

void Attributes::set(std::string_view key, AttributeValue value) {
  for (auto& [k, v] : items_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(key), std::move(value));
}

const AttributeValue* Attributes::find(std::string_view key) const {
  for (const auto& [k, v] : items_) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace tazu::otel
