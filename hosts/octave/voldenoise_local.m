% VOLDENOISE_LOCAL  Adaptive blockwise non-local means denoising of a 3-D volume.
%
%   OUT = voldenoise_local (VOLUME, V, F, RICIAN)
%
%   Like VOLDENOISE, but without a noise level: every block centre (every
%   second voxel in x and y, every second slice of each of 8 slabs of slices)
%   takes its filtering strength from its own search window. Candidates are
%   the voxels of the window of (2V+1)^3 positions whose value is positive and
%   whose local 3x3x3 mean and variance are above 1e-5, and either whose local
%   mean is close to the centre's (ratio strictly within 0.95 .. 1/0.95), or
%   whose local mean lies about as far from the volume's maximum as the
%   centre's (same bounds) with a local variance ratio within 0.5 .. 2. The
%   smallest centred block distance s among them (mean squared difference of
%   the two blocks after removing each voxel's local mean; 1 where it is 0)
%   sets the strength: each candidate at block distance d weighs exp(-d/s),
%   and 0 beyond 3s. The centre's own block enters with the largest weight (1
%   when there is none), and every voxel averages the block estimates that
%   cover it. Centres whose value is not positive, or whose local mean or
%   variance is not above 1e-5, store their block unfiltered; voxels that no
%   block covers keep their value.
%
%   With RICIAN on, blocks are averaged as squares, and a per-voxel noise bias
%   is removed at the end: the strengths s, written over the blocks of their
%   centres (0 where a centre found no candidate), are smoothed by a mean of
%   the positive values over 11 voxels along x, then y, then z, corrected for
%   the local signal-to-noise ratio of magnitude data (a factor from the
%   Bessel functions I0 and I1), and doubled; the result is the square root
%   of the average of squares minus that bias, 0 where it would be negative.
%
%   Arguments:
%     VOLUME  real double array, nx x ny x nz (a 2-D array is one slice).
%     V       search radius, truncated toward zero; 0 or more. A radius beyond
%             the largest extent searches the whole volume.
%     F       block half-size, truncated toward zero; 0 or more. A block may
%             hold up to nx*ny*nz voxels, or 2^20 (F = 50) when that is more,
%             so it may reach beyond the volume's extents: coordinates keep
%             being mirrored at the edges, as often as needed (x = -1 reads
%             x = 1, x = nx reads x = nx-1, ...).
%     RICIAN  switch, truncated toward zero; above 0 turns it on (1 and 2.7 do,
%             0.9 does not). Use it for magnitude (Rician) data.
%
%   Returns OUT, the denoised volume, of the same size as VOLUME. The result
%   is the same bit for bit on every run and any number of cores, and on
%   every machine with IEEE 754 doubles whatever its C library: the
%   exponential it uses is the toolbox's own, correctly rounded.
%
%   Small volumes: the 11-voxel smoothing window of the bias reaches 5 voxels
%   beyond a voxel; along an extent below 5 (a single slice, say) it is
%   mirrored at the edges as often as needed, the same way as the blocks, so
%   such volumes are served with RICIAN on as well.
%
%   Choosing the parameters: V = 3 to 5 and F = 1 suit most volumes. The
%   strength adapts to the data and is mild (it follows the closest match of
%   each centre); VOLDENOISE with a known noise level smooths more. V = 0 with
%   RICIAN off returns the input (up to rounding).
%
%   Range: zero, negative and near-zero regions pass unfiltered (the bounds
%   above; add an offset to filter them), and so does noise of standard
%   deviation above about 1e7: the strength s is at most 1e14, and blocks
%   beyond 3s weigh 0. With RICIAN on the voxels are squared: keep |VOLUME|
%   below about 1e152, beyond which OUT holds Inf; values beyond about 1e307
%   overflow to Inf in either mode. A NaN or Inf voxel keeps its value in OUT
%   (with RICIAN on, -Inf gives Inf) and changes the voxels up to about V+2F
%   away; a +Inf one also makes the volume's maximum Inf, which changes OUT
%   everywhere: replace such voxels first.
%
%   Small values: the bound 1e-5 is absolute, so data scaled to [0, 1] with
%   little noise (standard deviation below about 3e-3, variance below 1e-5)
%   passes almost unfiltered. Scale it up: voldenoise_local (1024*VOLUME, V,
%   F, RICIAN) / 1024. A power of two changes no bit of the result except
%   through the centres it moves across these bounds; other factors agree
%   only approximately (up to about 1e-10 relative in a test), not bit for bit.
%
%   Cost: about nx*ny*nz/8 searches of (2V+1)^3 candidates; each accepted
%   candidate costs one pass over two blocks of (2F+1)^3 voxels for both
%   distances, and one more to add it when its weight is not 0. Every CPU
%   the process may run on works: the rows of block centres of each slab,
%   the maps, the merge and the estimate are shared among them, with the
%   same result for any thread count.
%   Memory: besides the input and the output, two statistics maps, the
%   block estimates of every slab (about 2*(nz + 8*(2F-1))/nz volumes) and,
%   with RICIAN on, a quarter volume of per-centre strengths and the noise
%   map: some 5.25 volumes besides the input for a 96x96x64 volume with F = 1,
%   6.5 with RICIAN on.
%   Peak memory in Octave: the input and that work, OUT included (6.2 volumes
%   in all measured for 384x384x64, F = 1, and 7.4 with RICIAN on); Octave's
%   copy of OUT on return comes after the work memory is freed, so it does
%   not raise the peak.
%
%   Ctrl-C stops a call in GNU Octave within a fraction of a second: it ends
%   with the error voldenoise_local:interrupted and returns nothing.
%
%   Example:
%     [clean, ~, magnitude] = make_phantom ([96 96 64], 5);   % in demo/
%     out = voldenoise_local (magnitude, 5, 1, 1);
%
%   V, F and RICIAN must each be a real, dense scalar of a numeric class (double,
%   single or an integer class) or logical (true counts as 1). A complex,
%   sparse, char, cell or struct value, an empty array or one of more than one
%   element is refused with that argument's identifier (invalidSearchRadius, invalidBlockSize,
%   invalidRicianSwitch).
%
%   Errors:
%     voldenoise_local:invalidNumberOfInputs  Exactly four inputs are required.
%     voldenoise_local:tooManyOutputs         At most one output is allowed.
%     voldenoise_local:invalidVolume          The volume must be a real, dense double array.
%     voldenoise_local:tooManyDimensions      The volume must have at most three dimensions.
%     voldenoise_local:volumeTooLarge         The volume must have fewer than 2^31 elements.
%     voldenoise_local:extentTooLarge         Each extent of the volume must be below 2^31 - 1024.
%     voldenoise_local:invalidSearchRadius    The search radius must be a finite number of at least 0.
%     voldenoise_local:invalidBlockSize       The block half-size must be a finite number of at least 0.
%     voldenoise_local:blockTooLarge          The block must not hold more voxels than the volume or 2^20, whichever is more.
%     voldenoise_local:invalidRicianSwitch    The Rician switch must be a finite number.
%     voldenoise_local:noiseMapNeedsRician    The noise map is estimated with the Rician switch on only.
%     voldenoise_local:outOfMemory            Out of memory.
%     voldenoise_local:interrupted            Interrupted.
%
%   See also: voldenoise, windowsum.

%!shared V
%! rand ('seed', 1);
%! V = 50 + 10 * rand (12, 10, 8);

%!assert (voldenoise_local (zeros (8, 7, 5), 2, 1, 1), zeros (8, 7, 5))
%!assert (voldenoise_local (V(:, :, 4), 0, 1, 0), V(:, :, 4), 1e-12 * 60)  # no search, the switch off
%!test  # a single slice: every extent below the bias smoothing window
%! out = voldenoise_local (V(:, :, 4), 3, 1, 1);
%! assert (size (out), [12 10]);
%! assert (all (isfinite (out(:))));
%!assert (size (voldenoise_local (zeros (0, 4, 3), 2, 1, 1)), [0 4 3])
%!test  # noise of variance below 1e-5 or of standard deviation above 1e7 passes unfiltered
%! randn ('seed', 2);
%! X = 0.5 + 1e-3 * randn (12, 12, 12);
%! assert (voldenoise_local (X, 2, 1, 0), X);
%! Y = voldenoise_local (1024 * X, 2, 1, 0) / 1024;
%! assert (std (Y(:) - 0.5) < std (X(:) - 0.5) / 2);
%! X = 1e10 + 1e8 * randn (12, 12, 12);
%! assert (voldenoise_local (X, 2, 1, 0), X);
%!test  # above the floor, scaling by a power of two changes no bit
%! for rician = [0 1]
%!   assert (voldenoise_local (8 * V, 2, 1, rician) / 8, voldenoise_local (V, 2, 1, rician));
%! end
%!test  # a NaN voxel stays in its place and spreads to no other voxel
%! X = V;
%! X(6, 5, 4) = NaN;
%! for rician = [0 1]
%!   assert (find (isnan (voldenoise_local (X, 2, 1, rician))), sub2ind (size (X), 6, 5, 4));
%! end

%!error <Exactly four inputs are required\.> voldenoise_local (V, 3, 1)
%!error <At most one output is allowed\.> [a, b] = voldenoise_local (V, 3, 1, 1);
%!error <The volume must be a real, dense double array\.> voldenoise_local (single (V), 3, 1, 1)
%!error <The volume must be a real, dense double array\.> voldenoise_local (complex (V), 3, 1, 1)
%!error <The volume must have at most three dimensions\.> voldenoise_local (zeros (2, 2, 2, 2), 3, 1, 1)
%!error <The search radius must be a finite number of at least 0\.> voldenoise_local (V, -1, 1, 1)
%!error <The block half-size must be a finite number of at least 0\.> voldenoise_local (V, 3, NaN, 1)
%!error <The block must not hold more voxels than the volume or 2\^20, whichever is more\.> voldenoise_local (V, 1, 51, 0)  # (2F+1)^3 above 2^20
%!error <The Rician switch must be a finite number\.> voldenoise_local (V, 3, 1, Inf)

%!error id=voldenoise_local:invalidNumberOfInputs voldenoise_local (V, 3, 1)
%!error id=voldenoise_local:tooManyOutputs [a, b] = voldenoise_local (V, 3, 1, 1);
%!error id=voldenoise_local:invalidVolume voldenoise_local (complex (V), 3, 1, 1)
%!error id=voldenoise_local:tooManyDimensions voldenoise_local (zeros (2, 2, 2, 2), 3, 1, 1)
%!error id=voldenoise_local:invalidSearchRadius voldenoise_local (V, -1, 1, 1)
%!error id=voldenoise_local:invalidBlockSize voldenoise_local (V, 3, NaN, 1)
%!error id=voldenoise_local:blockTooLarge voldenoise_local (V, 1, 51, 0)
%!error id=voldenoise_local:invalidRicianSwitch voldenoise_local (V, 3, 1, Inf)
