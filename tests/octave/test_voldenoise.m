function test_voldenoise ()
  % TEST_VOLDENOISE  voldenoise on the demo's phantom: denoising raises the
  % PSNR, and repeated calls give the same bits. The smaller cases and the
  % refused calls are the in-file tests of hosts/octave/voldenoise.m.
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
end
