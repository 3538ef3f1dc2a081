/*
 * Checks at compile time that the schema package re-exports its modules' own types and the LMInput
 * variant, then smoke-tests one formatter and one enum string through the package header.
 */
#include "tazu/inference/schema/schema.hpp"

#include <type_traits>

#include <gtest/gtest.h>

#include "tazu/inference/schema/history_formatter.hpp"

namespace tazu::inference::schema {
namespace {

// The package hands out the very types of its modules, never copies.
TEST(SchemaPackage, NamesAreTheModulesOwnTypes) {
  static_assert(std::is_same_v<ContextConfig, core::ContextConfig>);
  static_assert(std::is_same_v<URLAttachment, attachment::URLAttachment>);
  static_assert(std::is_base_of_v<core::Event, ResponseEvent>);
  // LMInput holds a message list, a content list or plain text, in that variant order.
  static_assert(std::is_same_v<LMInput, std::variant<std::vector<Message>, std::vector<MessageContent>, std::string>>);
  HistoryFormatter formatter;
  EXPECT_TRUE(formatter.format_history({}).empty());
  EXPECT_EQ(core::to_string(ClientLifecycle::PERSISTENT), "persistent");
}

}  // namespace
}  // namespace tazu::inference::schema
