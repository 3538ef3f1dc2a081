/*
 * Tests AttachmentContextConfig parsing and defaults, then how Attachment::configure_context and
 * to_context_contents turn chosen attachment fields into a text block placed before or after the
 * attachment. Each test builds a fresh attachment from report(), configures it, and reads either
 * the content list or the single string from _format_context(). Arguments are validated when
 * configuring, while field values such as url and template placeholders are read only when
 * rendering, so changes made after configuring show up in the output.
 */
#include "tazu/inference/schema/attachment/context_config.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::attachment {
namespace {

TEST(AttachmentContextConfigRecord, DefaultsAndValidation) {
  // An empty object and the default constructor must agree on one METADATA field, AFTER placement,
  // no key filter and the bare template; pushing onto a's fields then shows that b's vector is not
  // shared.
  AttachmentContextConfig a = AttachmentContextConfig::from_json(Json::object());
  AttachmentContextConfig b;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.fields, (std::vector<ContextField>{ContextField::METADATA}));
  EXPECT_EQ(a.context_placement, ContextPlacement::AFTER);
  EXPECT_FALSE(a.metadata_keys.has_value());
  EXPECT_EQ(a.template_, "{context_json}");
  a.fields.push_back(ContextField::URL);
  EXPECT_EQ(b.fields.size(), 1u);
  EXPECT_EQ(AttachmentContextConfig::from_json({{"context_placement", "before"}}).context_placement,
            ContextPlacement::BEFORE);
  // Placement values are accepted in lowercase only; an unknown field name, a non-string metadata
  // key and a non-string template each fail validation.
  EXPECT_THROW(AttachmentContextConfig::from_json({{"context_placement", "BEFORE"}}), ValidationError);
  EXPECT_THROW(AttachmentContextConfig::from_json({{"fields", {"data"}}}), ValidationError);
  EXPECT_THROW(AttachmentContextConfig::from_json({{"metadata_keys", {1}}}), ValidationError);
  EXPECT_THROW(AttachmentContextConfig::from_json({{"template", 3}}), ValidationError);
  // The record's default template differs from the prefixed constant that configure_context uses
  // when it is given fields.
  EXPECT_NE(_DEFAULT_CONTEXT_TEMPLATE, b.template_);
  EXPECT_EQ(_DEFAULT_CONTEXT_TEMPLATE, "Attachment context:\n{context_json}");
}

Attachment report() {
  Attachment a(Bytes{1, 2}, "report.pdf", "application/pdf", "pdf");
  a.metadata = {{"source", "atlas"}, {"pages", 3}};
  return a;
}

std::string text_at(const std::vector<ContextContent>& items, std::size_t i) {
  return std::get<std::string>(items.at(i));
}

TEST(AttachmentContext, UnconfiguredOrNoFieldsGiveTheAttachmentAlone) {
  Attachment a = report();
  ASSERT_EQ(a.to_context_contents().size(), 1u);
  // With no arguments configure_context stores an empty template and no fields, so the list is
  // still only the attachment itself, checked by address rather than by value.
  a.configure_context();
  EXPECT_EQ(a.context_config->template_, "");
  EXPECT_TRUE(a.context_config->fields.empty());
  auto items = a.to_context_contents();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(&std::get<std::reference_wrapper<const Attachment>>(items[0]).get(), &a);
  // An explicit empty field list picks the prefixed default template, unlike the call with no
  // arguments.
  a.configure_context({.fields = std::vector<std::string>{}});
  EXPECT_EQ(a.context_config->template_, _DEFAULT_CONTEXT_TEMPLATE);
}

TEST(AttachmentContext, RendersSelectedFieldsBeforeOrAfter) {
  Attachment a = report();
  a.configure_context({.fields = std::vector<std::string>{"filename"}});
  auto after = a.to_context_contents();
  ASSERT_EQ(after.size(), 2u);
  // The rendered JSON is indented by two spaces, and the text follows the attachment at index 1
  // because AFTER is the default.
  EXPECT_EQ(text_at(after, 1), "Attachment context:\n{\n  \"filename\": \"report.pdf\"\n}");

  // Duplicate field names collapse to one entry in the order first given, and a placeholder can
  // name a field directly as well as {context_json}.
  a.configure_context({.placement = "before",
                       .fields = std::vector<std::string>{"url", "filename", "url"},
                       .template_ = "[{filename}] {context_json}"});
  a.url = "https://h.example/r.pdf";  // read when rendering, not when configuring
  auto before = a.to_context_contents();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(text_at(before, 0),
            "[report.pdf] {\n  \"url\": \"https://h.example/r.pdf\",\n  \"filename\": \"report.pdf\"\n}");
}

TEST(AttachmentContext, MetadataKeysNarrowTheMetadata) {
  Attachment a = report();
  a.configure_context({.fields = std::vector<std::string>{"metadata"},
                       .metadata_keys = std::vector<std::string>{"pages"},
                       .template_ = "{metadata_json}"});
  // metadata_keys keeps only the listed keys; with the metadata emptied, the filter still renders
  // an empty object rather than no context.
  EXPECT_EQ(a._format_context(), "{\"pages\": 3}");
  a.metadata = Json::object();
  EXPECT_EQ(a._format_context(), "{}");
}

TEST(AttachmentContext, EmptyValuesAndEmptyTemplates) {
  Attachment a = report();
  a.configure_context({.fields = std::vector<std::string>{"url"}});
  EXPECT_FALSE(a._format_context().has_value());  // no value to show
  // An empty template still produces a text item, placed first for BEFORE, holding an empty
  // string.
  a.configure_context({.placement = ContextPlacement::BEFORE,
                       .fields = std::vector<std::string>{"filename"},
                       .template_ = ""});
  auto items = a.to_context_contents();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(text_at(items, 0), "");
}

TEST(AttachmentContext, BadArgumentsKeepTheEarlierConfiguration) {
  Attachment a = report();
  a.configure_context({.fields = std::vector<std::string>{"filename"}});
  // Snapshot of the stored configuration, compared after the failing calls to show that a throw
  // leaves it unchanged.
  auto before = a.context_config;
  // A bad placement string throws core::ValueError from configure_context itself, while a bad
  // field name throws ValidationError from the record.
  EXPECT_THROW(a.configure_context({.placement = "BEFORE"}), core::ValueError);
  EXPECT_THROW(a.configure_context({.fields = std::vector<std::string>{"data"}}), ValidationError);
  EXPECT_EQ(a.context_config, before);
  a.configure_context({.fields = std::vector<std::string>{"mime_type"}, .template_ = "{mime_type}"});
  EXPECT_EQ(a._format_context(), "application/pdf");
  // An unknown placeholder is accepted when configuring; the KeyError appears only when
  // to_context_contents renders.
  a.configure_context({.fields = std::vector<std::string>{"filename"}, .template_ = "{nope}"});
  EXPECT_THROW(a.to_context_contents(), core::KeyError);
}

}  // namespace
}  // namespace tazu::inference::schema::attachment
