// The check an optional integration runs before it is used: are the client
// packages it needs compiled into this build? Each optional extra is a CMake
// feature option TAZU_WITH_<EXTRA>; a missing one raises ImportError naming it.
//   core::check_optional_packages("openai", "openai");
//   core::check_optional_packages({"livekit", "soxr"}, {"livekit"});
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazu::core {

// One name or a list of names.
struct NameList {
  std::vector<std::string> names;

  NameList() = default;
  NameList(const char* name) : names{name} {}
  NameList(std::string_view name) : names{std::string(name)} {}
  NameList(std::string name) : names{std::move(name)} {}
  NameList(std::vector<std::string> list) : names(std::move(list)) {}
  NameList(std::initializer_list<std::string_view> list) {
    for (auto name : list) names.emplace_back(name);
  }
};

// The extra whose feature option builds `package`, if the package table knows
// it: its exact name, else its first dotted component ("google.genai" ->
// "google"), else the "langchain_" family. Also an extra's own name maps to
// itself. nullopt for a package that no extra provides.
std::optional<std::string_view> extra_of_package(std::string_view package);

// True when the extra named (e.g. "openai") was compiled into this build.
bool is_extra_enabled(std::string_view extra);

// True when the package counts as installed. A package that the table maps to
// an extra is installed exactly when that extra is enabled; a few packages are
// always built in (the image and audio codecs and the resampler this library
// links unconditionally: "PIL", "pyvips", "pydub", "soxr", ...); any other
// package has no implementation in this build and counts as missing.
bool is_package_available(std::string_view package);

// Returns when every package is available and every extra in `extras` that is
// a feature option is enabled. Otherwise raises ImportError; its message is
// `error_message` when given, else it names the missing packages and the extras
// to build ("... install it with the optional extra 'openai' (CMake option
// TAZU_WITH_OPENAI=ON)"). Without `extras`, the packages' own extras are named.
// Thread-safe.
void check_optional_packages(const NameList& packages, const NameList& extras = {},
                             const std::optional<std::string>& error_message = std::nullopt);

}  // namespace tazu::core
