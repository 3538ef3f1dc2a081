/*
 * Builds URLAttachment records from a URL. The constructor, from_json and the async path all go
 * through one sequence: _populate_defaults completes the mapping in place (empty metadata, URL
 * check, MIME probe, extension lookup), then a RecordReader reads the fields and
 * assign_common_fields fills the shared ones. The probe helpers wrap the async routines in detail
 * with core::syncify, so they block the calling thread. to_json drops the byte fields, and repr
 * shows the URL only after it passes through redact_url.
 */
#include "tazu/inference/schema/attachment/url_attachment.hpp"

#include "tazu/core/concurrency.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/core/url_validation.hpp"
#include "tazu/core/value_repr.hpp"
#include "tazu/inference/schema/attachment/constants.hpp"
#include "tazu/inference/schema/attachment/detail/fetch.hpp"
#include "tazu/inference/schema/attachment/detail/mime.hpp"
#include "tazu/inference/schema/detail/helper.hpp"
#include "tazu/inference/schema/detail/quote.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::attachment {

namespace {
// A signed URL's query or credentials never reach a text form that may be
// logged: the URL shows as scheme, host, port and path.
std::string shown_url(const std::optional<std::string>& url) {
  // With no URL, the text is None; otherwise the redacted URL is quoted by core::py::repr.
  return url ? core::py::repr(schema::detail::redact_url(*url, std::string::npos)) : std::string("None");
}
}  // namespace

namespace {
// True when the key is missing, null or an empty string, so an explicit empty mime_type or
// extension still triggers the probe or lookup. Other non-string values count as present and are
// left for validation.
bool absent_or_empty(const Json& input, std::string_view key) {
  auto it = input.find(key);
  return it == input.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}
}  // namespace

// Rebuilds a mapping from Params and hands it to from_json, so the struct form and the mapping
// form share one validation path. url and metadata are written only when set, so missing metadata
// gets the empty default. mime_type and extension are always written, and an empty string there
// counts as absent.
URLAttachment::URLAttachment(Params params) {
  Json input = Json::object();
  if (params.url) input[std::string(Key::URL)] = *params.url;
  input[std::string(Key::MIME_TYPE)] = params.mime_type;
  input[std::string(Key::EXTENSION)] = params.extension;
  if (params.metadata) input[std::string(Key::METADATA)] = *params.metadata;
  *this = from_json(std::move(input), std::move(params.http_client));
}

Json& URLAttachment::_populate_defaults(Json& input, std::shared_ptr<net::HttpClient> http_client) {
  if (!input.is_object()) return input;
  const std::string metadata_key(Key::METADATA);
  if (!input.contains(metadata_key)) input[metadata_key] = Json::object();
  const std::string url_key(Key::URL);
  // Without a URL nothing is probed or looked up, and mime_type and extension stay as given.
  if (!input.contains(url_key)) return input;
  const Json& url_value = input[url_key];
  if (!url_value.is_string()) return input;  // the field validation reports it
  std::string url = url_value.get<std::string>();
  // The URL is rejected before any network request, and the message carries only the redacted
  // form.
  if (!core::is_valid_url(url)) {
    throw ValidationError("URLAttachment", "url",
                          "Invalid or unsafe URL: " + schema::detail::redact_url(url));
  }
  // The MIME type is resolved before the extension, because the extension lookup reads the value
  // just written here.
  if (absent_or_empty(input, Key::MIME_TYPE)) {
    input[std::string(Key::MIME_TYPE)] = _detect_mime_type(url, http_client);
  }
  if (absent_or_empty(input, Key::EXTENSION)) {
    const Json& mime = input[std::string(Key::MIME_TYPE)];
    std::string ext;
    // A non-string MIME type, or one the table does not know, leaves an empty extension instead of
    // failing.
    if (mime.is_string()) ext = detail::guess_extension(mime.get<std::string>()).value_or("");
    input[std::string(Key::EXTENSION)] = ext;
  }
  return input;
}

// The input is taken by value, so the completed mapping is a local copy. The http_client is used
// only by the probe inside _populate_defaults.
URLAttachment URLAttachment::from_json(Json input, std::shared_ptr<net::HttpClient> http_client) {
  _populate_defaults(input, std::move(http_client));
  schema::detail::RecordReader in("URLAttachment", input);
  URLAttachment out;
  out.data = in.bytes_or_empty("data");
  out.filename = in.string_or("filename", "");
  out.mime_type = in.required_string("mime_type");
  out.extension = in.required_string("extension");
  out.assign_common_fields(input, "URLAttachment");
  return out;
}

std::string URLAttachment::_detect_mime_type(const std::string& url,
                                             std::shared_ptr<net::HttpClient> http_client) {
  // Blocks until the async detection finishes.
  return core::syncify(detail::detect_mime_type(url, std::move(http_client)));
}

std::pair<std::string, bool> URLAttachment::_fetch_content_type(
    const std::string& url, bool head, std::shared_ptr<net::HttpClient> http_client) {
  return core::syncify(detail::fetch_content_type(url, head, std::move(http_client)));
}

// A missing header value is parsed as the empty string.
std::string URLAttachment::_parse_content_type(const std::optional<std::string>& value) {
  return detail::parse_content_type(value.value_or(""));
}

// Starts from the base mapping and removes the byte payload and filename.
Json URLAttachment::to_json() const {
  Json out = Attachment::to_json();
  out.erase("data");
  out.erase("filename");
  return out;
}

std::string URLAttachment::repr() const {
  return "URLAttachment(url=" + shown_url(url) +
         ", mime_type=" + core::py::repr(mime_type) +
         ", metadata=" + core::py::repr(core::get_value_repr(metadata)) + ")";
}

}  // namespace tazu::inference::schema::attachment
