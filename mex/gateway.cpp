/*
 * Wraps the host's array queries and error call in small helpers from which gateways build their
 * argument checks. The readers and converters only return false on bad input; the caller picks the
 * reason and passes it to a fail form, each of which ends in the host's error call.
 */
#include "gateway.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace gateway {

void fail(const char *identifier, const char *message) {
  mexErrMsgIdAndTxt(identifier, "%s", message);
  std::abort();  // the host's error call never returns
}

void fail(const char *routine, const char *reason, const char *message) {
  char identifier[128];
  std::snprintf(identifier, sizeof identifier, "%s:%s", routine, reason);
  fail(identifier, message);
}

void fail_out_of_memory(const char *routine) { fail(routine, "outOfMemory", "Out of memory."); }

bool is_real_double(const mxArray *a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

std::size_t dimension_count(const mxArray *a) {
  return static_cast<std::size_t>(mxGetNumberOfDimensions(a));
}

std::size_t extent(const mxArray *a, std::size_t d) {
  if (d >= dimension_count(a)) return 1;
  return static_cast<std::size_t>(mxGetDimensions(a)[d]);
}

bool checked_mul(std::size_t a, std::size_t b, std::size_t *out) {
  // The wrapped product is stored even on overflow, so callers must test the result before using
  // out.
  return !__builtin_mul_overflow(a, b, out);
}

bool element_count(const mxArray *a, std::size_t *count) {
  // Accumulated in a local, so count is left untouched when the product overflows.
  std::size_t total = 1;
  const std::size_t nd = dimension_count(a);
  for (std::size_t d = 0; d < nd; ++d)
    if (!checked_mul(total, extent(a, d), &total)) return false;
  *count = total;
  return true;
}

bool read_scalar(const mxArray *a, double *value) {
  if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsSparse(a)) return false;
  std::size_t n = 0;
  // mxGetScalar reads the first element, so there has to be one.
  if (!element_count(a, &n) || n == 0 || mxGetData(a) == nullptr) return false;
  *value = mxGetScalar(a);
  return true;
}

bool truncate_in_range(double v, double lo, double hi, double *out) {
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  // The bounds apply to the truncated value: with hi = 3, 3.9 passes as 3.
  if (t < lo || t > hi) return false;
  *out = t;
  return true;
}

bool truncate_to_size(double v, std::size_t limit, std::size_t *out) {
  double t = 0;
  // 2^64 is the first double beyond every std::size_t; staying below it keeps
  // the conversion defined.
  const double top = std::ldexp(1.0, std::numeric_limits<std::size_t>::digits);
  if (!std::isfinite(v)) return false;
  t = std::trunc(v);
  if (t < 0 || t >= top) return false;
  // Compared as integers, because a limit near 2^64 would be rounded if converted to double.
  const std::size_t s = static_cast<std::size_t>(t);
  if (s > limit) return false;
  *out = s;
  return true;
}

}  // namespace gateway
