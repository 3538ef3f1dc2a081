/*
 * Tests the Activity record. from_json keeps type and puts every other field into extra, and
 * to_json writes type first, then the extra fields in their input order. A non-string type fails
 * validation naming that field. Records that differ only in an extra field compare unequal, and an
 * empty object gives a default Activity.
 */
#include "tazu/inference/schema/activity.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/inference/schema/failing_field.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

using test_support::failing_field;

TEST(ActivityRecord, KeepsExtraFieldsInOrder) {
  Json nested = {{"tools", Json::array({{{"name", "t"}}})}};
  Activity a = Activity::from_json({{"type", "mcp_list_tools"}, {"server_name", "docs"},
                                    {"tools", nested["tools"]}});
  EXPECT_EQ(a.type, "mcp_list_tools");
  EXPECT_EQ(a.extra.at("server_name"), "docs");
  Json j = a.to_json();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "server_name", "tools"}));
  EXPECT_EQ(failing_field([] { Activity::from_json({{"type", 3}}); }), "type");
  Activity other = Activity::from_json({{"type", "mcp_list_tools"}, {"server_name", "other"}});
  EXPECT_NE(a, other);
  EXPECT_EQ(Activity::from_json(Json::object()), Activity{});
}

}  // namespace
}  // namespace tazu::inference::schema
