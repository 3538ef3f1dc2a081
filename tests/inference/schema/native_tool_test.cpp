/*
 * Tests for NativeTool, a tool type plus an ordered kwargs map. It is built by per-type factories
 * or by from_str_or_dict. Option-only kinds store their options as given, while kinds with inputs
 * write a fixed key layout that ends in extra_params. Connector credentials are kept as typed
 * values and never appear in to_json.
 */
#include "tazu/inference/schema/native_tool.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment_store.hpp"
#include "tazu/inference/schema/oauth_credentials.hpp"

namespace tazu::inference::schema {
namespace {

// Collects kwargs keys in stored order, which the tests compare to pin each factory's key layout.
std::vector<std::string> keys(const NativeTool& tool) {
  std::vector<std::string> out;
  for (const auto& [key, value] : tool.kwargs) out.push_back(key);
  return out;
}

// Returns the ValueError text raised by fn, or "<no error>" when it returns normally.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const core::ValueError& e) {
    return e.what();
  }
  return "<no error>";
}

// Options are copied key by key, and no extra_params key is added.
TEST(NativeTool, OptionOnlyKindsTakeTheOptionsWhole) {
  auto plain = NativeTool::web_search();
  EXPECT_EQ(plain.type, NativeToolType::WEB_SEARCH);
  EXPECT_TRUE(plain.kwargs.empty());
  auto with = NativeTool::code_interpreter({{"container", "auto"}, {"memory", 2}});
  EXPECT_EQ(keys(with), (std::vector<std::string>{"container", "memory"}));
  EXPECT_FALSE(with.kwargs.contains("extra_params"));
  EXPECT_EQ(NativeTool::image_generation().type, NativeToolType::IMAGE_GENERATION);
}

// The data_store, mcp_server and mcp_connector factories write every key. Unset inputs are stored
// as JSON null and extra_params as an empty mapping, and an empty store list throws.
TEST(NativeTool, KindsWithInputsWriteEveryKey) {
  auto store = std::make_shared<const AttachmentStore>(AttachmentStore{.id = "vs_1", .provider = "openai"});
  auto data = NativeTool::data_store({store});
  EXPECT_EQ(keys(data), (std::vector<std::string>{"data_stores", "extra_params"}));
  // Stores are kept as an AttachmentStoreList, so the very same pointer comes back.
  EXPECT_EQ(data.kwargs.get_if<AttachmentStoreList>("data_stores")->front(), store);
  EXPECT_EQ(*data.kwargs.json("extra_params"), Json::object());
  EXPECT_EQ(error_of([] { NativeTool::data_store({}); }),
            "The `data_store` native tool must have at least one data store.");

  auto server = NativeTool::mcp_server("https://mcp.example/sse", "docs");
  EXPECT_EQ(keys(server), (std::vector<std::string>{"url", "name", "allowed_tools", "extra_params"}));
  EXPECT_TRUE(server.kwargs.json("allowed_tools")->is_null());

  auto connector = NativeTool::mcp_connector("gdrive", "Drive");
  EXPECT_EQ(keys(connector), (std::vector<std::string>{"connector_id", "name", "auth", "extra_params"}));
  EXPECT_TRUE(connector.kwargs.json("auth")->is_null());
}

// auth may be OAuthCredentials, a Secret or an AccessTokenProvider callable. Each is stored under
// its own C++ type and read back with get_if for that type.
TEST(NativeTool, ConnectorAuthFormsAreKeptAndNeverShown) {
  auto creds = std::make_shared<OAuthCredentials>(OAuthCredentials::Params{
      .client_id = core::Secret("cid-123"), .client_secret = core::Secret("csecret-456"),
      .refresh_token = core::Secret("rtoken-789")});
  auto oauth = NativeTool::mcp_connector("gdrive", "Drive", creds);
  EXPECT_EQ(*oauth.kwargs.get_if<std::shared_ptr<OAuthCredentials>>("auth"), creds);

  auto token = NativeTool::mcp_connector("gdrive", "Drive", core::Secret("static-token-abc"));
  EXPECT_EQ(token.kwargs.get_if<core::Secret>("auth")->reveal(), "static-token-abc");

  AccessTokenProvider provider = []() -> core::Awaitable<std::string> { co_return "t"; };
  auto callable = NativeTool::mcp_connector("gdrive", "Drive", provider);
  EXPECT_NE(callable.kwargs.get_if<AccessTokenProvider>("auth"), nullptr);

  // A static token from a configuration mapping is held as a secret too.
  auto parsed = NativeTool::from_str_or_dict(Json{{"type", "mcp_connector"}, {"auth", "mapping-token-xyz"}});
  EXPECT_EQ(parsed.kwargs.get_if<core::Secret>("auth")->reveal(), "mapping-token-xyz");

  // Serialising every auth form must keep all credential values out of the JSON text.
  const std::string shown = oauth.to_json().dump() + token.to_json().dump() + callable.to_json().dump() +
                            parsed.to_json().dump();
  for (const char* secret : {"cid-123", "csecret-456", "rtoken-789", "static-token-abc", "mapping-token-xyz"}) {
    EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
  }
}

// A Skill record supplies skill_id and type and overrides any texts given alongside it, and
// version becomes null rather than "9". Without a record, a missing type_ or an empty skill_id
// throws.
TEST(NativeTool, SkillResolution) {
  Skill record{.id = "sk_1", .skill_type = "custom"};
  auto from_record = NativeTool::skill(record, {.skill_id = "other", .type_ = "x", .version = "9"});
  EXPECT_EQ(keys(from_record), (std::vector<std::string>{"skill_id", "type", "version", "extra_params"}));
  EXPECT_EQ(*from_record.kwargs.json("skill_id"), "sk_1");
  EXPECT_EQ(*from_record.kwargs.json("type"), "custom");
  EXPECT_TRUE(from_record.kwargs.json("version")->is_null());  // the record's version wins

  auto from_texts = NativeTool::skill(std::nullopt, {.skill_id = "sk_2", .type_ = "anthropic"});
  EXPECT_TRUE(from_texts.kwargs.json("version")->is_null());

  const std::string message = "Either skill or both skill_id and type_ must be provided.";
  EXPECT_EQ(error_of([] { NativeTool::skill(std::nullopt, {.skill_id = "sk"}); }), message);
  EXPECT_EQ(error_of([] { NativeTool::skill(std::nullopt, {.skill_id = "", .type_ = "t"}); }), message);
  EXPECT_EQ(error_of([] { NativeTool::skill(); }), message);
}

// A name or enum value gives empty kwargs. A mapping has its other keys copied without the factory
// layout, and the input mapping is left untouched. A mapping without type, or an unknown name,
// throws ValueError.
TEST(NativeTool, FromStrOrDict) {
  EXPECT_EQ(NativeTool::from_str_or_dict("web_search").type, NativeToolType::WEB_SEARCH);
  EXPECT_TRUE(NativeTool::from_str_or_dict(NativeToolType::WEB_SEARCH).kwargs.empty());

  const Json config = {{"type", "mcp_server"}, {"url", "https://mcp.example"}};
  auto tool = NativeTool::from_str_or_dict(config);
  EXPECT_EQ(tool.type, NativeToolType::MCP_SERVER);
  EXPECT_EQ(keys(tool), (std::vector<std::string>{"url"}));  // no factory layout on this path
  EXPECT_TRUE(config.contains("type"));

  EXPECT_EQ(error_of([] { NativeTool::from_str_or_dict(Json{{"url", "u"}}); }),
            "Missing the 'type' key in the native tool configuration.");
  EXPECT_THROW(NativeTool::from_str_or_dict("telepathy"), core::ValueError);
}

}  // namespace
}  // namespace tazu::inference::schema
