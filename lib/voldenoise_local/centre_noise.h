// Noise values of the adaptive denoiser's block centres, and the noise map
// they become. Workers run at the same time and blocks of neighbouring slabs
// overlap, so a worker does not write the shared noise map: it records one
// value per block centre, and the calling thread writes the map from those
// records after the join, in slab order and visiting order. A voxel covered by
// several blocks thus holds the value of the centre that comes last, exactly
// as if the slabs had run one after another, on every run.
#ifndef VOXBOX_VOLDENOISE_LOCAL_CENTRE_NOISE_H
#define VOXBOX_VOLDENOISE_LOCAL_CENTRE_NOISE_H

#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/call_control.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// Centres lie on even x and y, so the record holds ceil(nx/2) * ceil(ny/2)
// values per slice. Each slice belongs to one slab and slabs follow each
// other, so ascending slices are slab order and visiting order at once.
inline std::size_t centre_noise_count(int32_t nx, int32_t ny, int32_t nz) {
  return static_cast<std::size_t>((nx + 1) / 2) * static_cast<std::size_t>((ny + 1) / 2) *
         static_cast<std::size_t>(nz);
}
inline std::size_t centre_noise_index(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny) {
  return static_cast<std::size_t>(x / 2) +
         static_cast<std::size_t>((nx + 1) / 2) *
             (static_cast<std::size_t>(y / 2) + static_cast<std::size_t>((ny + 1) / 2) * z);
}

// The record starts filled with this mark, and a centre whose search did not
// run (or a slice without centres) keeps it: such entries write nothing. Every
// value a search records is a number.
constexpr double centre_not_searched = std::numeric_limits<double>::quiet_NaN();

// Writes every recorded value over the in-volume positions of its centre's
// block (half-size f), centres in ascending slice, row and column. Positions
// no block reaches keep their value. Shared among threads by lines of the
// map (line_parts.h), each line receiving its writes in that order; stops
// early when the call's control asks.
void write_noise_map(const double *centre_noise, int32_t f, int32_t nx, int32_t ny, int32_t nz,
                     double *noise_map, unsigned threads = 0,
                     call_control *control = nullptr);

}  // namespace voxbox::detail

#endif
