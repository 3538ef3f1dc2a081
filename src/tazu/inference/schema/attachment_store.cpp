/*
 * Converts AttachmentStore between its mapping form and a value, and renders it as text for logs
 * and streams. from_json and to_json use the same three keys, so a round trip keeps id, provider
 * and metadata.
 */
#include "tazu/inference/schema/attachment_store.hpp"

#include "tazu/core/text_forms.hpp"
#include "tazu/core/value_repr.hpp"
#include "tazu/inference/schema/detail/record_reader.hpp"

namespace tazu::inference::schema {

AttachmentStore AttachmentStore::from_json(const Json& value) {
  detail::RecordReader in("AttachmentStore", value);
  // A missing metadata entry becomes an empty object instead of an error.
  return AttachmentStore{in.required_string("id"), in.required_string("provider"),
                         in.object_or_empty("metadata")};
}

Json AttachmentStore::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["provider"] = provider;
  out["metadata"] = metadata;
  return out;
}

std::string AttachmentStore::repr() const {
  return "AttachmentStore(id=" + core::py::repr(id) + ", provider=" + core::py::repr(provider) +
         ", metadata=" + core::py::repr(core::get_value_repr(metadata)) + ")";
}

std::ostream& operator<<(std::ostream& os, const AttachmentStore& store) {
  return os << store.repr();
}

}  // namespace tazu::inference::schema
