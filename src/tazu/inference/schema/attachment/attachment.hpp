// The in-memory value of one file or media item: bytes, file name, MIME type
// and extension, with metadata, per-provider options and optional context
// text. Built from bytes (the type is detected), base64, data URLs or paths:
//   Attachment a = Attachment::from_path("docs/report.pdf");
//   a.with_kwargs(ModelProvider::OPENAI, {{"detail", "high"}});
//   std::string url = a.to_data_url();  // "data:application/pdf;base64,..."
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/inference/schema/attachment/async_namespace.hpp"
#include "tazu/inference/schema/attachment/context_config.hpp"
#include "tazu/inference/schema/model_id.hpp"

namespace tazu::net {
class HttpClient;
}

namespace tazu::inference::schema::attachment {

class Attachment;

// One item of to_context_contents: the context text, or the attachment itself.
using ContextContent = std::variant<std::string, std::reference_wrapper<const Attachment>>;

// A placement given as a member or as its text ("before", "after").
struct PlacementArg {
  std::string text;
  PlacementArg(ContextPlacement placement) : text(core::to_string(placement)) {}
  PlacementArg(std::string_view placement) : text(placement) {}
  PlacementArg(const char* placement) : text(placement) {}
};

// The arguments of configure_context.
struct ContextOptions {
  PlacementArg placement = ContextPlacement::AFTER;
  // ContextField texts; none selects nothing.
  std::optional<std::vector<std::string>> fields;
  // Metadata keys to show; none shows all.
  std::optional<std::vector<std::string>> metadata_keys;
  // Placeholders: {context_json}, {filename}, {mime_type}, {url}, {metadata_json}.
  std::optional<std::string> template_;
};

// Options stored per provider by with_kwargs.
using ProviderConfig = std::map<ModelProvider, Json>;

// A plain value; one thread changes an attachment at a time.
class Attachment {
 public:
  Bytes data;
  std::string filename;
  std::string mime_type;
  // Without a leading dot for attachments built from bytes.
  std::string extension;
  // Where the content came from.
  std::optional<std::string> url;
  // A JSON object; each attachment gets its own.
  Json metadata = Json::object();
  ProviderConfig provider_config;
  std::optional<AttachmentContextConfig> context_config;

  Attachment(Bytes data, std::string filename, std::string mime_type, std::string extension);
  // Every field empty (awaitable results and containers need one).
  Attachment() = default;
  virtual ~Attachment() = default;
  Attachment(const Attachment&) = default;
  Attachment& operator=(const Attachment&) = default;
  Attachment(Attachment&&) = default;
  Attachment& operator=(Attachment&&) = default;

  // Detects the MIME type and extension from the bytes (signature table, then
  // libmagic); a non-empty `filename` is kept and gives the extension after
  // its last "."; otherwise the name is a new UUID, ".", and the extension.
  static Attachment from_bytes(Bytes bytes, std::optional<std::string> filename = std::nullopt,
                               std::optional<Json> metadata = std::nullopt);
  // Standard base64; line breaks and blanks are skipped. core::ValueError for
  // wrong padding, non-ASCII text or URL-safe characters.
  static Attachment from_base64(std::string_view base64_data,
                                std::optional<std::string> filename = std::nullopt,
                                std::optional<Json> metadata = std::nullopt);
  // "<anything>;base64,<payload>"; the type is detected from the payload.
  static Attachment from_data_url(std::string_view data_url,
                                  std::optional<std::string> filename = std::nullopt,
                                  std::optional<Json> metadata = std::nullopt);
  // Reads the whole file; core::OSError when it cannot be read.
  static Attachment from_path(const std::string& path,
                              std::optional<std::string> filename = std::nullopt,
                              std::optional<Json> metadata = std::nullopt);
  // One blocking GET (redirects followed, each hop checked with is_valid_url,
  // 5 seconds per connect and per wait, the body capped at
  // 256 MiB). The URL is checked first: core::ValueError "Invalid or
  // unsafe URL: <redacted>". A status of 400 or more raises core::LibraryError
  // ("httpx.HTTPStatusError", with the status); transport failures raise
  // net::TransportError. `url` keeps the caller's URL. `http_client` (the caller's, never closed) replaces the
  // one made for this call.
  static Attachment from_url(const std::string& url,
                             std::optional<std::string> filename = std::nullopt,
                             std::optional<Json> metadata = std::nullopt,
                             std::shared_ptr<net::HttpClient> http_client = nullptr);

  // Validated construction from the mapping form; raises ValidationError.
  static Attachment from_json(const Json& value);
  // The mapping form, fields in declaration order (bytes as binary).
  virtual Json to_json() const;

  // core::ValueError "Attachment data is empty." when there is no data.
  std::string to_base64() const;
  // core::ValueError "Attachment mime type is empty." first, then the data check.
  std::string to_data_url() const;

  // Merges `options` into the options stored for `provider` (a member or its
  // text; core::ValueError for text that names no provider). Chains.
  Attachment& with_kwargs(const ProviderKey& provider, const Json& options = Json::object());

  // Writes the data to `path`, or, without one, to the base name of
  // `filename` in the working directory (a name from outside never picks a
  // directory). Logs the outcome; raises core::OSError when writing fails.
  void write_to_file(const std::optional<std::string>& path = std::nullopt) const;

  // Replaces the context configuration (see ContextOptions). core::ValueError
  // for a bad placement, ValidationError for a bad field; both leave the old
  // configuration in place. Chains.
  Attachment& configure_context(const ContextOptions& options = {});
  // The context text of the current field values, or nothing.
  std::optional<std::string> _format_context() const;
  // The attachment alone, or with its context text before or after it.
  std::vector<ContextContent> to_context_contents() const;

  // The text after the last "/", or the whole text without one.
  static std::string _parse_filename(std::string_view string);

  // The asynchronous constructors, bound to Attachment.
  static _AttachmentAIO<Attachment> aio() { return {}; }

  // The record's representation (also its text form).
  virtual std::string repr() const;
  virtual std::string_view class_name() const { return "Attachment"; }

  // Same record type and equal fields.
  bool operator==(const Attachment& other) const { return equals(other); }

 protected:
  virtual bool equals(const Attachment& other) const;
  bool same_base_fields(const Attachment& other) const;
  // Reads url, metadata, provider_config and context_config of a mapping.
  void assign_common_fields(const Json& value, std::string_view record);
};

std::ostream& operator<<(std::ostream& os, const Attachment& attachment);

}  // namespace tazu::inference::schema::attachment
