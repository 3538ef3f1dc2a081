/*
 * Tests OutputTransformerConfig records, which pair a transformer type with constructor keyword
 * arguments and make a new transformer on each build. from_config accepts a type name, an enum
 * value, a JSON string or a mapping. In a mapping, the 'type' key becomes the record type and the
 * other keys become kwargs. Errors carry fixed message texts that are checked word for word. It
 * also tests the deprecated build_output_transformer, which builds only some types and takes an
 * emitter.
 */
#include "tazu/inference/output_transformer/output_transformer_config.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/output_transformer/build_output_transformer.hpp"
#include "tazu/inference/output_transformer/event_filter_output_transformer.hpp"
#include "tazu/inference/output_transformer/identity_output_transformer.hpp"
#include "tazu/inference/output_transformer/json_output_transformer.hpp"
#include "tazu/inference/output_transformer/think_tag_output_transformer.hpp"
#include "tazu/inference/output_transformer/validation_output_transformer.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/output_transformer/stream_support.hpp"
#include "tests/inference/transformer_test_support.hpp"

namespace tazu::inference::output_transformer {
namespace {

using schema::OutputTransformerType;
using Key = output_transformer_config::Key;
using transformer_testing::built_as;
using transformer_testing::message_of;

TEST(OutputTransformerConfig, FromConfigAcceptsTypeNamesInEveryForm) {
  // Five spellings of the same type, including a mapping that holds only 'type'.
  for (const OutputTransformer& form :
       {OutputTransformer("think_tag"), OutputTransformer(std::string("think_tag")),
        OutputTransformer(OutputTransformerType::THINK_TAG), OutputTransformer(Json("think_tag")),
        OutputTransformer(Json{{"type", "think_tag"}})}) {
    auto record = OutputTransformerConfig::from_config(form);
    EXPECT_EQ(record.type, OutputTransformerType::THINK_TAG);
    EXPECT_EQ(record.kwargs, Json::object());
    EXPECT_TRUE(built_as<ThinkTagOutputTransformer>(record.build()));
  }
}

TEST(OutputTransformerConfig, MappingBecomesKwargsAndTheCallersMappingStays) {
  const Json mapping = {{"type", "event_filter"}, {"event_types", {"thinking"}}};
  const Json before = mapping;
  // from_config works on a copy: the record's kwargs lack 'type' while the caller's mapping still
  // has it.
  auto record = OutputTransformerConfig::from_config(mapping);
  EXPECT_EQ(record.type, OutputTransformerType::EVENT_FILTER);
  EXPECT_EQ(record.kwargs, (Json{{"event_types", {"thinking"}}}));
  EXPECT_EQ(mapping, before);

  auto built = record.build();
  auto* filter = dynamic_cast<EventFilterOutputTransformer*>(built.get());
  ASSERT_NE(filter, nullptr);
  // The built filter expands "thinking" to its _start and _end forms as well.
  EXPECT_TRUE(filter->allowed_event_types.contains("thinking_end"));
  // A record goes through as it is.
  EXPECT_EQ(OutputTransformerConfig::from_config(record), record);
}

TEST(OutputTransformerConfig, MappingWithoutTypeIsRejectedNamingTheKey) {
  // Keys are matched exactly, so neither 'kind' nor 'Type' stands in for 'type'. The caller's
  // mapping stays unchanged even on failure.
  for (const Json& mapping : {Json::object(), Json{{"kind", "json"}}, Json{{"Type", "json"}}}) {
    const Json before = mapping;
    try {
      OutputTransformerConfig::from_config(mapping);
      ADD_FAILURE() << mapping.dump();
    } catch (const core::ValueError& e) {
      EXPECT_STREQ(e.what(), "Missing the 'type' key in the output transformer configuration.");
    }
    EXPECT_EQ(mapping, before);
  }
}

TEST(OutputTransformerConfig, UnknownTypesAndOtherFormsAreRejected) {
  EXPECT_EQ(message_of([] { OutputTransformerConfig::from_config("foo"); }),
            "'foo' is not a valid OutputTransformerType");
  // Type text is case sensitive and must be a string, so 'JSON' and 5 give ValueError. An array or
  // a number as the whole config gives TypeError.
  EXPECT_THROW(OutputTransformerConfig::from_config(Json{{"type", "JSON"}}), core::ValueError);
  EXPECT_THROW(OutputTransformerConfig::from_config(Json{{"type", 5}}), core::ValueError);
  EXPECT_THROW(OutputTransformerConfig::from_config(Json::array({"json"})), core::TypeError);
  EXPECT_THROW(OutputTransformerConfig::from_config(Json(3)), core::TypeError);
  // The record itself validates its type text and its kwargs.
  EXPECT_THROW(OutputTransformerConfig("foo"), schema::ValidationError);
  // kwargs must be a JSON object; an array is rejected when the record is made, not at build.
  EXPECT_THROW(OutputTransformerConfig(OutputTransformerType::JSON, Json::array()), schema::ValidationError);
  // Valid type text is parsed into the enum when the record is made.
  EXPECT_EQ(OutputTransformerConfig("json").type, OutputTransformerType::JSON);
}

TEST(OutputTransformerConfig, NestedKwargsEntryIsOneArgument) {
  // A 'kwargs' key is not unwrapped. It becomes a single argument named kwargs, which
  // JSONOutputTransformer rejects at build time.
  auto record = OutputTransformerConfig::from_config(Json{{"type", "json"}, {"kwargs", {{"a", 1}}}});
  EXPECT_EQ(record.kwargs, (Json{{"kwargs", {{"a", 1}}}}));
  EXPECT_EQ(message_of([&] { record.build(); }), "JSONOutputTransformer() got an unexpected keyword argument 'kwargs'");
  // The message and the exception type are checked with separate builds, since each build throws.
  EXPECT_THROW(record.build(), core::TypeError);
}

TEST(OutputTransformerConfig, BuildJudgesConstructorArguments) {
  struct Case {
    OutputTransformerConfig record;
    std::string error;
  };
  // Making each of these records succeeds; the error appears only when build checks required
  // arguments, their types and their values. The out-of-range enum value lists every valid type in
  // its message.
  const std::vector<Case> cases = {
      {OutputTransformerConfig(OutputTransformerType::EVENT_FILTER),
       "EventFilterOutputTransformer() missing 1 required argument: 'event_types'"},
      {OutputTransformerConfig(OutputTransformerType::VALIDATION),
       "ValidationOutputTransformer() missing 1 required argument: 'output_types'"},
      {OutputTransformerConfig::event_filter({"thinking", "_end"}), "Event type cannot be empty."},
      {OutputTransformerConfig::validation({}), "output_types must be a non-empty set of strings."},
      {OutputTransformerConfig(OutputTransformerType::VALIDATION, {{"output_types", "text"}}),
       "output_types must be a non-empty set of strings."},
      {OutputTransformerConfig(OutputTransformerType::VALIDATION, {{"output_types", {"text"}}, {"mode", "ANY"}}),
       "'ANY' is not a valid ValidationOutputMode"},
      {OutputTransformerConfig(OutputTransformerType::EVENT_FILTER, {{"event_types", "thinking"}}),
       "EventFilterOutputTransformer() argument 'event_types' must be a list of strings"},
      {OutputTransformerConfig(OutputTransformerType::IDENTITY, {{"event_emitter", "mine"}}),
       "IdentityOutputTransformer() argument 'event_emitter' must be an EventEmitter or None"},
      {OutputTransformerConfig(static_cast<OutputTransformerType>(42)),
       "Invalid output transformer type: <OutputTransformerType: 42>. Valid options: "
       "{<OutputTransformerType.EVENT_FILTER: 'event_filter'>, <OutputTransformerType.IDENTITY: 'identity'>, "
       "<OutputTransformerType.JSON: 'json'>, <OutputTransformerType.THINK_TAG: 'think_tag'>, "
       "<OutputTransformerType.VALIDATION: 'validation'>}"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of([&] { c.record.build(); }), c.error);
}

TEST(OutputTransformerConfig, FactoriesAndBuildingWithoutEmitters) {
  // The validation factory fills mode with "all" when none is given.
  EXPECT_EQ(OutputTransformerConfig::validation({"text"}).kwargs, (Json{{"output_types", {"text"}}, {"mode", "all"}}));
  // An empty event_types list is kept as an empty array and still builds, unlike an empty
  // output_types list.
  EXPECT_EQ(OutputTransformerConfig::event_filter({}).kwargs, (Json{{"event_types", Json::array()}}));
  EXPECT_TRUE(built_as<EventFilterOutputTransformer>(OutputTransformerConfig::event_filter({}).build()));

  struct Case {
    OutputTransformerConfig record;
    OutputTransformerType type;
  };
  for (const auto& c : {Case{OutputTransformerConfig::identity(), OutputTransformerType::IDENTITY},
                        Case{OutputTransformerConfig::json(), OutputTransformerType::JSON},
                        Case{OutputTransformerConfig::think_tag(), OutputTransformerType::THINK_TAG}}) {
    EXPECT_EQ(c.record.type, c.type);
    EXPECT_TRUE(c.record.kwargs.empty());
    auto first = c.record.build();
    auto second = c.record.build();
    // Each build makes a distinct transformer, and none of them gets an emitter.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->event_emitter, nullptr);
    // The built object's class name matches the class registered for its type.
    EXPECT_EQ(first->class_name(), find_output_transformer_class(c.type)->name);
  }
  // Every member has its class.
  for (const auto& member : core::enum_members<OutputTransformerType>()) {
    // On failure the member's text is printed, naming the type that has no class.
    EXPECT_NE(find_output_transformer_class(member.value), nullptr) << member.text;
  }
}

// Catalogs and JSON files carry the required types as a list.
TEST(OutputTransformerConfig, ValidationIsConfigurableFromAMapping) {
  // The duplicate "text" collapses into the set, and "any" selects ANY mode.
  const Json mapping = {{"type", "validation"}, {"output_types", {"text", "structured", "text"}}, {"mode", "any"}};
  auto built = OutputTransformerConfig::from_config(mapping).build();
  auto* validation = dynamic_cast<ValidationOutputTransformer*>(built.get());
  ASSERT_NE(validation, nullptr);
  EXPECT_EQ(validation->output_types, (std::set<std::string>{"structured", "text"}));
  EXPECT_EQ(validation->mode, schema::ValidationOutputMode::ANY);

  schema::LMOutput passes;
  passes.outputs = {testing::text_item("a")};
  // In ANY mode a single text item meets the required types, and transform returns the same output
  // object.
  EXPECT_EQ(&validation->transform(passes), &passes);
  schema::LMOutput fails;
  fails.outputs = {testing::tool_call_item("f")};
  // An output with neither a text nor a structured item fails with MissingOutputItemError.
  EXPECT_THROW(validation->transform(fails), exceptions::MissingOutputItemError);

  // A record made by the factory builds the same way.
  auto from_factory = OutputTransformerConfig::validation({"text"}, schema::ValidationOutputMode::ANY).build();
  EXPECT_EQ(dynamic_cast<ValidationOutputTransformer*>(from_factory.get())->mode, schema::ValidationOutputMode::ANY);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST(BuildOutputTransformer, BuildsLegacyTypesWithTheirEmitter) {
  core::LogCapture capture;
  testing::EventCollector sink;
  // The legacy builder passes the emitter on to the transformer, which can then emit on its own.
  auto json = build_output_transformer("json", sink.emitter);
  EXPECT_TRUE(built_as<JSONOutputTransformer>(json));
  EXPECT_EQ(json->event_emitter, sink.emitter);
  EXPECT_TRUE(built_as<ThinkTagOutputTransformer>(build_output_transformer(OutputTransformerType::THINK_TAG)));
  EXPECT_TRUE(built_as<IdentityOutputTransformer>(build_output_transformer("identity", nullptr)));

  testing::emit_all(*json, {testing::event_of("response", "x")});
  EXPECT_EQ(sink.events.size(), 1u);
}

TEST(BuildOutputTransformer, RejectsNewerAndUnknownTypes) {
  // validation and event_filter are refused by the legacy builder with a message pointing to
  // from_config. An enum argument is shown in its enum form, a string in quotes.
  const std::string newer = " is not supported by `build_output_transformer()`. Please use "
                            "`OutputTransformerConfig.from_config()` instead.";
  EXPECT_EQ(message_of([] { build_output_transformer(OutputTransformerType::VALIDATION); }),
            "Newer output transformer type <OutputTransformerType.VALIDATION: 'validation'>" + newer);
  EXPECT_EQ(message_of([] { build_output_transformer("event_filter"); }),
            "Newer output transformer type 'event_filter'" + newer);
  const std::string unknown = message_of([] { build_output_transformer("foo"); });
  // Only the start of the message is fixed; the list of valid options that follows is not checked.
  EXPECT_TRUE(unknown.starts_with("Invalid output transformer type: 'foo'. Valid options: {")) << unknown;
  EXPECT_THROW(build_output_transformer("foo"), core::ValueError);
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace tazu::inference::output_transformer
