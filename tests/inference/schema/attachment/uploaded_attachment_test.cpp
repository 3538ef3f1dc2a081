/*
 * Tests UploadedAttachment, an attachment that points at a provider-held file by id and provider
 * and carries no bytes, name or type, and AttachmentStore, a similar id-and-provider record.
 * Parsing needs both id and provider, fills in an empty metadata object, and rejects null
 * metadata; to_json leaves out the byte-related keys. Byte-based operations inherited from
 * Attachment fail on the empty content, while context rendering from url still works.
 */
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"

#include <gtest/gtest.h>

#include "tazu/inference/schema/attachment_store.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::attachment {
namespace {

TEST(UploadedAttachmentRecord, HoldsNoBytes) {
  Json input = {{"id", "file-1"}, {"provider", "openai"}};
  UploadedAttachment f = UploadedAttachment::from_json(input);
  EXPECT_TRUE(f.data.empty() && f.filename.empty() && f.mime_type.empty() && f.extension.empty());
  EXPECT_FALSE(f.url.has_value());
  EXPECT_TRUE(f.metadata.empty());
  EXPECT_TRUE(f.provider_config.empty());
  Json j = f.to_json();
  for (const char* k : {"data", "filename", "mime_type", "extension"}) EXPECT_FALSE(j.contains(k)) << k;
  EXPECT_EQ(j["id"], "file-1");
  // repr shows only id, provider, url and metadata, with None for a missing url.
  EXPECT_EQ(f.repr(), "UploadedAttachment(id='file-1', provider='openai', url=None, metadata='{}')");
  Json raw = {{"id", "x"}, {"provider", "google"}};
  // _populate_defaults edits the raw object in place, adding metadata before any validation runs.
  UploadedAttachment::_populate_defaults(raw);
  EXPECT_TRUE(raw.contains("metadata"));
  EXPECT_THROW(UploadedAttachment::from_json({{"id", "x"}}), ValidationError);
  EXPECT_THROW(UploadedAttachment::from_json({{"id", "x"}, {"provider", "p"}, {"metadata", nullptr}}),
               ValidationError);
}

TEST(UploadedAttachmentRecord, InheritsAttachmentBehaviour) {
  UploadedAttachment f("file-1", "google");
  // The empty mime type is the first thing to fail when building a data URL, ahead of the empty
  // data.
  EXPECT_THROW(f.to_data_url(), core::ValueError);
  try {
    f.to_data_url();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "Attachment mime type is empty.");
  }
  EXPECT_THROW(f.write_to_file(), core::OSError);
  f.url = "https://storage.example/files/1";
  // The template names only url, so the empty filename does not show up in the result.
  f.configure_context({.fields = std::vector<std::string>{"filename", "url"}, .template_ = "{url}"});
  EXPECT_EQ(f._format_context(), "https://storage.example/files/1");
  EXPECT_NE(f, UploadedAttachment("file-2", "google"));
  Attachment plain({}, "", "", "");
  // A plain Attachment with equally empty fields still compares unequal to an UploadedAttachment,
  // so equality takes the type into account.
  EXPECT_FALSE(plain == UploadedAttachment("", ""));
}

TEST(AttachmentStoreRecord, RequiredFieldsAndForms) {
  AttachmentStore a = AttachmentStore::from_json({{"id", "vs_1"}, {"provider", "openai"}});
  AttachmentStore b = AttachmentStore::from_json({{"id", "vs_2"}, {"provider", "openai"}});
  // Changing one store's metadata leaves the other's empty, so the default object is not shared
  // between instances.
  a.metadata["k"] = 1;
  EXPECT_TRUE(b.metadata.empty());
  EXPECT_EQ(b.repr(), "AttachmentStore(id='vs_2', provider='openai', metadata='{}')");
  EXPECT_THROW(AttachmentStore::from_json({{"id", "vs"}}), ValidationError);
}

}  // namespace
}  // namespace tazu::inference::schema::attachment
