// Span attribute values and ordered attribute maps, shaped like OpenTelemetry's:
// a value is a bool, an integer, a double, a string or a homogeneous list.
//   otel::Attributes attrs{{"gen_ai.request.model", "gpt-4.1"}, {"gen_ai.request.stream", true}};
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tazu::otel {

using AttributeValue =
    std::variant<bool, std::int64_t, double, std::string, std::vector<bool>,
                 std::vector<std::int64_t>, std::vector<double>, std::vector<std::string>>;

// Insertion-ordered key/value pairs; setting an existing key replaces its value
// in place, as OpenTelemetry does.
class Attributes {
 public:
  Attributes() = default;
  Attributes(std::initializer_list<std::pair<std::string, AttributeValue>> items) {
    for (const auto& [k, v] : items) set(k, v);
  }

  void set(std::string_view key, AttributeValue value);
  // Convenience overloads so literals pick the intended alternative.
  void set(std::string_view key, const char* value) { set(key, AttributeValue(std::string(value))); }
  void set(std::string_view key, double value) { set(key, AttributeValue(value)); }
  void set(std::string_view key, std::string_view value) { set(key, AttributeValue(std::string(value))); }
  void set(std::string_view key, const std::string& value) { set(key, AttributeValue(value)); }
  void set(std::string_view key, bool value) { set(key, AttributeValue(value)); }
  void set(std::string_view key, int value) { set(key, AttributeValue(std::int64_t{value})); }
  void set(std::string_view key, long value) { set(key, AttributeValue(std::int64_t{value})); }
  void set(std::string_view key, long long value) { set(key, AttributeValue(std::int64_t{value})); }

  const AttributeValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, AttributeValue>> items_;
};

}  // namespace tazu::otel
