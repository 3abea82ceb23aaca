// The MEX module of one routine of the routine table, the one the build names
// with VOXBOX_MEX_ROUTINE: its mexFunction runs the routine's glue with this
// host (gateway.h). Each routine's usage is its help file,
// hosts/octave/<routine>.m.
#include <cstring>

#include "hosts/mex/gateway.h"
#include "lib/protocol/routines.h"

#ifndef VOXBOX_MEX_ROUTINE
#error "VOXBOX_MEX_ROUTINE names the routine this module is built for"
#endif

#define VOXBOX_NAME_OF(name) #name
#define VOXBOX_NAME(name) VOXBOX_NAME_OF(name)

namespace {

constexpr bool same(const char *a, const char *b) { return *a == *b && (*a == '\0' || same(a + 1, b + 1)); }

// A module for a routine the table lacks fails to build.
#define VOXBOX_IS_ROW(name, results) || same(#name, VOXBOX_NAME(VOXBOX_MEX_ROUTINE))
static_assert(false VOXBOX_ROUTINES(VOXBOX_IS_ROW), "VOXBOX_MEX_ROUTINE is not a row of the routine table");
#undef VOXBOX_IS_ROW

}  // namespace

extern "C" void mexFunction(int output_count, mxArray **outputs, int input_count,
                            const mxArray **inputs) {
  gateway::run(VOXBOX_NAME(VOXBOX_MEX_ROUTINE), [&] {
    gateway::host host(output_count, outputs, input_count, inputs);
    voxbox::glue::VOXBOX_MEX_ROUTINE(host);
    host.finish();
  });
}
