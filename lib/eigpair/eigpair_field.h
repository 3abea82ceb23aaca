// Dominant eigenpair of every element of a field of 3x3 matrices given as nine
// equally long arrays (the matrix read row by row), by the power iteration of
// eig_power.h. Each element starts from its own start vector (explicit start)
// or from the eigenvector of the element before it in its column (warm start;
// the head of every column starts from the default start vector).
#ifndef VOXBOX_EIGPAIR_MAX_EIGPAIR_H
#define VOXBOX_EIGPAIR_MAX_EIGPAIR_H

#include <cstdint>

// Sets g_tole and g_nite first, then fills vx, vy, vz (eigenvector components)
// and value (norm of the last product) for the M x N grid stored column by
// column. Explicit start when sx, sy and sz are all non-null, otherwise warm
// start. Runs on the fastest lane path the processor has and on all its
// threads; the results are the same to the last bit as one thread of the
// scalar path. A NaN result is always the positive quiet NaN.
void find_max_eigpair_multi(double *vx, double *vy, double *vz, double *value, const double *a11,
                            const double *a12, const double *a13, const double *a21, const double *a22,
                            const double *a23, const double *a31, const double *a32, const double *a33,
                            const double *sx, const double *sy, const double *sz, std::uint64_t M,
                            std::uint64_t N, std::uint64_t cap, double tolerance);

// The same over one run of count elements (one column of count rows).
void find_max_eigpair(double *vx, double *vy, double *vz, double *value, const double *a11,
                      const double *a12, const double *a13, const double *a21, const double *a22,
                      const double *a23, const double *a31, const double *a32, const double *a33,
                      const double *sx, const double *sy, const double *sz, std::uint64_t count,
                      std::uint64_t cap, double tolerance);

// The field as one record. An output pointer may be null: that output is then
// not written (a caller that wants fewer results needs no scratch arrays).
struct eigpair_field {
  double *vx, *vy, *vz, *value;
  const double *a[9];  // a11, a12, a13, a21, a22, a23, a31, a32, a33
  const double *sx, *sy, *sz;
  std::uint64_t rows, cols;
};

// How a field is computed; every choice gives the same bits.
enum class lane_path { scalar, sse2, avx2, avx512 };
struct eigpair_plan {
  lane_path path;
  unsigned threads;                        // at most
  std::uint64_t min_elements_per_thread;  // fewer per thread: fewer threads
};

bool lane_path_supported(lane_path path);
// The widest supported lane path, the processor's thread count and a share
// per thread below which starting a thread costs more than it saves.
eigpair_plan default_eigpair_plan();

// Sets g_tole and g_nite, then computes the field as planned.
void solve_eigpair_field(const eigpair_field &field, std::uint64_t cap, double tolerance,
                         const eigpair_plan &plan);

#endif
