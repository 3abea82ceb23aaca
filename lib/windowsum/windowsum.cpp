/*
 * Sums an image over a window around each element: the full box, or its vertical or horizontal
 * part alone. The box goes to the fused sweep on x86-64 with AVX2 or SSE2, else to two plain
 * passes. Each entry point finishes its control even when an empty image leaves nothing to sum.
 */
#include "voxbox/windowsum.h"

#include <vector>

#include "core/call_control.h"
#include "core/cpu.h"
#include "windowsum/windowsum_plain.h"
#include "windowsum/windowsum_fused.h"

namespace voxbox {

namespace {

using detail::call_control;

void box_sums(const double *image, std::size_t m, std::size_t n, std::size_t rv, std::size_t rh,
              double *out, call_control &control) {
#if defined(__x86_64__)
  // AVX2 is asked first: its processors have SSE2 too, so the other order would never reach the
  // wider loop.
  if (detail::cpu::has_avx2())
    return detail::windowsum_fused(m, n, out, image, rv, rh, detail::windowsum_fused_columns_avx2, &control);
  if (detail::cpu::has_sse2())
    return detail::windowsum_fused(m, n, out, image, rv, rh, detail::windowsum_fused_columns_sse2, &control);
#endif
  // The plain passes give the same bits on a full work array.
  std::vector<double> work(m * n);
  // Set on this path only, as the fused sweep sets its own total of n columns.
  control.set_work(2);  // the two passes
  detail::windowsum_plain(m, n, out, image, work.data(), rv, rh, &control);
}

}  // namespace

void windowsum(const double *image, std::size_t m, std::size_t n, std::size_t rv, std::size_t rh,
               double *out, const control *c) {
  call_control control(c);
  if (m > 0 && n > 0) box_sums(image, m, n, rv, rh, out, control);
  control.finish();
}

void windowsum_columns(const double *image, std::size_t m, std::size_t n, std::size_t rv, double *out,
                       const control *c) {
  call_control control(c);
  if (m > 0 && n > 0) {
    // One column of scratch is enough here; windowsum_rows takes m * n.
    std::vector<double> work(m);
    detail::windowsum_vdir(m, n, out, image, work.data(), rv);
  }
  control.finish();
}

void windowsum_rows(const double *image, std::size_t m, std::size_t n, std::size_t rh, double *out,
                    const control *c) {
  call_control control(c);
  if (m > 0 && n > 0) {
    std::vector<double> work(m * n);
    detail::windowsum_hdir(m, n, out, image, work.data(), rh);
  }
  control.finish();
}

}  // namespace voxbox
