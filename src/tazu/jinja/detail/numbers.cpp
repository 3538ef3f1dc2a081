/*
 * Rounds a number the way Python's round does. Ints stay ints, and with a negative ndigits they
 * round to a power of ten with ties to even. Floats without ndigits become ints, and with ndigits
 * they are rounded through their decimal text.
 */
#include "tazu/jinja/detail/numbers.hpp"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tazu/jinja/errors.hpp"

namespace tazu::jinja::detail {

Value round_number(const Value& x, std::optional<std::int64_t> ndigits) {
  if (!x.is_number()) throw TemplateRuntimeError("type " + x.type_name() + " doesn't define __round__ method");
  if (!x.is_float()) {
    std::int64_t v = x.as_int();
    if (!ndigits || *ndigits >= 0) return Value(v);
    if (*ndigits < -18) return Value(std::int64_t{0});
    std::int64_t p = 1;
    for (std::int64_t i = 0; i < -*ndigits; ++i) p *= 10;
    // Takes the floored quotient and a nonnegative remainder, then sends ties to the even
    // quotient: -15 at -1 digits gives q=-2 and r=5, a tie with q even, so the result is -20.
    std::int64_t q = v / p, r = v % p;
    if (r < 0) r += p, --q;
    if (2 * r > p || (2 * r == p && (q & 1))) ++q;
    return Value(q * p);
  }
  double d = x.as_double();
  if (!ndigits) {
    if (std::isnan(d)) throw TemplateRuntimeError("cannot convert float NaN to integer");
    if (std::isinf(d)) throw TemplateRuntimeError("cannot convert float infinity to integer");
    double r = std::nearbyint(d);
    // Outside ±2^63 the cast to int64 is undefined, so such values are rejected first.
    if (r >= 9.2233720368547758e18 || r < -9.2233720368547758e18) throw TemplateRuntimeError("integer overflow");
    return Value(static_cast<std::int64_t>(r));
  }
  if (!std::isfinite(d)) return Value(d);
  std::int64_t n = *ndigits;
  if (n > 320) return Value(d);
  if (n >= 0) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(n), d);
    return Value(std::strtod(buf, nullptr));
  }
  if (n < -308) return Value(std::copysign(0.0, d));
  double p = std::pow(10.0, static_cast<double>(-n));
  return Value(std::nearbyint(d / p) * p);
}

}  // namespace tazu::jinja::detail
