/*
 * Tests for HistoryFormatter::format_history, which returns a new list of messages. In it, text
 * contents are wrapped in the prefix and suffix set for the message's role, and attachments pass
 * through as the same objects.
 */
#include "tazu/inference/schema/history_formatter.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::schema {
namespace {

const std::string& text_at(const Message& m, std::size_t i) { return std::get<std::string>(m.contents.at(i)); }

// Only user and assistant affixes are set here, so the system message comes back equal to its
// input. An empty assistant text still gets both affixes, giving "<a></a>".
TEST(HistoryFormatter, WrapsTextsByRole) {
  HistoryFormatter f({.prefix_user_message = "<u>",
                      .suffix_user_message = "</u>",
                      .prefix_assistant_message = "<a>",
                      .suffix_assistant_message = "</a>"});
  auto file = std::make_shared<attachment::Attachment>(Bytes{1}, "f.bin", "application/octet-stream", "bin");
  std::vector<Message> history = {
      Message::system("rules"),
      Message::user(std::vector<MessageContent>{std::string("hi"), AttachmentPtr(file)}, Json{{"m", 1}}),
      Message::assistant(std::string("")),
  };
  auto result = f.format_history(history);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], history[0]);
  EXPECT_EQ(text_at(result[1], 0), "<u>hi</u>");
  EXPECT_EQ(std::get<AttachmentPtr>(result[1].contents[1]).get(), file.get());  // same object
  EXPECT_TRUE(result[1].metadata.empty());  // metadata is not carried over
  EXPECT_EQ(text_at(result[2], 0), "<a></a>");
  EXPECT_EQ(text_at(history[1], 0), "hi");  // the history is left unchanged

  // Formatting is not idempotent: each pass adds another layer of affixes, so a history should be
  // formatted only once.
  EXPECT_EQ(text_at(f.format_history(result)[1], 0), "<u><u>hi</u></u>");  // wraps again
}

// With the default, empty affixes each message is still rebuilt, so its metadata is dropped even
// though its text is unchanged.
TEST(HistoryFormatter, EmptyTextsStillRebuild) {
  HistoryFormatter plain;
  EXPECT_TRUE(plain.format_history({}).empty());
  auto result = plain.format_history({Message::user("same", Json{{"m", 1}})});
  EXPECT_EQ(text_at(result[0], 0), "same");
  EXPECT_TRUE(result[0].metadata.empty());
  // from_json reads the known affix keys and ignores unknown ones such as "other".
  auto from_mapping = HistoryFormatter::from_json({{"prefix_user_message", "> "}, {"other", 1}});
  EXPECT_EQ(from_mapping.prefix_user_message, "> ");
}

}  // namespace
}  // namespace tazu::inference::schema
