// A provider-side store of uploaded files (a searchable collection queried by
// data-store tools), known by its id. Data-store operations return it:
//   AttachmentStore s{.id = "vs_123", .provider = "openai"};
//   AttachmentStore t = AttachmentStore::from_json(reply);
#pragma once
#include <ostream>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

struct AttachmentStore {
  std::string id;
  std::string provider;
  // The provider's description of the store; each record gets its own.
  Json metadata = Json::object();

  // Requires "id" and "provider"; raises ValidationError.
  static AttachmentStore from_json(const Json& value);
  Json to_json() const;
  // AttachmentStore(id=..., provider=..., metadata=...).
  std::string repr() const;

  bool operator==(const AttachmentStore&) const = default;
};

std::ostream& operator<<(std::ostream& os, const AttachmentStore& store);

}  // namespace tazu::inference::schema
