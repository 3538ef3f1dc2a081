// The library's version, as the CMake project declares it.
//   std::cout << tazu::core::kVersion;
#pragma once
#include <string_view>

namespace tazu::core {
inline constexpr std::string_view kVersion = "0.1.0";
}  // namespace tazu::core
