/*
 * Keeps fields in insertion order in one vector and compares names with iequals. Every lookup is
 * therefore a linear scan, and names keep the case they were given.
 */
#include "tazu/net/headers.hpp"

#include <algorithm>

namespace tazu::net {

bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded; every other byte must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void Headers::set(std::string_view name, std::string value) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return iequals(e.first, name); });
  if (it == entries_.end()) {
    entries_.emplace_back(std::string(name), std::move(value));
    return;
  }
  // The first match keeps its place and spelling and takes the new value; later matches are
  // erased. Example: Accept:a, X:1, ACCEPT:b after set("accept","c") leaves Accept:c, X:1.
  it->second = std::move(value);
  auto rest = std::remove_if(std::next(it), entries_.end(),
                             [&](const Entry& e) { return iequals(e.first, name); });
  entries_.erase(rest, entries_.end());
}

// There is no check for an existing field: duplicates are kept in order, and get() still returns
// the first.
void Headers::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> Headers::get(std::string_view name) const {
  for (const auto& [k, v] : entries_) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Headers::get_all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) {
    if (iequals(k, name)) out.push_back(v);
  }
  return out;
}

bool Headers::contains(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return iequals(e.first, name); });
}

// Removes every field of that name, whatever its case; an absent name changes nothing.
void Headers::remove(std::string_view name) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return iequals(e.first, name); }),
                 entries_.end());
}

std::vector<Headers::Entry> Headers::lowercased() const {
  std::vector<Entry> out;
  out.reserve(entries_.size());
  for (const auto& [k, v] : entries_) {
    std::string lk = k;
    std::transform(lk.begin(), lk.end(), lk.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out.emplace_back(std::move(lk), v);
  }
  return out;
}

}  // namespace tazu::net
