% VOLDENOISE_GROUPED  Grouped second-stage denoising of a 3-D volume.
%
%   OUT = voldenoise_grouped (VOLUME, SIGMA, RICIAN)
%   OUT = voldenoise_grouped (VOLUME, SIGMA, RICIAN, PILOT, B, STEP, R, K)
%
%   Refines a first estimate of the clean volume, the pilot, by filtering
%   similar blocks of the noisy volume together. For every reference block
%   of B^3 voxels (corners every STEP voxels along each axis, the last one
%   flush with the face), the K blocks of its search window of (2R+1)^3
%   block positions (clipped at the faces) closest to it in the pilot (sum
%   of squared differences; the reference first, ties to the lower corner)
%   form a group. The group's noisy blocks are transformed (a 3-D DCT of
%   each block, then a DCT across the group), each coefficient is scaled by
%   the Wiener gain P^2/(P^2 + SIGMA^2) of the pilot's coefficient P, and
%   the group is transformed back. Each block returns to its place weighted
%   by 1/(SIGMA^2 * sum of the squared gains) times a Kaiser window (beta 4);
%   every voxel is the weighted mean of what reaches it.
%
%   With RICIAN on, the magnitudes are first taken to a domain where their
%   noise is close to Gaussian of deviation 1 (a variance-stabilising
%   transform tabulated from the Rice distribution, in units of SIGMA), the
%   pilot to the transformed value its amplitude has on average, and the
%   estimate is taken back by the exact unbiased inverse: no further bias
%   correction is needed.
%
%   Arguments:
%     VOLUME  real double array, nx x ny x nz (a 2-D array is one slice).
%     SIGMA   noise level, the standard deviation of the noise (with RICIAN,
%             of each of the two Gaussian parts of the magnitude); a number
%             from 1e-100 to 1e100.
%     RICIAN  switch, truncated toward zero; above 0 turns it on.
%     PILOT   real double array of VOLUME's size, finite wherever VOLUME is;
%             empty or left out: voldenoise (VOLUME, 5, 1, SIGMA, RICIAN)
%             refined by this stage with STEP + 1 (at most B) and 3/4 of K,
%             computed first.
%     B       block size, truncated toward zero, 1 to 32; default 4. A
%             volume shorter than B on an axis uses blocks of its extent.
%     STEP    step of the reference blocks, truncated, 1 to B; default 3
%             (at most B when B is given alone).
%     R       search radius in block positions, truncated, 0 or more;
%             default 5.
%     K       group size, the reference included, truncated, 1 to 64;
%             default 32. A window with fewer positions makes smaller groups.
%   An empty B, STEP, R or K takes its default.
%
%   Returns OUT, the denoised volume, of the same size as VOLUME. The result
%   is the same bit for bit on every run, any number of cores and every
%   machine with IEEE 754 doubles: the transforms are the toolbox's own.
%
%   When to use it: where the best quality is worth some 5 to 15 times
%   voldenoise's time (the default call runs voldenoise, then the stage
%   twice): on a T1 head it gave 1.5 to 2.2 dB more PSNR than voldenoise.
%
%   Range: a NaN or Inf voxel spoils the groups it belongs to, and so the
%   voxels up to about 2*(R + B) away: replace such voxels first.
%
%   Cost: about nx*ny*nz/STEP^3 groups, each a search of (2R+1)^3 block
%   comparisons of B^3 voxels in the pilot and the transforms of K blocks.
%   Every CPU the process may run on works, on at most 16 slabs of
%   reference rows; the result does not depend on the thread count. Memory:
%   besides the input and the output, the default pilot (one volume), with
%   RICIAN two volumes of transformed data and pilot, the slabs' sums and
%   weights (at most four volumes), and per thread 3*K*B^3 doubles.
%
%   Ctrl-C stops a call in GNU Octave within a fraction of a second: it ends
%   with the error voldenoise_grouped:interrupted and returns nothing.
%
%   Example:
%     [clean, noisy] = make_phantom ([96 96 64], 5);   % in demo/
%     out = voldenoise_grouped (noisy, 5, 0);
%
%   SIGMA, RICIAN, B, STEP, R and K must each be a real, dense scalar of a
%   numeric class (double, single or an integer class) or logical. A complex,
%   sparse, char, cell or struct value or one of more than one element is
%   refused with that argument's identifier (invalidNoiseLevel,
%   invalidRicianSwitch, invalidBlockSize, invalidStep, invalidSearchRadius,
%   invalidGroupSize).
%
%   Errors:
%     voldenoise_grouped:invalidNumberOfInputs  Three to eight inputs are required.
%     voldenoise_grouped:tooManyOutputs         At most one output is allowed.
%     voldenoise_grouped:invalidVolume          The volume must be a real, dense double array.
%     voldenoise_grouped:tooManyDimensions      The volume must have at most three dimensions.
%     voldenoise_grouped:volumeTooLarge         The volume must have fewer than 2^31 elements.
%     voldenoise_grouped:extentTooLarge         Each extent of the volume must be below 2^31 - 1024.
%     voldenoise_grouped:invalidNoiseLevel      The noise level must be a number from 1e-100 to 1e100.
%     voldenoise_grouped:invalidRicianSwitch    The Rician switch must be a finite number.
%     voldenoise_grouped:invalidPilot           The pilot must be empty or a real, dense double array of the volume's size.
%     voldenoise_grouped:pilotNotFinite         The pilot must be finite wherever the volume is.
%     voldenoise_grouped:invalidBlockSize       The block size must be a finite number from 1 to 32.
%     voldenoise_grouped:invalidStep            The step must be a finite number from 1 to the block size.
%     voldenoise_grouped:invalidSearchRadius    The search radius must be a finite number of at least 0.
%     voldenoise_grouped:invalidGroupSize       The group size must be a finite number from 1 to 64.
%     voldenoise_grouped:outOfMemory            Out of memory.
%     voldenoise_grouped:interrupted            Interrupted.
%
%   See also: voldenoise, voldenoise_local.

%!shared V, P, Q
%! randn ('seed', 1);
%! V = 50 + 5 * randn (12, 10, 8);
%! P = voldenoise (V, 5, 1, 5, 0);
%! Q = voldenoise_grouped (V, 5, 0, P, 4, 4, 5, 24);

%!assert (voldenoise_grouped (V, 5, 0), voldenoise_grouped (V, 5, 0, Q))  # the default pilot
%!assert (voldenoise_grouped (V, 5, 0, [], [], [], [], []), voldenoise_grouped (V, 5, 0, Q, 4, 3, 5, 32))
%!assert (size (voldenoise_grouped (V(:, :, 4), 5, 0)), [12 10])  # a 2-D array is one slice
%!assert (size (voldenoise_grouped (zeros (3, 0, 2), 5, 0)), [3 0 2])
%!assert (std (voldenoise_grouped (V, 5, 0)(:)) < std (V(:)) / 2)  # the filter lowers the noise
%!test  # a NaN where the volume has one is allowed in the pilot
%! X = V;  X(3, 3, 3) = NaN;
%! Q = P;  Q(3, 3, 3) = NaN;
%! assert (size (voldenoise_grouped (X, 5, 0, Q)), size (X));

%!error <Three to eight inputs are required\.> voldenoise_grouped (V, 5)
%!error <At most one output is allowed\.> [a, b] = voldenoise_grouped (V, 5, 0);
%!error <The volume must be a real, dense double array\.> voldenoise_grouped (single (V), 5, 0)
%!error <The volume must have at most three dimensions\.> voldenoise_grouped (ones (2, 2, 2, 2), 5, 0)
%!error <The noise level must be a number from 1e-100 to 1e100\.> voldenoise_grouped (V, 0, 0)
%!error <The Rician switch must be a finite number\.> voldenoise_grouped (V, 5, NaN)
%!error <The pilot must be empty or a real, dense double array of the volume's size\.> voldenoise_grouped (V, 5, 0, P(:, :, 1:7))
%!error <The pilot must be finite wherever the volume is\.> voldenoise_grouped (V, 5, 0, NaN (size (V)))
%!error <The block size must be a finite number from 1 to 32\.> voldenoise_grouped (V, 5, 0, [], 33)
%!error <The step must be a finite number from 1 to the block size\.> voldenoise_grouped (V, 5, 0, [], 4, 5)
%!error <The search radius must be a finite number of at least 0\.> voldenoise_grouped (V, 5, 0, [], 4, 2, -1)
%!error <The group size must be a finite number from 1 to 64\.> voldenoise_grouped (V, 5, 0, [], 4, 2, 3, 65)

%!error id=voldenoise_grouped:invalidNumberOfInputs voldenoise_grouped (V, 5)
%!error id=voldenoise_grouped:invalidPilot voldenoise_grouped (V, 5, 0, single (P))
%!error id=voldenoise_grouped:pilotNotFinite voldenoise_grouped (V, 5, 0, Inf (size (V)))
%!error id=voldenoise_grouped:invalidStep voldenoise_grouped (V, 5, 0, [], 2, 3)
%!error id=voldenoise_grouped:invalidGroupSize voldenoise_grouped (V, 5, 0, [], [], [], [], 0)
