function lines = demo_patch (outdir)
  % DEMO_PATCH  Block smoothing of a noisy test image with the patch tools.
  %   Gathers overlapping 4 x 4 patches, replaces each by its mean, scatters
  %   the patches back and divides by the coverage count. Writes the clean,
  %   noisy and smoothed images as PNGs into outdir and returns summary lines.
  n = 256;
  [c, r] = meshgrid (1:n, 1:n);
  clean = 0.2 + 0.5 * (c / n);                             % gentle ramp
  clean((r - 90).^2 + (c - 100).^2 < 50^2) = 0.85;         % bright disc
  clean(160:230, 40:210) = 0.1;                            % dark bar
  randn ('state', 42);
  noisy = clean + 0.1 * randn (n);

  block = [4 4];
  step = [1 1];
  tic;
  P = patchgather (noisy, block, step);
  P = repmat (mean (P, 1), size (P, 1), 1);                % each patch -> its mean
  smoothed = patchscatter (P, size (noisy), block, step) ./ patchtally (size (noisy), block, step);
  seconds = toc;

  psnr_of = @(x) 10 * log10 (1 / mean ((x(:) - clean(:)).^2));
  clip = @(x) min (max (x, 0), 1);
  imwrite (clip (clean), fullfile (outdir, 'patch_clean.png'));
  imwrite (clip (noisy), fullfile (outdir, 'patch_noisy.png'));
  imwrite (clip (smoothed), fullfile (outdir, 'patch_smoothed.png'));

  lines = {sprintf('patch tools: %dx%d image, %d patches of %dx%d, step %dx%d, %.0f ms', ...
                   n, n, size (P, 2), block, step, 1000 * seconds), ...
           sprintf('patch tools: PSNR noisy %.2f dB -> block-smoothed %.2f dB', psnr_of (noisy), psnr_of (smoothed)), ...
           sprintf('patch tools: figures patch_clean.png, patch_noisy.png, patch_smoothed.png in %s', outdir)};
end
