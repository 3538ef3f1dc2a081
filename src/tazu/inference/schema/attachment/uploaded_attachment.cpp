/*
 * Implements the attachment that refers to a file already uploaded to a provider. from_json fills
 * in a missing metadata as {} before reading, takes id and provider as required strings, and
 * leaves the shared fields to assign_common_fields. to_json starts from the base record, adds id
 * and provider, and drops the content fields. repr and equals compare or show only the identifying
 * fields and the shared ones.
 */
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/core/value_repr.hpp"
#include "tazu/inference/schema/attachment/constants.hpp"
#include "tazu/inference/schema/detail/helper.hpp"
#include "tazu/inference/schema/detail/quote.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema::attachment {

namespace {
// A signed URL's query or credentials never reach a text form that may be
// logged: the URL shows as scheme, host, port and path.
std::string shown_url(const std::optional<std::string>& url) {
  // An absent URL shows as None; a present one is redacted, then quoted.
  return url ? core::py::repr(schema::detail::redact_url(*url, std::string::npos)) : std::string("None");
}
}  // namespace

UploadedAttachment::UploadedAttachment(std::string id, std::string provider)
    : id(std::move(id)), provider(std::move(provider)) {}

Json& UploadedAttachment::_populate_defaults(Json& input) {
  // Runs before the reader, so a record without metadata reads as one with an empty object;
  // non-object input passes unchanged.
  if (input.is_object() && !input.contains(std::string(Key::METADATA))) {
    input[std::string(Key::METADATA)] = Json::object();
  }
  return input;
}

UploadedAttachment UploadedAttachment::from_json(Json input) {
  _populate_defaults(input);
  schema::detail::RecordReader in("UploadedAttachment", input);
  // id and provider are read first; data defaults to empty bytes, and filename, mime_type and
  // extension default to "".
  UploadedAttachment out(in.required_string("id"), in.required_string("provider"));
  out.data = in.bytes_or_empty("data");
  out.filename = in.string_or("filename", "");
  out.mime_type = in.string_or("mime_type", "");
  out.extension = in.string_or("extension", "");
  out.assign_common_fields(input, "UploadedAttachment");
  return out;
}

Json UploadedAttachment::to_json() const {
  Json base = Attachment::to_json();
  Json out = Json::object();
  out["id"] = id;
  out["provider"] = provider;
  for (auto it = base.begin(); it != base.end(); ++it) {
    const std::string& k = it.key();
    // The content fields are left out, so from_json of this output gets empty data and empty text
    // fields back.
    if (k == "data" || k == "filename" || k == "mime_type" || k == "extension") continue;
    out[k] = it.value();
  }
  return out;
}

std::string UploadedAttachment::repr() const {
  return "UploadedAttachment(id=" + core::py::repr(id) + ", provider=" + core::py::repr(provider) +
         ", url=" + shown_url(url) +
         ", metadata=" + core::py::repr(core::get_value_repr(metadata)) + ")";
}

bool UploadedAttachment::equals(const Attachment& other) const {
  // Class names must match before the cast, so static_cast is reached only when other reports the
  // same class name; an attachment reporting another name compares unequal.
  if (class_name() != other.class_name()) return false;
  const auto& o = static_cast<const UploadedAttachment&>(other);
  return id == o.id && provider == o.provider && same_base_fields(other);
}

}  // namespace tazu::inference::schema::attachment
