/*
 * Implements Value's factories, conversions, truth, printing and equality, along with Dict's
 * ordered storage, Object's default behaviour and Arguments' lookups. Each factory wraps its
 * payload in a shared const box held in the variant. kind() is the variant's index, so the order
 * of the variant's alternatives must match the Kind enum. Dict keeps its entries in a vector,
 * which gives iteration order, and adds a hash index only once it grows large. Arguments::get
 * marks keywords as consumed, so check_consumed is only meaningful after every get or require has
 * run.
 */
#include "tazu/jinja/value.hpp"

#include <cmath>

#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"
#include "tazu/jinja/function.hpp"

namespace tazu::jinja {

namespace {
// A Dict with up to 12 entries is searched linearly; when the 13th entry is added, set builds the
// hash index.
constexpr std::size_t kIndexThreshold = 12;
}

// The returned pointer points into entries_, so a later set that grows the vector, or any erase,
// can leave it dangling.
const Value* Dict::find(std::string_view key) const {
  if (!index_.empty()) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

void Dict::set(std::string key, Value value) {
  if (const Value* existing = find(key)) {
    // set is non-const, so entries_ is mutable here and casting away const is sound. Replacing the
    // value in place keeps the key at its original position.
    const_cast<Value&>(*existing) = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // Once an index exists, each new key only adds its position. Otherwise the first time the size
  // passes the threshold (size 13) the whole index is built.
  if (!index_.empty())
    index_.emplace(entries_.back().first, entries_.size() - 1);
  else if (entries_.size() > kIndexThreshold)
    reindex();
}

// The key is searched linearly even when an index exists.
bool Dict::erase(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      // Erasing shifts every later entry down by one, so the stored positions go stale. The index
      // is rebuilt, or left empty if 12 or fewer entries remain.
      index_.clear();
      if (entries_.size() > kIndexThreshold) reindex();
      return true;
    }
  }
  return false;
}

void Dict::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

Value Value::undefined(std::string hint, bool unsafe) {
  Value v;
  // The hint is held by a shared pointer so that copies of the undefined value stay cheap. A
  // default-constructed Value has a null hint.
  v.data_ = UndefinedBox{std::make_shared<const std::string>(std::move(hint)), unsafe};
  return v;
}

Value Value::markup(std::string text) {
  Value v;
  v.data_ = std::make_shared<const StringBox>(StringBox{std::move(text), true});
  return v;
}

bool Value::is_markup() const noexcept { return is_string() && std::get<StringPtr>(data_)->markup; }

bool Value::undefined_is_unsafe() const { return std::get<UndefinedBox>(data_).unsafe; }

Value Value::list(List items, bool tuple) {
  Value v;
  v.data_ = std::make_shared<const ListBox>(ListBox{std::move(items), tuple});
  return v;
}

Value Value::dict(Dict d) {
  Value v;
  v.data_ = std::make_shared<const Dict>(std::move(d));
  return v;
}

Value Value::function(Function f, std::string name) {
  Value v;
  v.data_ = std::make_shared<const FunctionBox>(FunctionBox{std::move(f), std::move(name)});
  return v;
}

Value Value::object(std::shared_ptr<Object> o) {
  Value v;
  v.data_ = std::move(o);
  return v;
}

// Converts recursively, following the JSON nesting; objects keep the key order in which the Json
// iterates them.
Value Value::from_json(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return Value(nullptr);
    case Json::value_t::boolean:
      return Value(j.get<bool>());
    case Json::value_t::number_integer:
      return Value(j.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      // Unsigned values above INT64_MAX become doubles and can lose precision; for example, 2^64-1
      // becomes 1.8446744073709552e19.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
      return Value(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float:
      return Value(j.get<double>());
    case Json::value_t::string:
      return Value(j.get_ref<const std::string&>());
    case Json::value_t::array: {
      List items;
      items.reserve(j.size());
      for (const auto& e : j) items.push_back(from_json(e));
      return list(std::move(items));
    }
    case Json::value_t::object: {
      Dict d;
      for (auto it = j.begin(); it != j.end(); ++it) d.set(it.key(), from_json(it.value()));
      return dict(std::move(d));
    }
    // Any other JSON type (such as a discarded value) becomes none.
    default:
      return Value(nullptr);
  }
}

Json Value::to_json() const {
  switch (kind()) {
    case Kind::None:
      return nullptr;
    case Kind::Bool:
      // A Bool becomes a JSON boolean, not the number 0 or 1, even though it compares equal to 0
      // or 1.
      return as_bool();
    case Kind::Int:
      return std::get<std::int64_t>(data_);
    case Kind::Float:
      return std::get<double>(data_);
    case Kind::String:
      return as_string();
    case Kind::List: {
      Json a = Json::array();
      for (const auto& e : as_list()) a.push_back(e.to_json());
      return a;
    }
    case Kind::Dict: {
      Json o = Json::object();
      for (const auto& [k, v] : as_dict().entries()) o[k] = v.to_json();
      return o;
    }
    default:
      throw TemplateRuntimeError("Object of type " + type_name() + " is not JSON serializable");
  }
}

bool Value::is_tuple() const noexcept { return is_list() && std::get<ListPtr>(data_)->tuple; }

bool Value::is_callable() const noexcept {
  return is_function() || (is_object() && as_object()->callable());
}

// Only Int and Bool are accepted; any other kind, including Float, makes std::get throw
// std::bad_variant_access.
std::int64_t Value::as_int() const {
  if (is_bool()) return as_bool() ? 1 : 0;
  return std::get<std::int64_t>(data_);
}

double Value::as_double() const {
  if (is_float()) return std::get<double>(data_);
  return static_cast<double>(as_int());
}

// For a default-constructed undefined value the hint is null, so a static empty string is returned
// instead.
const std::string& Value::undefined_hint() const {
  static const std::string empty;
  const auto& box = std::get<UndefinedBox>(data_);
  return box.hint ? *box.hint : empty;
}

bool Value::truthy() const {
  switch (kind()) {
    case Kind::Undefined:
    case Kind::None:
      return false;
    case Kind::Bool:
      return as_bool();
    case Kind::Int:
      return as_int() != 0;
    case Kind::Float:
      return as_double() != 0.0;
    case Kind::String:
      return !as_string().empty();
    case Kind::List:
      return !as_list().empty();
    case Kind::Dict:
      return !as_dict().empty();
    default:
      // Functions and objects are always true.
      return true;
  }
}

// Only top-level strings print unquoted. Strings inside a list print quoted through repr, so ["a"]
// prints as ['a'].
std::string Value::str() const {
  switch (kind()) {
    case Kind::Undefined:
      return {};
    case Kind::String:
      return as_string();
    default:
      return repr();
  }
}

std::string Value::repr() const {
  switch (kind()) {
    case Kind::Undefined:
      return "Undefined";
    case Kind::None:
      return "None";
    case Kind::Bool:
      return as_bool() ? "True" : "False";
    case Kind::Int:
      return std::to_string(as_int());
    case Kind::Float:
      return detail::repr_float(as_double());
    case Kind::String:
      return detail::repr_string(as_string());
    case Kind::List: {
      bool tuple = is_tuple();
      std::string out = tuple ? "(" : "[";
      const auto& items = as_list();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i].repr();
      }
      // A one-element tuple gets a trailing comma, for example (1,), so that it does not read as a
      // plain parenthesised value.
      if (tuple && items.size() == 1) out += ",";
      out += tuple ? ")" : "]";
      return out;
    }
    case Kind::Dict: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : as_dict().entries()) {
        if (!first) out += ", ";
        first = false;
        out += detail::repr_string(k) + ": " + v.repr();
      }
      return out + "}";
    }
    case Kind::Function:
      return "<function " + function_name() + ">";
    case Kind::Object:
      return as_object()->repr();
  }
  return {};
}

std::string Value::type_name() const {
  switch (kind()) {
    case Kind::Undefined:
      return "Undefined";
    case Kind::None:
      return "NoneType";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::String:
      return "str";
    case Kind::List:
      return is_tuple() ? "tuple" : "list";
    case Kind::Dict:
      return "dict";
    case Kind::Function:
      return "function";
    case Kind::Object:
      return as_object()->type_name();
  }
  return {};
}

bool operator==(const Value& a, const Value& b) {
  using K = Value::Kind;
  // Numbers are compared before kinds are checked, so Bool, Int and Float compare with each other.
  // If either side is Float, both are compared as doubles (true == 1.0). Two ints are compared
  // exactly as int64, which avoids double rounding: 2^53+1 differs from 2^53.
  if (a.is_number() && b.is_number()) {
    if (a.is_float() || b.is_float()) return a.as_double() == b.as_double();
    return a.as_int() == b.as_int();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case K::Undefined:
    case K::None:
      return true;
    case K::String:
      // The markup flag is ignored, so a safe text equals the same plain text.
      return a.as_string() == b.as_string();
    case K::List: {
      // A tuple never equals a list, even with the same items: (1,) != [1].
      if (a.is_tuple() != b.is_tuple()) return false;
      const auto& x = a.as_list();
      const auto& y = b.as_list();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!(x[i] == y[i])) return false;
      return true;
    }
    case K::Dict: {
      const auto& x = a.as_dict();
      const auto& y = b.as_dict();
      // Key order is ignored. With equal sizes, every key of x must be found in y with an equal
      // value.
      if (x.size() != y.size()) return false;
      for (const auto& [k, v] : x.entries()) {
        const Value* o = y.find(k);
        if (!o || !(*o == v)) return false;
      }
      return true;
    }
    case K::Function:
      // Functions compare by identity of the shared box. A copied Value equals its source, but two
      // functions built separately are unequal even when they wrap the same callable.
      return &a.as_function() == &b.as_function();
    case K::Object:
      return a.as_object() == b.as_object();
    default:
      return false;
  }
}

// Returns an undefined value carrying the message, rather than throwing. The error is raised only
// if the template then uses the value.
Value Object::attribute(std::string_view name) const {
  return Value::undefined("'" + type_name() + " object' has no attribute '" + std::string(name) + "'");
}

bool Object::set_attribute(std::string_view, Value) { return false; }

Value Object::call(Arguments&, CallContext&) {
  throw TemplateRuntimeError("'" + type_name() + "' object is not callable");
}

std::string Object::repr() const { return "<" + type_name() + " object>"; }

Value Arguments::get(std::size_t index, std::string_view name, Value fallback) {
  // A positional argument at `index` takes precedence over a keyword of the same name and marks
  // nothing as consumed.
  if (index < positional.size()) return positional[index];
  // consumed_ grows lazily because callers fill `keywords` directly after construction. Only the
  // first keyword with a matching name is consumed.
  if (consumed_.size() < keywords.size()) consumed_.resize(keywords.size(), false);
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i].first == name) {
      consumed_[i] = true;
      return keywords[i].second;
    }
  }
  return fallback;
}

Value Arguments::require(std::size_t index, std::string_view name, std::string_view callee) {
  // Missing arguments are detected through the sentinel hint. An undefined argument that carries
  // any other hint is returned as it is.
  Value v = get(index, name, Value::undefined("__missing__"));
  if (v.is_undefined() && v.undefined_hint() == "__missing__")
    throw TemplateRuntimeError(std::string(callee) + "() missing required argument '" + std::string(name) + "'");
  return v;
}

// Call this after all get and require calls. A keyword that was never looked up, including any
// that lies beyond consumed_, counts as unexpected. For example, with max_positional 1 and two
// positional arguments, it raises "f() takes at most 1 positional arguments (2 given)".
void Arguments::check_consumed(std::size_t max_positional, std::string_view callee) const {
  if (positional.size() > max_positional)
    throw TemplateRuntimeError(std::string(callee) + "() takes at most " + std::to_string(max_positional) +
                               " positional arguments (" + std::to_string(positional.size()) + " given)");
  for (std::size_t i = 0; i < keywords.size(); ++i)
    if (i >= consumed_.size() || !consumed_[i])
      throw TemplateRuntimeError(std::string(callee) + "() got an unexpected keyword argument '" +
                                 keywords[i].first + "'");
}

}  // namespace tazu::jinja
