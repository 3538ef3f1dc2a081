/*
 * Chooses Google authentication from the caller's options. At most one of api key, credentials
 * file or credentials mapping may be given. An api key yields api-key parameters; either
 * credentials form yields Vertex AI parameters with credentials, project and location; and none of
 * them yields empty parameters. keys() reports which fields belong to the chosen mode.
 */
#include "tazu/inference/utils/google_auth.hpp"

#include <iterator>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/constants.hpp"

namespace tazu::inference::utils {

namespace {
std::vector<std::string> google_scopes() {
  std::vector<std::string> scopes;
  for (const auto& scope : GOOGLE_SCOPES) scopes.emplace_back(scope);
  return scopes;
}
}  // namespace

std::vector<std::string_view> GoogleAuthParams::keys() const {
  if (api_key) return {"api_key"};
  if (vertexai) return {"vertexai", "credentials", "project", "location"};
  return {};
}

GoogleAuthParams build_google_auth_params(const std::optional<core::Secret>& api_key,
                                          const std::optional<std::string>& credentials_path,
                                          const std::optional<Json>& credentials_info,
                                          const std::optional<std::string>& project_id,
                                          const std::optional<std::string>& location) {
  // Counts only which options are present, so an empty string still counts as given.
  const int given = int(api_key.has_value()) + int(credentials_path.has_value()) + int(credentials_info.has_value());
  if (given > 1) {
    throw core::ValueError(
        "Only one of `api_key`, `credentials_path`, or `credentials_info` may be provided. Use `api_key` for Google "
        "Gen AI and service account credentials (file path or dict)for Google Vertex AI.");
  }
  GoogleAuthParams params;
  if (api_key) {
    params.api_key = *api_key;
    return params;
  }
  // The project found in the credentials, used only when project_id is absent or empty.
  std::optional<std::string> fallback_project;
  if (credentials_path) {
    auto [credentials, project] = clients::google::load_credentials_from_file(*credentials_path, google_scopes());
    params.credentials = std::move(credentials);
    fallback_project = std::move(project);
  } else if (credentials_info) {
    params.credentials =
        clients::google::ServiceAccountCredentials::from_service_account_info(*credentials_info, google_scopes());
    // The project_id entry is read only when it is a text inside a mapping.
    if (credentials_info->is_object()) {
      if (auto it = credentials_info->find("project_id"); it != credentials_info->end() && it->is_string()) {
        fallback_project = it->get<std::string>();
      }
    }
  } else {
    return params;
  }
  params.vertexai = true;
  // Example: a project_id of "" with credentials that name a project uses that project.
  params.project = (project_id && !project_id->empty()) ? project_id : fallback_project;
  params.location = location;
  return params;
}

}  // namespace tazu::inference::utils
