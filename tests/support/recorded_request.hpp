// One request as a fake server received it: method, target, headers, body,
// and the connection it came on (to check keep-alive reuse).
//   auto r = server.last_request();
//   EXPECT_EQ(r.header("authorization"), "Bearer sk-test"); EXPECT_EQ(r.json()["model"], "gpt-4.1");
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "tazu/core/json.hpp"
#include "tazu/net/headers.hpp"

namespace tazu::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string path;    // without the query
  std::string query;   // without '?'
  net::Headers headers;
  std::string body;
  std::size_t connection = 0;  // 1 for the server's first connection, and so on

  std::optional<std::string> header(std::string_view name) const { return headers.get(name); }
  // The body parsed as JSON (throws nlohmann's parse error when it is not).
  Json json() const { return Json::parse(body); }
};

}  // namespace tazu::testing
