% PATCHTALLY  Count how many blocks of a regular grid cover each element.
%
%   C = patchtally(outsize, blocksize)
%   C = patchtally(outsize, blocksize, stepsize)
%
%   outsize    2- or 3-element vector: the extents of C; its element count D
%              sets the length of the other two vectors.
%   blocksize  D-element vector, each value from 1 up to outsize.
%   stepsize   D-element vector, each value at least 1; all ones if omitted.
%
%   Size values are tested against 1, then taken as fix(v + 0.01). The grid
%   is the one of patchgather and patchscatter.
%
%   Returns C, a real double array of size outsize: for each element the
%   number of blocks that cover it, 0 in gaps between blocks. sum(C(:)) is
%   the block length times the block count. Dividing patchscatter's result by
%   C (where C > 0) averages overlapping blocks.
%
%   Cost: the count is the product of one count per dimension, so the work is
%   one multiplication per element, plus outsize(1) + outsize(2) + outsize(3)
%   counters of scratch; memory for C.
%
%   Range: any grid that passes the checks; the counts are whole numbers and
%   exact. Peak memory in Octave: twice C (Octave copies a result on return).
%
%   Example:
%     patchtally([5 5], [2 2], [2 2])   % 1 in most places, 2 in row and
%                                       % column 4, 4 at (4, 4)
%
%   Errors:
%     patchtally:invalidNumberOfInputs    Invalid number of input arguments.
%     patchtally:tooManyOutputs           Too many output arguments.
%     patchtally:invalidOutputSize        Invalid output matrix size.
%     patchtally:invalidOutputDimensions  Output matrix can only be 2-D or 3-D.
%     patchtally:invalidBlockSize         Invalid block size.
%     patchtally:invalidStepSize          Invalid step size.
%     patchtally:blockTooLarge            Block size too large.
%     patchtally:outOfMemory              Out of memory.
%     patchtally:interrupted              Interrupted.
%   Sparse or complex size vectors, NaN, Inf and sizes of 2^64 or more are
%   refused with the message of their argument.
%
%   See also: patchgather, patchscatter.

%!test
%! c = [1 1 1 2 1];
%! assert (patchtally ([5 5], [2 2], [2 2]), c' * c);
%! c = [1 2 2 1];
%! assert (patchtally ([4 4], [2 2]), c' * c);
%! c = [1 0 0 1 1];
%! assert (patchtally ([5 5], [1 1], [3 3]), c' * c);
%!assert (patchtally ([3 4], [3 4]), ones (3, 4))
%!assert (patchtally ([4 4 3], [2 2 2], [2 2 1]), cat (3, ones (4), 2 * ones (4), ones (4)))
%!test  # every block adds its L elements once: the sum is L * N
%! T = patchtally ([11 7 5], [3 2 4], [4 3 1]);
%! assert (sum (T(:)), 24 * size (patchgather (zeros (11, 7, 5), [3 2 4], [4 3 1]), 2));
%! assert (isa (T, 'double') && isreal (T));
%!assert (size (patchtally ([2.995 2], [1 1])), [3 2])

%!error <Invalid number of input arguments\.> patchtally ([5 5])
%!error <Invalid number of input arguments\.> patchtally ([5 5], [1 1], [1 1], [1 1])
%!error <Too many output arguments\.> [a, b] = patchtally ([5 5], [1 1]);
%!error <Output matrix can only be 2-D or 3-D\.> patchtally ([5 5 1 1], [1 1])
%!error <Invalid output matrix size\.> patchtally (sparse ([5 5]), [1 1])
%!error <Invalid output matrix size\.> patchtally ([5 0], [1 1])
%!error <Invalid output matrix size\.> patchtally ([5 NaN], [1 1])
%!error <Invalid block size\.> patchtally ([5 5], [1 -Inf])
%!error <Invalid step size\.> patchtally ([5 5], [0 1], [1 1 1])
%!error <Invalid step size\.> patchtally ([5 5], [1 1], [1 1e300])
%!error <Block size too large\.> patchtally ([5 5], [5 6])
%!error <Out of memory\.> patchtally ([2^40 2^40], [1 1])

%!error id=patchtally:invalidNumberOfInputs patchtally ([5 5])
%!error id=patchtally:tooManyOutputs [a, b] = patchtally ([5 5], [1 1]);
%!error id=patchtally:invalidOutputSize patchtally ([5 0], [1 1])
%!error id=patchtally:invalidOutputDimensions patchtally ([5 5 1 1], [1 1])
%!error id=patchtally:invalidBlockSize patchtally ([5 5], [1 -Inf])
%!error id=patchtally:invalidStepSize patchtally ([5 5], [0 1], [1 1 1])
%!error id=patchtally:blockTooLarge patchtally ([5 5], [5 6])
%!error id=patchtally:outOfMemory patchtally ([2^40 2^40], [1 1])
