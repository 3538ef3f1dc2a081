// The value operations the interpreter and the built-in filters share:
// iteration, ordering, arithmetic, attribute lookup and text forms.
//   List items = iterate(value, ctx);
//   bool lt = less_than(a, b);
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tazu/jinja/detail/ast.hpp"
#include "tazu/jinja/function.hpp"
#include "tazu/jinja/value.hpp"

namespace tazu::jinja::detail {

// The items a `for` loop sees: list items, mapping keys, code points of a text.
// Undefined iterates as empty unless `strict`; other kinds raise.
List iterate(const Value& v, bool strict = false);
// Python's ordering; raises TemplateRuntimeError for unordered kinds.
bool less_than(const Value& a, const Value& b);
// len(): code points of texts, items of lists and mappings.
std::size_t length_of(const Value& v);
Value binary_op(BinaryOp op, const Value& a, const Value& b, CallContext& ctx);
bool contains(const Value& container, const Value& item);
// `obj.name` / `obj[key]` under the sandbox rules.
Value get_attribute(const Value& obj, std::string_view name);
Value get_item(const Value& obj, const Value& key);
Value slice_of(const Value& obj, const Value& start, const Value& stop, const Value& step);
// Python's printf-style `format % args`.
// With `escape_args`, %s and %r fields are HTML-escaped unless already markup.
std::string percent_format(const std::string& format, const Value& args, bool escape_args = false);
// HTML escaping of & < > " ' (markup values pass unchanged through `escape_value`).
std::string html_escape(std::string_view s);
Value escape_value(const Value& v);
// json.dumps as the tojson filter uses it.
std::string dump_json(const Value& v, std::optional<int> indent, bool sort_keys, bool ensure_ascii, bool html_safe);
// Raises UndefinedError carrying the undefined value's message.
[[noreturn]] void fail_undefined(const Value& v);
// "'str' object" style names for messages.
std::string object_name(const Value& v);

}  // namespace tazu::jinja::detail
