// A file already uploaded to one provider's file storage, known by its id; it
// holds no bytes. File operations return it; messages may carry it to the
// provider that stores it:
//   UploadedAttachment f("file-abc123", "openai");
//   UploadedAttachment g = UploadedAttachment::from_json({{"id", "files/x"}, {"provider", "google"}});
#pragma once
#include <string>

#include "tazu/inference/schema/attachment/attachment.hpp"

namespace tazu::inference::schema::attachment {

class UploadedAttachment : public Attachment {
 public:
  // Identifier of the file at the provider (an id, a URL or the like).
  std::string id;
  // The provider id text that stores the file.
  std::string provider;

  UploadedAttachment(std::string id, std::string provider);

  // Adds an empty "metadata" entry to `input` when it has none.
  static Json& _populate_defaults(Json& input);
  // Requires "id" and "provider"; raises ValidationError.
  static UploadedAttachment from_json(Json input);

  // Leaves out data, filename, mime_type and extension.
  Json to_json() const override;
  // UploadedAttachment(id=..., provider=..., url=..., metadata=...).
  std::string repr() const override;
  std::string_view class_name() const override { return "UploadedAttachment"; }

 protected:
  bool equals(const Attachment& other) const override;
};

}  // namespace tazu::inference::schema::attachment
