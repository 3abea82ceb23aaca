/* mex_floor(n): creates an n x 1 double output through the host and writes
 * each element once -- the least any MEX routine pays to return that much data
 * in this Octave (allocation, page faults, hand-over). run.sh compiles it with
 * mkoctfile into a temporary folder. */
#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    mwSize n, i;
    double *p;
    (void) nlhs;
    if (nrhs != 1) mexErrMsgTxt("mex_floor(n)");
    n = (mwSize) mxGetScalar(prhs[0]);
    plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
    p = mxGetPr(plhs[0]);
    for (i = 0; i < n; ++i) p[i] = (double) i;
}
