/*
 * Tests the chain that runs input transformers one after another. Each test builds a chain either
 * from shared transformer pointers or from config records, and then checks the messages it
 * returns. Tagging appends its tag to every message, so the resulting text list shows the order in
 * which the transformers ran. The shared log shows which transformers were called, even when one
 * of them throws. The transformers vector is a public field read on each call, so editing it
 * changes later runs.
 */
#include "tazu/inference/input_transformer/input_transformer_chain.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"

namespace tazu::inference::input_transformer {
namespace {

using schema::Message;

// Appends its tag as a text content to every message, logging the call.
class Tagging : public BaseInputTransformer {
 public:
  // When fail is set, transform records its tag and then throws before touching the messages, so
  // tests can check that the transformers after it never run.
  Tagging(std::string tag, std::vector<std::string>& log, bool fail = false)
      : BaseInputTransformer("Tagging"), tag_(std::move(tag)), log_(log), fail_(fail) {}
  std::vector<Message> transform(std::vector<Message> messages) override {
    log_.push_back(tag_);
    if (fail_) throw core::ValueError(tag_ + " failed");
    for (auto& m : messages) m.contents.emplace_back(tag_);
    return messages;
  }

 private:
  std::string tag_;
  // Held by reference, so the caller's vector must outlive every Tagging built with it.
  std::vector<std::string>& log_;
  bool fail_;
};

// Reads each content as a std::string; std::get throws std::bad_variant_access on any other
// alternative, so this only suits text-only messages.
std::vector<std::string> texts(const Message& message) {
  std::vector<std::string> out;
  for (const auto& c : message.contents) out.push_back(std::get<std::string>(c));
  return out;
}

TEST(InputTransformerChain, AppliesTransformersInOrder) {
  std::vector<std::string> log;
  InputTransformerChain chain({std::make_shared<Tagging>("a", log), std::make_shared<Tagging>("b", log)});
  auto out = chain.transform({Message::user(std::string("hi"))});
  // The starting text "hi" followed by "a" and then "b" proves the first listed transformer runs
  // first.
  EXPECT_EQ(texts(out.at(0)), (std::vector<std::string>{"hi", "a", "b"}));

  // Added later, it takes part in later calls.
  chain.transformers.push_back(std::make_shared<Tagging>("c", log));
  out = chain.transform({Message::user(std::string("hi"))});
  EXPECT_EQ(texts(out.at(0)), (std::vector<std::string>{"hi", "a", "b", "c"}));
}

TEST(InputTransformerChain, EmptyChainAndConfiguredChain) {
  std::vector<Message> messages = {Message::user(std::string(" ")), Message::assistant(std::string("ok"))};
  // Keeping the buffer address lets the test prove the empty chain passes the vector through by
  // move rather than building a copy.
  const auto* storage = messages.data();
  auto same = InputTransformerChain({}).transform(std::move(messages));
  EXPECT_EQ(same.data(), storage);
  EXPECT_TRUE(InputTransformerChain::from_configs({}).transform({}).empty());

  auto chain = InputTransformerChain::from_configs(
      {InputTransformerConfig::from_config("filter_empty"), InputTransformerConfig::from_config(Json{{"type", "identity"}})});
  ASSERT_EQ(chain.transformers.size(), 2u);
  // filter_empty drops the blank " " content and keeps "x"; identity then passes the result on
  // unchanged.
  auto out = chain.transform({Message::user(std::vector<schema::MessageContent>{std::string(" "), std::string("x")})});
  EXPECT_EQ(texts(out.at(0)), (std::vector<std::string>{"x"}));
  // A message whose only content is blank makes the configured chain throw ValueError instead of
  // returning an empty message.
  EXPECT_THROW(chain.transform({Message::user(std::string(" "))}), core::ValueError);
}

TEST(InputTransformerChain, FailureStopsTheChain) {
  std::vector<std::string> log;
  InputTransformerChain chain({std::make_shared<Tagging>("a", log), std::make_shared<Tagging>("b", log, true),
                               std::make_shared<Tagging>("c", log)});
  const std::vector<Message> input = {Message::user(std::string("hi"))};
  EXPECT_THROW(chain.transform(input), core::ValueError);
  // b logs and then throws, so c is never called and the log stops after "a" and "b".
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // The caller's const input still holds only "hi", so a's appended tag never reached it.
  EXPECT_EQ(texts(input[0]), (std::vector<std::string>{"hi"}));

  auto bad = InputTransformerConfig::identity();
  bad.kwargs["x"] = 1;
  // from_configs builds each record, and the identity record's unexpected "x" argument makes that
  // build throw TypeError.
  EXPECT_THROW(InputTransformerChain::from_configs({InputTransformerConfig::filter_empty(), bad}), core::TypeError);
}

}  // namespace
}  // namespace tazu::inference::input_transformer
