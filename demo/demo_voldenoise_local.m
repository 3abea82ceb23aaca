function lines = demo_voldenoise_local (outdir)
  % DEMO_VOLDENOISE_LOCAL  Both denoisers side by side on Rician data.
  %   lines = demo_voldenoise_local (outdir) adds Rician noise (sigma 5% of the
  %   maximum) to a 96x96x64 phantom of nested ellipsoids and denoises it with
  %   voldenoise_local (no noise level; V = 5, F = 1, switch on and off) and
  %   with voldenoise (H = sigma, switch on), and returns the PSNRs and the
  %   background means as text. The figures of the denoisers are made on a
  %   real head, by demo/brain_demo.py; outdir is unused.
  sigma = 5;
  [clean, ~, rician] = make_phantom ([96 96 64], sigma);
  psnr = @(x) 10 * log10 (100 ^ 2 / mean ((x(:) - clean(:)) .^ 2));
  background = clean == 0;

  tic;
  local_on = voldenoise_local (rician, 5, 1, 1);
  t_on = toc;
  local_off = voldenoise_local (rician, 5, 1, 0);
  tic;
  blockwise = voldenoise (rician, 5, 1, sigma, 1);
  t_blockwise = toc;

  lines = {
    sprintf('voldenoise_local 96x96x64 phantom, Rician noise sigma %g, V = 5, F = 1', sigma)
    sprintf('  noisy: PSNR %.2f dB, background mean %.2f (true 0)', psnr (rician), mean (rician(background)))
    sprintf('  voldenoise_local, switch on:  PSNR %.2f dB, background %.2f (%.2f s)', psnr (local_on), mean (local_on(background)), t_on)
    sprintf('  voldenoise_local, switch off: PSNR %.2f dB, background %.2f', psnr (local_off), mean (local_off(background)))
    sprintf('  voldenoise, H = sigma, switch on: PSNR %.2f dB, background %.2f (%.2f s)', psnr (blockwise), mean (blockwise(background)), t_blockwise)
  };
end
