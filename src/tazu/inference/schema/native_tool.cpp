/*
 * Builds NativeTool records from typed factory arguments, or from a type name or configuration
 * mapping, and renders them in a log-safe JSON form. Every path ends in a NativeToolKwargs, an
 * insertion-ordered list of key/value pairs whose values are plain JSON, typed credentials, stores
 * or token operations. The typed factories put the caller's extra JSON under "extra_params".
 * code_interpreter, image_generation, web_search and the mapping parser instead use the JSON
 * members themselves as the options. to_json masks core::Secret values and replaces credential
 * objects and token operations with placeholders.
 */
#include "tazu/inference/schema/native_tool.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/attachment_store.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

using native_tool::Key;

// Each JSON member becomes one option holding its JSON value, in the object's own iteration order.
NativeToolKwargs NativeToolKwargs::from_json(const Json& options) {
  if (!options.is_object()) throw ValidationError("NativeTool", "kwargs", "Input should be a valid dictionary");
  NativeToolKwargs out;
  for (const auto& [key, value] : options.items()) out.set(key, value);
  return out;
}

// A linear search keeps the entries in order; a replaced key stays at its first position, so
// setting "a", "b", then "a" again yields the order a, b.
void NativeToolKwargs::set(std::string key, NativeToolValue value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

// Returns a pointer into the list, which stays valid only until a later set appends an entry and
// the vector reallocates.
const NativeToolValue* NativeToolKwargs::find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return &v;
  }
  return nullptr;
}

Json NativeToolKwargs::to_json() const {
  Json out = Json::object();
  for (const auto& [key, value] : entries_) {
    out[key] = std::visit(
        [](const auto& v) -> Json {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, Json>) {
            return v;
          } else if constexpr (std::is_same_v<V, core::Secret>) {
            // Secrets appear only in their masked form.
            return v.masked();
          } else if constexpr (std::is_same_v<V, AttachmentStoreList>) {
            Json stores = Json::array();
            // A null store pointer becomes JSON null, keeping the list's length and order.
            for (const auto& store : v) stores.push_back(store ? store->to_json() : Json());
            return stores;
          } else if constexpr (std::is_same_v<V, std::shared_ptr<OAuthCredentials>>) {
            // The credential values are never read here; the placeholder text is fixed.
            return v ? Json("OAuthCredentials(client_id='**********', client_secret='**********', "
                            "refresh_token='**********')")
                     : Json();
          } else {
            // The remaining alternative is AccessTokenProvider; an empty function becomes null.
            return v ? Json("<access token provider>") : Json();
          }
        },
        value);
  }
  return out;
}

namespace {

// Requires only a JSON object; any keys are accepted.
void check_extra(const Json& kwargs) {
  if (!kwargs.is_object()) throw ValidationError("NativeTool", "kwargs", "Input should be a valid dictionary");
}

// The kwargs become the options themselves, not nested under "extra_params".
NativeTool top_level(NativeToolType type, const Json& kwargs) {
  check_extra(kwargs);
  return NativeTool{type, NativeToolKwargs::from_json(kwargs)};
}

}  // namespace

NativeTool NativeTool::code_interpreter(const Json& kwargs) {
  return top_level(NativeToolType::CODE_INTERPRETER, kwargs);
}
NativeTool NativeTool::image_generation(const Json& kwargs) {
  return top_level(NativeToolType::IMAGE_GENERATION, kwargs);
}
NativeTool NativeTool::web_search(const Json& kwargs) { return top_level(NativeToolType::WEB_SEARCH, kwargs); }

NativeTool NativeTool::data_store(AttachmentStoreList data_stores, const Json& kwargs) {
  // Checked before kwargs, so an empty list raises ValueError even when kwargs is also invalid.
  if (data_stores.empty()) {
    throw core::ValueError("The `data_store` native tool must have at least one data store.");
  }
  check_extra(kwargs);
  NativeTool tool{NativeToolType::DATA_STORE, {}};
  tool.kwargs.set(std::string(Key::DATA_STORES), std::move(data_stores));
  tool.kwargs.set(std::string(Key::EXTRA_PARAMS), kwargs);
  return tool;
}

NativeTool NativeTool::mcp_server(std::string url, std::string name,
                                  std::optional<std::vector<std::string>> allowed_tools, const Json& kwargs) {
  check_extra(kwargs);
  NativeTool tool{NativeToolType::MCP_SERVER, {}};
  tool.kwargs.set(std::string(Key::URL), Json(std::move(url)));
  tool.kwargs.set(std::string(Key::NAME), Json(std::move(name)));
  tool.kwargs.set(std::string(Key::ALLOWED_TOOLS), allowed_tools ? Json(*allowed_tools) : Json());
  tool.kwargs.set(std::string(Key::EXTRA_PARAMS), kwargs);
  return tool;
}

NativeTool NativeTool::mcp_connector(std::string connector_id, std::string name, McpAuth auth, const Json& kwargs) {
  check_extra(kwargs);
  NativeTool tool{NativeToolType::MCP_CONNECTOR, {}};
  tool.kwargs.set(std::string(Key::CONNECTOR_ID), Json(std::move(connector_id)));
  tool.kwargs.set(std::string(Key::NAME), Json(std::move(name)));
  // No authentication becomes JSON null; a secret, OAuth credentials or a token operation is
  // stored as its own typed value, which to_json later masks or replaces.
  NativeToolValue auth_value = std::visit(
      [](auto&& a) -> NativeToolValue {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, std::monostate>) {
          return Json();
        } else {
          return a;
        }
      },
      std::move(auth));
  tool.kwargs.set(std::string(Key::AUTH), std::move(auth_value));
  tool.kwargs.set(std::string(Key::EXTRA_PARAMS), kwargs);
  return tool;
}

NativeTool NativeTool::skill(const std::optional<Skill>& skill, const SkillArgs& args, const Json& kwargs) {
  std::string id, type;
  std::optional<std::string> version;
  // The record wins whenever present, including its absent version; args need both skill_id and
  // type_ present and non-empty, so skill_id "x" with type_ "" raises.
  if (skill) {
    id = skill->id;
    type = skill->skill_type;
    version = skill->version;
  } else if (args.skill_id && !args.skill_id->empty() && args.type_ && !args.type_->empty()) {
    id = *args.skill_id;
    type = *args.type_;
    version = args.version;
  } else {
    throw core::ValueError("Either skill or both skill_id and type_ must be provided.");
  }
  check_extra(kwargs);
  NativeTool tool{NativeToolType::SKILL, {}};
  tool.kwargs.set(std::string(Key::SKILL_ID), Json(id));
  tool.kwargs.set(std::string(Key::TYPE), Json(type));
  tool.kwargs.set(std::string(Key::VERSION), version ? Json(*version) : Json());
  tool.kwargs.set(std::string(Key::EXTRA_PARAMS), kwargs);
  return tool;
}

NativeTool NativeTool::from_str_or_dict(std::string_view type) {
  // A bare type name becomes a mapping holding only "type", so the tool has no options.
  return from_str_or_dict(Json{{std::string(Key::TYPE), std::string(type)}});
}

NativeTool NativeTool::from_str_or_dict(NativeToolType type) { return from_str_or_dict(core::to_string(type)); }

NativeTool NativeTool::from_str_or_dict(const Json& data) {
  // A JSON string is treated as a type name, not as a mapping.
  if (data.is_string()) return from_str_or_dict(std::string_view(data.get_ref<const std::string&>()));
  if (!data.is_object() || !data.contains(Key::TYPE)) {
    throw core::ValueError("Missing the 'type' key in the native tool configuration.");
  }
  Json copy = data;  // the caller's mapping is never changed
  Json type_value = copy[std::string(Key::TYPE)];
  // "type" is removed so that only the remaining members become options: {"type": "web_search",
  // "x": 1} yields the single option x=1.
  copy.erase(std::string(Key::TYPE));
  if (!type_value.is_string()) {
    throw core::ValueError("Invalid value for " + std::string(core::enum_name<NativeToolType>()));
  }
  // Raises the enumeration's error for a name that is no NativeToolType.
  const NativeToolType type = core::validate_enum<NativeToolType>(type_value.get<std::string>());
  NativeTool tool{type, NativeToolKwargs::from_json(copy)};
  // A static access token given in a mapping is a credential: keep it masked.
  if (type == NativeToolType::MCP_CONNECTOR) {
    // Only a string auth is converted; other JSON auth values stay plain JSON.
    if (const Json* auth = tool.kwargs.json(Key::AUTH); auth && auth->is_string()) {
      tool.kwargs.set(std::string(Key::AUTH), core::Secret(auth->get<std::string>()));
    }
  }
  return tool;
}

Json NativeTool::to_json() const {
  return Json{{"type", std::string(core::to_string(type))}, {"kwargs", kwargs.to_json()}};
}

}  // namespace tazu::inference::schema
