// A tool the provider runs on its own side (code interpreter, data-store
// search, image generation, MCP connector or server, skill, web search) with
// its options laid out as the provider invokers read them (native_tool::Key):
//   auto search = NativeTool::web_search({{"search_context_size", "low"}});
//   auto mcp = NativeTool::mcp_connector("gdrive", "Drive", credentials);
//   auto parsed = NativeTool::from_str_or_dict(Json{{"type", "mcp_server"}, {"url", url}});
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/secret.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/skill.hpp"

namespace tazu::inference::schema {

struct AttachmentStore;
class OAuthCredentials;

namespace native_tool {
// The option keys of native tools; also "type", the key naming the tool type
// in a configuration mapping.
struct Key {
  static constexpr std::string_view ALLOWED_TOOLS = "allowed_tools";
  static constexpr std::string_view AUTH = "auth";
  static constexpr std::string_view CONNECTOR_ID = "connector_id";
  static constexpr std::string_view DATA_STORES = "data_stores";
  static constexpr std::string_view EXTRA_PARAMS = "extra_params";
  static constexpr std::string_view NAME = "name";
  static constexpr std::string_view SKILL_ID = "skill_id";
  static constexpr std::string_view TYPE = "type";
  static constexpr std::string_view URL = "url";
  static constexpr std::string_view VERSION = "version";
};
}  // namespace native_tool

// Provider-side stores searched by a data-store tool, kept as given.
using AttachmentStoreList = std::vector<std::shared_ptr<const AttachmentStore>>;
// An asynchronous operation that yields a current access token.
using AccessTokenProvider = std::function<core::Awaitable<std::string>()>;

// The authentication of an MCP connector: none, a static access token, OAuth
// credentials, or an access-token operation.
using McpAuth = std::variant<std::monostate, core::Secret, std::shared_ptr<OAuthCredentials>, AccessTokenProvider>;

// One option value: plain JSON, or one of the typed values that have no JSON
// form (credentials never appear in the clear in any text form).
using NativeToolValue =
    std::variant<Json, core::Secret, AttachmentStoreList, std::shared_ptr<OAuthCredentials>, AccessTokenProvider>;

// The options of a native tool: text keys in insertion order. Plain value.
class NativeToolKwargs {
 public:
  using Entry = std::pair<std::string, NativeToolValue>;

  NativeToolKwargs() = default;
  // Every member of a JSON object, in order; raises ValidationError otherwise.
  static NativeToolKwargs from_json(const Json& options);

  // Replaces the value of `key`, or appends it.
  void set(std::string key, NativeToolValue value);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const NativeToolValue* find(std::string_view key) const;
  template <typename T>
  const T* get_if(std::string_view key) const {
    const auto* value = find(key);
    return value ? std::get_if<T>(value) : nullptr;
  }
  // The JSON value of `key`, or null when absent or not JSON.
  const Json* json(std::string_view key) const { return get_if<Json>(key); }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  // A log-safe mapping form: JSON values as they are; secrets and credentials
  // masked, token operations and stores as placeholders.
  Json to_json() const;

 private:
  std::vector<Entry> entries_;
};

// A plain value record; copies share the typed option objects they hold.
struct NativeTool {
  NativeToolType type;
  NativeToolKwargs kwargs;

  // The extra options are the whole of `kwargs`.
  static NativeTool code_interpreter(const Json& kwargs = Json::object());
  static NativeTool image_generation(const Json& kwargs = Json::object());
  static NativeTool web_search(const Json& kwargs = Json::object());

  // {"data_stores": the list, "extra_params": kwargs}. Raises core::ValueError
  // "The `data_store` native tool must have at least one data store." for an empty list.
  static NativeTool data_store(AttachmentStoreList data_stores, const Json& kwargs = Json::object());
  // {"url", "name", "allowed_tools" (null when absent), "extra_params"}.
  static NativeTool mcp_server(std::string url, std::string name,
                               std::optional<std::vector<std::string>> allowed_tools = std::nullopt,
                               const Json& kwargs = Json::object());
  // {"connector_id", "name", "auth" (null when absent), "extra_params"}.
  static NativeTool mcp_connector(std::string connector_id, std::string name, McpAuth auth = {},
                                  const Json& kwargs = Json::object());

  struct SkillArgs {
    std::optional<std::string> skill_id;
    std::optional<std::string> type_;
    std::optional<std::string> version;
  };
  // {"skill_id", "type", "version", "extra_params"}: from the record when one is
  // given (its version wins, even when absent), else from `args`. Raises
  // core::ValueError "Either skill or both skill_id and type_ must be provided.".
  static NativeTool skill(const std::optional<Skill>& skill = std::nullopt, const SkillArgs& args = {},
                          const Json& kwargs = Json::object());

  // A type name, or a mapping with "type" and the options exactly as they stand.
  // Raises core::ValueError for a mapping without "type" and the enumeration
  // error for a type that names no NativeToolType. The mapping is not changed.
  static NativeTool from_str_or_dict(std::string_view type);
  static NativeTool from_str_or_dict(const char* type) { return from_str_or_dict(std::string_view(type)); }
  static NativeTool from_str_or_dict(NativeToolType type);
  static NativeTool from_str_or_dict(const Json& data);

  // {"type": the type text, "kwargs": the log-safe options}.
  Json to_json() const;
};

}  // namespace tazu::inference::schema
