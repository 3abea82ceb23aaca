function test_voldenoise_local ()
  % TEST_VOLDENOISE_LOCAL  voldenoise_local on the demo's Rician phantom:
  % denoising raises the PSNR, the switch removes the bias, repeated calls
  % give the same bits. The edge volumes and the refused calls are the
  % in-file tests of hosts/octave/voldenoise_local.m.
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
end

function check (ok, what)
  if (! ok)
    error ('test_voldenoise_local:failed', '%s', what);
  end
end
