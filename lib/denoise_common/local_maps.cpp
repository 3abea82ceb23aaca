#include "denoise_common/local_maps.h"

#include <cstddef>
#include <vector>

#include "denoise_common/block_geometry.h"
#include "denoise_common/line_parts.h"

namespace voxbox::detail {

namespace {

// The mean map over lines first .. end - 1; returns their largest voxel
// value taken in linear order from 0. The 27 offsets are visited with the z
// offset outermost and the x offset innermost, as in the block kernels;
// voxels away from the faces skip the mirroring, which would leave their
// coordinates unchanged.
double mean_lines(const double *volume, int32_t nx, int32_t ny, int32_t nz, line_part lines,
                  double *mean_map) {
  double top = 0;
  for (int64_t l = lines.first; l < lines.end; ++l) {
    const int32_t y = static_cast<int32_t>(l % ny), z = static_cast<int32_t>(l / ny);
    const bool row_inside = z >= 1 && z < nz - 1 && y >= 1 && y < ny - 1;
    for (int32_t x = 0; x < nx; ++x) {
      const std::ptrdiff_t p = linear(x, y, z, nx, ny);
      double sum = 0;
      if (row_inside && x >= 1 && x < nx - 1) {
        const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
        for (int32_t c = -1; c <= 1; ++c)
          for (int32_t b = -1; b <= 1; ++b) {
            const double *row = volume + p + c * plane + static_cast<std::ptrdiff_t>(b) * nx;
            sum = sum + row[-1];
            sum = sum + row[0];
            sum = sum + row[1];
          }
      } else {
        for (int32_t c = -1; c <= 1; ++c) {
          const int32_t zz = mirror_index(z + c, nz);
          for (int32_t b = -1; b <= 1; ++b) {
            const int32_t yy = mirror_index(y + b, ny);
            for (int32_t a = -1; a <= 1; ++a)
              sum = sum + volume[linear(mirror_index(x + a, nx), yy, zz, nx, ny)];
          }
        }
      }
      mean_map[p] = sum / 27;
      if (top < volume[p]) top = volume[p];
    }
  }
  return top;
}

// The variance map over lines first .. end - 1. Voxels away from the faces
// have all 27 neighbours and skip the bounds tests, which would all pass.
void variance_lines(const double *volume, const double *mean_map, int32_t nx, int32_t ny,
                    int32_t nz, line_part lines, double *variance_map) {
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  for (int64_t l = lines.first; l < lines.end; ++l) {
    const int32_t y = static_cast<int32_t>(l % ny), z = static_cast<int32_t>(l / ny);
    const bool row_inside = z >= 1 && z < nz - 1 && y >= 1 && y < ny - 1;
    for (int32_t x = 0; x < nx; ++x) {
      const std::ptrdiff_t p = linear(x, y, z, nx, ny);
      const double m = mean_map[p];
      double sum = 0;
      int32_t n = 0;
      if (row_inside && x >= 1 && x < nx - 1) {
        for (int32_t c = -1; c <= 1; ++c)
          for (int32_t b = -1; b <= 1; ++b) {
            const double *row = volume + p + c * plane + static_cast<std::ptrdiff_t>(b) * nx;
            for (int32_t a = -1; a <= 1; ++a) {
              const double d = row[a] - m;
              sum = sum + d * d;
            }
          }
        n = 27;
      } else {
        for (int32_t c = -1; c <= 1; ++c) {
          const int32_t zz = z + c;
          if (zz < 0 || zz >= nz) continue;
          for (int32_t b = -1; b <= 1; ++b) {
            const int32_t yy = y + b;
            if (yy < 0 || yy >= ny) continue;
            for (int32_t a = -1; a <= 1; ++a) {
              const int32_t xx = x + a;
              if (xx < 0 || xx >= nx) continue;
              const double d = volume[linear(xx, yy, zz, nx, ny)] - m;
              sum = sum + d * d;
              n = n + 1;
            }
          }
        }
      }
      variance_map[p] = sum / static_cast<double>(n - 1);
    }
  }
}

}  // namespace

void local_mean_map(const double *volume, int32_t nx, int32_t ny, int32_t nz, double *mean_map,
                    double *volume_max, unsigned threads, call_control *control) {
  const int64_t lines = static_cast<int64_t>(ny) * nz;
  // Each part's largest value; taken in part order with the same comparison
  // they give the largest value in linear order.
  std::vector<double> tops(static_cast<std::size_t>(line_part_count(lines, nx)));
  run_line_parts(lines, nx, threads, [&](line_part lp) {
    tops[static_cast<std::size_t>(lp.index)] = mean_lines(volume, nx, ny, nz, lp, mean_map);
  }, control);
  double top = 0;
  for (double t : tops)
    if (top < t) top = t;
  if (volume_max) *volume_max = top;
}

void local_variance_map(const double *volume, const double *mean_map, int32_t nx, int32_t ny,
                        int32_t nz, double *variance_map, unsigned threads,
                        call_control *control) {
  run_line_parts(static_cast<int64_t>(ny) * nz, nx, threads, [&](line_part lp) {
    variance_lines(volume, mean_map, nx, ny, nz, lp, variance_map);
  }, control);
}

}  // namespace voxbox::detail
