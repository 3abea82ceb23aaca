function lines = demo_voldenoise (outdir)
  % DEMO_VOLDENOISE  Denoise a synthetic 3-D phantom with voldenoise.
  %   lines = demo_voldenoise (outdir) adds Gaussian and Rician noise (sigma
  %   5% of the maximum) to a 96x96x64 phantom of nested ellipsoids, denoises
  %   both (V = 5, F = 1, H = sigma; the Rician switch on for the Rician data)
  %   and returns the PSNRs as text. The figures of the denoisers are made on a
  %   real head, by demo/brain_demo.py; outdir is unused.
  sigma = 5;
  [clean, gaussian, rician] = make_phantom ([96 96 64], sigma);
  psnr = @(x) 10 * log10 (100 ^ 2 / mean ((x(:) - clean(:)) .^ 2));

  tic;
  out_gaussian = voldenoise (gaussian, 5, 1, sigma, 0);
  t_gaussian = toc;
  tic;
  out_rician = voldenoise (rician, 5, 1, sigma, 1);
  t_rician = toc;

  lines = {
    sprintf('voldenoise 96x96x64 phantom, sigma %g, V = 5, F = 1, H = sigma', sigma)
    sprintf('  Gaussian noise: PSNR %.2f dB -> %.2f dB (%.2f s)', psnr (gaussian), psnr (out_gaussian), t_gaussian)
    sprintf('  Rician noise, switch on: PSNR %.2f dB -> %.2f dB (%.2f s)', psnr (rician), psnr (out_rician), t_rician)
  };
end
