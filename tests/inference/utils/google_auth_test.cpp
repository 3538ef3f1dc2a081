/*
 * Tests build_google_auth_params, which turns one credential source into client parameters. An API
 * key is used alone. Service-account fields, from a file or an object, produce a vertexai
 * credential set with project and location. More than one source is refused before any file is
 * read. The project comes from the explicit argument when that is non-empty, else from the key's
 * project_id. A shared RSA key, made once, gives the service-account fields a private key that
 * parses.
 */
#include "tazu/inference/utils/google_auth.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/constants.hpp"

namespace tazu::inference::utils {
namespace {

// Generated on first use and held in a function-local static, so every case reuses one key.
const std::string& private_key_pem() {
  static const std::string pem = [] {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return out;
  }();
  return pem;
}

// Leaves project_id out when project is nullopt, so the case with no project at all can be tested.
Json key_fields(std::optional<std::string> project) {
  Json info = {{"type", "service_account"},
               {"private_key", private_key_pem()},
               {"client_email", "svc@p.iam.gserviceaccount.com"},
               {"token_uri", "https://oauth2.googleapis.com/token"}};
  if (project) info["project_id"] = *project;
  return info;
}

const std::string kOnlyOne =
    "Only one of `api_key`, `credentials_path`, or `credentials_info` may be provided. Use `api_key` for Google Gen "
    "AI and service account credentials (file path or dict)for Google Vertex AI.";

TEST(BuildGoogleAuthParamsTest, AtMostOneCredential) {
  const core::Secret key("AIza-test");
  struct Case {
    std::optional<core::Secret> api_key;
    std::optional<std::string> path;
    std::optional<Json> info;
  };
  // Each case gives two or three sources. Presence counts, not content: an empty key, an empty
  // path and an empty object each still count as given.
  const std::vector<Case> cases = {
      {key, "/nonexistent/key.json", std::nullopt},
      {std::nullopt, "/nonexistent/key.json", key_fields("p")},
      {core::Secret(""), std::nullopt, Json::object()},
      {key, "", Json::object()},
  };
  for (const auto& c : cases) {
    try {
      build_google_auth_params(c.api_key, c.path, c.info, "proj", "us-central1");
      // Reaching this line means the conflict went unnoticed.
      ADD_FAILURE();
    } catch (const core::ValueError& e) {
      EXPECT_EQ(e.message(), kOnlyOne);  // no file was opened: that would raise OSError
    }
  }
}

TEST(BuildGoogleAuthParamsTest, Shapes) {
  auto by_key = build_google_auth_params(core::Secret("AIza-test"), std::nullopt, std::nullopt, "proj", "eu");
  // keys() lists only api_key, so the project and location passed in are not carried over.
  EXPECT_EQ(by_key.keys(), (std::vector<std::string_view>{"api_key"}));
  EXPECT_EQ(by_key.api_key->reveal(), "AIza-test");
  EXPECT_FALSE(by_key.project.has_value());
  // An empty key still counts as an API key and is kept as given.
  EXPECT_EQ(build_google_auth_params(core::Secret(""), std::nullopt, std::nullopt, std::nullopt, std::nullopt)
                .api_key->reveal(),
            "");

  // No source at all yields empty parameters with vertexai false, not an error.
  auto none = build_google_auth_params(std::nullopt, std::nullopt, std::nullopt, "proj", "eu");
  EXPECT_TRUE(none.keys().empty());
  EXPECT_FALSE(none.vertexai);

  struct Case {
    std::optional<std::string> key_project;
    std::optional<std::string> project_id;
    std::optional<std::string> location;
    std::optional<std::string> expected_project;
  };
  // A non-empty project_id wins, an empty one falls back to the key's project_id, and with neither
  // the project stays unset. Location is passed through as given.
  const std::vector<Case> cases = {
      {"from-key", std::nullopt, "us-central1", "from-key"},
      {"from-key", "explicit", "us-central1", "explicit"},
      {"from-key", "", "us-central1", "from-key"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto params = build_google_auth_params(std::nullopt, std::nullopt, key_fields(c.key_project), c.project_id,
                                           c.location);
    EXPECT_EQ(params.keys(), (std::vector<std::string_view>{"vertexai", "credentials", "project", "location"}));
    EXPECT_TRUE(params.vertexai);
    ASSERT_NE(params.credentials, nullptr);
    // The credentials carry only the first entry of GOOGLE_SCOPES.
    EXPECT_EQ(params.credentials->scopes(), (std::vector<std::string>{std::string(GOOGLE_SCOPES[0])}));
    EXPECT_EQ(params.project, c.expected_project);
    EXPECT_EQ(params.location, c.location);
  }
}

TEST(BuildGoogleAuthParamsTest, KeyFileAndLoaderFailures) {
  const std::string path = ::testing::TempDir() + "/tazu_google_auth_params.json";
  // A real key file exercises the path branch; the empty project argument lets the file's
  // project_id win.
  std::ofstream(path) << key_fields("file-project").dump();
  auto params = build_google_auth_params(std::nullopt, path, std::nullopt, "", std::nullopt);
  EXPECT_EQ(params.project, "file-project");
  EXPECT_FALSE(params.location.has_value());
  std::remove(path.c_str());

  // Once the file is removed, opening the same path raises core::OSError. Fields without a private
  // key raise core::ValueError.
  EXPECT_THROW(build_google_auth_params(std::nullopt, path, std::nullopt, std::nullopt, std::nullopt), core::OSError);
  EXPECT_THROW(build_google_auth_params(std::nullopt, std::nullopt, Json{{"type", "service_account"}}, std::nullopt,
                                        std::nullopt),
               core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::utils
