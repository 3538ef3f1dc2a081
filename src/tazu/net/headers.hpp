// HTTP header fields: an ordered list of name/value pairs with
// case-insensitive lookup. Used for requests, replies and WebSocket upgrades.
//   net::Headers h{{"Content-Type", "application/json"}};
//   h.set("Authorization", "Bearer " + key.reveal());
//   if (auto id = reply.headers.get("x-request-id")) ...
#pragma once
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazu::net {

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Entry> entries) : entries_(entries) {}

  // Replaces every field of that name (any case) by one field.
  void set(std::string_view name, std::string value);
  // Appends a field, keeping others of the same name.
  void add(std::string name, std::string value);
  // The first value of that name, compared without case.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> get_all(std::string_view name) const;
  bool contains(std::string_view name) const;
  void remove(std::string_view name);

  // The fields with lower-case names, in order (the form error records keep).
  std::vector<Entry> lowercased() const;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// ASCII case-insensitive comparison of header names.
bool iequals(std::string_view a, std::string_view b) noexcept;

}  // namespace tazu::net
