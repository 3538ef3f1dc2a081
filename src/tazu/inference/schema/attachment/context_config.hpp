// Which attachment fields are shown as prompt text beside an attachment, with
// which template, and whether the text goes before or after it. Usually set
// through Attachment::configure_context; rendered by to_context_contents:
//   AttachmentContextConfig cfg = AttachmentContextConfig::from_json(
//       {{"fields", {"filename", "url"}}, {"context_placement", "before"}});
//   std::optional<std::string> text = cfg.render({{"filename", "report.pdf"}});
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/context_config.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/string_enum.hpp"

namespace tazu::inference::schema::attachment {

// Defines where attachment context is inserted relative to the attachment.
enum class ContextPlacement { BEFORE, AFTER };
// The attachment fields whose values context text may show.
enum class ContextField { FILENAME, MIME_TYPE, URL, METADATA };

}  // namespace tazu::inference::schema::attachment

TAZU_STRING_ENUM(tazu::inference::schema::attachment::ContextPlacement,
                 {tazu::inference::schema::attachment::ContextPlacement::BEFORE, "before"},
                 {tazu::inference::schema::attachment::ContextPlacement::AFTER, "after"});
TAZU_STRING_ENUM(tazu::inference::schema::attachment::ContextField,
                 {tazu::inference::schema::attachment::ContextField::FILENAME, "filename"},
                 {tazu::inference::schema::attachment::ContextField::MIME_TYPE, "mime_type"},
                 {tazu::inference::schema::attachment::ContextField::URL, "url"},
                 {tazu::inference::schema::attachment::ContextField::METADATA, "metadata"});

namespace tazu::inference::schema::attachment {

// Text comparison and streaming of the enumerations above stay visible next to
// the operators declared in this namespace.
using ::operator==;
using ::operator<<;

// The core library's base record of context configurations.
using core::ContextConfig;

// The template stored when fields are selected and no template is given.
inline constexpr std::string_view _DEFAULT_CONTEXT_TEMPLATE = "Attachment context:\n{context_json}";

// Context configuration with attachment-specific placement.
struct AttachmentContextConfig {
  std::vector<ContextField> fields = {ContextField::METADATA};
  ContextPlacement context_placement = ContextPlacement::AFTER;
  // Metadata keys shown when "metadata" is selected; none shows them all.
  std::optional<std::vector<std::string>> metadata_keys;
  std::string template_ = "{context_json}";

  // Validated construction from {"fields", "context_placement",
  // "metadata_keys", "template"}; raises ValidationError naming the field.
  static AttachmentContextConfig from_json(const Json& value);
  Json to_json() const;

  // Renders `mapping` (selected field name -> value) into the template.
  // Placeholders: {context_json} (the mapping as JSON, metadata narrowed to
  // `metadata_keys`), {filename}, {mime_type}, {url}, {metadata_json}.
  // Nothing when no field is selected or no selected field has a value; the
  // empty template gives the empty text. Raises core::KeyError for an
  // unknown placeholder and core::ValueError for an unmatched brace.
  std::optional<std::string> render(const Json& mapping) const;

  bool operator==(const AttachmentContextConfig&) const = default;
};

}  // namespace tazu::inference::schema::attachment
