/*
 * Tests for ModelId::from_string. It splits "provider/rest" at the first slash and requires the
 * provider text to match a ModelProvider member exactly. For some providers it then splits rest
 * into a path and a name. to_string rebuilds the input, while to_log_string leaves the path out.
 * Also covered: allow-list checks, the exact error texts, the enum's member list and the JSON
 * record form.
 */
#include "tazu/inference/schema/model_id.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using Opt = std::optional<std::string>;

// One expected parse: the provider, the optional name and path, and both printed forms.
struct ParseCase {
  std::string input;
  ModelProvider provider;
  Opt name;
  Opt path;
  std::string printed;  // to_string
  std::string logged;   // to_log_string
};

TEST(ModelIdParse, EveryProviderPathRule) {
  const std::vector<ParseCase> cases = {
      {"openai/gpt-5-nano", ModelProvider::OPENAI, "gpt-5-nano", {}, "openai/gpt-5-nano",
       "openai/gpt-5-nano"},
      {"litellm/openai/gpt-4o-mini", ModelProvider::LITELLM, "openai/gpt-4o-mini", {},
       "litellm/openai/gpt-4o-mini", "litellm/openai/gpt-4o-mini"},
      {"bedrock/us.anthropic.claude-sonnet-4-20250514-v1:0", ModelProvider::BEDROCK,
       "us.anthropic.claude-sonnet-4-20250514-v1:0", {},
       "bedrock/us.anthropic.claude-sonnet-4-20250514-v1:0",
       "bedrock/us.anthropic.claude-sonnet-4-20250514-v1:0"},
      {"langchain/langchain_openai.ChatOpenAI:gpt-4o-mini", ModelProvider::LANGCHAIN,
       "gpt-4o-mini", "langchain_openai.ChatOpenAI",
       "langchain/langchain_openai.ChatOpenAI:gpt-4o-mini", "langchain/gpt-4o-mini"},
      {"langchain/a.B:c:d", ModelProvider::LANGCHAIN, "c:d", "a.B", "langchain/a.B:c:d",
       "langchain/c:d"},
      {"langchain/a.B:", ModelProvider::LANGCHAIN, "", "a.B", "langchain/a.B", "langchain"},
      {"openai/https://host.example:8443/v1:gpt-4.1", ModelProvider::OPENAI, "gpt-4.1",
       "https://host.example:8443/v1", "openai/https://host.example:8443/v1:gpt-4.1",
       "openai/gpt-4.1"},
      {"azure-openai/https://res.openai.azure.com/openai/v1/:dep:x", ModelProvider::AZURE_OPENAI,
       "dep:x", "https://res.openai.azure.com/openai/v1/",
       "azure-openai/https://res.openai.azure.com/openai/v1/:dep:x", "azure-openai/dep:x"},
      {"vllm/http://localhost:8000:my-model", ModelProvider::VLLM, "my-model",
       "http://localhost:8000", "vllm/http://localhost:8000:my-model", "vllm/my-model"},
      // A ":" without a scheme: the whole rest is the name.
      {"openai/ft:gpt-4o:org", ModelProvider::OPENAI, "ft:gpt-4o:org", {}, "openai/ft:gpt-4o:org",
       "openai/ft:gpt-4o:org"},
      // A base URL with a port and no name reads as host and "port..." name.
      {"openai/http://localhost:8000/v1", ModelProvider::OPENAI, "8000/v1", "http://localhost",
       "openai/http://localhost:8000/v1", "openai/8000/v1"},
      {"cohere/http://localhost:8000", ModelProvider::COHERE, "8000", "http://localhost",
       "cohere/http://localhost:8000", "cohere/8000"},
      // A base URL without any ":" after the scheme is the name.
      {"jina/https://api.example/v1", ModelProvider::JINA, "https://api.example/v1", {},
       "jina/https://api.example/v1", "jina/https://api.example/v1"},
      // A trailing line feed is not part of the name.
      {"snowflake/https://acct.example:x\n", ModelProvider::SNOWFLAKE, "x", "https://acct.example",
       "snowflake/https://acct.example:x", "snowflake/x"},
      {"openai/", ModelProvider::OPENAI, "", {}, "openai/", "openai"},
      {"datasaur/https://deploy.example/api/123/", ModelProvider::DATASAUR, {},
       "https://deploy.example/api/123/", "datasaur/https://deploy.example/api/123/", "datasaur"},
      {"openai-chat-completions/https://x.example/v1:m", ModelProvider::OPENAI_CHAT_COMPLETIONS,
       "m", "https://x.example/v1", "openai-chat-completions/https://x.example/v1:m",
       "openai-chat-completions/m"},
      {"sea-lion/aisingapore/Gemma", ModelProvider::SEA_LION, "aisingapore/Gemma", {},
       "sea-lion/aisingapore/Gemma", "sea-lion/aisingapore/Gemma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ModelId id = ModelId::from_string(c.input);
    EXPECT_EQ(id.provider, c.provider);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.path, c.path);
    EXPECT_EQ(id.to_string(), c.printed);
    EXPECT_EQ(id.to_log_string(), c.logged);
  }
}

// Returns the ValueError text raised by a parse, or "no error" when the parse succeeds.
std::string error_of(std::string_view input, const ModelNameValidationMap& map = {}) {
  try {
    ModelId::from_string(input, map);
  } catch (const core::ValueError& e) {
    return e.what();
  }
  return "no error";
}

// Each of these raises ValueError: text with no slash, a langchain rest without a colon, an
// azure-openai rest without a base URL, and a provider text that is not an exact lower-case
// member.
TEST(ModelIdParse, ErrorTexts) {
  EXPECT_EQ(error_of("gpt-4"), "Invalid format: 'gpt-4'. Expected 'provider/model-name'.");
  EXPECT_EQ(error_of(""), "Invalid format: ''. Expected 'provider/model-name'.");
  EXPECT_EQ(error_of("langchain/ChatOpenAI"),
            "Invalid format: 'ChatOpenAI'. Expected 'path:name'.");
  EXPECT_EQ(error_of("azure-openai/my-deployment"),
            "Invalid format: 'my-deployment'. Expected 'base-url:name'.");
  EXPECT_EQ(error_of("nope/model"), "'nope' is not a valid ModelProvider");
  EXPECT_EQ(error_of("OpenAI/gpt-4"), "'OpenAI' is not a valid ModelProvider");
}

// Besides its message, the azure-openai format error carries the failed match as a non-null
// cause().
TEST(ModelIdParse, AzureFormatErrorKeepsTheMatchFailureAsCause) {
  try {
    ModelId::from_string("azure-openai/dep");
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_TRUE(e.cause() != nullptr);
  }
}

// The map restricts names only for the providers it lists, and other providers pass. Errors print
// the allowed set in a dict-like form, show None for a missing name and set() for an empty set.
// Map keys are checked as provider texts before the input is parsed.
TEST(ModelIdParse, AllowList) {
  ModelNameValidationMap map = {{ModelProvider::OPENAI, {"gpt-5-nano"}}};
  EXPECT_EQ(ModelId::from_string("openai/gpt-5-nano", map).name, "gpt-5-nano");
  EXPECT_EQ(error_of("openai/gpt-4o", map),
            "Invalid 'openai' model: 'gpt-4o'. Valid model names: {'gpt-5-nano'}.");
  EXPECT_EQ(ModelId::from_string("anthropic/claude", map).name, "claude");
  // With a base URL the name after the ":" is what is tested.
  EXPECT_EQ(ModelId::from_string("openai/https://h.example/v1:gpt-5-nano", map).path,
            "https://h.example/v1");
  EXPECT_EQ(error_of("datasaur/https://d.example/", {{"datasaur", {"x"}}}),
            "Invalid 'datasaur' model: None. Valid model names: {'x'}.");
  EXPECT_EQ(error_of("openai/gpt", {{"openai", {}}}),
            "Invalid 'openai' model: 'gpt'. Valid model names: set().");
  // A bad key fails first, even when the identifier itself is malformed.
  EXPECT_EQ(error_of("anthropic/claude", {{"not-a-provider", {"x"}}}),
            "'not-a-provider' is not a valid ModelProvider");
  EXPECT_EQ(error_of("malformed", {{"not-a-provider", {"x"}}}),
            "'not-a-provider' is not a valid ModelProvider");
}

// ModelProvider has 30 members in declaration order, and each member compares equal to its own
// text.
TEST(ModelProviderEnum, ThirtyIdsInDeclarationOrder) {
  auto members = core::enum_members<ModelProvider>();
  ASSERT_EQ(members.size(), 30u);
  EXPECT_EQ(members[17].text, "portkey");
  EXPECT_EQ(members[18].text, "openai-chat-completions");
  EXPECT_TRUE(ModelProvider::AZURE_OPENAI == "azure-openai");
  EXPECT_TRUE(ModelProvider::SEA_LION == "sea-lion");
}

// from_json needs a valid provider, and to_json round-trips back to an equal ModelId. Building the
// struct directly skips every check, and a missing name prints as "google/".
TEST(ModelIdRecord, ValidatesProviderAndRoundTrips) {
  ModelId id = ModelId::from_json({{"provider", "openai"}, {"name", "gpt"}});
  EXPECT_EQ(id, (ModelId{ModelProvider::OPENAI, "gpt", std::nullopt}));
  EXPECT_EQ(ModelId::from_json(id.to_json()), id);
  EXPECT_THROW(ModelId::from_json({{"provider", "nope"}}), ValidationError);
  EXPECT_THROW(ModelId::from_json({{"name", "gpt"}}), ValidationError);
  // Any combination may be built directly.
  EXPECT_EQ((ModelId{ModelProvider::GOOGLE, std::nullopt, std::nullopt}).to_string(), "google/");
}

}  // namespace
}  // namespace tazu::inference::schema
