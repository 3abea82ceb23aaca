// Threads for work cut into bands of rows, each band done in pieces from left
// to right, where piece p of band j needs piece p of band j - 1 done first
// (the box sums' column running sums carry down from band to band). Threads
// take whatever piece is ready, the upper bands first: a thread the machine
// deschedules holds up one band for a while, and the others keep to the
// bands around it. Which thread does a piece never matters to its result.
#ifndef VOXBOX_SMOOTH_BAND_PIECES_H
#define VOXBOX_SMOOTH_BAND_PIECES_H

#include <cstddef>
#include <functional>

// Calls work(j, p) once for every band j < bands and piece p < pieces, on up
// to `threads` threads, the calling one included (fewer when no more can be
// started). work must not throw.
void run_band_pieces(std::size_t bands, std::size_t pieces, std::size_t threads,
                     const std::function<void(std::size_t, std::size_t)> &work);

#endif
