// An open record of an activity the model triggered on the provider's side (a
// web search step, a page opened, an MCP listing): a type text plus any extra
// fields, kept in the order given. Carried by streamed activity events:
//   Activity a = Activity::from_json({{"type", "mcp_call"}, {"server_name", "docs"}});
//   a.extra.at("server_name");  // "docs"
#pragma once
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct Activity {
  // Any text; not checked against ActivityType.
  std::string type;
  // Extra fields by name, in the order given; values are kept unchanged.
  Json extra = Json::object();

  // "type" must be text when present; every other key becomes an extra field.
  static Activity from_json(const Json& value);
  // "type" first, then the extra fields.
  Json to_json() const;

  bool operator==(const Activity&) const = default;
};

}  // namespace tazu::inference::schema
