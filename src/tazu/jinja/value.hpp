// The values a template computes with: JSON values plus callables and objects.
// Variables come in as tazu::Json; functions and filters see and return Values.
//   Value v = Value::from_json(Json::parse(R"({"a": [1, 2]})"));
//   Value f = Value::function([](Arguments& a, CallContext&) { return a.at(0); });
//   std::string s = v.str();   // "{'a': [1, 2]}", as the template prints it
#pragma once
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "tazu/core/json.hpp"

namespace tazu::jinja {

class Value;
class Dict;
class Object;
class CallContext;
struct Arguments;

using List = std::vector<Value>;
// A callable value: positional and keyword arguments in, a value out.
using Function = std::function<Value(Arguments&, CallContext&)>;

// A value of one of the kinds below. Copies are cheap: texts, lists, mappings
// and callables are shared, immutable once built.
class Value {
 public:
  enum class Kind : std::uint8_t { Undefined, None, Bool, Int, Float, String, List, Dict, Function, Object };

  Value() : data_(UndefinedBox{}) {}  // undefined
  Value(std::nullptr_t) : data_(nullptr) {}
  Value(bool b) : data_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T i) : data_(static_cast<std::int64_t>(i)) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::make_shared<const StringBox>(StringBox{std::move(s), false})) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}

  // An undefined value; `hint` is the message an undefined error shows.
  // `unsafe` marks a value the sandbox refused: using it raises SecurityError.
  static Value undefined(std::string hint, bool unsafe = false);
  // A text marked safe for HTML (what escape, safe and tojson return):
  // joined with `+` to a plain text, the plain side is escaped first.
  static Value markup(std::string text);
  static Value none() { return Value(nullptr); }
  static Value list(List items, bool tuple = false);
  static Value dict(Dict d);
  static Value function(Function f, std::string name = "function");
  static Value object(std::shared_ptr<Object> o);
  static Value from_json(const Json& j);

  // The JSON form; raises TemplateRuntimeError for undefined, callables and objects.
  Json to_json() const;

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool is_undefined() const noexcept { return kind() == Kind::Undefined; }
  bool is_none() const noexcept { return kind() == Kind::None; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_int() const noexcept { return kind() == Kind::Int; }
  bool is_float() const noexcept { return kind() == Kind::Float; }
  // Int, Float or Bool (a flag counts as the number 0 or 1).
  bool is_number() const noexcept { return is_int() || is_float() || is_bool(); }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_markup() const noexcept;
  bool is_list() const noexcept { return kind() == Kind::List; }
  bool is_tuple() const noexcept;
  bool is_dict() const noexcept { return kind() == Kind::Dict; }
  bool is_function() const noexcept { return kind() == Kind::Function; }
  bool is_object() const noexcept { return kind() == Kind::Object; }
  bool is_callable() const noexcept;

  bool as_bool() const { return std::get<bool>(data_); }
  std::int64_t as_int() const;     // Int or Bool
  double as_double() const;        // Int, Float or Bool
  const std::string& as_string() const { return std::get<StringPtr>(data_)->text; }
  const List& as_list() const { return std::get<ListPtr>(data_)->items; }
  const Dict& as_dict() const { return *std::get<DictPtr>(data_); }
  const Function& as_function() const { return std::get<FunctionPtr>(data_)->fn; }
  const std::string& function_name() const { return std::get<FunctionPtr>(data_)->name; }
  const std::shared_ptr<Object>& as_object() const { return std::get<ObjectPtr>(data_); }
  const std::string& undefined_hint() const;
  bool undefined_is_unsafe() const;

  // Truth as a template's `if` sees it: false, 0, empty text/list/mapping,
  // none and undefined are false.
  bool truthy() const;
  // The text a template prints: texts as they are, undefined as empty, other
  // values in their representation ("None", "True", "[1, 'a']", "1.5").
  std::string str() const;
  // The quoted representation ("'a'", "[1, 'a']", "{'k': None}").
  std::string repr() const;
  // Name of the kind as error messages show it ("str", "int", "dict", ...).
  std::string type_name() const;

 private:
  struct UndefinedBox {
    std::shared_ptr<const std::string> hint;
    bool unsafe = false;
  };
  struct StringBox {
    std::string text;
    bool markup = false;
  };
  struct ListBox {
    List items;
    bool tuple = false;
  };
  struct FunctionBox {
    Function fn;
    std::string name;
  };
  using StringPtr = std::shared_ptr<const StringBox>;
  using ListPtr = std::shared_ptr<const ListBox>;
  using DictPtr = std::shared_ptr<const Dict>;
  using FunctionPtr = std::shared_ptr<const FunctionBox>;
  using ObjectPtr = std::shared_ptr<Object>;
  std::variant<UndefinedBox, std::nullptr_t, bool, std::int64_t, double, StringPtr, ListPtr, DictPtr,
               FunctionPtr, ObjectPtr>
      data_;
};

// An insertion-ordered mapping from text keys to values.
class Dict {
 public:
  using Entry = std::pair<std::string, Value>;
  const Value* find(std::string_view key) const;
  // Adds the entry, or replaces the value in place when the key exists.
  void set(std::string key, Value value);
  bool erase(std::string_view key);
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  void reindex();
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;  // built past a few entries
};

// Equality as the template language defines it: 1 == 1.0 == true, lists and
// mappings compare by content, values of unrelated kinds are unequal.
bool operator==(const Value& a, const Value& b);

// A value with behaviour of its own (loop state, namespaces, cyclers).
// Templates reach only what `attribute` hands out.
class Object {
 public:
  virtual ~Object() = default;
  // Name for messages, such as "Namespace" or "LoopContext".
  virtual std::string type_name() const = 0;
  // The named attribute; an undefined value when there is none.
  virtual Value attribute(std::string_view name) const;
  // Assigns an attribute; false when the object takes no assignments.
  virtual bool set_attribute(std::string_view name, Value value);
  virtual bool callable() const { return false; }
  virtual Value call(Arguments& args, CallContext& ctx);
  virtual std::string repr() const;
  // Drops the values the object holds. The render that made the object calls
  // it at its end (see CallContext::adopt), which breaks reference cycles
  // such as a namespace stored in itself.
  virtual void release() {}
};

}  // namespace tazu::jinja
