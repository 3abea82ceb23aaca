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
%   Parts of Y are summed in parallel (OpenMP); the result does not depend
%   on the thread count.
%
%   Range: B may hold any doubles, but the sums where blocks overlap must stay
%   below the largest double (about 1.8e308) in magnitude, else they are Inf
%   (NaN where +Inf and -Inf meet). A NaN or Inf in B reaches only the
%   element of Y it is added to.
%   Peak memory in Octave: B and twice Y (Octave copies a result on return).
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

%!shared X, P, expected
%! rand ('seed', 3);
%! X = round (10 * rand (5, 5)) - 5;
%! P = patchgather (X, [2 2], [2 2]);
%! expected = X .* ([1 1 1 2 1]' * [1 1 1 2 1]);

%!test  # scattering the patches gives X times the coverage count
%! rand ('seed', 4);
%! grids = {{[5 5], [2 2], [2 2]}, {[9 7], [3 2], [2 4]}, {[6 5 4], [2 3 2], [3 1 2]}, ...
%!          {[5 5], [1 1], [3 3]}, {[8 8], [3 3]}};
%! for k = 1:numel (grids)
%!   g = grids{k};
%!   Y = round (10 * rand (g{1})) - 5;
%!   assert (patchscatter (patchgather (Y, g{2:end}), size (Y), g{2:end}), ...
%!           Y .* patchtally (size (Y), g{2:end}));
%! end
%!assert (patchscatter (P, [5 5], [2 2], [2 2]), expected)
%!assert (patchscatter (P(:)', [5 5], [2 2], [2 2]), expected)  # only B's linear order matters
%!assert (patchscatter ([P(:); 99], [5; 5], [2 2], [2 2]), expected)  # elements beyond L*N are ignored
%!test  # a tiling grid reconstructs exactly
%! Z = rand (6, 6);
%! assert (patchscatter (patchgather (Z, [2 2], [2 2]), [6 6], [2 2], [2 2]), Z);
%! W = rand (4, 6, 3);
%! assert (patchscatter (patchgather (W, [2 3 3], [2 3 3]), [4 6 3], [2 3 3], [2 3 3]), W);
%!test  # a NaN reaches only its own element; sums beyond the largest double are Inf
%! B = ones (4, 16);
%! B(1, 1) = NaN;
%! assert (find (isnan (patchscatter (B, [5 5], [2 2]))), 1);
%! assert (patchscatter (1e308 * ones (4, 16), [5 5], [2 2])([1 2]), [1e308 Inf]);
%!assert (patchscatter (1:25, [5 5 1], [1 1 1.5]), reshape (1:25, 5, 5))  # three extents, the host keeps two
%!assert (patchscatter (1:9, [5 5], [1 1], [3 3]),
%!        [1 0 0 4 7; 0 0 0 0 0; 0 0 0 0 0; 2 0 0 5 8; 3 0 0 6 9])  # gaps between blocks stay zero

%!error <Invalid number of input arguments\.> patchscatter (P, [5 5])
%!error <Invalid number of input arguments\.> patchscatter (P, [5 5], [2 2], [2 2], [2 2])
%!error <Too many output arguments\.> [a, b] = patchscatter (P, [5 5], [2 2], [2 2]);
%!error <B should be a double matrix\.> patchscatter (P + 1i, [5 5], [2 2], [2 2])
%!error <B should be a double matrix\.> patchscatter (int32 (P), [5 5], [2 2], [2 2])
%!error <B should be a double matrix\.> patchscatter (ones (4, 9, 2), [5 5], [2 2], [2 2])
%!error <Invalid output matrix size\.> patchscatter (P, int32 ([5 5]), [2 2])
%!error <Output matrix can only be 2-D or 3-D\.> patchscatter (P, [5 5 5 5], [2 2])
%!error <Output matrix can only be 2-D or 3-D\.> patchscatter (P, 5, 2)
%!error <Invalid output matrix size\.> patchscatter (P, [5 0], [2 2])
%!error <Invalid block size\.> patchscatter (P, [0 5], [2 2 2])
%!error <Invalid step size\.> patchscatter (P, [5 5], [0 2], [1 1 1])
%!error <Block size too large\.> patchscatter (P, [5 5], [6 2])
%!error <B has fewer elements than block length times block count\.> patchscatter (P(1:end-1), [5 5], [2 2], [2 2])
%!error <B has fewer elements than block length times block count\.> patchscatter (1, [2^40 2^40], [1 1], [2^40 2^40])
%!error <Out of memory\.> patchscatter (1:4, [2^40 2^40], [1 1], [2^40 2^40])

%!error id=patchscatter:invalidNumberOfInputs patchscatter (P, [5 5])
%!error id=patchscatter:tooManyOutputs [a, b] = patchscatter (P, [5 5], [2 2], [2 2]);
%!error id=patchscatter:invalidB patchscatter (P + 1i, [5 5], [2 2], [2 2])
%!error id=patchscatter:invalidOutputSize patchscatter (P, [5 0], [2 2])
%!error id=patchscatter:invalidOutputDimensions patchscatter (P, 5, 2)
%!error id=patchscatter:invalidBlockSize patchscatter (P, [0 5], [2 2 2])
%!error id=patchscatter:invalidStepSize patchscatter (P, [5 5], [0 2], [1 1 1])
%!error id=patchscatter:blockTooLarge patchscatter (P, [5 5], [6 2])
%!error id=patchscatter:tooFewElements patchscatter (P(1:end-1), [5 5], [2 2], [2 2])
%!error id=patchscatter:outOfMemory patchscatter (1:4, [2^40 2^40], [1 1], [2^40 2^40])
