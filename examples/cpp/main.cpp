// Local means of an image and a denoised volume with the voxbox library.
#include <cstdio>
#include <vector>

#include <voxbox/denoise.h>
#include <voxbox/windowsum.h>

int main() {
  // A 4 x 5 image, column-major; 3 x 3 window sums divided by the window counts.
  const std::size_t m = 4, n = 5;
  std::vector<double> image(m * n), ones(m * n, 1.0), sums(m * n), counts(m * n);
  for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<double>(k % 7);
  voxbox::windowsum(image.data(), m, n, 1, 1, sums.data());
  voxbox::windowsum(ones.data(), m, n, 1, 1, counts.data());
  std::printf("local mean at (1, 1): %g\n", sums[1 + m] / counts[1 + m]);

  // A noisy 16^3 volume denoised with search radius 2, 3x3x3 blocks, noise level 5.
  const int s = 16;
  std::vector<double> volume(s * s * s), denoised(volume.size());
  for (std::size_t k = 0; k < volume.size(); ++k) volume[k] = 100.0 + ((k * 7919) % 11) - 5.0;
  voxbox::voldenoise({volume.data(), s, s, s}, {2, 1, 5.0, false}, denoised.data());
  std::printf("voxel 0: %g -> %g\n", volume[0], denoised[0]);
  return 0;
}
