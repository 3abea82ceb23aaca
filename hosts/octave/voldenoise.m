% VOLDENOISE  Blockwise non-local means denoising of a 3-D volume.
%
%   OUT = voldenoise (VOLUME, V, F, H, RICIAN)
%
%   Compares the block of (2F+1)^3 voxels around every second voxel (in x and
%   y, and every second slice of each slab of slices) with the blocks around
%   the voxels of its search window of (2V+1)^3 positions, weights each block
%   by exp(-d/H^2), where d is the mean squared difference of the two blocks,
%   and spreads the weighted average block back over the volume; every voxel
%   averages the block estimates that cover it, and keeps its own value where
%   none does. Only candidates whose local 3x3x3 mean and variance are close to
%   the centre's (mean ratio strictly within 0.95 .. 1/0.95, variance ratio
%   within 0.5 .. 2) are compared; centres whose local mean or variance is not
%   above 1e-5 (a zero background, for example) are left unfiltered.
%
%   Arguments:
%     VOLUME  real double array, nx x ny x nz (a 2-D array is one slice).
%     V       search radius, truncated toward zero; 0 or more. A radius beyond
%             the largest extent searches the whole volume.
%     F       block half-size, truncated toward zero; 0 or more. A block may
%             hold up to nx*ny*nz voxels, or 2^20 (F = 50) when that is more,
%             so it may reach beyond the volume's extents (a single slice with
%             F = 2, say): coordinates keep being mirrored at the edges, as
%             often as needed (x = -1 reads x = 1, x = nx reads x = nx-1, ...).
%     H       noise level, the standard deviation of the noise; finite, above 0.
%     RICIAN  switch, truncated toward zero; above 0 turns it on (1 and 2.7 do,
%             0.9 does not). For magnitude (Rician) data: blocks are averaged as
%             squares and the noise bias 2*H^2 is removed before the square
%             root, which gives 0 where the average falls below the bias.
%
%   Returns OUT, the denoised volume, of the same size as VOLUME. The result
%   is the same bit for bit on every run and any number of cores, and on
%   every machine with IEEE 754 doubles whatever its C library: the
%   exponential it uses is the toolbox's own, correctly rounded.
%
%   Choosing the parameters: set H to the noise's standard deviation (a larger
%   H smooths more, a smaller one keeps more detail). V = 3 to 5 and F = 1
%   suit most volumes; F = 2 helps at high noise. V = 0 returns the input (up
%   to rounding).
%
%   Range: a centre whose local mean is not above 1e-5 is left as it is, so
%   zero, negative and near-zero regions pass unfiltered (add an offset to
%   filter them). Voxel differences must stay below about 1e152 in magnitude
%   (their squares are summed over a block): larger ones leave centres
%   unfiltered, and values beyond about 1e307 overflow to Inf. With RICIAN on
%   the voxels themselves are squared: keep |VOLUME| below about 1e152, beyond
%   which OUT holds Inf or 0. A NaN or Inf voxel keeps its value in OUT (with
%   RICIAN on, NaN gives 0 and -Inf gives Inf); with F of 2 or more it also
%   spoils voxels up to V+2F away (NaN, or with RICIAN on wrong values):
%   replace such voxels first.
%
%   Small values: the bound 1e-5 is absolute, so data scaled to [0, 1] with
%   little noise (standard deviation below about 3e-3, variance below 1e-5)
%   passes almost unfiltered. Scale it up, with H: voldenoise (1024*VOLUME, V,
%   F, 1024*H, RICIAN) / 1024. A power of two changes no bit of the result
%   except through the centres it lifts above 1e-5; other factors agree only
%   approximately (about 1e-15 relative in a test), not bit for bit.
%
%   Cost: about nx*ny*nz/8 searches of (2V+1)^3 candidates; each candidate
%   that passes the mean/variance test costs two passes over (2F+1)^3 voxels.
%   Every CPU the process may run on (its affinity mask and CPU quota) works:
%   the rows of block centres of each slab of slices, the statistics maps,
%   the merge of the slabs and the estimate are shared among them. The
%   result does not depend on the thread count. Memory: besides the input, the
%   output, two statistics maps of the volume's size, and the block estimates
%   and cover counts of every slab's slices (slabs overlap by the blocks that
%   reach across), about 2*(nz + 8*(2F-1))/nz volumes: some 5.25 volumes
%   besides the input for a 96x96x64 volume with F = 1.
%   Peak memory in Octave: the input and that work, OUT included (6.2 volumes
%   in all measured for 384x384x64, F = 1); Octave's copy of OUT on return
%   comes after the work memory is freed, so it does not raise the peak.
%
%   Ctrl-C stops a call in GNU Octave within a fraction of a second: it ends
%   with the error voldenoise:interrupted and returns nothing.
%
%   Example:
%     [clean, noisy] = make_phantom ([96 96 64], 5);   % in demo/
%     out = voldenoise (noisy, 5, 1, 5, 0);
%
%   V, F, H and RICIAN must each be a real, dense scalar of a numeric class (double,
%   single or an integer class) or logical (true counts as 1). A complex,
%   sparse, char, cell or struct value, an empty array or one of more than one
%   element is refused with that argument's identifier (invalidSearchRadius, invalidBlockSize,
%   invalidNoiseLevel, invalidRicianSwitch).
%
%   Errors:
%     voldenoise:invalidNumberOfInputs  Exactly five inputs are required.
%     voldenoise:tooManyOutputs         At most one output is allowed.
%     voldenoise:invalidVolume          The volume must be a real, dense double array.
%     voldenoise:tooManyDimensions      The volume must have at most three dimensions.
%     voldenoise:volumeTooLarge         The volume must have fewer than 2^31 elements.
%     voldenoise:extentTooLarge         Each extent of the volume must be below 2^31 - 1024.
%     voldenoise:invalidSearchRadius    The search radius must be a finite number of at least 0.
%     voldenoise:invalidBlockSize       The block half-size must be a finite number of at least 0.
%     voldenoise:blockTooLarge          The block must not hold more voxels than the volume or 2^20, whichever is more.
%     voldenoise:invalidRicianSwitch    The Rician switch must be a finite number.
%     voldenoise:invalidNoiseLevel      The noise level must be a finite number above 0.
%     voldenoise:outOfMemory            Out of memory.
%     voldenoise:interrupted            Interrupted.
%
%   See also: voldenoise_local, windowsum.

%!shared V
%! rand ('seed', 1);
%! V = 50 + 10 * rand (12, 10, 8);

%!assert (voldenoise (V, 0, 0, 5, 0), V)  # no search, the switch off: the identity
%!assert (voldenoise (V, 0, 1, 5, 0), V, 1e-12)
%!assert (size (voldenoise (V(:, :, 4), 2, 1, 5, 0)), [12 10])  # a 2-D array is one slice
%!assert (size (voldenoise (zeros (3, 0, 2), 2, 1, 5, 0)), [3 0 2])
%!test  # noise of variance below 1e-5 passes unfiltered; scaled up it is filtered
%! randn ('seed', 2);
%! X = 0.5 + 1e-3 * randn (12, 12, 12);
%! assert (voldenoise (X, 2, 1, 1e-3, 0), X);
%! Y = voldenoise (1024 * X, 2, 1, 1.024, 0) / 1024;
%! assert (std (Y(:) - 0.5) < std (X(:) - 0.5) / 2);
%!test  # above the floor, scaling by a power of two changes no bit
%! for rician = [0 1]
%!   assert (voldenoise (8 * V, 2, 1, 40, rician) / 8, voldenoise (V, 2, 1, 5, rician));
%! end
%!test  # a NaN voxel stays in its place; with F = 1 it spoils no other voxel
%! X = V;
%! X(6, 5, 4) = NaN;
%! assert (find (isnan (voldenoise (X, 2, 1, 5, 0))), sub2ind (size (X), 6, 5, 4));
%! Y = voldenoise (X, 2, 1, 5, 1);
%! assert (Y(6, 5, 4) == 0 && all (isfinite (Y(:))));

%!error <Exactly five inputs are required\.> voldenoise (V, 3, 1, 5)
%!error <At most one output is allowed\.> [a, b] = voldenoise (V, 3, 1, 5, 0);
%!error <The volume must be a real, dense double array\.> voldenoise (single (V), 3, 1, 5, 0)
%!error <The volume must be a real, dense double array\.> voldenoise (complex (V), 3, 1, 5, 0)
%!error <The volume must have at most three dimensions\.> voldenoise (ones (2, 2, 2, 2), 3, 1, 5, 0)
%!error <The search radius must be a finite number of at least 0\.> voldenoise (V, -1, 1, 5, 0)
%!error <The block half-size must be a finite number of at least 0\.> voldenoise (V, 3, NaN, 5, 0)
%!error <The block must not hold more voxels than the volume or 2\^20, whichever is more\.> voldenoise (V, 1, 51, 5, 0)  # (2F+1)^3 above 2^20
%!error <The noise level must be a finite number above 0\.> voldenoise (V, 3, 1, 0, 0)
%!error <The Rician switch must be a finite number\.> voldenoise (V, 3, 1, 5, Inf)

%!error id=voldenoise:invalidNumberOfInputs voldenoise (V, 3, 1, 5)
%!error id=voldenoise:tooManyOutputs [a, b] = voldenoise (V, 3, 1, 5, 0);
%!error id=voldenoise:invalidVolume voldenoise (single (V), 3, 1, 5, 0)
%!error id=voldenoise:tooManyDimensions voldenoise (ones (2, 2, 2, 2), 3, 1, 5, 0)
%!error id=voldenoise:invalidSearchRadius voldenoise (V, -1, 1, 5, 0)
%!error id=voldenoise:invalidBlockSize voldenoise (V, 3, NaN, 5, 0)
%!error id=voldenoise:blockTooLarge voldenoise (V, 1, 51, 5, 0)
%!error id=voldenoise:invalidNoiseLevel voldenoise (V, 3, 1, 0, 0)
%!error id=voldenoise:invalidRicianSwitch voldenoise (V, 3, 1, 5, Inf)
