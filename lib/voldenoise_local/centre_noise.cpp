#include "voldenoise_local/centre_noise.h"

#include <algorithm>
#include <cmath>

#include "denoise_common/line_parts.h"

namespace voxbox::detail {

namespace {

// The writes that land on lines first .. end - 1: every centre whose block
// reaches their slices, in the order of the whole map, each block clipped
// to those lines. Each voxel thus receives the same writes in the same
// order as from one sweep over all centres.
void write_noise_lines(const double *centre_noise, int32_t f, int32_t nx, int32_t ny, int32_t nz,
                       line_part lines, double *noise_map) {
  const int32_t first_slice = static_cast<int32_t>(lines.first / ny);
  const int32_t last_slice = static_cast<int32_t>((lines.end - 1) / ny);
  // (f is small enough for z + f to stay in 32 bits.)
  const int32_t z_end = std::min(nz - 1, last_slice + f) + 1;
  for (int32_t z = std::max(0, first_slice - f); z < z_end; ++z)
    for (int32_t y = 0; y < ny; y += 2)
      for (int32_t x = 0; x < nx; x += 2) {
        const double value = centre_noise[centre_noise_index(x, y, z, nx, ny)];
        if (std::isnan(value)) continue;
        // The block clipped to the volume.
        const int32_t z0 = std::max(0, z - f), z1 = std::min(nz - 1, z + f);
        const int32_t y0 = std::max(0, y - f), y1 = std::min(ny - 1, y + f);
        const int32_t x0 = std::max(0, x - f), x1 = std::min(nx - 1, x + f);
        for (int32_t k = z0; k <= z1; ++k)
          for (int32_t j = y0; j <= y1; ++j) {
            const int64_t line = j + static_cast<int64_t>(ny) * k;
            if (line < lines.first || line >= lines.end) continue;
            double *row = noise_map + line * nx;
            std::fill(row + x0, row + x1 + 1, value);
          }
      }
}

}  // namespace

void write_noise_map(const double *centre_noise, int32_t f, int32_t nx, int32_t ny, int32_t nz,
                     double *noise_map, unsigned threads, call_control *control) {
  run_line_parts(static_cast<int64_t>(ny) * nz, nx, threads, [&](line_part lines) {
    write_noise_lines(centre_noise, f, nx, ny, nz, lines, noise_map);
  }, control);
}

}  // namespace voxbox::detail
