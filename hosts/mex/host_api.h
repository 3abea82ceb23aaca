// The one header through which gateways reach the host array interface.
// GNU Octave and MATLAB builds define VOXBOX_REAL_HOST and get the host's own
// header; every other build gets the embedded host's declarations.
#ifndef VOXBOX_MEX_HOST_API_H
#define VOXBOX_MEX_HOST_API_H

#ifdef VOXBOX_REAL_HOST
#include <mex.h>
#else
#include "embedded_abi.h"
#endif

#endif
