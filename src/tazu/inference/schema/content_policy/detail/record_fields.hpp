// Field validation shared by the constraint records: enumerations given as a
// member or a text, bounds of at least 1, and the same fields read from the
// mapping form. Failures raise ValidationError naming the record and field.
//   auto side = detail::resolve_enum<TruncateSide>("TextConstraint", "truncate_side", arg);
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"
#include "tazu/inference/schema/content_policy/detail/enum_arg.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::content_policy::detail {

// "Input should be 'a' or 'b'" / "Input should be 'a', 'b' or 'c'".
template <core::StringEnum E>
std::string enum_problem() {
  std::string out = "Input should be ";
  auto members = core::enum_members<E>();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += i + 1 == members.size() ? " or " : ", ";
    out += "'" + std::string(members[i].text) + "'";
  }
  return out;
}

template <core::StringEnum E>
E resolve_enum(std::string_view record, std::string_view field, const EnumArg<E>& arg) {
  E out{};
  if (!arg.resolve(out)) throw ValidationError(record, field, enum_problem<E>());
  return out;
}

// The member a mapping value names: a text of a member, else ValidationError.
template <core::StringEnum E>
EnumArg<E> enum_from_json(std::string_view record, std::string_view field, const Json& value) {
  if (!value.is_string()) throw ValidationError(record, field, enum_problem<E>());
  return EnumArg<E>(value.get<std::string>());
}

// The field rule of a single-number bound: absent, or at least 1.
void check_bound_field(std::string_view record, std::string_view field,
                       const std::optional<std::int64_t>& bound);

// A whole number or absent/null from the mapping form (booleans and texts are
// rejected; a float with no fractional part counts as whole).
std::optional<std::int64_t> bound_from_json(std::string_view record, std::string_view field,
                                            const Json& data);

}  // namespace tazu::inference::schema::content_policy::detail
