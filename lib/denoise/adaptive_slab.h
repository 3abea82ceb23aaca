// The worker of voldenoise_local: filters the block centres of one slab with
// a strength each centre takes from its own most similar candidate.
#ifndef VOXBOX_DENOISE_ADAPTIVE_SLAB_H
#define VOXBOX_DENOISE_ADAPTIVE_SLAB_H

#include <cstddef>
#include <cstdint>

// One slab's work, filled by run_slab_workers (slab_workers.h). The volume
// maximum and the Rician switch are values of the call, carried here so that
// nothing outlives a call.
struct adaptive_slab_task {
  int32_t ny;
  int32_t nx;
  int32_t nz;
  const double *volume;        // read only
  const double *mean_map;      // read only
  const double *variance_map;  // read only
  double *estimate_sum;        // this slab's window of slices (slab_accumulators.h)
  double *cover_count;         // same window
  double *centre_noise;        // switch on: one entry per centre (centre_noise.h); else null
  int32_t first_slice;
  int32_t end_slice;  // one past the slab's last slice
  int32_t v;          // search radius
  int32_t f;          // block half-size
  double volume_max;  // largest voxel value, never below 0
  bool rician;
  // Similar candidates a centre keeps, with their distances, from its first
  // pass for its second (0: adaptive_candidate_cache). A centre with more
  // computes the plain distances of the rest again, with the same bits.
  std::size_t candidate_cache;
  // Run the paths for any x86-64 even where the CPU has AVX2 (tests compare
  // the two; both give the same bits).
  bool without_avx2;
};

constexpr std::size_t adaptive_candidate_cache = std::size_t(1) << 15;

// Whether candidate n may stand in for centre c, from the voxel value at n and
// the local means and variances of both: n's value positive, its mean and
// variance above 1e-5, and then either the mean ratio within (0.95, 1/0.95),
// or the ratio of the means' distances to the volume maximum within
// (0.95, 1/0.95) together with the variance ratio within (0.5, 2). A ratio
// whose denominator is 0 fails.
bool adaptive_candidate_similar(double value_n, double mean_c, double mean_n, double variance_c,
                                double variance_n, double volume_max);

// Weight of a candidate at block distance d for a centre whose smallest
// centred distance is s: 0 beyond 3s, exp(-d/s) otherwise.
double adaptive_weight(double d, double s);

// For each block centre (x, y, z), x = 0, 2, .. < nx, y = 0, 2, .. < ny,
// z = first_slice, first_slice + 2, .. < end_slice, z outermost: a centre with
// a positive value and local mean and variance above 1e-5 finds the smallest
// centred distance s over its similar candidates (1 when it is 0), weights the
// candidates exp(-d/s) (none beyond 3s), adds its own block with the largest
// weight (1 when none) and stores the average; with the switch on it records
// s, or 0 when no candidate was similar. Other centres store their block
// unfiltered and record nothing. Allocates its buffers once (may throw
// std::bad_alloc); never calls the host.
void adaptive_denoise_slab(const adaptive_slab_task *task);


#endif
