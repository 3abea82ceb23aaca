function test_voldenoise_local ()
  % TEST_VOLDENOISE_LOCAL  voldenoise_local in the real host: denoising a
  % Rician phantom, the switch, edge volumes, and refused calls.
  addpath (fullfile (getenv ('VOXBOX_SOURCE_DIR'), 'demo'));
  sigma = 5;
  [clean, ~, rician] = make_phantom ([40 40 24], sigma, 7);
  background = clean == 0;
  peak = max (clean(:));
  psnr_of = @(v) 10 * log10 (peak ^ 2 / mean ((v(:) - clean(:)) .^ 2));

  % PSNR rises with the switch on and with it off (less: without the switch
  % the Rician bias of the background, true value 0, stays); the switch
  % removes most of that bias.
  on = voldenoise_local (rician, 3, 1, 1);
  off = voldenoise_local (rician, 3, 1, 0);
  check (isequal (size (on), size (rician)) && isequal (size (off), size (rician)), 'sizes');
  check (psnr_of (on) > psnr_of (rician) + 3, sprintf ('PSNR on %.2f vs noisy %.2f', psnr_of (on), psnr_of (rician)));
  check (psnr_of (off) > psnr_of (rician) + 1, sprintf ('PSNR off %.2f vs noisy %.2f', psnr_of (off), psnr_of (rician)));
  check (mean (on(background)) < 0.6 * mean (off(background)), 'background bias not reduced');
  check (all (on(:) >= 0), 'negative magnitude');

  % Same bits every time; off after on is a plain off call; 0.5 is off.
  check (isequal (voldenoise_local (rician, 3, 1, 1), on), 'repeat differs');
  check (isequal (voldenoise_local (rician, 3, 1, 0.5), off), 'switch 0.5 is not off');

  % Edge volumes: zeros stay zero; no search and no switch gives the input
  % back; a single slice (extent below the smoothing window) works; empty
  % extents give an empty result of the same extents.
  check (all (voldenoise_local (zeros (8, 7, 5), 2, 1, 1)(:) == 0), 'zero volume');
  slice = rician(:, :, 12);
  check (max (abs (voldenoise_local (slice, 0, 1, 0)(:) - slice(:))) <= 1e-12 * peak, 'v = 0');
  out = voldenoise_local (slice, 3, 1, 1);
  check (isequal (size (out), size (slice)) && all (isfinite (out(:))), 'single slice');
  check (isequal (size (voldenoise_local (zeros (0, 4, 3), 2, 1, 1)), [0 4 3]), 'empty');

  % Refused calls.
  expect_error (@() voldenoise_local (rician, 3, 1), 'voldenoise_local:invalidNumberOfInputs', ...
                'Exactly four inputs are required.');
  expect_error (@() voldenoise_local (single (rician), 3, 1, 1), 'voldenoise_local:invalidVolume', ...
                'The volume must be a real, dense double array.');
  expect_error (@() voldenoise_local (complex (rician), 3, 1, 1), 'voldenoise_local:invalidVolume');
  expect_error (@() voldenoise_local (zeros (2, 2, 2, 2), 3, 1, 1), 'voldenoise_local:tooManyDimensions');
  expect_error (@() voldenoise_local (rician, -1, 1, 1), 'voldenoise_local:invalidSearchRadius');
  expect_error (@() voldenoise_local (rician, 3, NaN, 1), 'voldenoise_local:invalidBlockSize');
  expect_error (@() voldenoise_local (rician, 3, 1, Inf), 'voldenoise_local:invalidRicianSwitch', ...
                'The Rician switch must be a finite number.');
  expect_error (@() two_outputs (rician), 'voldenoise_local:tooManyOutputs', ...
                'At most one output is allowed.');
end

function two_outputs (v)
  [a, b] = voldenoise_local (v, 3, 1, 1);
end

function check (ok, what)
  if (! ok)
    error ('test_voldenoise_local:failed', '%s', what);
  end
end
