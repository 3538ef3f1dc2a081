// The compiled form of a schema: every subschema as a Node with its keywords
// parsed and its references linked to other Nodes, plus the resources
// (documents and embedded "$id"s) they belong to. Built once by
// SchemaGraph::build, then read-only, so one graph serves many threads.
//   auto graph = detail::SchemaGraph::build(schema, options);
//   bool ok = detail::evaluate(*graph, value, nullptr);
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tazu/core/json.hpp"
#include "tazu/json/detail/ecma_regex.hpp"
#include "tazu/json/schema_validator.hpp"

namespace tazu::json::detail {

// Vocabularies a resource's meta-schema enables.
enum Vocabulary : unsigned {
  kVocabApplicator = 1u << 0,
  kVocabUnevaluated = 1u << 1,
  kVocabValidation = 1u << 2,
  kVocabFormatAnnotation = 1u << 3,
  kVocabFormatAssertion = 1u << 4,
  kVocabAll = kVocabApplicator | kVocabUnevaluated | kVocabValidation | kVocabFormatAnnotation,
};

// JSON type bits for "type".
enum TypeBit : std::uint8_t {
  kTypeNull = 1,
  kTypeBoolean = 2,
  kTypeObject = 4,
  kTypeArray = 8,
  kTypeNumber = 16,
  kTypeString = 32,
  kTypeInteger = 64,
};

struct Node;

struct Resource {
  std::string uri;                 // absolute, without fragment
  const Json* schema = nullptr;    // the resource's root schema value
  unsigned vocabularies = kVocabAll;
  std::unordered_map<std::string, const Node*> dynamic_anchors;
};

struct NamedNode {
  std::string name;
  const Node* node = nullptr;
};

struct PatternNode {
  EcmaRegex regex;
  const Node* node = nullptr;
};

struct Node {
  const Json* schema = nullptr;
  const Resource* resource = nullptr;
  std::string pointer;  // of this schema within its resource, "" at the root
  bool compiled = false;

  // Boolean schemas.
  bool is_boolean = false;
  bool boolean_value = true;

  // Core.
  const Node* ref = nullptr;
  const Node* dynamic_ref = nullptr;
  std::string dynamic_ref_anchor;  // non-empty: resolved through the dynamic scope

  // Applicator.
  std::vector<const Node*> all_of, any_of, one_of;
  const Node* not_ = nullptr;
  const Node* if_ = nullptr;
  const Node* then_ = nullptr;
  const Node* else_ = nullptr;
  std::vector<NamedNode> properties;
  std::unordered_map<std::string_view, const Node*> property_index;  // over `properties`
  std::vector<PatternNode> pattern_properties;
  const Node* additional_properties = nullptr;
  const Node* property_names = nullptr;
  std::vector<NamedNode> dependent_schemas;
  std::vector<const Node*> prefix_items;
  const Node* items = nullptr;
  const Node* contains = nullptr;

  // Unevaluated.
  const Node* unevaluated_items = nullptr;
  const Node* unevaluated_properties = nullptr;

  // Validation. Numeric limits point into the graph's own schema documents.
  std::uint8_t type_mask = 0;  // 0: no "type" keyword
  const Json* const_value = nullptr;
  const Json* enum_values = nullptr;
  const Json* multiple_of = nullptr;
  const Json* maximum = nullptr;
  const Json* exclusive_maximum = nullptr;
  const Json* minimum = nullptr;
  const Json* exclusive_minimum = nullptr;
  std::optional<std::uint64_t> max_length, min_length, max_items, min_items, max_contains,
      min_contains, max_properties, min_properties;
  std::optional<EcmaRegex> pattern;
  bool unique_items = false;
  std::vector<std::string> required;
  std::unordered_map<std::string_view, std::size_t> required_index;  // over `required`
  std::vector<std::pair<std::string, std::vector<std::string>>> dependent_required;

  // Format: asserted only when `format_asserts`.
  std::string format;
  bool format_asserts = false;

  // Whether some in-place child's annotations are needed by this node.
  bool needs_annotations() const noexcept {
    return unevaluated_items != nullptr || unevaluated_properties != nullptr;
  }
};

class SchemaGraph {
 public:
  // Compiles `schema`; throws SchemaError.
  static std::shared_ptr<const SchemaGraph> build(const Json& schema, const ValidatorOptions& options);

  const Node* root() const noexcept { return root_; }

 private:
  friend class GraphBuilder;
  std::deque<Json> documents_;
  std::deque<Resource> resources_;
  std::deque<Node> nodes_;
  const Node* root_ = nullptr;
};

// Validates `instance`. With `errors` null: stops at the first failure and
// builds no message. Otherwise appends every error.
bool evaluate(const SchemaGraph& graph, const Json& instance, std::vector<ValidationIssue>* errors);

}  // namespace tazu::json::detail
