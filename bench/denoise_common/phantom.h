// Synthetic phantom for the denoiser benchmarks: seven nested and overlapping
// ellipsoids (values 25 to 100 on a background of 0) over coordinates -1 .. 1,
// with seeded Gaussian and Rician noise, and the PSNR against the clean
// volume (peak 100). Header-only, so every denoiser benchmark can include it.
#ifndef VOXBOX_BENCH_DENOISE_PHANTOM_H
#define VOXBOX_BENCH_DENOISE_PHANTOM_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace phantom {

struct volume {
  int32_t nx = 0, ny = 0, nz = 0;
  std::vector<double> values;  // column-major, x fastest
};

inline double axis_point(int32_t i, int32_t n) {
  return n > 1 ? -1.0 + 2.0 * i / (n - 1) : 0.0;
}

inline volume ellipsoids(int32_t nx, int32_t ny, int32_t nz) {
  struct ellipsoid {
    double cx, cy, cz, rx, ry, rz, value;
  };
  static const ellipsoid table[] = {
      {0, 0, 0, 0.90, 0.80, 0.85, 40},          {0, 0, 0, 0.80, 0.70, 0.75, 70},
      {-0.25, 0.05, 0, 0.12, 0.35, 0.30, 25},   {0.25, 0.05, 0, 0.12, 0.35, 0.30, 25},
      {0, -0.45, 0.2, 0.15, 0.10, 0.15, 100},   {0.35, 0.45, -0.3, 0.10, 0.10, 0.10, 55},
      {-0.4, -0.3, -0.4, 0.06, 0.06, 0.06, 90},
  };
  volume v{nx, ny, nz, std::vector<double>(static_cast<std::size_t>(nx) * ny * nz, 0.0)};
  std::size_t p = 0;
  for (int32_t k = 0; k < nz; ++k)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i, ++p) {
        const double x = axis_point(i, nx), y = axis_point(j, ny), z = axis_point(k, nz);
        for (const ellipsoid &e : table) {
          const double a = (x - e.cx) / e.rx, b = (y - e.cy) / e.ry, c = (z - e.cz) / e.rz;
          if (a * a + b * b + c * c <= 1) v.values[p] = e.value;
        }
      }
  return v;
}

// Standard normal numbers from a fixed engine and the Box-Muller transform
// (std::normal_distribution's algorithm is not fixed across libraries).
class normal_source {
 public:
  explicit normal_source(uint64_t seed) : engine_(seed) {}
  double next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double u1 = (static_cast<double>(engine_() >> 11) + 1.0) * 0x1.0p-53;  // (0, 1]
    const double u2 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(6.283185307179586 * u2);
    has_spare_ = true;
    return r * std::cos(6.283185307179586 * u2);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool has_spare_ = false;
};

inline volume with_gaussian_noise(const volume &clean, double sigma, uint64_t seed) {
  normal_source n(seed);
  volume v = clean;
  for (double &x : v.values) x = x + sigma * n.next();
  return v;
}

// Magnitude of the clean value plus complex Gaussian noise (sigma per part).
inline volume with_rician_noise(const volume &clean, double sigma, uint64_t seed) {
  normal_source n(seed);
  volume v = clean;
  for (double &x : v.values) {
    const double re = x + sigma * n.next(), im = sigma * n.next();
    x = std::sqrt(re * re + im * im);
  }
  return v;
}

// Peak signal-to-noise ratio in dB over the whole volume, peak 100.
inline double psnr(const std::vector<double> &clean, const std::vector<double> &test) {
  double sum = 0;
  for (std::size_t p = 0; p < clean.size(); ++p) {
    const double d = clean[p] - test[p];
    sum += d * d;
  }
  return 10.0 * std::log10(100.0 * 100.0 / (sum / static_cast<double>(clean.size())));
}

}  // namespace phantom

#endif
