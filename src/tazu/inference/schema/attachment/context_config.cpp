/*
 * Parses, serializes and renders the attachment context configuration. from_json reads each key
 * that is present through a RecordReader and reports a failing field through its fail call.
 * to_json writes all four keys back in the same text forms. render narrows the metadata to the
 * selected keys, builds the five placeholder values and hands them to a core ContextConfig that
 * carries this template, so template parsing and its errors come from the core renderer.
 */
#include "tazu/inference/schema/attachment/context_config.hpp"

#include <algorithm>

#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema::attachment {

AttachmentContextConfig AttachmentContextConfig::from_json(const Json& value) {
  schema::detail::RecordReader in("AttachmentContextConfig", value);
  AttachmentContextConfig out;
  if (in.has("fields")) {
    const Json& list = in.raw("fields");
    if (!list.is_array()) in.fail("fields", "Input should be a valid list");
    // A given list replaces the default {METADATA} instead of adding to it; an empty list leaves
    // no field selected, and render then gives nothing.
    out.fields.clear();
    for (const Json& item : list) {
      ContextField field{};
      // Each item must be a string matching one of the four text forms; a number such as 3 fails
      // here.
      if (!item.is_string() || !core::try_from_string(item.get<std::string>(), field)) {
        in.fail("fields",
                "Input should be 'filename', 'mime_type', 'url' or 'metadata', got " +
                    core::py::repr(item));
      }
      out.fields.push_back(field);
    }
  }
  if (in.has("context_placement")) {
    const Json& p = in.raw("context_placement");
    if (!p.is_string() || !core::try_from_string(p.get<std::string>(), out.context_placement)) {
      in.fail("context_placement", "Input should be 'before' or 'after', got " + core::py::repr(p));
    }
  }
  // A null or missing metadata_keys leaves the optional unset, which shows every metadata key; an
  // empty list instead shows none.
  if (in.has("metadata_keys") && !in.raw("metadata_keys").is_null()) {
    const Json& keys = in.raw("metadata_keys");
    if (!keys.is_array()) in.fail("metadata_keys", "Input should be a valid list");
    std::vector<std::string> out_keys;
    for (const Json& k : keys) {
      if (!k.is_string()) in.fail("metadata_keys", "Input should be a valid string");
      out_keys.push_back(k.get<std::string>());
    }
    out.metadata_keys = std::move(out_keys);
  }
  // A missing template keeps the member's default "{context_json}".
  out.template_ = in.string_or("template", out.template_);
  return out;
}

Json AttachmentContextConfig::to_json() const {
  Json out = Json::object();
  Json list = Json::array();
  for (auto f : fields) list.push_back(core::to_string(f));
  out["fields"] = list;
  out["context_placement"] = core::to_string(context_placement);
  // An unset key list is written as null, so from_json reads it back as unset.
  out["metadata_keys"] = metadata_keys ? Json(*metadata_keys) : Json(nullptr);
  out["template"] = template_;
  return out;
}

std::optional<std::string> AttachmentContextConfig::render(const Json& mapping) const {
  // This check runs before the type check, so with no field selected even a non-object mapping
  // gives nothing instead of raising.
  if (fields.empty()) return std::nullopt;
  if (!mapping.is_object()) {
    throw core::TypeError("Attachment context renders a mapping, got " +
                          std::string(mapping.type_name()));
  }
  // An empty mapping means no selected field had a value.
  if (mapping.empty()) return std::nullopt;
  // Works on a copy, so the caller's mapping keeps its full metadata.
  Json context = mapping;
  // Narrowing applies only when a key list is set and metadata is an object; keys {"a"} with
  // metadata {"a":1,"b":2} leave {"a":1}, and listed keys absent from the metadata are not added.
  if (metadata_keys && context.contains("metadata") && context["metadata"].is_object()) {
    Json narrowed = Json::object();
    for (auto it = context["metadata"].begin(); it != context["metadata"].end(); ++it) {
      if (std::find(metadata_keys->begin(), metadata_keys->end(), it.key()) !=
          metadata_keys->end()) {
        narrowed[it.key()] = it.value();
      }
    }
    context["metadata"] = std::move(narrowed);
  }
  // A field missing from the mapping renders as "", so {url} in a template does not fail when url
  // was not selected.
  auto text_of = [&](const char* key) -> Json {
    auto it = context.find(key);
    return it == context.end() ? Json("") : *it;
  };
  Json values = Json::object();
  // context_json uses a two-space indent and keeps non-ASCII text as is; metadata_json is compact
  // and gives {} when metadata is absent.
  values["context_json"] = core::py::json_dumps(context, {.indent = 2, .ensure_ascii = false});
  values["filename"] = text_of("filename");
  values["mime_type"] = text_of("mime_type");
  values["url"] = text_of("url");
  values["metadata_json"] = core::py::json_dumps(
      context.contains("metadata") ? context["metadata"] : Json::object(), {.ensure_ascii = false});
  // Formatting goes to the core renderer, with these five values as what the template can fill.
  core::ContextConfig base;
  base.template_ = template_;
  return base.render(values);
}

}  // namespace tazu::inference::schema::attachment
