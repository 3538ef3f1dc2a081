/*
 * Checks a JSON instance against a compiled schema graph and, when given an error list, records a
 * ValidationIssue for each failed keyword. evaluate makes one Evaluator per call. eval handles a
 * node's keywords in a fixed order: references, then type/const/enum, then number or string
 * limits, then applicators, then object or array keywords. The walk shares mutable state: the
 * error pointer (null means stop at the first failure), a stack of entered resources for
 * "$dynamicRef", the references currently being followed, two location strings that PathGuard
 * extends and trims, and a depth counter. Annotations from in-place subschemas that pass flow
 * upward and feed "unevaluatedProperties" and "unevaluatedItems".
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "tazu/json/detail/formats.hpp"
#include "tazu/json/detail/json_value.hpp"
#include "tazu/json/detail/schema_graph.hpp"

namespace tazu::json::detail {
namespace {

// Deep enough for real documents, shallow enough for a small thread stack.
constexpr int kMaxEvaluationDepth = 400;

// What the in-place subschemas that passed have evaluated of one instance:
// the input of "unevaluatedProperties" and "unevaluatedItems".
struct Annotations {
  // Set once "additionalProperties" or "unevaluatedProperties" has covered every member. From then
  // on merge and check_object stop collecting key pointers.
  bool all_properties = false;
  // The pointers are addresses of the instance's own key strings. check_object compares them by
  // address, so they are only meaningful for that same object while it lives.
  std::vector<const std::string*> properties;  // keys of the instance object
  bool all_items = false;
  // The longest "prefixItems" run applied, already capped at the array size. Indexes below it
  // count as evaluated.
  std::size_t prefix_items = 0;
  // Indexes that matched "contains". The same index may appear more than once; the list is only
  // used to mark a boolean vector.
  std::vector<std::size_t> contains_items;

  // Union of two annotation sets. For example, prefix lengths 2 and 3 merge to 3. Key pointers are
  // appended only while not every property is already covered.
  void merge(const Annotations& o) {
    all_properties = all_properties || o.all_properties;
    if (!all_properties) properties.insert(properties.end(), o.properties.begin(), o.properties.end());
    all_items = all_items || o.all_items;
    prefix_items = std::max(prefix_items, o.prefix_items);
    contains_items.insert(contains_items.end(), o.contains_items.begin(), o.contains_items.end());
  }
};

// An integer-kind number satisfies both "number" and "integer". A float satisfies "integer" only
// when it has no fraction, so 2.0 matches and 2.5 does not. Any other value type matches nothing.
bool type_matches(std::uint8_t mask, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return mask & kTypeNull;
    case Json::value_t::boolean: return mask & kTypeBoolean;
    case Json::value_t::object: return mask & kTypeObject;
    case Json::value_t::array: return mask & kTypeArray;
    case Json::value_t::string: return mask & kTypeString;
    case Json::value_t::number_float:
      return (mask & kTypeNumber) || ((mask & kTypeInteger) && is_integer(v));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return mask & (kTypeNumber | kTypeInteger);
    default: return false;
  }
}

// Builds the type names in the table's fixed order, each quoted and comma separated. For example,
// a mask with string and null gives "null", "string". An empty mask gives an empty string.
std::string type_list(std::uint8_t mask) {
  static const std::pair<std::uint8_t, const char*> kNames[] = {
      {kTypeNull, "null"},     {kTypeBoolean, "boolean"}, {kTypeObject, "object"}, {kTypeArray, "array"},
      {kTypeNumber, "number"}, {kTypeString, "string"},   {kTypeInteger, "integer"}};
  std::string out;
  for (auto [bit, name] : kNames) {
    if (!(mask & bit)) continue;
    if (!out.empty()) out += ", ";
    out += std::string("\"") + name + "\"";
  }
  return out;
}

// When both numbers are integer kinds, the remainder is taken exactly in 128 bits, which holds any
// int64 or uint64. Otherwise doubles are used. An exact zero fmod passes, else the quotient must
// lie within a relative 1e-12 of an integer. For 0.3 and 0.1, fmod is about 0.0999 and not zero,
// but the quotient 2.9999999999999996 is within 3e-12 of 3, so it passes. A quotient that
// overflows to infinity fails.
bool is_multiple_of(const Json& value, const Json& divisor) {
  if (value.is_number_integer() && divisor.is_number_integer()) {
    auto wide = [](const Json& j) -> __int128 {
      return j.is_number_unsigned() ? static_cast<__int128>(j.get<std::uint64_t>())
                                    : static_cast<__int128>(j.get<std::int64_t>());
    };
    __int128 d = wide(divisor);
    return d != 0 && wide(value) % d == 0;
  }
  double x = value.get<double>(), m = divisor.get<double>();
  if (std::fmod(x, m) == 0) return true;
  double q = x / m;
  if (!std::isfinite(q)) return false;
  return std::abs(q - std::nearbyint(q)) <= 1e-12 * std::max(1.0, std::abs(q));
}

// Appends "/token" to a path for the life of the guard; a null path is a no-op.
class PathGuard {
 public:
  PathGuard(std::string* path, std::string_view token) : path_(path) {
    if (!path_) return;
    // Remembers the length before appending, so the destructor trims back exactly. Nested guards
    // therefore unwind in reverse order.
    size_ = path_->size();
    *path_ += '/';
    *path_ += escape_pointer_token(token);
  }
  PathGuard(std::string* path, std::size_t index) : path_(path) {
    if (!path_) return;
    size_ = path_->size();
    *path_ += '/';
    *path_ += std::to_string(index);
  }
  ~PathGuard() {
    if (path_) path_->resize(size_);
  }
  // Copying is disabled so that two guards can never trim the same path.
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  std::string* path_;
  std::size_t size_ = 0;
};

// Holds the mutable state of one validation walk over one instance.
class Evaluator {
 public:
  explicit Evaluator(std::vector<ValidationIssue>* errors) : errors_(errors) {}

  // Returns whether inst is valid under n. When ann is non-null, the annotations of this node and
  // its passing in-place subschemas are added into it for the caller.
  bool eval(const Node& n, const Json& inst, Annotations* ann) {
    // The limit is tested before the counter is raised, so a self-nesting schema produces an error
    // instead of exhausting the stack.
    if (depth_ >= kMaxEvaluationDepth) {
      fail(n, "", "the schema nests deeper than " + std::to_string(kMaxEvaluationDepth) +
                      " levels while validating this value");
      return false;
    }
    struct DepthGuard {
      int& d;
      explicit DepthGuard(int& depth) : d(depth) { ++d; }
      ~DepthGuard() { --d; }
    } depth_guard(depth_);
    // A true schema accepts everything and a false schema rejects everything. Neither produces
    // annotations.
    if (n.is_boolean) {
      if (!n.boolean_value) fail(n, "", preview(inst) + " is not allowed here (the schema is false)");
      return n.boolean_value;
    }
    // A resource is pushed only when it differs from the current top, so nested nodes of one
    // resource do not grow the stack. The stack runs outermost first, which is the order
    // dynamic_target searches.
    const bool pushed = scope_.empty() || scope_.back() != n.resource;
    if (pushed) scope_.push_back(n.resource);
    struct ScopeGuard {
      std::vector<const Resource*>& s;
      bool on;
      ~ScopeGuard() {
        if (on) s.pop_back();
      }
    } scope_guard{scope_, pushed};

    Annotations local;
    // Uses the caller's collector if there is one. Otherwise a local one is used only when
    // n.needs_annotations() asks for it, so this node's own unevaluated keywords still see what
    // its siblings covered. With neither, collection is skipped.
    Annotations* acc = ann ? ann : (n.needs_annotations() ? &local : nullptr);
    bool ok = true;
// Without an error list the first failure returns at once. With a list every check still runs, so
// all issues are gathered.
#define TAZU_CHECK(expr)        \
  do {                          \
    if (!(expr)) {              \
      ok = false;               \
      if (!errors_) return false; \
    }                           \
  } while (0)

    // References and applicators run before check_object and check_array. Their annotations must
    // already be in acc when the unevaluated keywords look at it.
    if (n.ref) TAZU_CHECK(follow(n, *n.ref, "$ref", inst, acc));
    if (n.dynamic_ref) TAZU_CHECK(follow(n, dynamic_target(n), "$dynamicRef", inst, acc));
    TAZU_CHECK(check_any(n, inst));
    if (inst.is_number()) TAZU_CHECK(check_number(n, inst));
    else if (inst.is_string()) TAZU_CHECK(check_string(n, inst));
    TAZU_CHECK(check_applicators(n, inst, acc));
    if (inst.is_object()) TAZU_CHECK(check_object(n, inst, acc));
    else if (inst.is_array()) TAZU_CHECK(check_array(n, inst, acc));
#undef TAZU_CHECK
    return ok;
  }

 private:
  // Null while evaluating quietly. In that case fail records nothing and the checks return on
  // their first failure.
  std::vector<ValidationIssue>* errors_;
  std::vector<const Resource*> scope_;
  // Pairs of (reference target, instance address) currently being followed, used by follow to spot
  // loops.
  std::vector<std::pair<const Node*, const Json*>> refs_;
  std::string instance_path_;
  std::string keyword_path_;
  int depth_ = 0;

  // Returning null in quiet mode turns every PathGuard into a no-op, so no string work is done for
  // locations nobody reads.
  std::string* kw_path() { return errors_ ? &keyword_path_ : nullptr; }
  std::string* in_path() { return errors_ ? &instance_path_ : nullptr; }

  // Fills three locations. The instance path, the keyword path as actually walked (including
  // "$ref" steps), and the absolute location built from the node's resource uri and pointer. For
  // resource "U", pointer "/properties/a" and keyword "minimum", the absolute location is
  // "U#/properties/a/minimum". An empty keyword, used for false schemas and the depth limit, adds
  // no token.
  void fail(const Node& n, std::string_view keyword, std::string message) {
    if (!errors_) return;
    ValidationIssue issue;
    issue.instance_location = instance_path_;
    issue.keyword_location = keyword_path_;
    issue.absolute_keyword_location = n.resource->uri + "#" + n.pointer;
    if (!keyword.empty()) {
      std::string token = "/" + escape_pointer_token(keyword);
      issue.keyword_location += token;
      issue.absolute_keyword_location += token;
    }
    issue.keyword = std::string(keyword);
    issue.message = std::move(message);
    errors_->push_back(std::move(issue));
  }

  // Evaluates without recording errors: for subschemas whose failure is the
  // parent keyword's business (anyOf branches, not, if, contains, ...).
  bool quiet(const Node& n, const Json& inst, Annotations* ann) {
    auto* saved = errors_;
    // Clearing the pointer also puts the subtree into stop-at-first-failure mode. The saved list
    // is restored afterwards.
    errors_ = nullptr;
    bool r = eval(n, inst, ann);
    errors_ = saved;
    return r;
  }

  // The child writes into a temporary collector, which is merged only when the child passes. A
  // failing branch therefore contributes no annotations.
  bool in_place(const Node& child, const Json& inst, Annotations* acc, bool silent) {
    Annotations tmp;
    bool r = silent ? quiet(child, inst, acc ? &tmp : nullptr) : eval(child, inst, acc ? &tmp : nullptr);
    if (r && acc) acc->merge(tmp);
    return r;
  }

  // When the reference is dynamic, the outermost resource in scope that defines the anchor name
  // wins. For scope [A, B] where both define it, A's node is used. Otherwise, or when no resource
  // has the anchor, the static target resolved at compile time is used.
  const Node& dynamic_target(const Node& n) {
    if (!n.dynamic_ref_anchor.empty()) {
      for (const Resource* r : scope_) {
        auto it = r->dynamic_anchors.find(n.dynamic_ref_anchor);
        if (it != r->dynamic_anchors.end()) return *it->second;
      }
    }
    return *n.dynamic_ref;
  }

  bool follow(const Node& n, const Node& target, std::string_view keyword, const Json& inst,
              Annotations* acc) {
    // A target already being followed for the very same instance value means a cycle that consumes
    // nothing, as with a root schema {"$ref": "#"}. Values are compared by address, so an equal
    // value at another location is not treated as a loop.
    for (auto& [node, value] : refs_) {
      if (node == &target && value == &inst) {
        fail(n, keyword, "the reference loops back to itself without consuming any of the value");
        return false;
      }
    }
    refs_.emplace_back(&target, &inst);
    PathGuard g(kw_path(), keyword);
    bool r = in_place(target, inst, acc, false);
    refs_.pop_back();
    return r;
  }

  // Covers the keywords that apply to every instance type: type, const and enum.
  bool check_any(const Node& n, const Json& inst) {
    bool ok = true;
    if (n.type_mask && !type_matches(n.type_mask, inst)) {
      fail(n, "type", preview(inst) + " is not of type " + type_list(n.type_mask));
      ok = false;
      if (!errors_) return false;
    }
    // json_equal treats 1 and 1.0 as equal and ignores member order, for both const and enum.
    if (n.const_value && !json_equal(*n.const_value, inst)) {
      fail(n, "const", preview(inst) + " is not equal to the constant " + preview(*n.const_value));
      ok = false;
      if (!errors_) return false;
    }
    if (n.enum_values) {
      bool found = std::any_of(n.enum_values->begin(), n.enum_values->end(),
                               [&](const Json& e) { return json_equal(e, inst); });
      if (!found) {
        fail(n, "enum", preview(inst) + " is not one of " + preview(*n.enum_values));
        ok = false;
      }
    }
    return ok;
  }

  bool check_number(const Node& n, const Json& inst) {
    bool ok = true;
    // compare_numbers gives -1, 0 or 1 for inst against the limit, and pred decides which results
    // pass. With inst 10, "maximum" 10 gives c = 0 and passes. "exclusiveMaximum" 10 requires c <
    // 0 and fails. Once a check has failed in quiet mode, the remaining ones are skipped.
    auto check = [&](const Json* limit, std::string_view keyword, auto pred, const char* words) {
      if (!limit || (!ok && !errors_)) return;
      if (!pred(compare_numbers(inst, *limit))) {
        fail(n, keyword, preview(inst) + " is " + words + " " + preview(*limit));
        ok = false;
      }
    };
    check(n.maximum, "maximum", [](int c) { return c <= 0; }, "greater than the maximum of");
    check(n.exclusive_maximum, "exclusiveMaximum", [](int c) { return c < 0; },
          "greater than or equal to the exclusive maximum of");
    check(n.minimum, "minimum", [](int c) { return c >= 0; }, "less than the minimum of");
    check(n.exclusive_minimum, "exclusiveMinimum", [](int c) { return c > 0; },
          "less than or equal to the exclusive minimum of");
    if (n.multiple_of && (ok || errors_) && !is_multiple_of(inst, *n.multiple_of)) {
      fail(n, "multipleOf", preview(inst) + " is not a multiple of " + preview(*n.multiple_of));
      ok = false;
    }
    return ok;
  }

  bool check_string(const Node& n, const Json& inst) {
    // Lengths are counted in code points, not bytes, so a two-byte "é" has length 1.
    const std::string& s = inst.get_ref<const std::string&>();
    bool ok = true;
    if (n.max_length || n.min_length) {
      std::size_t len = utf8_length(s);
      if (n.max_length && len > *n.max_length) {
        fail(n, "maxLength", preview(inst) + " is longer than " + std::to_string(*n.max_length) +
                                 " characters");
        ok = false;
        if (!errors_) return false;
      }
      if (n.min_length && len < *n.min_length) {
        fail(n, "minLength", preview(inst) + " is shorter than " + std::to_string(*n.min_length) +
                                 " characters");
        ok = false;
        if (!errors_) return false;
      }
    }
    // The pattern is searched for, not fully matched, so it matches anywhere in the string unless
    // it is anchored. A kError outcome gets its own message but still counts as a failure.
    if (n.pattern) {
      RegexOutcome r = n.pattern->search(s);
      if (r != RegexOutcome::kMatch) {
        fail(n, "pattern", r == RegexOutcome::kError
                               ? preview(inst) + " could not be matched against the pattern \"" +
                                     n.pattern->pattern() + "\" (match limit reached or invalid UTF-8)"
                               : preview(inst) + " does not match the pattern \"" + n.pattern->pattern() + "\"");
        ok = false;
        if (!errors_) return false;
      }
    }
    // format_asserts is set at compile time. Otherwise "format" is only an annotation and is never
    // checked here.
    if (n.format_asserts && !check_format(n.format, inst)) {
      fail(n, "format", preview(inst) + " is not a valid \"" + n.format + "\"");
      ok = false;
    }
    return ok;
  }

  bool check_applicators(const Node& n, const Json& inst, Annotations* acc) {
    bool ok = true;
    // Every allOf branch reports its own errors under "/allOf/i". The annotations of passing
    // branches merge into acc.
    if (!n.all_of.empty()) {
      PathGuard g(kw_path(), "allOf");
      for (std::size_t i = 0; i < n.all_of.size(); ++i) {
        PathGuard gi(kw_path(), i);
        if (!in_place(*n.all_of[i], inst, acc, false)) {
          ok = false;
          if (!errors_) return false;
        }
      }
    }
    // Branches run quietly, so a failure produces one combined message. While annotations are
    // being gathered every branch is tried, because each passing branch adds annotations.
    // Otherwise the loop stops at the first branch that passes.
    if (!n.any_of.empty()) {
      bool any = false;
      for (const Node* c : n.any_of) {
        if (in_place(*c, inst, acc, true)) {
          any = true;
          if (!acc) break;
        }
      }
      if (!any) {
        fail(n, "anyOf", preview(inst) + " is not valid under any of the schemas in anyOf");
        ok = false;
        if (!errors_) return false;
      }
    }
    if (!n.one_of.empty()) {
      std::vector<std::size_t> passed;
      Annotations chosen;
      // The loop stops after two passes, which is enough to know that oneOf fails. Only the last
      // passing branch's annotations are kept, and they are merged only when exactly one branch
      // passed. If branches 0 and 2 pass, the message names indexes 0 and 2.
      for (std::size_t i = 0; i < n.one_of.size() && passed.size() < 2; ++i) {
        Annotations tmp;
        if (quiet(*n.one_of[i], inst, acc ? &tmp : nullptr)) {
          passed.push_back(i);
          chosen = std::move(tmp);
        }
      }
      if (passed.size() == 1) {
        if (acc) acc->merge(chosen);
      } else {
        fail(n, "oneOf", passed.empty()
                             ? preview(inst) + " is not valid under any of the schemas in oneOf"
                             : preview(inst) + " is valid under more than one of the schemas in oneOf "
                                               "(indexes " + std::to_string(passed[0]) + " and " +
                                   std::to_string(passed[1]) + ")");
        ok = false;
        if (!errors_) return false;
      }
    }
    // Evaluated without a collector, so nothing under "not" ever yields annotations.
    if (n.not_ && quiet(*n.not_, inst, nullptr)) {
      fail(n, "not", preview(inst) + " must not be valid under the schema in not");
      ok = false;
      if (!errors_) return false;
    }
    if (n.if_) {
      // The condition runs quietly, so its errors are never reported, but its annotations merge
      // when it passes. A missing then or else branch imposes nothing.
      bool cond = in_place(*n.if_, inst, acc, true);
      const Node* branch = cond ? n.then_ : n.else_;
      if (branch) {
        PathGuard g(kw_path(), cond ? "then" : "else");
        if (!in_place(*branch, inst, acc, false)) {
          ok = false;
          if (!errors_) return false;
        }
      }
    }
    return ok;
  }

  bool check_object(const Node& n, const Json& obj, Annotations* acc) {
    bool ok = true;
#define TAZU_FAIL()               \
  do {                            \
    ok = false;                   \
    if (!errors_) return false;   \
  } while (0)
    if (n.max_properties && obj.size() > *n.max_properties) {
      fail(n, "maxProperties", "the object has more than " + std::to_string(*n.max_properties) + " properties");
      TAZU_FAIL();
    }
    if (n.min_properties && obj.size() < *n.min_properties) {
      fail(n, "minProperties", "the object has fewer than " + std::to_string(*n.min_properties) + " properties");
      TAZU_FAIL();
    }
    // Short lists are checked by direct lookup. Longer lists use required_index in one pass over
    // the members, and counting the names found lets a complete object skip the reporting loop.
    if (n.required.size() <= 4) {
      for (const auto& name : n.required) {
        if (!obj.contains(name)) {
          fail(n, "required", "the required property \"" + name + "\" is missing");
          TAZU_FAIL();
        }
      }
    } else {
      // One pass over the members instead of a linear search per name.
      std::vector<bool> present(n.required.size(), false);
      std::size_t found = 0;
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        auto r = n.required_index.find(it.key());
        if (r != n.required_index.end() && !present[r->second]) {
          present[r->second] = true;
          ++found;
        }
      }
      if (found < n.required.size()) {
        for (std::size_t i = 0; i < n.required.size(); ++i) {
          if (present[i]) continue;
          fail(n, "required", "the required property \"" + n.required[i] + "\" is missing");
          TAZU_FAIL();
        }
      }
    }
    // For each trigger name that is present, every listed name must also be present. Absent
    // triggers are skipped.
    for (const auto& [name, deps] : n.dependent_required) {
      if (!obj.contains(name)) continue;
      for (const auto& dep : deps) {
        if (!obj.contains(dep)) {
          fail(n, "dependentRequired",
               "the property \"" + dep + "\" is required when \"" + name + "\" is present");
          TAZU_FAIL();
        }
      }
    }
    if (!n.dependent_schemas.empty()) {
      PathGuard g(kw_path(), "dependentSchemas");
      for (const auto& d : n.dependent_schemas) {
        if (!obj.contains(d.name)) continue;
        PathGuard gd(kw_path(), d.name);
        // Applied in place to the whole object, so the annotations of a passing dependent schema
        // count as evaluated.
        if (!in_place(*d.node, obj, acc, false)) TAZU_FAIL();
      }
    }
    if (n.property_names) {
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Each key is wrapped as a JSON string and checked quietly, giving one message per
        // rejected name.
        if (!quiet(*n.property_names, Json(it.key()), nullptr)) {
          fail(n, "propertyNames",
               "the property name \"" + it.key() + "\" is not valid under the schema in propertyNames");
          TAZU_FAIL();
        }
      }
    }
    const bool member_keywords = !n.properties.empty() || !n.pattern_properties.empty() ||
                                 n.additional_properties;
    if (member_keywords) {
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& key = it.key();
        bool matched = false;
        // A key may match "properties" and several "patternProperties" at once, and every matching
        // schema is applied. Member schemas get no collector, because their annotations concern
        // the member and not this object.
        if (!n.properties.empty()) {
          auto p = n.property_index.find(key);
          if (p != n.property_index.end()) {
            matched = true;
            PathGuard gk(kw_path(), "properties");
            PathGuard gn(kw_path(), key);
            PathGuard gi(in_path(), key);
            if (!eval(*p->second, it.value(), nullptr)) TAZU_FAIL();
          }
        }
        for (std::size_t i = 0; i < n.pattern_properties.size(); ++i) {
          const auto& pp = n.pattern_properties[i];
          if (pp.regex.search(key) != RegexOutcome::kMatch) continue;
          matched = true;
          PathGuard gk(kw_path(), "patternProperties");
          PathGuard gn(kw_path(), pp.regex.pattern());
          PathGuard gi(in_path(), key);
          if (!eval(*pp.node, it.value(), nullptr)) TAZU_FAIL();
        }
        // Matched keys are recorded by address for "unevaluatedProperties". "additionalProperties"
        // applies only to keys that nothing matched.
        if (matched) {
          if (acc && !acc->all_properties) acc->properties.push_back(&key);
          continue;
        }
        if (n.additional_properties) {
          // A false "additionalProperties" is reported directly with a specific message instead of
          // evaluating a false schema. In error mode, continue moves on to the next key.
          if (n.additional_properties->is_boolean && !n.additional_properties->boolean_value) {
            fail(n, "additionalProperties", "the additional property \"" + key + "\" is not allowed");
            TAZU_FAIL();
            continue;
          }
          PathGuard gk(kw_path(), "additionalProperties");
          PathGuard gi(in_path(), key);
          if (!eval(*n.additional_properties, it.value(), nullptr)) TAZU_FAIL();
        }
      }
      // "additionalProperties" covers every member left unmatched, so the whole object now counts
      // as evaluated.
      if (n.additional_properties && acc) acc->all_properties = true;
    }
    // Skipped when siblings already covered every member. Keys are compared by the addresses that
    // properties collected, which works because every in-place subschema walked this same object.
    if (n.unevaluated_properties && acc && !acc->all_properties) {
      std::unordered_set<const std::string*> seen(acc->properties.begin(), acc->properties.end());
      for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& key = it.key();
        if (seen.count(&key)) continue;
        const Node& u = *n.unevaluated_properties;
        if (u.is_boolean && !u.boolean_value) {
          fail(n, "unevaluatedProperties", "the unevaluated property \"" + key + "\" is not allowed");
          TAZU_FAIL();
          continue;
        }
        PathGuard gk(kw_path(), "unevaluatedProperties");
        PathGuard gi(in_path(), key);
        if (!eval(u, it.value(), nullptr)) TAZU_FAIL();
      }
      acc->all_properties = true;
    }
#undef TAZU_FAIL
    return ok;
  }

  bool check_array(const Node& n, const Json& arr, Annotations* acc) {
    bool ok = true;
#define TAZU_FAIL()               \
  do {                            \
    ok = false;                   \
    if (!errors_) return false;   \
  } while (0)
    const std::size_t size = arr.size();
    if (n.max_items && size > *n.max_items) {
      fail(n, "maxItems", "the array has more than " + std::to_string(*n.max_items) + " items");
      TAZU_FAIL();
    }
    if (n.min_items && size < *n.min_items) {
      fail(n, "minItems", "the array has fewer than " + std::to_string(*n.min_items) + " items");
      TAZU_FAIL();
    }
    // Items are grouped by json_hash and confirmed with json_equal, so only colliding items are
    // compared. The first equal pair is reported and the scan stops in both modes. For example,
    // [1, 2, 1.0] reports items 0 and 2.
    if (n.unique_items && size > 1) {
      std::unordered_multimap<std::size_t, std::size_t> seen;
      seen.reserve(size);
      for (std::size_t i = 0; i < size; ++i) {
        std::size_t h = json_hash(arr[i]);
        auto [lo, hi] = seen.equal_range(h);
        bool dup = false;
        for (auto it = lo; it != hi; ++it) {
          if (json_equal(arr[it->second], arr[i])) {
            fail(n, "uniqueItems", "the array items " + std::to_string(it->second) + " and " +
                                       std::to_string(i) + " are equal");
            dup = true;
            break;
          }
        }
        if (dup) {
          TAZU_FAIL();
          break;
        }
        seen.emplace(h, i);
      }
    }
    // Only as many items as both the schema list and the array allow are checked. With 3 prefix
    // schemas and 2 items, 2 are checked and the annotation records 2.
    std::size_t prefix = std::min(n.prefix_items.size(), size);
    for (std::size_t i = 0; i < prefix; ++i) {
      PathGuard gk(kw_path(), "prefixItems");
      PathGuard gn(kw_path(), i);
      PathGuard gi(in_path(), i);
      if (!eval(*n.prefix_items[i], arr[i], nullptr)) TAZU_FAIL();
    }
    if (acc && prefix > 0) acc->prefix_items = std::max(acc->prefix_items, prefix);
    if (n.items) {
      for (std::size_t i = prefix; i < size; ++i) {
        // A false "items" fails once, naming the prefix length. For example, prefixItems of 2 on a
        // 3-item array gives "at most 2 items". Items from index prefix onward are otherwise each
        // evaluated.
        if (n.items->is_boolean && !n.items->boolean_value) {
          fail(n, "items", "the array may hold at most " + std::to_string(prefix) + " items");
          TAZU_FAIL();
          break;
        }
        PathGuard gk(kw_path(), "items");
        PathGuard gi(in_path(), i);
        if (!eval(*n.items, arr[i], nullptr)) TAZU_FAIL();
      }
      if (acc) acc->all_items = true;
    }
    if (n.contains) {
      std::uint64_t matches = 0;
      const bool bounded = n.max_contains.has_value();
      // Every item is checked quietly and matches are counted. The loop stops early only when no
      // annotations, no maxContains and no error list are needed, and the minimum has been
      // reached.
      for (std::size_t i = 0; i < size; ++i) {
        if (quiet(*n.contains, arr[i], nullptr)) {
          ++matches;
          if (acc) acc->contains_items.push_back(i);
          else if (!bounded && !errors_ && matches >= n.min_contains.value_or(1)) break;
        }
      }
      // The minimum defaults to 1. An explicit "minContains" is named in the error and 0 never
      // fails. With "minContains" 3 and one match, the message says 1 item, fewer than 3.
      std::uint64_t min = n.min_contains.value_or(1);
      if (matches < min) {
        fail(n, min == 0 || n.min_contains ? "minContains" : "contains",
             min == 1 && !n.min_contains
                 ? "the array does not contain an item valid under the schema in contains"
                 : "the array contains " + std::to_string(matches) +
                       " items valid under the schema in contains, fewer than " + std::to_string(min));
        TAZU_FAIL();
      }
      if (n.max_contains && matches > *n.max_contains) {
        fail(n, "maxContains", "the array contains " + std::to_string(matches) +
                                   " items valid under the schema in contains, more than " +
                                   std::to_string(*n.max_contains));
        TAZU_FAIL();
      }
    }
    // Indexes below prefix_items and those that matched contains are marked evaluated. Every other
    // index goes to "unevaluatedItems". With 5 items, prefix 2 and contains [3], items 2 and 4 are
    // checked.
    if (n.unevaluated_items && acc && !acc->all_items) {
      std::vector<bool> evaluated(size, false);
      for (std::size_t i = 0; i < std::min(acc->prefix_items, size); ++i) evaluated[i] = true;
      for (std::size_t i : acc->contains_items)
        if (i < size) evaluated[i] = true;
      const Node& u = *n.unevaluated_items;
      for (std::size_t i = 0; i < size; ++i) {
        if (evaluated[i]) continue;
        if (u.is_boolean && !u.boolean_value) {
          fail(n, "unevaluatedItems", "the unevaluated array item " + std::to_string(i) + " is not allowed");
          TAZU_FAIL();
          continue;
        }
        PathGuard gk(kw_path(), "unevaluatedItems");
        PathGuard gi(in_path(), i);
        if (!eval(u, arr[i], nullptr)) TAZU_FAIL();
      }
      acc->all_items = true;
    }
#undef TAZU_FAIL
    return ok;
  }
};

}  // namespace

// Each call uses a fresh Evaluator, and the walk starts at the root with no collector. With an
// error list, the result is also true only if that list is empty after the walk.
bool evaluate(const SchemaGraph& graph, const Json& instance, std::vector<ValidationIssue>* errors) {
  Evaluator evaluator(errors);
  bool ok = evaluator.eval(*graph.root(), instance, nullptr);
  return ok && (!errors || errors->empty());
}

}  // namespace tazu::json::detail
