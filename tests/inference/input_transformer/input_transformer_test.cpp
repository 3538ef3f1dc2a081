/*
 * Tests the base input transformer and the identity transformer. CallsUp overrides transform to
 * log through the inherited _logger and then delegates to the base body, which throws
 * NotImplementedError with an empty message. The log capture confirms that the logger carries the
 * name passed to the base constructor. The identity test compares buffer addresses to check that
 * messages are moved through unchanged.
 */
#include "tazu/inference/input_transformer/input_transformer.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"

namespace tazu::inference::input_transformer {
namespace {

using schema::Message;

// Calls up to the base body, and logs under its own name.
class CallsUp : public BaseInputTransformer {
 public:
  CallsUp() : BaseInputTransformer("CallsUp") {}
  std::vector<Message> transform(std::vector<Message> messages) override {
    _logger.info("calling up");
    return BaseInputTransformer::transform(std::move(messages));
  }
};

TEST(BaseInputTransformer, BaseBodyRaisesNotImplementedWithoutMessage) {
  core::LogCapture capture;
  CallsUp transformer;
  try {
    transformer.transform({Message::user(std::string("hi"))});
    // Reached only if the base body returns normally instead of throwing.
    FAIL() << "expected NotImplementedError";
  } catch (const core::NotImplementedError& e) {
    EXPECT_STREQ(e.what(), "");
  }
  bool named = false;
  // Looks for a record that matches both the logger name and the text, so a message logged under
  // another name does not count.
  for (const auto& record : capture.records()) named = named || (record.logger == "CallsUp" && record.message == "calling up");
  EXPECT_TRUE(named);
}

TEST(IdentityInputTransformer, ReturnsTheMessagesUnchanged) {
  IdentityInputTransformer identity;
  EXPECT_EQ(identity.class_name(), "IdentityInputTransformer");
  std::vector<Message> messages = {Message::system(std::string("be brief")), Message::user(std::string(" "))};
  const auto* storage = messages.data();
  auto same = identity.transform(std::move(messages));
  EXPECT_EQ(same.data(), storage);  // moved through, not copied
  EXPECT_EQ(same.size(), 2u);
  // An empty input is returned empty rather than rejected.
  EXPECT_TRUE(identity.transform({}).empty());
}

}  // namespace
}  // namespace tazu::inference::input_transformer
