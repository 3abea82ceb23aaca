// The routines every host offers: one row each, the routine's name and how
// many results it returns. The MEX modules, the Python binding, the fuzzer,
// the message table and the tests iterate this table, and the build reads
// the names from it (a row is the line "  ROW(name, results)").
#ifndef VOXBOX_PROTOCOL_ROUTINES_H
#define VOXBOX_PROTOCOL_ROUTINES_H

#define VOXBOX_ROUTINES(ROW) \
  ROW(patchgather, 1)        \
  ROW(patchscatter, 1)       \
  ROW(patchtally, 1)         \
  ROW(windowsum, 1)          \
  ROW(eigpairfield, 4)       \
  ROW(voldenoise, 1)         \
  ROW(voldenoise_local, 1)

#endif
