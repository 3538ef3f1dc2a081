/*
 * Tests for Message and its role factories. A factory wraps a single content in a one-item list,
 * keeps a given list as it is, and takes its own copy of the metadata. Messages compare equal when
 * roles and contents match, and attachments inside them compare by value.
 */
#include "tazu/inference/schema/message.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

AttachmentPtr image() {
  return std::make_shared<attachment::Attachment>(Bytes{1, 2, 3}, "a.png", "image/png", "png");
}

// One string becomes exactly one content item; a vector, even an empty one, is kept as given, and
// a ToolCall in it keeps all its fields.
TEST(Message, FactoriesWrapOneContentAndKeepLists) {
  auto one = Message::user("Hello there");
  EXPECT_EQ(one.role, MessageRole::USER);
  ASSERT_EQ(one.contents.size(), 1u);  // a text is never split into characters
  EXPECT_EQ(std::get<std::string>(one.contents[0]), "Hello there");

  ToolCall call{.id = "c1", .name = "lookup", .args = {{"q", "x"}}};
  auto two = Message::assistant(std::vector<MessageContent>{std::string("Calling."), call});
  ASSERT_EQ(two.contents.size(), 2u);
  EXPECT_EQ(std::get<ToolCall>(two.contents[1]), call);

  EXPECT_TRUE(Message::system(std::vector<MessageContent>{}).contents.empty());
}

// The shared pointer itself is stored, so the derived URLAttachment kind and object identity
// survive.
TEST(Message, AttachmentsKeepTheirObjectAndKind) {
  auto remote = std::make_shared<attachment::URLAttachment>(
      attachment::URLAttachment::Params{.url = "https://example.com/cat.png", .mime_type = "image/png"});
  auto message = Message::system(AttachmentPtr(remote));
  ASSERT_EQ(message.contents.size(), 1u);
  const auto& held = std::get<AttachmentPtr>(message.contents[0]);
  EXPECT_EQ(held.get(), remote.get());
  EXPECT_EQ(held->class_name(), "URLAttachment");
}

// Metadata is copied when the message is built, so later changes to the caller's Json do not reach
// message c.
TEST(Message, MetadataIsOwnedPerMessage) {
  auto a = Message::user("x");
  auto b = Message::user("y", Json::object());
  a.metadata["k"] = 1;
  EXPECT_TRUE(b.metadata.empty());

  Json caller = {{"trace", "t1"}};
  auto c = Message::user("z", caller);
  caller["more"] = true;
  EXPECT_EQ(c.metadata, (Json{{"trace", "t1"}}));

  // The constructor accepts only a mapping, so an array or null throws ValidationError. The
  // factories, by contrast, turn null into an empty mapping.
  EXPECT_THROW(Message(MessageRole::USER, {}, Json::array()), ValidationError);
  EXPECT_TRUE(Message::user("x", Json(nullptr)).metadata.empty());  // factories: none means empty
  EXPECT_THROW(Message(MessageRole::USER, {}, Json(nullptr)), ValidationError);
}

TEST(Message, RoleTextsAndEquality) {
  // validate_role matches role texts exactly, so an upper-case "USER" is rejected.
  EXPECT_EQ(Message::validate_role("user"), MessageRole::USER);
  EXPECT_THROW(Message::validate_role("USER"), ValidationError);
  auto attachment = image();
  // Two distinct attachment objects with equal bytes and fields make equal messages.
  EXPECT_EQ(Message::user(attachment), Message::user(image()));  // attachments compare by value
  EXPECT_FALSE(Message::user("a") == Message::assistant("a"));
}

}  // namespace
}  // namespace tazu::inference::schema
