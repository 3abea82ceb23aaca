// The innermost loops of the patch kernels run over the b[0] rows of one block
// column. For the common small block heights they are instantiated with that
// height fixed, so the compiler unrolls them into a few vector moves; other
// heights run the same code with the height read from the grid.
#ifndef VOXBOX_PATCH_BLOCK_ROWS_H
#define VOXBOX_PATCH_BLOCK_ROWS_H

#include "patch/block_grid.h"

namespace voxbox::detail::patch {

// B0 = 0: read b[0] at run time.
template <std::size_t B0>
inline std::size_t rows_per_column(const block_grid &g) {
  return B0 ? B0 : g.b[0];
}

// Calls fn<B0>(args...) with B0 = b[0] for heights 1 to 8, else fn<0>.
#define PATCH_DISPATCH_ROWS(g, fn, ...)   \
  switch ((g).b[0]) {                     \
    case 1: fn<1>(__VA_ARGS__); break;    \
    case 2: fn<2>(__VA_ARGS__); break;    \
    case 3: fn<3>(__VA_ARGS__); break;    \
    case 4: fn<4>(__VA_ARGS__); break;    \
    case 5: fn<5>(__VA_ARGS__); break;    \
    case 6: fn<6>(__VA_ARGS__); break;    \
    case 7: fn<7>(__VA_ARGS__); break;    \
    case 8: fn<8>(__VA_ARGS__); break;    \
    default: fn<0>(__VA_ARGS__); break;   \
  }

}  // namespace voxbox::detail::patch

#endif
