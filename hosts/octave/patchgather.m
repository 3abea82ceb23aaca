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
%   Range: X may hold any doubles; NaN, Inf and -0 are copied as they are.
%   Peak memory in Octave: X and twice P (Octave copies a result on return).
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

%!shared X, V, Y
%! X = reshape (1:25, 5, 5);
%! V = reshape (1:64, 4, 4, 4);
%! Y = reshape (1:21, 3, 7);

%!test  # the last row position is moved back flush with the edge
%! P = patchgather (X, [2 2], [2 2]);
%! assert (size (P), [4 9]);
%! assert (P(:, [1 3 9]), [1 4 19; 2 5 20; 6 9 24; 7 10 25]);
%! assert (isa (P, 'double') && isreal (P));
%!test
%! P = patchgather (V, [2 2 2]);
%! assert (size (P), [8 27]);
%! assert (P(:, 1), [1; 2; 5; 6; 17; 18; 21; 22]);
%!assert (patchgather (Y, [3; 7]), Y(:))
%!assert (patchgather (4.5, [1 1]), 4.5)
%!assert (patchgather (X, [1 1], [1 1]), X(:)')
%!assert (size (patchgather (X, [2 2], [10 10])), [4 4])
%!assert (size (patchgather (Y, [2.995 1.999])), [6 6])  # non-whole sizes: fix (v + 0.01)
%!test  # no output argument: the result still arrives in ans
%! patchgather (X, [5 5]);
%! assert (ans, X(:));

%!error <Invalid number of input arguments\.> patchgather (X)
%!error <Invalid number of input arguments\.> patchgather (X, [1 1], [1 1], [1 1])
%!error <Too many output arguments\.> [a, b] = patchgather (X, [1 1]);
%!error <X should be a 2-D or 3-D double matrix\.> patchgather (int8 (X), [1 1])
%!error <X should be a 2-D or 3-D double matrix\.> patchgather (single (X), [1 1])
%!error <X should be a 2-D or 3-D double matrix\.> patchgather (X + 1i, [1 1])
%!error <X should be a 2-D or 3-D double matrix\.> patchgather (sparse (X), [1 1])
%!error <X should be a 2-D or 3-D double matrix\.> patchgather (ones (2, 2, 2, 2), [1 1 1 1])
%!error <Invalid block size\.> patchgather (X, [1 1 1])
%!error <Invalid step size\.> patchgather (V, [1 1 1], [1 1])
%!error <Invalid step size\.> patchgather (X, [0 1], [1 1 1])  # the step's shape is checked before block values
%!error <Invalid block size\.> patchgather (X, [0.995 1])
%!error <Invalid block size\.> patchgather (X, [NaN 1])
%!error <Invalid step size\.> patchgather (X, [1 1], [Inf 1])
%!error <Block size too large\.> patchgather (X, [6 1])
%!error <Block size too large\.> patchgather (zeros (0, 0), [1 1])

%!error id=patchgather:invalidNumberOfInputs patchgather (X)
%!error id=patchgather:tooManyOutputs [a, b] = patchgather (X, [1 1]);
%!error id=patchgather:invalidX patchgather (single (X), [1 1])
%!error id=patchgather:invalidBlockSize patchgather (X, [1 1 1])
%!error id=patchgather:invalidStepSize patchgather (V, [1 1 1], [1 1])
%!error id=patchgather:blockTooLarge patchgather (X, [6 1])
