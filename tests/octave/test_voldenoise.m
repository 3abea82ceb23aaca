function test_voldenoise ()
  % TEST_VOLDENOISE  voldenoise in the real host: denoising a phantom, the
  % identity without search, the shape of the result and the refused calls.
  addpath (fullfile (getenv ('VOXBOX_SOURCE_DIR'), 'demo'));

  % PSNR rises on a noisy phantom, Gaussian noise and Rician noise alike.
  sigma = 5;
  [clean, gaussian, rician] = make_phantom ([40 36 24], sigma, 3);
  psnr = @(x) 10 * log10 (100 ^ 2 / mean ((x(:) - clean(:)) .^ 2));
  out = voldenoise (gaussian, 3, 1, sigma, 0);
  assert (isequal (size (out), size (gaussian)));
  assert (psnr (out) > psnr (gaussian) + 2, 'Gaussian: PSNR %.2f -> %.2f', psnr (gaussian), psnr (out));
  out = voldenoise (rician, 3, 1, sigma, 1);
  assert (psnr (out) > psnr (rician) + 2, 'Rician: PSNR %.2f -> %.2f', psnr (rician), psnr (out));

  % The same bits on every call.
  assert (isequal (voldenoise (gaussian, 3, 1, sigma, 0), voldenoise (gaussian, 3, 1, sigma, 0)));

  % Search radius 0 with the switch off is the identity (exactly for f = 0).
  assert (isequal (voldenoise (gaussian, 0, 0, sigma, 0), gaussian));
  assert (max (abs (voldenoise (gaussian, 0, 1, sigma, 0)(:) - gaussian(:))) < 1e-12);

  % A 2-D array is one slice; an empty volume keeps its extents.
  slice = gaussian(:, :, 12);
  assert (isequal (size (voldenoise (slice, 2, 1, sigma, 0)), size (slice)));
  assert (isequal (size (voldenoise (zeros (3, 0, 2), 2, 1, sigma, 0)), [3 0 2]));

  expect_error (@() voldenoise (gaussian, 3, 1, sigma), 'voldenoise:invalidNumberOfInputs', ...
                'Exactly five inputs are required.');
  expect_error (@() voldenoise (single (gaussian), 3, 1, sigma, 0), 'voldenoise:invalidVolume', ...
                'The volume must be a real, dense double array.');
  expect_error (@() voldenoise (complex (gaussian), 3, 1, sigma, 0), 'voldenoise:invalidVolume', ...
                'The volume must be a real, dense double array.');
  expect_error (@() voldenoise (ones (2, 2, 2, 2), 3, 1, sigma, 0), 'voldenoise:tooManyDimensions', ...
                'The volume must have at most three dimensions.');
  expect_error (@() voldenoise (gaussian, -1, 1, sigma, 0), 'voldenoise:invalidSearchRadius', ...
                'The search radius must be a finite number of at least 0.');
  expect_error (@() voldenoise (gaussian, 3, NaN, sigma, 0), 'voldenoise:invalidBlockSize', ...
                'The block half-size must be a finite number of at least 0.');
  expect_error (@() voldenoise (gaussian, 3, 1, 0, 0), 'voldenoise:invalidNoiseLevel', ...
                'The noise level must be a finite number above 0.');
  expect_error (@() voldenoise (gaussian, 3, 1, sigma, Inf), 'voldenoise:invalidRicianSwitch', ...
                'The Rician switch must be a finite number.');
end
