// The standard filters, tests and globals, as tables a caller can restrict
// or extend before handing them to an Environment.
//   FilterTable f = default_filters(); f.erase("tojson"); env.set_filters(f);
//   env.add_global("raise_exception", raise_exception_function());
#pragma once
#include "tazu/jinja/function.hpp"
#include "tazu/jinja/value.hpp"

namespace tazu::jinja {

// abs, attr, batch, capitalize, center, count, d, default, dictsort, e,
// escape, first, float, forceescape, format, groupby, indent, int, items,
// join, last, length, list, lower, map, max, min, reject,
// rejectattr, replace, reverse, round, safe, select, selectattr, slice,
// sort, string, striptags, sum, title, tojson, trim, truncate, unique,
// upper, urlencode, wordcount, xmlattr.
FilterTable default_filters();
// boolean, callable, defined, divisibleby, eq, equalto, escaped, even,
// false, filter, float, ge, greaterthan, gt, in, integer, iterable, le,
// lessthan, lower, lt, mapping, ne, none, number, odd, sameas, sequence,
// string, test, true, undefined, upper, and ==, !=, <, <=, >, >=.
TestTable default_tests();
// range, dict, namespace, cycler, joiner.
GlobalTable default_globals();
// General-purpose functions after Python's built-ins, for callers that
// offer them as globals: range, len, enumerate, zip, max, min, sum, abs,
// round. `range` obeys the sandbox's range limit.
GlobalTable builtin_functions();
// A function that stops the render with TemplateRuntimeError carrying the
// message it is called with, for templates that check their input.
Value raise_exception_function();

}  // namespace tazu::jinja
