// The compiler-specific constructs of voxbox, each with a plain C++ path for
// a compiler that lacks it (Microsoft's, or any other). GCC and clang (MinGW,
// Apple clang and zig among them) take the first path of each; the plain path
// gives the same bits, since every lane and every checked operation performs
// the same IEEE or integer operation either way.
//
// Defining VOXBOX_PLAIN_CXX takes the plain paths on any compiler, so that a
// GCC build can prove them (scripts/platforms.sh does). The instruction-set
// variants (files named *_<set>.cpp) are written in GCC's vector extensions
// and compile only where __x86_64__ is defined: other compilers and targets
// run the plain kernels, which give the same bits.
#ifndef VOXBOX_CORE_PORTABILITY_H
#define VOXBOX_CORE_PORTABILITY_H

#include <cstdint>
#include <limits>
#include <type_traits>

#if (defined(__GNUC__) || defined(__clang__)) && !defined(VOXBOX_PLAIN_CXX)
#define VOXBOX_GNU_EXTENSIONS 1
#else
#define VOXBOX_GNU_EXTENSIONS 0
#endif

#if VOXBOX_GNU_EXTENSIONS
#define VOXBOX_ALWAYS_INLINE __attribute__((always_inline)) inline
#define VOXBOX_LIKELY(c) __builtin_expect(!!(c), 1)
#elif defined(_MSC_VER)
#define VOXBOX_ALWAYS_INLINE __forceinline
#define VOXBOX_LIKELY(c) (c)
#else
#define VOXBOX_ALWAYS_INLINE inline
#define VOXBOX_LIKELY(c) (c)
#endif

namespace voxbox::detail {

// *out = a * b; true when the exact product does not fit in T (then *out
// holds the wrapped product, as the builtin leaves it).
template <class T>
inline bool mul_overflow(T a, T b, T *out) {
  static_assert(std::is_unsigned_v<T>, "sizes and counts are unsigned");
#if VOXBOX_GNU_EXTENSIONS
  return __builtin_mul_overflow(a, b, out);
#else
  *out = static_cast<T>(a * b);
  return b != 0 && a > std::numeric_limits<T>::max() / b;
#endif
}

// *out = a + b; true when the exact sum does not fit in T.
template <class T>
inline bool add_overflow(T a, T b, T *out) {
  static_assert(std::is_unsigned_v<T>, "sizes and counts are unsigned");
#if VOXBOX_GNU_EXTENSIONS
  return __builtin_add_overflow(a, b, out);
#else
  *out = static_cast<T>(a + b);
  return *out < a;
#endif
}

// A hint that the cache line at p is read soon; no effect on results.
inline void prefetch(const void *p) {
#if VOXBOX_GNU_EXTENSIONS
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// N doubles side by side, each lane computed on its own: GCC's vector type
// where there is one, else a plain array with the same element-wise
// operators. Comparisons give lanes of all ones (true) or zero, as GCC's do.
#if VOXBOX_GNU_EXTENSIONS
template <int N>
struct gnu_double_lanes;
template <>
struct gnu_double_lanes<2> {
  typedef double type __attribute__((vector_size(2 * sizeof(double))));
};
template <>
struct gnu_double_lanes<4> {
  typedef double type __attribute__((vector_size(4 * sizeof(double))));
};
template <int N>
using double_lanes = typename gnu_double_lanes<N>::type;
#else
template <int N>
struct lane_mask {
  std::int64_t v[N];
  std::int64_t operator[](int i) const { return v[i]; }
  friend lane_mask operator&(lane_mask a, const lane_mask &b) {
    for (int i = 0; i < N; ++i) a.v[i] &= b.v[i];
    return a;
  }
  friend lane_mask operator|(lane_mask a, const lane_mask &b) {
    for (int i = 0; i < N; ++i) a.v[i] |= b.v[i];
    return a;
  }
};

template <int N>
struct double_lanes {
  double v[N];
  double &operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
};

// Element-wise operators of lanes with lanes, or with a double on either side
// (the double taken in every lane).
template <int N, class F>
double_lanes<N> each_lane(const double_lanes<N> &a, const double_lanes<N> &b, F f) {
  double_lanes<N> r;
  for (int i = 0; i < N; ++i) r.v[i] = f(a.v[i], b.v[i]);
  return r;
}
template <int N>
double_lanes<N> broadcast(double x) {
  double_lanes<N> r;
  for (int i = 0; i < N; ++i) r.v[i] = x;
  return r;
}
template <int N, class F>
lane_mask<N> compare_lanes(const double_lanes<N> &a, const double_lanes<N> &b, F f) {
  lane_mask<N> r;
  for (int i = 0; i < N; ++i) r.v[i] = f(a.v[i], b.v[i]) ? -1 : 0;
  return r;
}

#define VOXBOX_LANE_OPERATOR(op, apply)                                                           \
  template <int N>                                                                               \
  auto operator op(const double_lanes<N> &a, const double_lanes<N> &b) {                         \
    return apply(a, b, [](double x, double y) { return x op y; });                               \
  }                                                                                              \
  template <int N>                                                                               \
  auto operator op(const double_lanes<N> &a, double b) {                                         \
    return a op broadcast<N>(b);                                                                 \
  }                                                                                              \
  template <int N>                                                                               \
  auto operator op(double a, const double_lanes<N> &b) {                                         \
    return broadcast<N>(a) op b;                                                                 \
  }
VOXBOX_LANE_OPERATOR(+, each_lane)
VOXBOX_LANE_OPERATOR(-, each_lane)
VOXBOX_LANE_OPERATOR(*, each_lane)
VOXBOX_LANE_OPERATOR(/, each_lane)
VOXBOX_LANE_OPERATOR(<, compare_lanes)
VOXBOX_LANE_OPERATOR(>, compare_lanes)
#undef VOXBOX_LANE_OPERATOR
#endif

}  // namespace voxbox::detail

#endif
