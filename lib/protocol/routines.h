// The routine table: every routine the hosts offer, one row each, its name
// and how many results it returns at most, with the header of its side of
// the host protocol (its check, messages and glue::<name>). The MEX modules,
// the Python binding, the fuzzer, the message table and the tests iterate
// this table, and the build reads the names from it (a row is the line
// "  ROW(name, results)").
#ifndef VOXBOX_PROTOCOL_ROUTINES_H
#define VOXBOX_PROTOCOL_ROUTINES_H

#include "lib/eigpairfield/eigpairfield_protocol.h"
#include "lib/patch/patch_protocol.h"
#include "lib/voldenoise/voldenoise_protocol.h"
#include "lib/voldenoise_grouped/voldenoise_grouped_protocol.h"
#include "lib/voldenoise_local/voldenoise_local_protocol.h"
#include "lib/windowsum/windowsum_protocol.h"

#define VOXBOX_ROUTINES(ROW) \
  ROW(patchgather, 1)        \
  ROW(patchscatter, 1)       \
  ROW(patchtally, 1)         \
  ROW(windowsum, 1)          \
  ROW(eigpairfield, 4)       \
  ROW(voldenoise, 1)         \
  ROW(voldenoise_local, 1)   \
  ROW(voldenoise_grouped, 1)

#endif
