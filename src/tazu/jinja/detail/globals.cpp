// The standard globals and the general-purpose functions.
#include <cmath>
#include <cstdint>

#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/detail/numbers.hpp"
#include "tazu/jinja/detail/operations.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja {

namespace {

// Accepts ints and bools, and bools pass through as_int, so True counts as 1. Any other type
// throws, and the message names the calling function `fn`.
std::int64_t int_param(const Value& v, const char* fn) {
  if (v.is_int() || v.is_bool()) return v.as_int();
  throw TemplateRuntimeError(std::string("'") + v.type_name() + "' object cannot be interpreted as an integer (" + fn + ")");
}

// Follows Python's range(stop) and range(start, stop[, step]) forms, with positional arguments
// only. The whole list is built at once, so its size is checked against the sandbox limit before
// anything is allocated.
Value range_function(Arguments& a, CallContext& ctx) {
  if (!a.keywords.empty()) throw TemplateRuntimeError("range() takes no keyword arguments");
  std::int64_t start = 0, stop = 0, step = 1;
  switch (a.positional.size()) {
    case 1: stop = int_param(a.positional[0], "range"); break;
    case 2: start = int_param(a.positional[0], "range"), stop = int_param(a.positional[1], "range"); break;
    case 3:
      start = int_param(a.positional[0], "range"), stop = int_param(a.positional[1], "range");
      step = int_param(a.positional[2], "range");
      break;
    default: throw TemplateRuntimeError("range expected 1 to 3 arguments, got " + std::to_string(a.positional.size()));
  }
  if (step == 0) throw TemplateRuntimeError("range() arg 3 must not be zero");
  // The count is computed in long double so that stop - start cannot overflow int64. For example,
  // range(10, 0, -3) gives span 10 and count ceil(10/3) = 4, producing 10, 7, 4, 1. An empty or
  // backwards span gives 0.
  long double span = step > 0 ? static_cast<long double>(stop) - start : static_cast<long double>(start) - stop;
  long double count = span <= 0 ? 0 : std::ceil(span / std::fabs(static_cast<long double>(step)));
  std::size_t limit = ctx.policy().max_range;
  // The check runs on the computed count, so a huge range is refused without building any of it.
  if (count > static_cast<long double>(limit))
    throw SecurityError("Range too big. The sandbox blocks ranges larger than MAX_RANGE (" + std::to_string(limit) + ").");
  List out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0, v = start; i < static_cast<std::int64_t>(count); ++i, v += step) out.emplace_back(v);
  return Value::list(std::move(out));
}

// Backs the namespace() global: a mutable attribute bag that templates can assign into with set
// ns.attr, so values can leave loop and block scopes.
class Namespace final : public Object {
 public:
  std::string type_name() const override { return "Namespace"; }
  // A missing attribute yields an undefined value carrying a hint, not an error, so strict and
  // lenient undefined handling still apply.
  Value attribute(std::string_view name) const override {
    if (const Value* v = attrs.find(name)) return *v;
    return Value::undefined("'Namespace object' has no attribute '" + std::string(name) + "'");
  }
  bool set_attribute(std::string_view name, Value value) override {
    attrs.set(std::string(name), std::move(value));
    return true;
  }
  std::string repr() const override { return "<Namespace " + Value::dict(attrs).repr() + ">"; }
  // Called when the render ends (the objects are adopted in default_globals), and it drops every
  // stored value.
  void release() override { attrs = Dict(); }
  Dict attrs;
};

// Shared by dict() and namespace(). An optional single mapping or iterable of pairs comes first,
// then keyword arguments. Keywords are applied last, so dict([("a", 1)], a=2) gives a = 2.
Dict dict_from(Arguments& a, const char* fn) {
  Dict d;
  if (a.positional.size() > 1) throw TemplateRuntimeError(std::string(fn) + " expected at most 1 argument");
  if (!a.positional.empty()) {
    const Value& src = a.positional[0];
    if (src.is_dict()) {
      d = src.as_dict();
    } else {
      for (const auto& pair : detail::iterate(src, true)) {
        List kv = detail::iterate(pair, true);
        // Each pair must hold exactly two items with a text key, because Dict keys are strings
        // here.
        if (kv.size() != 2 || !kv[0].is_string()) throw TemplateRuntimeError(std::string(fn) + ": expected pairs of a text key and a value");
        d.set(kv[0].as_string(), kv[1]);
      }
    }
  }
  for (auto& [k, v] : a.keywords) d.set(k, v);
  return d;
}

// Backs cycler(...): a position into a fixed list of items that advances on each next() call.
class Cycler final : public Object {
 public:
  explicit Cycler(List items) : items_(std::move(items)) {}
  std::string type_name() const override { return "Cycler"; }
  Value attribute(std::string_view name) const override {
    // The returned functions change pos_ through this pointer. They hold a raw pointer, not
    // ownership, so they depend on the object outliving them.
    auto self = const_cast<Cycler*>(this);
    // Once release() has cleared the items, every attribute falls back to the base lookup, so pos_
    // is never used to index an empty list.
    if (items_.empty()) return Object::attribute(name);
    if (name == "current") return items_[pos_];
    if (name == "next")
      return Value::function([self](Arguments&, CallContext&) {
        Value v = self->items_[self->pos_];
        // next() returns the current item and then wraps. With 3 items and pos_ 2 it returns
        // items_[2] and sets pos_ to 0.
        self->pos_ = (self->pos_ + 1) % self->items_.size();
        return v;
      }, "next");
    if (name == "reset")
      return Value::function([self](Arguments&, CallContext&) {
        self->pos_ = 0;
        return Value(nullptr);
      }, "reset");
    return Object::attribute(name);
  }

 private:
  void release() override { items_.clear(), pos_ = 0; }
  List items_;
  std::size_t pos_ = 0;
};

// Backs joiner(sep): the first call yields an empty string and every later call yields the
// separator, so separators land only between items.
class Joiner final : public Object {
 public:
  explicit Joiner(std::string sep) : sep_(std::move(sep)) {}
  std::string type_name() const override { return "Joiner"; }
  bool callable() const override { return true; }
  Value call(Arguments&, CallContext&) override {
    if (!used_) {
      used_ = true;
      return Value("");
    }
    return Value(sep_);
  }

 private:
  std::string sep_;
  bool used_ = false;
};

// Lets max and min take one iterable or several values: max([3, 1, 2]) iterates the list, while
// max(3, 1, 2) uses the arguments themselves.
List items_of_args(Arguments& a, const char* fn) {
  if (a.positional.empty()) throw TemplateRuntimeError(std::string(fn) + " expected at least 1 argument, got 0");
  if (a.positional.size() == 1) return detail::iterate(a.positional[0], true);
  return a.positional;
}

// Returns the first extreme item. An item replaces the best only when it compares strictly beyond
// it, so max(1, 3, 3) returns the 3 at index 1.
Value extreme(Arguments& a, CallContext& ctx, bool want_max) {
  const char* fn = want_max ? "max" : "min";
  // The undefined value with hint "__none__" marks that no default was given, so an explicit
  // default of any value, even an undefined one, can still be told apart.
  Value dflt = a.get(SIZE_MAX, "default", Value::undefined("__none__"));
  a.check_consumed(a.positional.size(), fn);
  List items = items_of_args(a, fn);
  // Charged against the loop-iteration budget because the comparison loop below walks every item.
  ctx.count_iterations(items.size());
  if (items.empty()) {
    if (!(dflt.is_undefined() && dflt.undefined_hint() == "__none__")) return dflt;
    throw TemplateRuntimeError(std::string(fn) + "() arg is an empty sequence");
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < items.size(); ++i)
    if (want_max ? detail::less_than(items[best], items[i]) : detail::less_than(items[i], items[best])) best = i;
  return items[best];
}

}  // namespace

// The template-level globals. namespace and cycler objects are adopted by the render context, so
// release() clears their contents when the render ends.
GlobalTable default_globals() {
  GlobalTable g;
  g["range"] = Value::function(range_function, "range");
  g["dict"] = Value::function([](Arguments& a, CallContext&) { return Value::dict(dict_from(a, "dict")); }, "dict");
  g["namespace"] = Value::function([](Arguments& a, CallContext& ctx) {
    auto ns = std::make_shared<Namespace>();
    ns->attrs = dict_from(a, "namespace");
    ctx.adopt(ns);
    return Value::object(ns);
  }, "namespace");
  g["cycler"] = Value::function([](Arguments& a, CallContext& ctx) {
    if (a.positional.empty()) throw TemplateRuntimeError("cycler() needs at least one item");
    auto c = std::make_shared<Cycler>(a.positional);
    ctx.adopt(c);
    return Value::object(c);
  }, "cycler");
  g["joiner"] = Value::function([](Arguments& a, CallContext&) {
    Value sep = a.get(0, "sep", Value(", "));
    a.check_consumed(1, "joiner");
    return Value::object(std::make_shared<Joiner>(sep.str()));
  }, "joiner");
  return g;
}

// General-purpose functions modelled on Python builtins. range is the same function object as in
// default_globals.
GlobalTable builtin_functions() {
  GlobalTable g;
  g["range"] = Value::function(range_function, "range");
  g["len"] = Value::function([](Arguments& a, CallContext&) {
    a.check_consumed(1, "len");
    if (a.positional.size() != 1) throw TemplateRuntimeError("len() takes exactly one argument");
    // An undefined argument is reported through fail_undefined instead of having its length
    // measured.
    if (a.positional[0].is_undefined()) detail::fail_undefined(a.positional[0]);
    return Value(static_cast<std::int64_t>(detail::length_of(a.positional[0])));
  }, "len");
  g["enumerate"] = Value::function([](Arguments& a, CallContext& ctx) {
    Value seq = a.require(0, "iterable", "enumerate");
    // The start must be an int or a bool and defaults to 0, so each pair is (start + i, item).
    std::int64_t start = int_param(a.get(1, "start", Value(0)), "enumerate");
    a.check_consumed(2, "enumerate");
    List items = detail::iterate(seq, true);
    ctx.count_iterations(items.size());
    List out;
    // The true flag makes each pair a tuple, matching how the interpreter builds tuple literals.
    for (auto& i : items) out.push_back(Value::list({Value(start++), i}, true));
    return Value::list(std::move(out));
  }, "enumerate");
  g["zip"] = Value::function([](Arguments& a, CallContext& ctx) {
    a.check_consumed(a.positional.size(), "zip");
    std::vector<List> seqs;
    // With no sequences the result is empty. Otherwise n shrinks to the shortest input, so zip([1,
    // 2, 3], "ab") yields two rows.
    std::size_t n = a.positional.empty() ? 0 : SIZE_MAX;
    for (const auto& s : a.positional) {
      seqs.push_back(detail::iterate(s, true));
      n = std::min(n, seqs.back().size());
    }
    ctx.count_iterations(n);
    List out;
    for (std::size_t i = 0; i < n; ++i) {
      List row;
      for (const auto& s : seqs) row.push_back(s[i]);
      out.push_back(Value::list(std::move(row), true));
    }
    return Value::list(std::move(out));
  }, "zip");
  g["max"] = Value::function([](Arguments& a, CallContext& ctx) { return extreme(a, ctx, true); }, "max");
  g["min"] = Value::function([](Arguments& a, CallContext& ctx) { return extreme(a, ctx, false); }, "min");
  g["sum"] = Value::function([](Arguments& a, CallContext& ctx) {
    Value seq = a.require(0, "iterable", "sum");
    Value total = a.get(1, "start", Value(0));
    a.check_consumed(2, "sum");
    // A string start is rejected before any addition is attempted.
    if (total.is_string()) throw TemplateRuntimeError("sum() can't sum strings [use ''.join(seq) instead]");
    List items = detail::iterate(seq, true);
    ctx.count_iterations(items.size());
    // Each step goes through the same binary Add as the + operator, so sums of lists or floats
    // follow the operator's rules and sandbox charges.
    for (const auto& i : items) total = detail::binary_op(detail::BinaryOp::Add, total, i, ctx);
    return total;
  }, "sum");
  g["abs"] = Value::function([](Arguments& a, CallContext&) {
    Value x = a.require(0, "x", "abs");
    a.check_consumed(1, "abs");
    if (x.is_float()) return Value(std::fabs(x.as_double()));
    if (x.is_int() || x.is_bool()) {
      // INT64_MIN has no positive int64 counterpart, so negating it would overflow.
      if (x.as_int() == INT64_MIN) throw TemplateRuntimeError("integer overflow");
      return Value(x.as_int() < 0 ? -x.as_int() : x.as_int());
    }
    throw TemplateRuntimeError("bad operand type for abs(): '" + x.type_name() + "'");
  }, "abs");
  g["round"] = Value::function([](Arguments& a, CallContext&) {
    Value x = a.require(0, "number", "round");
    Value nd = a.get(1, "ndigits", Value(nullptr));
    a.check_consumed(2, "round");
    std::optional<std::int64_t> digits;
    // When ndigits is None, no digit count is passed on, and round_number receives an empty
    // optional.
    if (!nd.is_none()) digits = int_param(nd, "round");
    return detail::round_number(x, digits);
  }, "round");
  return g;
}

// Always throws, using the message argument (default empty) as the error text. The Value return
// type exists only to fit the function signature.
Value raise_exception_function() {
  return Value::function([](Arguments& a, CallContext&) -> Value {
    Value msg = a.get(0, "message", Value(""));
    throw TemplateRuntimeError(msg.str());
  }, "raise_exception");
}

}  // namespace tazu::jinja
