/*
 * Decides which optional integrations this build contains and turns a failed check into an
 * ImportError with build instructions. A fixed table maps client package names to the extra
 * (feature option) that builds each one, and the compiled-in kEnabledExtras list says which extras
 * are on. A package is available when it is in the always-built list or when its extra is enabled.
 * check_optional_packages collects every missing package and extra before raising a single
 * message.
 */
#include "tazu/core/optional_packages.hpp"

#include <algorithm>
#include <cctype>

#include "tazu/core/enabled_extras.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/text_forms.hpp"

namespace tazu::core {

namespace {

// One row of the package table; several packages may share one extra.
struct PackageExtra {
  std::string_view package;
  std::string_view extra;
};

// Client packages and the extra that builds our implementation of each.
constexpr PackageExtra kPackageExtras[] = {
    {"openai", "openai"},
    {"anthropic", "anthropic"},
    {"google", "google"},
    {"google.genai", "google"},
    {"google.auth", "google"},
    {"google.oauth2", "google"},
    {"xai_sdk", "xai"},
    {"aioboto3", "bedrock"},
    {"aiobotocore", "bedrock"},
    {"boto3", "bedrock"},
    {"botocore", "bedrock"},
    {"datasaur", "datasaur"},
    {"langchain", "langchain"},
    {"langchain_core", "langchain"},
    {"cohere", "cohere"},
    {"jina", "jina"},
    {"voyageai", "voyage"},
    {"twelvelabs", "twelvelabs"},
    {"huggingface_hub", "huggingface"},
    {"transformers", "huggingface"},
    {"tokenizers", "huggingface"},
    {"snowflake", "snowflake"},
    {"snowflake.connector", "snowflake"},
    {"litellm", "litellm"},
    {"portkey_ai", "portkey"},
    {"livekit", "livekit"},
    {"pipecat", "pipecat"},
    {"gspread", "gsheets"},
    {"vips", "image"},
    {"ffmpeg", "audio"},
};

// Packages whose counterpart every build links (image codec, audio codec,
// resampler, file-type detection, YAML, templates).
constexpr std::string_view kBuiltInPackages[] = {
    "PIL", "pillow", "pyvips", "pydub", "soxr", "av", "magic", "yaml", "jinja2",
};

std::string upper(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

// A name counts as a feature option only if some table row names it, so other names passed in
// `extras` never make the check fail.
bool is_feature_extra(std::string_view extra) {
  for (const auto& entry : kPackageExtras) {
    if (entry.extra == extra) return true;
  }
  return false;
}

// Joins the py::repr form of each name with ", ".
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += py::repr(names[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string_view> extra_of_package(std::string_view package) {
  // Exact package names are tried first, then an extra's own name, so a caller may pass an extra
  // where a package is expected.
  const auto lookup = [](std::string_view name) -> std::optional<std::string_view> {
    for (const auto& entry : kPackageExtras) {
      if (entry.package == name) return entry.extra;
    }
    if (is_feature_extra(name)) return name;
    return std::nullopt;
  };
  if (auto extra = lookup(package)) return extra;
  // Only the first dotted component is tried: for "a.b.c" the fallback lookup is "a".
  if (const auto dot = package.find('.'); dot != std::string_view::npos) {
    if (auto extra = lookup(package.substr(0, dot))) return extra;
  }
  if (package.starts_with("langchain_")) return std::string_view("langchain");
  return std::nullopt;
}

bool is_extra_enabled(std::string_view extra) {
  if (extra.empty()) return false;
  for (std::string_view enabled : detail::kEnabledExtras) {
    if (enabled == extra) return true;
  }
  return false;
}

bool is_package_available(std::string_view package) {
  if (std::find(std::begin(kBuiltInPackages), std::end(kBuiltInPackages), package) !=
      std::end(kBuiltInPackages)) {
    return true;
  }
  const auto extra = extra_of_package(package);
  return extra && is_extra_enabled(*extra);
}

void check_optional_packages(const NameList& packages, const NameList& extras,
                             const std::optional<std::string>& error_message) {
  std::vector<std::string> missing_packages;
  for (const auto& package : packages.names) {
    if (!is_package_available(package)) missing_packages.push_back(package);
  }
  std::vector<std::string> missing_extras;
  for (const auto& extra : extras.names) {
    if (is_feature_extra(extra) && !is_extra_enabled(extra)) missing_extras.push_back(extra);
  }
  if (missing_packages.empty() && missing_extras.empty()) return;
  // A caller-supplied message replaces the whole generated text.
  if (error_message) throw ImportError(*error_message);

  // The extras to name: the caller's, else those the missing packages belong to.
  std::vector<std::string> to_install = extras.names;
  // This applies only when the caller named no extras. Duplicates are skipped so two packages of
  // one extra name it once, and packages that no extra provides add nothing.
  if (to_install.empty()) {
    for (const auto& package : missing_packages) {
      if (auto extra = extra_of_package(package)) {
        if (std::find(to_install.begin(), to_install.end(), *extra) == to_install.end()) {
          to_install.emplace_back(*extra);
        }
      }
    }
  }
  // Pluralisation follows the number of missing packages only; with none missing, "it" refers to
  // the extra.
  const bool plural = missing_packages.size() > 1;
  const std::string it = plural ? "them" : "it";
  std::string message;
  if (!missing_packages.empty()) {
    message = (plural ? "Missing optional packages " : "Missing optional package ") +
              quoted_list(missing_packages) + ": this build does not include " + it;
  } else {
    // Reached when every package was found but some feature extra is off; it quotes all the
    // requested packages.
    message = "Optional package " + quoted_list(packages.names) +
              " is not available: this build does not include its extra";
  }
  // This happens when the missing packages belong to no extra and the caller named none.
  if (to_install.empty()) {
    message += ", and no optional extra provides " + it + ".";
    throw ImportError(message);
  }
  // For a missing package x whose extra is y this reads: Missing optional package <repr x>: this
  // build does not include it. Install it with the optional extra <repr y> (CMake option
  // TAZU_WITH_Y=ON).
  message += ". Install " + it + " with the optional extra";
  message += to_install.size() == 1 ? " " : "s ";
  message += quoted_list(to_install);
  message += " (CMake option";
  message += to_install.size() == 1 ? " " : "s ";
  for (std::size_t i = 0; i < to_install.size(); ++i) {
    if (i > 0) message += ", ";
    message += "TAZU_WITH_" + upper(to_install[i]) + "=ON";
  }
  message += ").";
  throw ImportError(message);
}

}  // namespace tazu::core
