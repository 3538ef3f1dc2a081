// String enumerations whose members equal their text values.
// Declare the enum class, then its member table once; to_string, from_string,
// comparison with text and validate_enum then work for it:
//   enum class MessageRole { SYSTEM, USER, ASSISTANT };
//   TAZU_STRING_ENUM(MessageRole, {MessageRole::SYSTEM, "system"}, {MessageRole::USER, "user"},
//                    {MessageRole::ASSISTANT, "assistant"});
//   core::from_string<MessageRole>("user") == MessageRole::USER;  MessageRole::USER == "user";
#pragma once
#include <array>
#include <concepts>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tazu/core/exceptions.hpp"

namespace tazu::core {

namespace detail {
constexpr std::string_view unqualified(std::string_view name) {
  auto pos = name.rfind("::");
  return pos == std::string_view::npos ? name : name.substr(pos + 2);
}
}  // namespace detail

template <typename E>
struct EnumMember {
  E value;
  std::string_view text;
};

// Specialised by TAZU_STRING_ENUM: `name` (the unqualified type name shown in
// messages) and
// `members` (every member with its text, in declaration order).
template <typename E>
struct StringEnumTraits;

template <typename E>
concept StringEnum = std::is_enum_v<E> && requires {
  { StringEnumTraits<E>::name } -> std::convertible_to<std::string_view>;
  StringEnumTraits<E>::members;
};

template <StringEnum E>
constexpr std::span<const EnumMember<E>> enum_members() {
  return std::span<const EnumMember<E>>(StringEnumTraits<E>::members);
}

template <StringEnum E>
constexpr std::string_view enum_name() {
  return StringEnumTraits<E>::name;
}

template <StringEnum E>
constexpr std::string_view to_string(E value) {
  for (const auto& m : enum_members<E>()) {
    if (m.value == value) return m.text;
  }
  return {};
}

// The member whose text is `text`, or nullptr-like false when none.
template <StringEnum E>
constexpr bool try_from_string(std::string_view text, E& out) {
  for (const auto& m : enum_members<E>()) {
    if (m.text == text) {
      out = m.value;
      return true;
    }
  }
  return false;
}

// The member whose text is `text`; raises ValueError "'<text>' is not a valid <Name>".
template <StringEnum E>
E from_string(std::string_view text) {
  E out{};
  if (try_from_string(text, out)) return out;
  throw ValueError("'" + std::string(text) + "' is not a valid " + std::string(enum_name<E>()));
}

// Returns the member named by `value` (a member or its text); raises ValueError
// when it names none.
template <StringEnum E>
E validate_enum(std::string_view value) {
  return from_string<E>(value);
}
template <StringEnum E>
E validate_enum(E value) {
  if (to_string(value).empty()) {
    throw ValueError("Invalid value for " + std::string(enum_name<E>()));
  }
  return value;
}

}  // namespace tazu::core

// Comparison of a member with its text, and streaming as its text. Found by
// ordinary lookup for every string enumeration.
template <tazu::core::StringEnum E>
constexpr bool operator==(E value, std::string_view text) {
  return tazu::core::to_string(value) == text;
}
template <tazu::core::StringEnum E>
std::ostream& operator<<(std::ostream& os, E value) {
  return os << tazu::core::to_string(value);
}

#define TAZU_STRING_ENUM(Enum, ...)                                                   \
  template <>                                                                         \
  struct tazu::core::StringEnumTraits<Enum> {                                         \
    static constexpr std::string_view name = tazu::core::detail::unqualified(#Enum);                                 \
    static constexpr tazu::core::EnumMember<Enum> members[] = {__VA_ARGS__};          \
  }
