/*
 * Spreads each searched centre's noise value over its block of half-size f, visiting every z but
 * only even x and y; voxels no block reaches keep what the caller put in noise_map.
 */
#include "denoise/adaptive/centre_noise.h"

#include <algorithm>
#include <cmath>

void write_noise_map(const double *centre_noise, int32_t f, int32_t nx, int32_t ny, int32_t nz,
                     double *noise_map) {
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t y = 0; y < ny; y += 2)
      for (int32_t x = 0; x < nx; x += 2) {
        const double value = centre_noise[centre_noise_index(x, y, z, nx, ny)];
        if (std::isnan(value)) continue;
        // The block clipped to the volume (f is small enough for z + f to
        // stay in 32 bits).
        const int32_t z0 = std::max(0, z - f), z1 = std::min(nz - 1, z + f);
        const int32_t y0 = std::max(0, y - f), y1 = std::min(ny - 1, y + f);
        const int32_t x0 = std::max(0, x - f), x1 = std::min(nx - 1, x + f);
        // Blocks overlap and the last one written wins: with f = 1, centres x = 0 and x = 2 both
        // cover x = 1, which ends with the value from 2.
        for (int32_t k = z0; k <= z1; ++k)
          for (int32_t j = y0; j <= y1; ++j)
            std::fill(noise_map + k * plane + static_cast<std::ptrdiff_t>(j) * nx + x0,
                      noise_map + k * plane + static_cast<std::ptrdiff_t>(j) * nx + x1 + 1, value);
      }
}
