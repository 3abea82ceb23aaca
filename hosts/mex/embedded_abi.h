/* The host array interface as the embedded host provides it.
 *
 * Gateways never include this file directly: they include hosts/mex/host_api.h, which
 * picks this header for the embedded host and the real host's own header for
 * GNU Octave and MATLAB builds. Here are the operations the gateways use and
 * those the host's own tests, probe modules and the fuzzer make and read
 * arrays with.
 * The class numbering follows the host's (double is 6). */
#ifndef VOXBOX_MEX_EMBEDDED_ABI_H
#define VOXBOX_MEX_EMBEDDED_ABI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;

typedef struct embedded_array mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

double *mxGetPr(const mxArray *a);
void *mxGetData(const mxArray *a);
size_t mxGetM(const mxArray *a);
size_t mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
mwSize mxGetNumberOfDimensions(const mxArray *a);
const mwSize *mxGetDimensions(const mxArray *a);
double mxGetScalar(const mxArray *a);
mxClassID mxGetClassID(const mxArray *a);
int mxIsDouble(const mxArray *a);
int mxIsComplex(const mxArray *a);
int mxIsSparse(const mxArray *a);
int mxIsNumeric(const mxArray *a);
int mxIsLogical(const mxArray *a);
int mxIsEmpty(const mxArray *a);

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity complexity);
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity complexity);
void mxDestroyArray(mxArray *a);

void *mxCalloc(size_t count, size_t size);
void *mxMalloc(size_t size);
void mxFree(void *p);

void mexErrMsgTxt(const char *message);
void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...);

/* The embedded host's own, in place of a real host's interrupt state:
 * nonzero while an interrupt is pending (embedded_host::set_interrupt).
 * Safe on any thread, worker threads included. */
int embedded_interrupt_pending(void);

#ifdef __cplusplus
}
#endif

#endif
