// The serialized size of a value, in bytes or a binary unit (KB = 1024 bytes).
// The value is measured in its MessagePack form, which keeps byte content
// (attachment data held as JSON binary) at its full length:
//   double mb = utils::get_size(messages_json, utils::SizeUnit::MB);
#pragma once
#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"

namespace tazu::inference::utils {

// The valid size units; each value is the power of 1024 that divides a byte count.
enum class SizeUnit : int { BYTES = 0, KB = 1, MB = 2, GB = 3 };

// Length of `obj` serialized as MessagePack, divided by 1024^unit (exact
// floating-point division). A unit outside the four members raises the
// core's enumeration error before anything is serialized; a failed
// serialization raises core::ValueError "Failed to get the
// MessagePack-serialized size of the object: <reason>" with the cause attached.
double get_size(const Json& obj, SizeUnit unit = SizeUnit::BYTES);

}  // namespace tazu::inference::utils

TAZU_STRING_ENUM(tazu::inference::utils::SizeUnit, {tazu::inference::utils::SizeUnit::BYTES, "BYTES"},
                 {tazu::inference::utils::SizeUnit::KB, "KB"}, {tazu::inference::utils::SizeUnit::MB, "MB"},
                 {tazu::inference::utils::SizeUnit::GB, "GB"});
