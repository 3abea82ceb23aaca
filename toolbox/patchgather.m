% PATCHGATHER  Cut every block of a regular grid out of a 2-D or 3-D array.
%
%   P = patchgather(X, blocksize)
%   P = patchgather(X, blocksize, stepsize)
%
%   X          real double array, 2-D or 3-D (its dimension count D sets the
%              length of the two size vectors).
%   blocksize  D-element row or column: the block's extent per dimension,
%              each at least 1 and at most X's extent.
%   stepsize   D-element row or column: distance between neighbouring block
%              positions, each at least 1; all ones when omitted.
%
%   Size values are whole numbers of at least 1; other values are tested
%   against 1 first and then taken as fix(v + 0.01), so 2.995 means 3 and
%   0.995 is refused.
%
%   Blocks start at 0, s, 2s, ... in each dimension; the last position is
%   moved back so that its block ends flush with the edge. Dimension d has
%   ceil((n(d) - b(d)) / s(d)) + 1 positions.
%
%   Returns P, an L x N double matrix with L = prod(blocksize) and N the number
%   of block positions. Column j holds the block at position (kx, ky, kz),
%   j = 1 + kx + Px*(ky + Py*kz) (first-dimension position fastest); each
%   block is stored column-major, like X(x:x+b1-1, y:y+b2-1, z:z+b3-1)(:).
%
%   Cost: one copy of every block element, O(L*N) time and L*N doubles of
%   memory for P (with step 1, about L times the size of X). The copy runs
%   in parallel over block positions (OpenMP); the result does not
%   depend on the thread count.
%
%   Example:
%     X = reshape(1:25, 5, 5);
%     P = patchgather(X, [2 2], [2 2]);   % 4 x 9
%     P(:, 3)'                            % [4 5 9 10]: the flush last row block
%
%   Errors:
%     patchgather:invalidNumberOfInputs  Invalid number of input arguments.
%     patchgather:tooManyOutputs         Too many output arguments.
%     patchgather:invalidX               X should be a 2-D or 3-D double matrix.
%     patchgather:invalidBlockSize       Invalid block size.
%     patchgather:invalidStepSize        Invalid step size.
%     patchgather:blockTooLarge          Block size too large.
%     patchgather:outOfMemory            Out of memory.
%     patchgather:interrupted            Interrupted.
%   X must be dense and real; a size vector must be dense, real double and
%   hold only finite values, so NaN, Inf and values of 2^64 or more are
%   refused as invalid sizes.
%
%   See also: patchscatter, patchtally.
