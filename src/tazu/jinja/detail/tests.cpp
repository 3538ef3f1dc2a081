// The standard test table.
#include <cmath>
#include "tazu/jinja/builtins.hpp"
#include "tazu/jinja/detail/operations.hpp"
#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja {

namespace {

// Builds a two-operand test from a plain comparator: the tested value is the left side and the one
// required argument "other" is the right, and 1 is passed to check_consumed as the count of
// arguments taken.
Test compare_test(bool (*cmp)(const Value&, const Value&), const char* name) {
  return [cmp, name](const Value& v, Arguments& a, CallContext&) {
    Value other = a.require(0, "other", name);
    a.check_consumed(1, name);
    return cmp(v, other);
  };
}

// Wraps a one-value predicate as a test that takes no arguments, passing 0 to check_consumed
// before the predicate runs.
Test no_arg(bool (*pred)(const Value&), const char* name) {
  return [pred, name](const Value& v, Arguments& a, CallContext&) {
    a.check_consumed(0, name);
    return pred(v);
  };
}

}  // namespace

TestTable default_tests() {
  TestTable t;
  t["defined"] = no_arg([](const Value& v) { return !v.is_undefined(); }, "defined");
  t["undefined"] = no_arg([](const Value& v) { return v.is_undefined(); }, "undefined");
  t["none"] = no_arg([](const Value& v) { return v.is_none(); }, "none");
  t["boolean"] = no_arg([](const Value& v) { return v.is_bool(); }, "boolean");
  t["false"] = no_arg([](const Value& v) { return v.is_bool() && !v.as_bool(); }, "false");
  t["true"] = no_arg([](const Value& v) { return v.is_bool() && v.as_bool(); }, "true");
  t["integer"] = no_arg([](const Value& v) { return v.is_int(); }, "integer");
  t["float"] = no_arg([](const Value& v) { return v.is_float(); }, "float");
  t["number"] = no_arg([](const Value& v) { return v.is_number(); }, "number");
  t["string"] = no_arg([](const Value& v) { return v.is_string(); }, "string");
  t["mapping"] = no_arg([](const Value& v) { return v.is_dict(); }, "mapping");
  // iterable and sequence accept the same kinds, undefined values included, and leave out numbers,
  // none and callables.
  t["iterable"] = no_arg([](const Value& v) { return v.is_string() || v.is_list() || v.is_dict() || v.is_undefined(); }, "iterable");
  t["sequence"] = no_arg([](const Value& v) { return v.is_string() || v.is_list() || v.is_dict() || v.is_undefined(); }, "sequence");
  t["callable"] = no_arg([](const Value& v) { return v.is_callable(); }, "callable");
  t["escaped"] = no_arg([](const Value& v) { return v.is_markup(); }, "escaped");
  // odd and even accept booleans as integers, so true is odd and false is even; any other kind
  // raises.
  t["odd"] = no_arg([](const Value& v) {
    if (!(v.is_int() || v.is_bool())) throw TemplateRuntimeError("odd: an integer is required, not " + v.type_name());
    return v.as_int() % 2 != 0;
  }, "odd");
  t["even"] = no_arg([](const Value& v) {
    if (!(v.is_int() || v.is_bool())) throw TemplateRuntimeError("even: an integer is required, not " + v.type_name());
    return v.as_int() % 2 == 0;
  }, "even");
  // A text is lower only if lowering leaves it unchanged and uppering changes it, so it needs at
  // least one cased letter: "abc1" passes, while "123" fails both lower and upper.
  t["lower"] = no_arg([](const Value& v) {
    std::string s = v.str();
    return detail::lower(s) == s && detail::upper(s) != s;
  }, "lower");
  t["upper"] = no_arg([](const Value& v) {
    std::string s = v.str();
    return detail::upper(s) == s && detail::lower(s) != s;
  }, "upper");
  t["divisibleby"] = [](const Value& v, Arguments& a, CallContext&) {
    Value n = a.require(0, "num", "divisibleby");
    a.check_consumed(1, "divisibleby");
    if (!v.is_number() || !n.is_number()) throw TemplateRuntimeError("divisibleby: numbers are required");
    // If either side is a float, both are compared as doubles with fmod, so 7.5 divisible by 2.5
    // is true; a zero divisor raises.
    if (v.is_float() || n.is_float()) {
      if (n.as_double() == 0) throw TemplateRuntimeError("float modulo");
      return std::fmod(v.as_double(), n.as_double()) == 0;
    }
    if (n.as_int() == 0) throw TemplateRuntimeError("integer division or modulo by zero");
    // Every integer is divisible by -1; answering early also keeps INT64_MIN % -1, which is
    // undefined behaviour in C++, from being computed.
    if (n.as_int() == -1) return true;
    return v.as_int() % n.as_int() == 0;
  };
  t["sameas"] = [](const Value& v, Arguments& a, CallContext&) {
    Value o = a.require(0, "other", "sameas");
    a.check_consumed(1, "sameas");
    // Values of different kinds are never the same. Integers count as the same only when equal and
    // inside -5..256, objects when their as_object() results compare equal, and strings, floats
    // and any other kind never do.
    if (v.kind() != o.kind()) return false;
    if (v.is_none() || v.is_bool() || v.is_undefined()) return v == o;
    if (v.is_int()) return v == o && v.as_int() >= -5 && v.as_int() <= 256;
    if (v.is_object()) return v.as_object() == o.as_object();
    return false;
  };
  t["in"] = [](const Value& v, Arguments& a, CallContext&) {
    Value seq = a.require(0, "seq", "in");
    a.check_consumed(1, "in");
    return detail::contains(seq, v);
  };
  // filter and test take no arguments and ask the render context whether the value, as a string,
  // names a registered entry; non-strings give false.
  t["filter"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    a.check_consumed(0, "filter");
    return v.is_string() && ctx.has_filter(v.as_string());
  };
  t["test"] = [](const Value& v, Arguments& a, CallContext& ctx) {
    a.check_consumed(0, "test");
    return v.is_string() && ctx.has_test(v.as_string());
  };
  auto eq = compare_test([](const Value& a, const Value& b) { return a == b; }, "eq");
  auto ne = compare_test([](const Value& a, const Value& b) { return !(a == b); }, "ne");
  auto lt = compare_test([](const Value& a, const Value& b) { return detail::less_than(a, b); }, "lt");
  // le, gt and ge reuse less_than with swapped or negated operands, so only the strict order needs
  // defining.
  auto le = compare_test([](const Value& a, const Value& b) { return !detail::less_than(b, a); }, "le");
  auto gt = compare_test([](const Value& a, const Value& b) { return detail::less_than(b, a); }, "gt");
  auto ge = compare_test([](const Value& a, const Value& b) { return !detail::less_than(a, b); }, "ge");
  // Each alias gets its own copy of the same test, so eq, equalto and == behave identically.
  t["eq"] = t["equalto"] = t["=="] = eq;
  t["ne"] = t["!="] = ne;
  t["lt"] = t["lessthan"] = t["<"] = lt;
  t["le"] = t["<="] = le;
  t["gt"] = t["greaterthan"] = t[">"] = gt;
  t["ge"] = t[">="] = ge;
  return t;
}

}  // namespace tazu::jinja
