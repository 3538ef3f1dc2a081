/*
 * Checks the key-extraction regex used on format templates and pins constant values that other
 * code depends on.
 */
#include "tazu/inference/constants.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::inference {
namespace {

// Collects capture group 1 of every match, which is the text between one pair of braces, in order
// of appearance.
std::vector<std::string> keys_of(std::string_view tmpl) {
  std::vector<std::string> keys;
  for (const auto& m : KEY_EXTRACTOR_REGEX.find_all(tmpl)) keys.push_back(*m.group(1));
  return keys;
}

struct KeyCase {
  std::string tmpl;
  std::vector<std::string> keys;
};

// Doubled braces are literals and yield no key. A key may be empty, hold spaces, a format spec, an
// opening brace or doubled closing braces, but never a newline. A carriage return is kept, and a
// repeated key is listed each time.
TEST(KeyExtractor, FindsSingleBraceKeysOnly) {
  const std::vector<KeyCase> cases = {
      {"Hello {name}, {{literal}} and {age}!", {"name", "age"}},
      {"{{name}}", {}},
      {"{{a}", {}},
      {"{a}}", {}},
      {"{{}}", {}},
      {"{}", {""}},
      {"{ name }", {" name "}},
      {"{a:>10}", {"a:>10"}},
      {"{a {b} c}", {"a {b"}},
      {"{x}}y}", {"x}}y"}},
      {"{a\nb}", {}},
      {"{a\n}", {}},
      {"{a}\n{b}", {"a", "b"}},
      {"{a\r}", {"a\r"}},
      {"{a}{a}", {"a", "a"}},
      {"{é}", {"é"}},
      {"no keys", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys_of(c.tmpl), c.keys) << "template: " << c.tmpl;
  }
}

TEST(PackageConstants, ValuesReadersRelyOn) {
  EXPECT_EQ(INVOKER_DEFAULT_TIMEOUT, 30.0);
  EXPECT_EQ(REALTIME_SESSION_DEFAULT_TIMEOUT, 3600);
  EXPECT_EQ(INVOKER_PROPAGATED_MAX_RETRIES, 0);
  EXPECT_EQ(UPLOAD_FILE_STATUS_CHECK_INTERVAL, 1.0);
  EXPECT_EQ(AZURE_OPENAI_URL_SUFFIX, "/openai/v1");
  EXPECT_EQ(EMBEDDING_ENDPOINT, "/embeddings");
  EXPECT_EQ(GRPC_ENABLE_RETRIES_KEY, "grpc.enable_retries");
  EXPECT_TRUE(OPENAI_DEFAULT_URL.ends_with("/v1"));
  EXPECT_TRUE(JINA_DEFAULT_URL.ends_with("/v1"));
  EXPECT_TRUE(GOOGLE_SCOPES[0].ends_with("/auth/cloud-platform"));
  // DOCUMENT_MIME_TYPES holds major types only, so text and application count as documents and
  // image does not.
  auto is_doc = [](std::string_view major) {
    return std::find(DOCUMENT_MIME_TYPES.begin(), DOCUMENT_MIME_TYPES.end(), major) !=
           DOCUMENT_MIME_TYPES.end();
  };
  EXPECT_TRUE(is_doc("text"));
  EXPECT_TRUE(is_doc("application"));
  EXPECT_FALSE(is_doc("image"));
}

}  // namespace
}  // namespace tazu::inference
