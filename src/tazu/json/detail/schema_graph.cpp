/*
 * Turns a JSON Schema document into the graph of Nodes and Resources that the evaluator walks,
 * throwing SchemaError on invalid input. SchemaGraph::build runs a GraphBuilder once. run copies
 * the document, then scan walks it through the subschema keywords, creating one Node per JSON
 * value, registering "$id" resources and anchors, and queuing each node. run then drains the queue
 * with compile, which resolves "$ref" and "$dynamicRef" and copies keyword values into typed Node
 * fields according to the resource's vocabularies. Resolving a reference can load further
 * documents, from embedded meta-schemas or the resolver, and scan them; their nodes join the same
 * queue.
 */
#include "tazu/json/detail/schema_graph.hpp"

#include <charconv>
#include <cmath>

#include "tazu/json/detail/json_value.hpp"
#include "tazu/json/detail/uri.hpp"
#include "tazu/json/meta_schemas.hpp"

namespace tazu::json::detail {

namespace {

// Bounds the recursion of scan over nested subschemas.
constexpr int kMaxSchemaDepth = 512;

// Keywords whose value is one subschema, an array of them, or an object of them.
constexpr std::string_view kSingle[] = {"additionalProperties", "propertyNames", "items", "contains",
                                        "if", "then", "else", "not", "unevaluatedItems",
                                        "unevaluatedProperties", "contentSchema"};
constexpr std::string_view kArrays[] = {"allOf", "anyOf", "oneOf", "prefixItems"};
constexpr std::string_view kObjects[] = {"$defs", "properties", "patternProperties",
                                         "dependentSchemas"};

// For example, base "/properties" with token "a/b" gives "/properties/a~1b".
std::string join_pointer(const std::string& base, std::string_view token) {
  return base + "/" + escape_pointer_token(token);
}

}  // namespace

// Lives for one build. It maps resource uris to resources, "uri#name" anchors to nodes, and JSON
// values to their single node, and keeps the queue of nodes still to compile.
class GraphBuilder {
 public:
  GraphBuilder(SchemaGraph& graph, const ValidatorOptions& options) : g_(graph), opt_(options) {}

  // The queue is processed last-in first-out. compile may scan new documents or pointer targets
  // and push more nodes, so the loop runs until none remain.
  void run(const Json& schema) {
    const Json& doc = g_.documents_.emplace_back(schema);
    Resource* root = scan_document(doc, opt_.base_uri);
    g_.root_ = node_by_json_.at(root->schema);
    while (!pending_.empty()) {
      Node* n = pending_.back();
      pending_.pop_back();
      compile(*n);
    }
  }

 private:
  SchemaGraph& g_;
  const ValidatorOptions& opt_;
  std::unordered_map<std::string, Resource*> resources_by_uri_;
  std::unordered_map<std::string, Node*> anchors_;
  std::unordered_map<const Json*, Node*> node_by_json_;
  std::vector<Node*> pending_;

  // Reports the location as "uri#pointer" plus the keyword token. The function never returns.
  [[noreturn]] void fail(const Node& n, std::string_view keyword, const std::string& what) {
    std::string where = n.resource->uri + "#" + n.pointer;
    if (!keyword.empty()) where += "/" + escape_pointer_token(keyword);
    throw SchemaError("Invalid schema at " + where + ": " + what);
  }

  Resource* new_resource(std::string uri, const Json* schema, unsigned vocab) {
    Resource& r = g_.resources_.emplace_back();
    r.uri = std::move(uri);
    r.schema = schema;
    r.vocabularies = vocab;
    // emplace keeps the first resource registered under a uri, so a later duplicate does not
    // replace it in the lookup.
    resources_by_uri_.emplace(r.uri, &r);
    return &r;
  }

  // Resolves "$id" against the enclosing base uri. A result with a fragment is rejected, and the
  // uri without the fragment is returned.
  std::string identifier(const Json& id, const std::string& base) {
    if (!id.is_string()) throw SchemaError("Invalid schema: \"$id\" must be a string, got " + preview(id));
    std::string uri = resolve_uri(base, id.get<std::string>());
    auto [doc, fragment] = split_fragment(uri);
    if (!fragment.empty())
      throw SchemaError("Invalid schema: \"$id\" must not have a fragment, got " + preview(id));
    return doc;
  }

  Resource* scan_document(const Json& doc, const std::string& retrieval_uri) {
    std::string uri = retrieval_uri;
    if (doc.is_object() && doc.contains("$id")) uri = identifier(doc["$id"], retrieval_uri);
    Resource* r = new_resource(uri, &doc, vocabularies_of(doc));
    // The document is registered under both its "$id" and the uri it was retrieved by, so
    // references using either one find it.
    resources_by_uri_.emplace(retrieval_uri, r);
    scan(doc, r, "", 0, true);
    return r;
  }

  // Without "$schema", or with the Draft 2020-12 meta-schema uri, every supported vocabulary
  // applies. Otherwise the meta-schema's "$vocabulary" keys set bits. "core", "meta-data" and
  // "content" are accepted without a bit. An unknown vocabulary is rejected only when it is marked
  // true. A meta-schema listing only "core" yields 0, so compile reads no keywords beyond the
  // references.
  unsigned vocabularies_of(const Json& schema) {
    if (!schema.is_object() || !schema.contains("$schema")) return kVocabAll;
    const Json& s = schema["$schema"];
    if (!s.is_string()) throw SchemaError("Invalid schema: \"$schema\" must be a string, got " + preview(s));
    // The uri is normalised and its fragment dropped, so a "$schema" ending in "#" still matches
    // the Draft 2020-12 uri.
    std::string uri = split_fragment(resolve_uri("", s.get<std::string>())).first;
    if (uri == kDraft202012MetaSchemaUri) return kVocabAll;
    const Json* meta = find_embedded_schema(uri);
    std::optional<Json> loaded;
    if (!meta && opt_.resolver) {
      loaded = call_resolver(uri);
      if (loaded) meta = &*loaded;
    }
    // A meta-schema we cannot see: evaluate with the Draft 2020-12 vocabularies.
    if (!meta || !meta->is_object() || !meta->contains("$vocabulary")) return kVocabAll;
    const Json& vocabs = (*meta)["$vocabulary"];
    if (!vocabs.is_object()) return kVocabAll;
    unsigned result = 0;
    static constexpr std::string_view kPrefix = "https://json-schema.org/draft/2020-12/vocab/";
    for (auto it = vocabs.begin(); it != vocabs.end(); ++it) {
      std::string_view v = it.key();
      std::string_view name = v.rfind(kPrefix, 0) == 0 ? v.substr(kPrefix.size()) : std::string_view{};
      if (name == "applicator") result |= kVocabApplicator;
      else if (name == "unevaluated") result |= kVocabUnevaluated;
      else if (name == "validation") result |= kVocabValidation;
      else if (name == "format-annotation") result |= kVocabFormatAnnotation;
      else if (name == "format-assertion") result |= kVocabFormatAssertion;
      else if (name == "core" || name == "meta-data" || name == "content") continue;
      else if (it.value() == true)
        throw SchemaError("Invalid schema: the meta-schema \"" + uri +
                          "\" requires the unsupported vocabulary \"" + std::string(v) + "\"");
    }
    return result;
  }

  // A resolver exception becomes a SchemaError that keeps the original as its cause.
  std::optional<Json> call_resolver(const std::string& uri) {
    try {
      return opt_.resolver(uri);
    } catch (const std::exception& e) {
      throw SchemaError("Cannot load the schema document \"" + uri + "\": " + e.what(), {},
                        std::current_exception());
    }
  }

  // The address lookup runs first, so a subschema reached twice keeps one node and is not
  // re-queued. A nested "$id" opens a new resource with the pointer reset to empty. That resource
  // inherits the vocabularies unless it declares its own "$schema".
  Node* scan(const Json& schema, Resource* resource, std::string pointer, int depth,
             bool resource_root = false) {
    if (auto it = node_by_json_.find(&schema); it != node_by_json_.end()) return it->second;
    if (depth > kMaxSchemaDepth)
      throw SchemaError("Invalid schema: nesting deeper than " + std::to_string(kMaxSchemaDepth) +
                        " levels");
    if (!schema.is_object() && !schema.is_boolean())
      throw SchemaError("Invalid schema at " + resource->uri + "#" + pointer +
                        ": a schema must be an object or a boolean, got " + preview(schema));
    if (schema.is_object() && !resource_root && schema.contains("$id")) {
      std::string uri = identifier(schema["$id"], resource->uri);
      unsigned vocab = schema.contains("$schema") ? vocabularies_of(schema) : resource->vocabularies;
      resource = new_resource(uri, &schema, vocab);
      pointer.clear();
    }
    Node& n = g_.nodes_.emplace_back();
    n.schema = &schema;
    n.resource = resource;
    n.pointer = pointer;
    node_by_json_.emplace(&schema, &n);
    pending_.push_back(&n);
    if (!schema.is_object()) return &n;

    // Both anchor kinds resolve through anchors_ as "uri#name", and "$dynamicAnchor" is also
    // recorded on the resource for dynamic lookup. The first registration of a name wins.
    for (std::string_view key : {std::string_view("$anchor"), std::string_view("$dynamicAnchor")}) {
      auto it = schema.find(key);
      if (it == schema.end()) continue;
      if (!it->is_string()) fail(n, key, "must be a string");
      const std::string& name = it->get_ref<const std::string&>();
      anchors_.emplace(resource->uri + "#" + name, &n);
      if (key == "$dynamicAnchor") resource->dynamic_anchors.emplace(name, &n);
    }
    // Only these keywords are descended into. Schemas under other keys get nodes later, when a
    // "$ref" pointer reaches them. Values of single-schema keywords are not type-checked here,
    // because scan itself rejects anything that is not an object or a boolean.
    for (std::string_view key : kSingle)
      if (auto it = schema.find(key); it != schema.end())
        scan(*it, resource, join_pointer(pointer, key), depth + 1);
    for (std::string_view key : kArrays) {
      auto it = schema.find(key);
      if (it == schema.end()) continue;
      if (!it->is_array()) fail(n, key, "must be an array of schemas");
      for (std::size_t i = 0; i < it->size(); ++i)
        scan((*it)[i], resource, join_pointer(pointer, key) + "/" + std::to_string(i), depth + 1);
    }
    for (std::string_view key : kObjects) {
      auto it = schema.find(key);
      if (it == schema.end()) continue;
      if (!it->is_object()) fail(n, key, "must be an object of schemas");
      for (auto m = it->begin(); m != it->end(); ++m)
        scan(m.value(), resource, join_pointer(join_pointer(pointer, key), m.key()), depth + 1);
    }
    return &n;
  }

  // Already known uris are used first, then the embedded meta-schemas, then the resolver. A null
  // return lets the caller report an unresolved reference. A loaded document is copied into the
  // graph and scanned under the uri it was requested by.
  Resource* find_or_load(const std::string& uri) {
    if (auto it = resources_by_uri_.find(uri); it != resources_by_uri_.end()) return it->second;
    std::optional<Json> doc;
    if (const Json* embedded = find_embedded_schema(uri)) doc = *embedded;
    else if (opt_.resolver) doc = call_resolver(uri);
    if (!doc) return nullptr;
    const Json& stored = g_.documents_.emplace_back(std::move(*doc));
    return scan_document(stored, uri);
  }

  // Resolves against the current resource uri, loads the document, and percent-decodes the
  // fragment. An empty fragment means the document root. A fragment not starting with "/" is an
  // anchor name in that resource. Otherwise it is a JSON Pointer, for example "/$defs/a~1b" steps
  // into "$defs" and then "a/b".
  const Node* resolve_ref(const Node& from, std::string_view keyword, std::string* fragment_out) {
    const Json& value = (*from.schema)[std::string(keyword)];
    if (!value.is_string()) fail(from, keyword, "must be a string");
    const std::string& ref = value.get_ref<const std::string&>();
    std::string absolute = resolve_uri(from.resource->uri, ref);
    auto [doc_uri, raw_fragment] = split_fragment(absolute);
    Resource* r = find_or_load(doc_uri);
    if (!r) fail(from, keyword, "cannot resolve the reference \"" + ref + "\"");
    std::string fragment = percent_decode(raw_fragment);
    if (fragment_out) *fragment_out = fragment;
    if (fragment.empty()) return node_by_json_.at(r->schema);
    if (fragment[0] != '/') {
      auto it = anchors_.find(r->uri + "#" + fragment);
      if (it == anchors_.end()) fail(from, keyword, "cannot resolve the reference \"" + ref + "\"");
      return it->second;
    }
    const Json* target = r->schema;
    std::size_t pos = 1;
    while (true) {
      std::size_t next = fragment.find('/', pos);
      std::string token = fragment.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      std::string unescaped;
      for (std::size_t i = 0; i < token.size(); ++i) {
        // Only "~0" and "~1" are unescaped. A "~" followed by anything else is kept as it stands.
        if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
          unescaped += token[i + 1] == '0' ? '~' : '/';
          ++i;
        } else {
          unescaped += token[i];
        }
      }
      const Json* child = nullptr;
      if (target->is_object()) {
        auto it = target->find(unescaped);
        if (it != target->end()) child = &*it;
      } else if (target->is_array() && !unescaped.empty() &&
                 unescaped.find_first_not_of("0123456789") == std::string::npos &&
                 (unescaped == "0" || unescaped[0] != '0')) {
        std::size_t index = 0;
        auto [p, ec] = std::from_chars(unescaped.data(), unescaped.data() + unescaped.size(), index);
        if (ec == std::errc() && index < target->size()) child = &(*target)[index];
      }
      if (!child) fail(from, keyword, "cannot resolve the reference \"" + ref + "\"");
      target = child;
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    if (auto it = node_by_json_.find(target); it != node_by_json_.end()) return it->second;
    // A value no keyword walk had reached is scanned now with the fragment as its pointer. That
    // queues it, and run compiles it in a later step.
    return scan(*target, r, fragment, 0);
  }

  // Relies on scan having made a node for every subschema that compile reads. Those are exactly
  // the values under the keyword lists above.
  const Node* child(const Json& value) { return node_by_json_.at(&value); }

  // Accepts unsigned and non-negative signed integers, and non-negative floats with no fraction.
  // 5.0 gives 5. Floats from 1.8e19 up clamp to UINT64_MAX, which keeps the conversion in range.
  std::optional<std::uint64_t> count(Node& n, std::string_view key) {
    auto it = n.schema->find(key);
    if (it == n.schema->end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    if (it->is_number_float() && is_integer(*it) && it->get<double>() >= 0) {
      double d = it->get<double>();
      return d >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(d);
    }
    fail(n, key, "must be a non-negative integer, got " + preview(*it));
  }

  // Returns a pointer into the schema document rather than a copy. !(x > 0) also rejects NaN.
  const Json* number(Node& n, std::string_view key, bool positive = false) {
    auto it = n.schema->find(key);
    if (it == n.schema->end()) return nullptr;
    if (!it->is_number()) fail(n, key, "must be a number, got " + preview(*it));
    if (positive && !(it->get<double>() > 0)) fail(n, key, "must be greater than 0, got " + preview(*it));
    return &*it;
  }

  std::uint8_t type_bit(Node& n, const Json& t) {
    static const std::pair<std::string_view, std::uint8_t> kTypes[] = {
        {"null", kTypeNull},     {"boolean", kTypeBoolean}, {"object", kTypeObject},
        {"array", kTypeArray},   {"number", kTypeNumber},   {"string", kTypeString},
        {"integer", kTypeInteger}};
    if (t.is_string())
      for (auto& [name, bit] : kTypes)
        if (t.get_ref<const std::string&>() == name) return bit;
    fail(n, "type", "unknown type " + preview(t));
  }

  // The compiled flag is set first. References are resolved whatever the vocabularies are, while
  // every other keyword is read only when its vocabulary is enabled.
  void compile(Node& n) {
    n.compiled = true;
    const Json& s = *n.schema;
    if (s.is_boolean()) {
      n.is_boolean = true;
      n.boolean_value = s.get<bool>();
      return;
    }
    const unsigned vocab = n.resource->vocabularies;
    if (s.contains("$ref")) n.ref = resolve_ref(n, "$ref", nullptr);
    if (s.contains("$dynamicRef")) {
      std::string fragment;
      n.dynamic_ref = resolve_ref(n, "$dynamicRef", &fragment);
      // Dynamic only when the first target carries the same "$dynamicAnchor".
      const Json& target = *n.dynamic_ref->schema;
      if (!fragment.empty() && fragment[0] != '/' && target.is_object()) {
        auto it = target.find("$dynamicAnchor");
        if (it != target.end() && *it == fragment) n.dynamic_ref_anchor = fragment;
      }
    }
    auto find = [&](std::string_view key) -> const Json* {
      auto it = s.find(key);
      return it == s.end() ? nullptr : &*it;
    };
    if (vocab & kVocabApplicator) {
      for (auto [key, list] : {std::pair{"allOf", &n.all_of}, std::pair{"anyOf", &n.any_of},
                               std::pair{"oneOf", &n.one_of}, std::pair{"prefixItems", &n.prefix_items}}) {
        if (const Json* v = find(key)) {
          // scan already rejected values that are not arrays, so only emptiness remains to check
          // here.
          if (v->empty()) fail(n, key, "must be a non-empty array");
          for (const auto& e : *v) list->push_back(child(e));
        }
      }
      for (auto [key, slot] : {std::pair{"not", &n.not_}, std::pair{"if", &n.if_},
                               std::pair{"then", &n.then_}, std::pair{"else", &n.else_},
                               std::pair{"additionalProperties", &n.additional_properties},
                               std::pair{"propertyNames", &n.property_names},
                               std::pair{"items", &n.items}, std::pair{"contains", &n.contains}}) {
        if (const Json* v = find(key)) *slot = child(*v);
      }
      if (const Json* v = find("properties")) {
        for (auto it = v->begin(); it != v->end(); ++it) n.properties.push_back({it.key(), child(it.value())});
        for (const auto& p : n.properties) n.property_index.emplace(p.name, p.node);
      }
      if (const Json* v = find("patternProperties")) {
        for (auto it = v->begin(); it != v->end(); ++it) {
          std::string error;
          // Each pattern is compiled once here, and an invalid pattern throws with the regex
          // engine's message.
          auto re = EcmaRegex::compile(it.key(), &error);
          if (!re) fail(n, "patternProperties", "invalid regular expression \"" + it.key() + "\": " + error);
          n.pattern_properties.push_back({std::move(*re), child(it.value())});
        }
      }
      if (const Json* v = find("dependentSchemas"))
        for (auto it = v->begin(); it != v->end(); ++it)
          n.dependent_schemas.push_back({it.key(), child(it.value())});
    }
    if (vocab & kVocabUnevaluated) {
      if (const Json* v = find("unevaluatedItems")) n.unevaluated_items = child(*v);
      if (const Json* v = find("unevaluatedProperties")) n.unevaluated_properties = child(*v);
    }
    if (vocab & kVocabValidation) {
      if (const Json* t = find("type")) {
        if (t->is_array()) {
          // Each element is converted before the emptiness test, and repeated names simply set the
          // same bit again.
          for (const auto& e : *t) n.type_mask |= type_bit(n, e);
          if (t->empty()) fail(n, "type", "must not be an empty array");
        } else {
          n.type_mask = type_bit(n, *t);
        }
      }
      // Stored as a pointer, so "const": null is still distinguished from an absent const.
      n.const_value = find("const");
      if ((n.enum_values = find("enum")) && !n.enum_values->is_array())
        fail(n, "enum", "must be an array");
      n.multiple_of = number(n, "multipleOf", true);
      n.maximum = number(n, "maximum");
      n.exclusive_maximum = number(n, "exclusiveMaximum");
      n.minimum = number(n, "minimum");
      n.exclusive_minimum = number(n, "exclusiveMinimum");
      n.max_length = count(n, "maxLength");
      n.min_length = count(n, "minLength");
      n.max_items = count(n, "maxItems");
      n.min_items = count(n, "minItems");
      n.max_contains = count(n, "maxContains");
      n.min_contains = count(n, "minContains");
      n.max_properties = count(n, "maxProperties");
      n.min_properties = count(n, "minProperties");
      if (const Json* p = find("pattern")) {
        if (!p->is_string()) fail(n, "pattern", "must be a string");
        std::string error;
        n.pattern = EcmaRegex::compile(p->get_ref<const std::string&>(), &error);
        if (!n.pattern) fail(n, "pattern", "invalid regular expression: " + error);
      }
      if (const Json* u = find("uniqueItems")) {
        if (!u->is_boolean()) fail(n, "uniqueItems", "must be a boolean");
        n.unique_items = u->get<bool>();
      }
      // Used by both "required" and "dependentRequired". It rejects anything that is not an array
      // of strings.
      auto names = [&](const Json& v, std::string_view key) {
        std::vector<std::string> out;
        if (!v.is_array()) fail(n, key, "must be an array of strings");
        for (const auto& e : v) {
          if (!e.is_string()) fail(n, key, "must be an array of strings");
          out.push_back(e.get<std::string>());
        }
        return out;
      };
      if (const Json* r = find("required")) {
        n.required = names(*r, "required");
        // Maps each name to its position, for the single-pass check in check_object.
        for (std::size_t i = 0; i < n.required.size(); ++i) n.required_index.emplace(n.required[i], i);
      }
      if (const Json* d = find("dependentRequired")) {
        if (!d->is_object()) fail(n, "dependentRequired", "must be an object");
        for (auto it = d->begin(); it != d->end(); ++it)
          n.dependent_required.emplace_back(it.key(), names(it.value(), "dependentRequired"));
      }
    }
    // A format that is not a string is ignored. The format is asserted when the options ask for it
    // or the format-assertion vocabulary is present; otherwise it is kept only as an annotation.
    if (vocab & (kVocabFormatAnnotation | kVocabFormatAssertion)) {
      if (const Json* f = find("format"); f && f->is_string()) {
        n.format = f->get<std::string>();
        n.format_asserts = opt_.format_assertion || (vocab & kVocabFormatAssertion);
      }
    }
  }
};

// The builder is discarded once run returns. A SchemaError thrown while building propagates, and
// no graph is returned.
std::shared_ptr<const SchemaGraph> SchemaGraph::build(const Json& schema, const ValidatorOptions& options) {
  auto graph = std::make_shared<SchemaGraph>();
  GraphBuilder(*graph, options).run(schema);
  return graph;
}

}  // namespace tazu::json::detail
