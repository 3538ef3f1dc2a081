/*
 * Tests how InputTransformerConfig records are made and built. from_config accepts a type name, an
 * enum member, a JSON string, a JSON mapping with a "type" key, or an existing record. It turns
 * every other mapping key into kwargs. build looks up the class registered for the record's type
 * and constructs a new transformer with those kwargs, throwing TypeError for arguments the class
 * does not take. build_input_transformer performs the same lookup directly from a name or member,
 * with optional kwargs.
 */
#include "tazu/inference/input_transformer/input_transformer_config.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/input_transformer/build_input_transformer.hpp"
#include "tazu/inference/input_transformer/filter_empty_input_transformer.hpp"
#include "tazu/inference/input_transformer/identity_input_transformer.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/transformer_test_support.hpp"

namespace tazu::inference::input_transformer {
namespace {

using schema::InputTransformerType;
using transformer_testing::built_as;
using transformer_testing::message_of;

// The valid-options text that every invalid-type error is expected to end with, listing both
// registered members.
const std::string kOptions =
    "{<InputTransformerType.FILTER_EMPTY: 'filter_empty'>, <InputTransformerType.IDENTITY: 'identity'>}";

TEST(InputTransformerConfig, FromConfigAcceptsRecordsTypeNamesAndMappings) {
  struct Case {
    // Each case holds one of the accepted input forms and the type that from_config must resolve
    // it to.
    InputTransformer form;
    InputTransformerType type;
  };
  const std::vector<Case> cases = {
      {"identity", InputTransformerType::IDENTITY},
      {InputTransformerType::FILTER_EMPTY, InputTransformerType::FILTER_EMPTY},
      {Json("filter_empty"), InputTransformerType::FILTER_EMPTY},
      {Json{{"type", "filter_empty"}}, InputTransformerType::FILTER_EMPTY},
      {InputTransformerConfig::identity(), InputTransformerType::IDENTITY},
  };
  for (const auto& c : cases) {
    auto record = InputTransformerConfig::from_config(c.form);
    EXPECT_EQ(record.type, c.type);
    // None of these forms carries extra keys, so every resulting record has empty kwargs.
    EXPECT_TRUE(record.kwargs.empty());
  }
  auto filter = InputTransformerConfig::filter_empty();
  // Passing a record back in yields an equal record, so from_config is idempotent on records.
  EXPECT_EQ(InputTransformerConfig::from_config(filter), filter);
}

TEST(InputTransformerConfig, MappingIsCopiedAndOtherKeysBecomeArguments) {
  const Json mapping = {{"type", "identity"}, {"strict", true}};
  const Json before = mapping;
  auto record = InputTransformerConfig::from_config(mapping);
  // from_config reads the mapping without removing "type" or anything else from the caller's JSON.
  EXPECT_EQ(mapping, before);
  EXPECT_EQ(record.kwargs, (Json{{"strict", true}}));
  // The unknown key is accepted by from_config and only fails when build passes it to the
  // constructor, whose error names the class and the argument.
  EXPECT_EQ(message_of([&] { record.build(); }), "IdentityInputTransformer() got an unexpected keyword argument 'strict'");
  EXPECT_THROW(record.build(), core::TypeError);

  auto nested = InputTransformerConfig::from_config(Json{{"type", "filter_empty"}, {"kwargs", Json::object()}});
  // A nested "kwargs" key is not unpacked; it becomes an argument literally named kwargs, which
  // filter_empty rejects at build time.
  EXPECT_EQ(nested.kwargs, (Json{{"kwargs", Json::object()}}));
  EXPECT_THROW(nested.build(), core::TypeError);
}

TEST(InputTransformerConfig, RejectedConfigurations) {
  // An empty mapping and one naming the type under another key both lack "type"; each must raise
  // the same message and stay unmodified.
  for (const Json& mapping : {Json::object(), Json{{"name", "identity"}}}) {
    const Json before = mapping;
    EXPECT_EQ(message_of([&] { InputTransformerConfig::from_config(mapping); }),
              "Missing the 'type' key in the input transformer configuration.");
    EXPECT_EQ(mapping, before);
  }
  EXPECT_EQ(message_of([] { InputTransformerConfig::from_config("nope"); }),
            "'nope' is not a valid InputTransformerType");
  // A present but null "type" is a ValueError, while a JSON array is not a mapping at all and
  // raises TypeError.
  EXPECT_THROW(InputTransformerConfig::from_config(Json{{"type", nullptr}}), core::ValueError);
  EXPECT_THROW(InputTransformerConfig::from_config(Json::array()), core::TypeError);
  // The constructor validates too: an unknown type name or non-object kwargs (here the number 1)
  // raise ValidationError rather than the from_config errors.
  EXPECT_THROW(InputTransformerConfig("nope"), schema::ValidationError);
  EXPECT_THROW(InputTransformerConfig(InputTransformerType::IDENTITY, Json(1)), schema::ValidationError);
}

TEST(InputTransformerConfig, BuildMakesANewTransformerEachTime) {
  auto identity = InputTransformerConfig::identity();
  auto first = identity.build();
  EXPECT_TRUE(built_as<IdentityInputTransformer>(first));
  // Each build returns a distinct object, so transformers built from one record share no instance.
  EXPECT_NE(first, identity.build());
  EXPECT_TRUE(built_as<FilterEmptyInputTransformer>(InputTransformerConfig::filter_empty().build()));

  // Records are independent values.
  auto a = InputTransformerConfig::identity();
  auto b = InputTransformerConfig::identity();
  // kwargs is held per record, so editing one record leaves the other's empty.
  a.kwargs["x"] = 1;
  EXPECT_TRUE(b.kwargs.empty());

  // A type overwritten after construction with no registered class.
  identity.type = static_cast<InputTransformerType>(9);
  EXPECT_EQ(message_of([&] { identity.build(); }),
            "Invalid input transformer type: <InputTransformerType: 9>. Valid options: " + kOptions);
  // Guards the registry: every enum member must map to a class, so adding a member without
  // registering one fails here and names it.
  for (const auto& member : core::enum_members<InputTransformerType>()) {
    EXPECT_NE(find_input_transformer_class(member.value), nullptr) << member.text;
  }
}

TEST(BuildInputTransformer, BuildsByMemberOrTextAndRejectsOthers) {
  EXPECT_TRUE(built_as<IdentityInputTransformer>(build_input_transformer("identity")));
  EXPECT_TRUE(built_as<IdentityInputTransformer>(build_input_transformer(InputTransformerType::IDENTITY)));
  EXPECT_TRUE(built_as<FilterEmptyInputTransformer>(build_input_transformer("filter_empty")));
  EXPECT_EQ(message_of([] { build_input_transformer("unknown"); }),
            "Invalid input transformer type: 'unknown'. Valid options: " + kOptions);
  // The direct builder forwards kwargs to the constructor too, so unknown ones are rejected there
  // as well.
  EXPECT_THROW(build_input_transformer("identity", Json{{"x", 1}}), core::TypeError);
}

}  // namespace
}  // namespace tazu::inference::input_transformer
