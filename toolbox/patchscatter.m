% PATCHSCATTER  Add the columns of a patch matrix back into an array, block by block.
%
%   Y = patchscatter(B, outsize, blocksize)
%   Y = patchscatter(B, outsize, blocksize, stepsize)
%
%   B          real double matrix whose first L*N elements, in linear order,
%              are the L x N patch matrix of the grid (as patchgather returns
%              it); its row and column counts are not used, and elements after
%              the first L*N are ignored.
%   outsize    2- or 3-element vector: the extents of Y; its element count D
%              sets the length of the other two vectors.
%   blocksize  D-element vector, each value from 1 up to outsize.
%   stepsize   D-element vector, each value at least 1; all ones if omitted.
%
%   Size values are tested against 1, then taken as fix(v + 0.01). The grid
%   is the one of patchgather.
%
%   Returns Y of size outsize: zero where no block reaches, elsewhere the sum
%   of the block elements that cover it. Overlapping blocks are added whole,
%   first-dimension position outermost, then second, then third, so the sums
%   are formed in one fixed order and are the same on every run. For the same
%   grid, patchscatter is the transpose of patchgather, and
%   patchscatter(patchgather(X, b, s), size(X), b, s) equals
%   X .* patchtally(size(X), b, s) for whole-numbered X.
%
%   Cost: one addition per element of the patch matrix; memory for Y only.
%
%   Example:
%     X = magic(6);
%     P = patchgather(X, [2 2], [2 2]);
%     isequal(patchscatter(P, [6 6], [2 2], [2 2]), X)   % true: blocks tile X
%
%   Errors:
%     patchscatter:invalidNumberOfInputs    Invalid number of input arguments.
%     patchscatter:tooManyOutputs           Too many output arguments.
%     patchscatter:invalidB                 B should be a double matrix.
%     patchscatter:invalidOutputSize        Invalid output matrix size.
%     patchscatter:invalidOutputDimensions  Output matrix can only be 2-D or 3-D.
%     patchscatter:invalidBlockSize         Invalid block size.
%     patchscatter:invalidStepSize          Invalid step size.
%     patchscatter:blockTooLarge            Block size too large.
%     patchscatter:tooFewElements           B has fewer elements than block length times block count.
%     patchscatter:outOfMemory              Out of memory.
%     patchscatter:interrupted              Interrupted.
%   B must be dense and real; sparse or complex arguments, NaN, Inf and sizes
%   of 2^64 or more are refused with the message of their argument.
%
%   See also: patchgather, patchtally.
