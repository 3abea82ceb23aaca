// Box sums of a 4096 x 4096 image, measured in one run next to a memcpy of the
// image (the least any routine writing that much pays) and, where OpenCV is
// present, next to its unnormalised box filter with a zero border.
// Arguments of the filter rows: radius (rv = rh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "windowsum/windowsum_plain.h"
#include "windowsum/windowsum_fused.h"
#include "voxbox/windowsum.h"

#ifdef VOXBOX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace voxbox::detail;

namespace {

constexpr std::size_t side = 4096;

// On a shared machine the fastest repetition is the least disturbed one.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
template <class B>
B *timed(B *b) {
  return b->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

const std::vector<double> &test_image() {
  static const std::vector<double> image = [] {
    std::vector<double> v(side * side);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double &x : v) x = unit(rng);
    return v;
  }();
  return image;
}

void set_bytes(benchmark::State &state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side * side * sizeof(double)));
}

void bm_memcpy(benchmark::State &state) {
  const std::vector<double> &src = test_image();
  std::vector<double> dst(src.size(), 1.0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(double));
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

void bm_plain_passes(benchmark::State &state) {
  const std::size_t r = std::size_t(state.range(0));
  const std::vector<double> &src = test_image();
  std::vector<double> dst(src.size(), 1.0), work(src.size(), 1.0);
  for (auto _ : state) {
    windowsum_plain(side, side, dst.data(), src.data(), work.data(), r, r);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

// The box sums through windowsum itself (the widest vectors) or, on x86-64,
// through the fused sweep kept to SSE2.
void box_sums(bool sse2, const double *src, double *dst, std::size_t r) {
#if defined(__x86_64__)
  if (sse2) return windowsum_fused(side, side, dst, src, r, r, windowsum_fused_columns_sse2);
#endif
  voxbox::windowsum(src, side, side, r, r, dst);
}

// Second argument: 1 keeps the fused sweep to SSE2 (0: the widest vectors).
void bm_fused(benchmark::State &state) {
  const std::size_t r = std::size_t(state.range(0));
  const bool sse2 = state.range(1) == 1;
  const std::vector<double> &src = test_image();
  std::vector<double> dst(src.size(), 1.0);
  for (auto _ : state) {
    box_sums(sse2, src.data(), dst.data(), r);
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}

#ifdef VOXBOX_HAVE_OPENCV
// Column-major m x n is row-major n x m: OpenCV's width runs along our rows.
// Second argument: OpenCV's thread count (0 leaves its default).
void bm_opencv_box_filter(benchmark::State &state) {
  const int r = int(state.range(0));
  const int saved_threads = cv::getNumThreads();
  if (state.range(1) > 0) cv::setNumThreads(int(state.range(1)));
  const int n = int(side);
  const cv::Mat src(n, n, CV_64F, const_cast<double *>(test_image().data()));
  cv::Mat dst(n, n, CV_64F, cv::Scalar(1.0));
  for (auto _ : state) {
    cv::boxFilter(src, dst, -1, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved_threads);
  set_bytes(state);
}
BENCHMARK(bm_opencv_box_filter)->ArgsProduct({{5, 50}, {0, 1}})->Apply([](auto *b) { timed(b); });
#endif

}  // namespace

BENCHMARK(bm_memcpy)->Apply([](auto *b) { timed(b); });
BENCHMARK(bm_plain_passes)->Arg(5)->Arg(50)->Apply([](auto *b) { timed(b); });
BENCHMARK(bm_fused)->ArgsProduct({{5, 50}, {0, 1}})->Apply([](auto *b) { timed(b); });

BENCHMARK_MAIN();
