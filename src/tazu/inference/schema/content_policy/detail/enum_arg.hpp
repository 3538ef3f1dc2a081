// A constructor argument that takes a string-enumeration member or its text;
// the record checks the text when it is built:
//   struct Params { EnumArg<OnViolation> on_violation = OnViolation::TRANSFORM; };
//   TextConstraint({.max_size = 10, .on_violation = "raise"});
#pragma once
#include <string>
#include <string_view>

#include "tazu/core/string_enum.hpp"

namespace tazu::inference::schema::content_policy::detail {

template <core::StringEnum E>
struct EnumArg {
  std::string text;

  EnumArg(E member) : text(core::to_string(member)) {}
  EnumArg(std::string_view value) : text(value) {}
  EnumArg(const char* value) : text(value) {}
  EnumArg(const std::string& value) : text(value) {}

  // The member named by the text, or false.
  bool resolve(E& out) const { return core::try_from_string(text, out); }
};

}  // namespace tazu::inference::schema::content_policy::detail
