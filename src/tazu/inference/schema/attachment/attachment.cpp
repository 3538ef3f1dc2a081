/*
 * Builds Attachment records from bytes, base64, data URLs, files and URLs, and turns them back
 * into mappings, base64, data URLs, files and context contents. Every constructor ends in
 * from_bytes, which detects the MIME type and extension and settles the file name; the other
 * constructors only obtain the bytes and a default name. read_file also serves the asynchronous
 * from_path. assign_common_fields takes the record name so that its errors name the caller's
 * record.
 */
#include "tazu/inference/schema/attachment/attachment.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tazu/core/concurrency.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/core/value_repr.hpp"
#include "tazu/inference/schema/attachment/constants.hpp"
#include "tazu/inference/schema/attachment/detail/base64.hpp"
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
  return url ? core::py::repr(schema::detail::redact_url(*url, std::string::npos)) : std::string("None");
}
}  // namespace

namespace {

// Built once on first use; a function-local static is initialized only once, even under concurrent
// calls.
const core::Logger& logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.schema.attachment.attachment");
  return log;
}

// Each thread keeps its own generator, so concurrent from_bytes calls never share generator state.
std::string new_uuid() {
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

// Absent or null metadata becomes an empty object. A non-object raises ValidationError on
// "metadata" before any detection runs.
Json metadata_or_empty(const std::optional<Json>& metadata, std::string_view record) {
  if (!metadata || metadata->is_null()) return Json::object();
  if (!metadata->is_object()) {
    throw ValidationError(record, "metadata", "Input should be a valid dictionary");
  }
  return metadata->empty() ? Json::object() : *metadata;
}

// Follows the Python OSError style: "[Errno N] ", then the strerror text, then the path's repr.
std::string os_error_text(int err, const std::string& path) {
  return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": " + core::py::repr(path);
}

// The length test runs before each pair of digits, so an odd HEX_REPR_LENGTH overshoots by one and
// substr trims it back. "..." is always appended, so empty data shows as "...".
std::string hex_preview(const Bytes& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < data.size() && hex.size() < HEX_REPR_LENGTH; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  return hex.substr(0, HEX_REPR_LENGTH) + "...";
}

}  // namespace

// Stores the fields as given; unlike from_bytes, it does no detection or checking.
Attachment::Attachment(Bytes data, std::string filename, std::string mime_type,
                       std::string extension)
    : data(std::move(data)),
      filename(std::move(filename)),
      mime_type(std::move(mime_type)),
      extension(std::move(extension)) {}

Attachment Attachment::from_bytes(Bytes bytes, std::optional<std::string> filename,
                                  std::optional<Json> metadata) {
  Json meta = metadata_or_empty(metadata, "Attachment");
  std::string mime_type;
  std::string extension;
  // The signature table gives the type and the extension together; libmagic is consulted only when
  // the table finds no match.
  if (auto sniffed = detail::sniff(bytes)) {
    mime_type = sniffed->mime_type;
    extension = sniffed->extension;
  } else {
    mime_type = detail::magic_mime_type(bytes);
    // guess_extension returns the extension with its dot, which substr(1) drops. Without one, the
    // MIME subtype serves, so "application/x-foo" gives "x-foo"; a type with no "/" raises
    // ValueError.
    if (auto ext = detail::guess_extension(mime_type)) {
      extension = ext->substr(1);
    } else {
      auto slash = mime_type.find('/');
      if (slash == std::string::npos) {
        throw core::ValueError("Cannot derive an extension from the MIME type " +
                               core::py::repr(mime_type));
      }
      extension = mime_type.substr(slash + 1);
    }
  }
  std::string name;
  // A caller's name wins, and its text after the last "." replaces the detected extension:
  // "photo.JPG" gives "JPG" and "archive.tar.gz" gives "gz". A name without "." keeps the detected
  // extension.
  if (filename && !filename->empty()) {
    name = *filename;
    auto dot = name.rfind('.');
    if (dot != std::string::npos) extension = name.substr(dot + 1);
  } else {
    // Without a name, the detected extension is used, giving for example "<uuid>.pdf".
    name = new_uuid() + "." + extension;
  }
  Attachment out(std::move(bytes), std::move(name), std::move(mime_type), std::move(extension));
  out.metadata = std::move(meta);
  return out;
}

Attachment Attachment::from_base64(std::string_view base64_data,
                                   std::optional<std::string> filename,
                                   std::optional<Json> metadata) {
  return from_bytes(detail::base64_decode(base64_data), std::move(filename), std::move(metadata));
}

Attachment Attachment::from_data_url(std::string_view data_url,
                                     std::optional<std::string> filename,
                                     std::optional<Json> metadata) {
  // The first separator splits the URL. The declared MIME type before it is ignored; the type is
  // detected from the payload.
  auto sep = data_url.find(DATA_URL_SEPARATOR);
  if (sep == std::string_view::npos) {
    throw core::ValueError("Invalid data URL: expected '" + std::string(DATA_URL_SEPARATOR) +
                           "' between the MIME type and the data.");
  }
  return from_base64(data_url.substr(sep + DATA_URL_SEPARATOR.size()), std::move(filename),
                     std::move(metadata));
}

// Directories are rejected first so that they report EISDIR. An error from that check is ignored,
// and the open then decides.
Bytes detail::read_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw core::OSError(os_error_text(EISDIR, path));
  }
  // errno is cleared so that a stale value is not reported. An open that fails without setting it
  // reports ENOENT.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw core::OSError(os_error_text(errno ? errno : ENOENT, path));
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit counts as a failure; reaching end of file is the normal end of the read.
  if (in.bad()) throw core::OSError(os_error_text(errno ? errno : EIO, path));
  return bytes;
}

Attachment Attachment::from_path(const std::string& path, std::optional<std::string> filename,
                                 std::optional<Json> metadata) {
  Bytes bytes = detail::read_file(path);
  // Without a name, the last path segment is used, so its extension then overrides detection in
  // from_bytes.
  std::string name = filename && !filename->empty() ? *filename : _parse_filename(path);
  return from_bytes(std::move(bytes), std::move(name), std::move(metadata));
}

Attachment Attachment::from_url(const std::string& url, std::optional<std::string> filename,
                                std::optional<Json> metadata,
                                std::shared_ptr<net::HttpClient> http_client) {
  // The URL is checked before any request is made; the fetch then blocks this thread.
  detail::check_url(url);
  std::string body = core::syncify(detail::fetch_body(url, std::move(http_client)));
  std::string name = filename && !filename->empty() ? *filename : _parse_filename(url);
  Attachment out = from_bytes(Bytes(body.begin(), body.end()), std::move(name), std::move(metadata));
  // from_bytes leaves url empty, so it is set afterwards to the caller's URL.
  out.url = url;
  return out;
}

Attachment Attachment::from_json(const Json& value) {
  schema::detail::RecordReader in("Attachment", value);
  Attachment out(in.optional_bytes("data").value_or(Bytes{}), in.required_string("filename"),
                 in.required_string("mime_type"), in.required_string("extension"));
  // A missing "data" is reported only after the three required strings pass, since optional_bytes
  // does not fail when the field is absent.
  if (!in.has("data")) in.fail("data", "Field required");
  out.assign_common_fields(value, "Attachment");
  return out;
}

// Each provider_config key must parse as a ModelProvider, and each value must be an object. A null
// context_config counts as absent.
void Attachment::assign_common_fields(const Json& value, std::string_view record) {
  schema::detail::RecordReader in(record, value);
  Attachment& out = *this;
  out.url = in.optional_string("url");
  out.metadata = in.object_or_empty("metadata");
  Json config = in.object_or_empty("provider_config");
  for (auto it = config.begin(); it != config.end(); ++it) {
    ModelProvider provider{};
    if (!core::try_from_string(it.key(), provider)) {
      in.fail("provider_config", "Input should be a valid ModelProvider, got " +
                                     core::py::repr(it.key()));
    }
    if (!it.value().is_object()) in.fail("provider_config", "Input should be a valid dictionary");
    out.provider_config[provider] = it.value();
  }
  if (in.has("context_config") && !in.raw("context_config").is_null()) {
    out.context_config = AttachmentContextConfig::from_json(in.raw("context_config"));
  }
}

// Absent url and context_config are written as JSON null rather than left out.
Json Attachment::to_json() const {
  Json out = Json::object();
  out["data"] = Json::binary(data);
  out["filename"] = filename;
  out["mime_type"] = mime_type;
  out["extension"] = extension;
  out["url"] = url ? Json(*url) : Json(nullptr);
  out["metadata"] = metadata;
  Json config = Json::object();
  for (const auto& [provider, options] : provider_config) {
    config[std::string(core::to_string(provider))] = options;
  }
  out["provider_config"] = config;
  out["context_config"] = context_config ? context_config->to_json() : Json(nullptr);
  return out;
}

std::string Attachment::to_base64() const {
  if (data.empty()) throw core::ValueError("Attachment data is empty.");
  return detail::base64_encode(data);
}

// The MIME type check runs before to_base64's data check. from_data_url splits the result back at
// DATA_URL_SEPARATOR.
std::string Attachment::to_data_url() const {
  if (mime_type.empty()) throw core::ValueError("Attachment mime type is empty.");
  return "data:" + mime_type + std::string(DATA_URL_SEPARATOR) + to_base64();
}

// Both checks run before any change is made. The merge is shallow: stored {"detail": "low", "x":
// 1} plus {"detail": "high"} gives {"detail": "high", "x": 1}.
Attachment& Attachment::with_kwargs(const ProviderKey& provider, const Json& options) {
  ModelProvider member = core::validate_enum<ModelProvider>(std::string_view(provider.text));
  if (!options.is_object()) throw core::TypeError("Provider options must be a mapping.");
  Json merged = Json::object();
  if (auto it = provider_config.find(member); it != provider_config.end()) merged = it->second;
  for (auto it = options.begin(); it != options.end(); ++it) merged[it.key()] = it.value();
  provider_config[member] = std::move(merged);
  return *this;
}

void Attachment::write_to_file(const std::optional<std::string>& path) const {
  std::string target;
  // An explicit path is used as given, directories included.
  if (path && !path->empty()) {
    target = *path;
  } else {
    // The file name may come from a provider or a URL: only its base name is
    // used, so it cannot choose a directory.
    target = _parse_filename(filename);
    // A name of ".", ".." or empty leaves no target, and the write then fails as ENOENT.
    if (target == "." || target == "..") target.clear();
  }
  std::string failure;
  if (target.empty()) {
    failure = os_error_text(ENOENT, target);
  } else {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) {
      failure = os_error_text(errno, target);
    } else {
      // Empty data skips fwrite, which leaves an empty file. errno is saved before fclose can
      // change it, so a failed write reports its own error.
      bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
      int write_errno = errno;
      bool closed = std::fclose(file) == 0;
      if (!written || !closed) failure = os_error_text(written ? errno : write_errno, target);
    }
  }
  if (!failure.empty()) {
    logger().error("Failed to write attachment to file: " + failure);
    throw core::OSError(failure);
  }
  logger().info("Attachment written to file: " + core::py::repr(target));
}

Attachment& Attachment::configure_context(const ContextOptions& options) {
  std::string tmpl;
  // An explicit template wins, even an empty one. Otherwise the default template is used only when
  // fields are given.
  if (options.template_) {
    tmpl = *options.template_;
  } else {
    tmpl = options.fields ? std::string(_DEFAULT_CONTEXT_TEMPLATE) : std::string();
  }
  // The placement is parsed and the whole new configuration is built before the assignment, so any
  // failure keeps the old configuration.
  ContextPlacement placement = core::from_string<ContextPlacement>(options.placement.text);
  Json input = Json::object();
  input["fields"] = options.fields ? Json(*options.fields) : Json::array();
  input["context_placement"] = core::to_string(placement);
  // No metadata_keys becomes null, which shows every key; no fields becomes an empty list.
  input["metadata_keys"] = options.metadata_keys ? Json(*options.metadata_keys) : Json(nullptr);
  input["template"] = tmpl;
  context_config = AttachmentContextConfig::from_json(input);
  return *this;
}

std::optional<std::string> Attachment::_format_context() const {
  if (!context_config) return std::nullopt;
  Json mapping = Json::object();
  // A field listed twice is filled only once. Empty or null values are left out, while an empty
  // metadata object is kept.
  for (ContextField field : context_config->fields) {
    std::string name(core::to_string(field));
    if (mapping.contains(name)) continue;
    switch (field) {
      case ContextField::FILENAME:
        if (!filename.empty()) mapping[name] = filename;
        break;
      case ContextField::MIME_TYPE:
        if (!mime_type.empty()) mapping[name] = mime_type;
        break;
      case ContextField::URL:
        if (url && !url->empty()) mapping[name] = *url;
        break;
      case ContextField::METADATA:
        if (!metadata.is_null() && !(metadata.is_string() && metadata.get<std::string>().empty()))
          mapping[name] = metadata;
        break;
    }
  }
  return context_config->render(mapping);
}

std::vector<ContextContent> Attachment::to_context_contents() const {
  std::vector<ContextContent> out;
  auto text = _format_context();
  // The contents hold a reference to this attachment, so it must outlive the returned vector.
  if (!text) {
    out.emplace_back(std::cref(*this));
  } else if (context_config->context_placement == ContextPlacement::BEFORE) {
    out.emplace_back(std::move(*text));
    out.emplace_back(std::cref(*this));
  } else {
    out.emplace_back(std::cref(*this));
    out.emplace_back(std::move(*text));
  }
  return out;
}

std::string Attachment::_parse_filename(std::string_view string) {
  // "docs/report.pdf" gives "report.pdf", "report.pdf" is returned whole, and "dir/" gives an
  // empty name. Only "/" splits the text, not "\".
  auto slash = string.rfind('/');
  if (slash == std::string_view::npos) return std::string(string);
  return std::string(string.substr(slash + 1));
}

std::string Attachment::repr() const {
  return "Attachment(data=" + core::py::repr(hex_preview(data)) +
         ", filename=" + core::py::repr(filename) + ", mime_type=" + core::py::repr(mime_type) +
         ", extension=" + core::py::repr(extension) + ", url=" + shown_url(url) +
         ", metadata=" + core::py::repr(core::get_value_repr(metadata)) + ")";
}

bool Attachment::same_base_fields(const Attachment& other) const {
  return data == other.data && filename == other.filename && mime_type == other.mime_type &&
         extension == other.extension && url == other.url && metadata == other.metadata &&
         provider_config == other.provider_config && context_config == other.context_config;
}

bool Attachment::equals(const Attachment& other) const {
  // class_name is compared first, so a subclass record never equals a base Attachment that has the
  // same fields.
  return class_name() == other.class_name() && same_base_fields(other);
}

std::ostream& operator<<(std::ostream& os, const Attachment& attachment) {
  return os << attachment.repr();
}

}  // namespace tazu::inference::schema::attachment
