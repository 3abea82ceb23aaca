#include "smooth/box_filtering.h"

void box_filtering(std::size_t m, std::size_t n, double *dst, const double *src, double *work,
                   std::size_t rv, std::size_t rh) {
  box_filtering_vdir(m, n, dst, src, work, rv);
  box_filtering_hdir(m, n, dst, dst, work, rh);
}
