// exp_cr's accurate path: e^x in 192-bit fixed point (value = integer *
// 2^-190), rounded once, to the output's precision, subnormal or not.
//
// Same reduction as the fast path, x = k ln2/256 + r, e^x = 2^e 2^(j/256) e^r:
//   r = a - k (ln2/256 - s1), a = x - k s1 exact; a and the constant are
//   truncated to the fixed point, |k| < 2^19:                   error < 2^-171
//   e^r by Horner on its Taylor polynomial of degree 12:
//     tail |r|^13/13! e^|r| with |r| < 2^-9.52                  error < 2^-156
//     coefficients and products truncated (2^-190 each), damped by |r|
//     at every step                                             error < 2^-188
//   V = 2^(j/256) e^r, the table entry and the product truncated: error below
// 2^-154.9 on V in [0.99, 2), below 2^-154 relative. exp.h says why that
// suffices for correct rounding.
#include <cstdint>
#include <cstring>

#include "core/exp_paths.h"

namespace voxbox::detail::exp_paths {

namespace {

// Nonnegative fixed-point number, little-endian limbs.
struct fixed {
  std::uint64_t limb[3];
};

fixed load(const fixed_limbs &v) { return {{v[0], v[1], v[2]}}; }

fixed add(const fixed &a, const fixed &b) {
  fixed s;
  std::uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t t = a.limb[i] + carry;
    const std::uint64_t c1 = t < carry;
    s.limb[i] = t + b.limb[i];
    carry = c1 + (s.limb[i] < t);
  }
  return s;
}

// a - b for a >= b.
fixed sub(const fixed &a, const fixed &b) {
  fixed d;
  std::uint64_t borrow = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t t = a.limb[i] - borrow;
    const std::uint64_t b1 = a.limb[i] < borrow;
    d.limb[i] = t - b.limb[i];
    borrow = b1 + (t < b.limb[i]);
  }
  return d;
}

bool less(const fixed &a, const fixed &b) {
  for (int i = 2; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  return false;
}

// a b = hi 2^64 + lo, through 32-bit halves so that no compiler extension is
// needed.
void mul_wide(std::uint64_t a, std::uint64_t b, std::uint64_t *hi, std::uint64_t *lo) {
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  *lo = (mid << 32) | (p00 & 0xffffffffu);
  *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// a b truncated to the fixed point.
fixed mul(const fixed &a, const fixed &b) {
  std::uint64_t wide[6] = {};
  for (int i = 0; i < 3; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      std::uint64_t hi, lo;
      mul_wide(a.limb[i], b.limb[j], &hi, &lo);
      lo += carry;
      hi += lo < carry;
      wide[i + j] += lo;
      hi += wide[i + j] < lo;
      carry = hi;
    }
    wide[i + 3] = carry;
  }
  constexpr int s = fraction_bits - 128;  // the product has 2 * 190 fraction bits
  return {{(wide[2] >> s) | (wide[3] << (64 - s)), (wide[3] >> s) | (wide[4] << (64 - s)),
           (wide[4] >> s) | (wide[5] << (64 - s))}};
}

// a k, for a k below 2^192.
fixed mul_small(const fixed &a, std::uint64_t k) {
  fixed p;
  std::uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    std::uint64_t hi, lo;
    mul_wide(a.limb[i], k, &hi, &lo);
    p.limb[i] = lo + carry;
    carry = hi + (p.limb[i] < lo);
  }
  return p;
}

// |v| truncated to the fixed point, for |v| < 2.
fixed magnitude_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  const int biased = int((b >> 52) & 0x7ff);
  const std::uint64_t m = (b & ((std::uint64_t(1) << 52) - 1)) | (biased ? std::uint64_t(1) << 52 : 0);
  // |v| = m 2^(biased - 1075) (biased 1 for subnormals) = m 2^shift 2^-190.
  const int shift = (biased ? biased : 1) - 1075 + fraction_bits;
  fixed f{{0, 0, 0}};
  if (shift >= 0) {
    const int limb = shift / 64, bit = shift % 64;
    f.limb[limb] = m << bit;
    if (bit && limb < 2) f.limb[limb + 1] = m >> (64 - bit);
  } else if (shift > -64) {
    f.limb[0] = m >> -shift;
  }
  return f;
}

double power_of_two(int n) {  // n in [-1074, 1023]
  const std::uint64_t b = n >= -1022 ? std::uint64_t(n + 1023) << 52 : std::uint64_t(1) << (n + 1074);
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

}  // namespace

scaled_exp accurate_value(double x) {
  const double t = x * inv_step + shifter;
  const double kd = t - shifter;
  std::int64_t k;
  {
    std::int64_t tb, sb;
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&sb, &shifter, sizeof sb);
    k = tb - sb;
  }
  const double a = x - kd * step_1;

  // r = a - k rest, kept as sign and magnitude.
  const fixed a_mag = magnitude_of(a);
  const bool a_negative = a < 0.0;
  const fixed k_rest = mul_small(load(step_rest_fixed), std::uint64_t(k < 0 ? -k : k));
  const bool k_rest_negative = k > 0;  // the sign of -k rest
  fixed r;
  bool r_negative;
  if (a_negative == k_rest_negative) {
    r = add(a_mag, k_rest);
    r_negative = a_negative;
  } else if (!less(a_mag, k_rest)) {
    r = sub(a_mag, k_rest);
    r_negative = a_negative;
  } else {
    r = sub(k_rest, a_mag);
    r_negative = k_rest_negative;
  }

  // Every partial sum of the Horner scheme is positive: each term is at
  // least 2^9 times the next.
  fixed p = load(inv_fact_fixed[taylor_degree]);
  for (int n = taylor_degree - 1; n >= 0; --n) {
    const fixed rp = mul(r, p);
    p = r_negative ? sub(load(inv_fact_fixed[n]), rp) : add(load(inv_fact_fixed[n]), rp);
  }
  const std::int64_t j = k & 255;
  const fixed v = mul(load(table_fixed[j]), p);
  return {{v.limb[0], v.limb[1], v.limb[2]}, int((k - j) / 256)};
}

double accurate_path(double x) {
  const scaled_exp s = accurate_value(x);
  const std::uint64_t *v = s.v;
  // The output's spacing near 2^e V is 2^(max(lead, -1022) - 52), lead = e
  // for V >= 1, e - 1 otherwise; that is 2^(quantum - 190) in units of v,
  // and quantum lies in [137, 191].
  const bool at_least_one = (v[2] >> 62) & 1;
  const int lead = at_least_one ? s.e : s.e - 1;
  const int spacing = (lead > -1022 ? lead : -1022) - 52;
  const int quantum = spacing - s.e + fraction_bits;
  const int below = quantum - 1 - 128;  // the rounding bit, in the top limb
  std::uint64_t q = v[2] >> (below + 1);
  const bool round_bit = (v[2] >> below) & 1;
  const bool sticky = v[0] || v[1] || (v[2] & ((std::uint64_t(1) << below) - 1));
  q += round_bit && (sticky || (q & 1));
  // q <= 2^53 converts exactly; the product is exact, or overflows to +inf
  // as a correctly rounded result must.
  return double(q) * power_of_two(spacing);
}

}  // namespace voxbox::detail::exp_paths
