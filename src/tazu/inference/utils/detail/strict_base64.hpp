// Strict RFC 4648 base64 decoding (standard alphabet, padding required, no
// whitespace); nullopt for any text that is not exactly that.
//   auto bytes = utils::detail::decode_base64_strict("aGk=");
#pragma once
#include <optional>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::inference::utils::detail {

std::optional<Bytes> decode_base64_strict(std::string_view text);

}  // namespace tazu::inference::utils::detail
