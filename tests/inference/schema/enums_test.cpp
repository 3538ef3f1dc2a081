#include "tazu/inference/schema/enums.hpp"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tazu::inference::schema {
namespace {

template <typename E>
std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (const auto& m : core::enum_members<E>()) out.emplace_back(m.text);
  return out;
}

TEST(Enums, MembersEqualTheirTexts) {
  EXPECT_TRUE(AttachmentType::IMAGE == "image");
  EXPECT_TRUE("image" == AttachmentType::IMAGE);
  EXPECT_FALSE(AttachmentType::IMAGE == "IMAGE");
  std::set<std::string, std::less<>> supported = {std::string(core::to_string(AttachmentType::IMAGE))};
  EXPECT_TRUE(supported.contains("image"));
  std::ostringstream os;
  os << ClientLifecycle::PERSISTENT;
  EXPECT_EQ(os.str(), "persistent");
}

TEST(Enums, SharedTextsAreEqualAcrossEnumerations) {
  EXPECT_TRUE(InputTransformerType::IDENTITY == OutputTransformerType::IDENTITY);
  EXPECT_TRUE(NativeToolType::DATA_STORE == OperationType::DATA_STORE);
  EXPECT_TRUE(NativeToolType::SKILL == OperationType::SKILL);
  EXPECT_TRUE(LMOutputType::MCP_CALL == ActivityType::MCP_CALL);
  EXPECT_TRUE(NativeToolType::WEB_SEARCH == ActivityType::WEB_SEARCH);
  EXPECT_FALSE(InputTransformerType::FILTER_EMPTY == OutputTransformerType::IDENTITY);
  EXPECT_TRUE(InputTransformerType::FILTER_EMPTY != OutputTransformerType::IDENTITY);
}

TEST(Enums, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(core::from_string<AttachmentType>("image"), AttachmentType::IMAGE);
  EXPECT_THROW(core::from_string<AttachmentType>("Image"), core::ValueError);
  EXPECT_THROW(core::from_string<AttachmentType>("IMAGE"), core::ValueError);
  EXPECT_EQ(core::from_string<TruncateSide>("RIGHT"), TruncateSide::RIGHT);
  EXPECT_EQ(core::from_string<TruncateSide>("LEFT"), TruncateSide::LEFT);
  EXPECT_THROW(core::from_string<TruncateSide>("right"), core::ValueError);
}

TEST(Enums, IterationFollowsDeclarationOrder) {
  EXPECT_EQ(texts<BatchStatus>(), (std::vector<std::string>{"in_progress", "finished", "failed",
                                                            "canceling", "expired", "unknown"}));
  EXPECT_EQ(texts<LMOutputType>(),
            (std::vector<std::string>{"text", "structured", "attachment", "tool_call", "thinking",
                                      "citation", "code_exec_result", "mcp_call"}));
  EXPECT_EQ(texts<NativeToolType>(),
            (std::vector<std::string>{"code_interpreter", "data_store", "image_generation",
                                      "mcp_connector", "mcp_server", "skill", "web_search"}));
  EXPECT_EQ(texts<ActivityType>(),
            (std::vector<std::string>{"find_in_page", "mcp_call", "mcp_list_tools", "open_page",
                                      "search", "web_search"}));
  EXPECT_EQ(texts<JinjaEnvType>(), (std::vector<std::string>{"jinja_default", "restricted"}));
  EXPECT_EQ(texts<WebSearchKey>(),
            (std::vector<std::string>{"pattern", "query", "sources", "type", "url"}));
  EXPECT_EQ(texts<OutputTransformerType>(),
            (std::vector<std::string>{"event_filter", "identity", "json", "think_tag", "validation"}));
}

}  // namespace
}  // namespace tazu::inference::schema
