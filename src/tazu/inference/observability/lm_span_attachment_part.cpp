// The trace part of an attachment: "file" for an uploaded file, "uri" for a
// remote file, "blob" (the bytes as base64) for one held in memory.
#include <string>
#include <string_view>

#include "tazu/inference/observability/lm_span_attribute_setter.hpp"
#include "tazu/inference/observability/schema.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/attachment/detail/base64.hpp"
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/inference/schema/detail/helper.hpp"

namespace tazu::inference::observability {
namespace {

std::string_view modality_of(std::string_view mime_type) {
  const std::string_view major = mime_type.substr(0, mime_type.find('/'));
  for (std::string_view specific : _SPECIFIC_MODALITY_PREFIXES) {
    if (major == specific) return specific;
  }
  return schema::OutputType::DOCUMENT;
}

// The URL without query, fragment or user information, uncut.
std::string log_safe_uri(const std::string& url) {
  std::string safe = inference::schema::detail::redact_url(url, std::string::npos);
  // An unparseable URL comes back masked only: cut what may still follow.
  if (const auto cut = safe.find_first_of("?#"); cut != std::string::npos) safe.resize(cut);
  return safe;
}

void append_common_tail(Json& part, const std::string& mime_type) {
  part[schema::Key::MODALITY] = modality_of(mime_type);
  if (!mime_type.empty()) part[schema::Key::MIME_TYPE] = mime_type;
}

}  // namespace

Json LMSpanAttributeSetter::_format_attachment(const inference::schema::attachment::Attachment& attachment) {
  namespace att = inference::schema::attachment;
  Json part = Json::object();
  if (const auto* uploaded = dynamic_cast<const att::UploadedAttachment*>(&attachment)) {
    part[schema::Key::TYPE] = schema::OutputType::FILE;
    part[schema::Key::FILE_ID] = uploaded->id;
  } else if (const auto* remote = dynamic_cast<const att::URLAttachment*>(&attachment)) {
    part[schema::Key::TYPE] = schema::OutputType::URI;
    // Without query, fragment or user information: a presigned URL carries its
    // credentials there, and spans are exported to third-party backends.
    part[schema::Key::URI] = remote->url && !remote->url->empty()
                                 ? log_safe_uri(*remote->url)
                                 : std::string();
  } else {
    part[schema::Key::TYPE] = schema::OutputType::BLOB;
    // Empty bytes give an empty content (to_base64 refuses them).
    part[schema::Key::CONTENT] = inference::schema::attachment::detail::base64_encode(attachment.data);
  }
  append_common_tail(part, attachment.mime_type);
  return part;
}

}  // namespace tazu::inference::observability
