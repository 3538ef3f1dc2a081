// The parameters the Google Gen AI client is built with, from the credential
// arguments of the Google invokers: an API key selects Google Gen AI; a
// service account (key file or key fields) selects Vertex AI with credentials
// scoped by GOOGLE_SCOPES.
//   auto params = utils::build_google_auth_params(std::nullopt, "/keys/sa.json", std::nullopt, std::nullopt, "us-central1");
//   if (params.vertexai) use(params.credentials, params.project, params.location);
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/clients/google/auth.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/secret.hpp"

namespace tazu::inference::utils {

// One of three shapes: empty (no credentials), {"api_key"}, or {"vertexai",
// "credentials", "project", "location"}; keys() lists the entries in order.
struct GoogleAuthParams {
  std::optional<core::Secret> api_key;
  bool vertexai = false;
  std::shared_ptr<clients::google::ServiceAccountCredentials> credentials;
  // Present as entries in the service-account shape even when absent.
  std::optional<std::string> project;
  std::optional<std::string> location;

  std::vector<std::string_view> keys() const;
};

// At most one of `api_key`, `credentials_path` and `credentials_info` may be
// given (an empty text or mapping counts as given): otherwise core::ValueError
// "Only one of `api_key`, `credentials_path`, or `credentials_info` may be
// provided. ..." before anything is read. The project is `project_id` when
// non-empty, else the key's own project. Failures of the credentials loader
// pass through unchanged.
GoogleAuthParams build_google_auth_params(const std::optional<core::Secret>& api_key,
                                          const std::optional<std::string>& credentials_path,
                                          const std::optional<Json>& credentials_info,
                                          const std::optional<std::string>& project_id,
                                          const std::optional<std::string>& location);

}  // namespace tazu::inference::utils
