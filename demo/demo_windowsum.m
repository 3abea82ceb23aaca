function lines = demo_windowsum (outdir)
  % DEMO_WINDOWSUM  Local mean and local standard deviation maps from window sums.
  %   Writes windowsum_image.png, windowsum_mean.png and windowsum_std.png into
  %   outdir and returns summary lines.
  n = 512;  r = 7;
  [x, y] = meshgrid (linspace (-1, 1, n));
  % A test image: a smooth ramp, a disc, a bar, and noise whose strength
  % grows from left to right, so the standard deviation map has something to show.
  img = 0.3 + 0.2 * x + 0.4 * (x.^2 + y.^2 < 0.25) - 0.3 * (abs (y + 0.6) < 0.08);
  randn ('seed', 7);
  img = img + 0.08 * (x + 1) .* randn (n);

  tic;
  count = windowsum (ones (n), r, r);       % elements inside each cut-off window
  s1 = windowsum (img, r, r);
  s2 = windowsum (img .^ 2, r, r);
  seconds = toc;
  local_mean = s1 ./ count;
  local_std = sqrt (max (s2 ./ count - local_mean .^ 2, 0));

  reference = conv2 (img, ones (2*r + 1), 'same');
  imwrite (scaled (img), fullfile (outdir, 'windowsum_image.png'));
  imwrite (scaled (local_mean), fullfile (outdir, 'windowsum_mean.png'));
  imwrite (scaled (local_std), fullfile (outdir, 'windowsum_std.png'));

  lines = {
    sprintf('windowsum: %dx%d image, %dx%d window, 3 calls in %.1f ms', n, n, 2*r + 1, 2*r + 1, 1e3 * seconds)
    sprintf('windowsum: window counts %d (corner) to %d (inside)', count(1, 1), count(n/2, n/2))
    sprintf('windowsum: largest difference to conv2 %.3g (relative %.3g)', max (abs (s1(:) - reference(:))), ...
            max (abs (s1(:) - reference(:))) / max (abs (reference(:))))
    sprintf('windowsum: local std left edge %.3f, right edge %.3f', mean (local_std(:, r + 1)), mean (local_std(:, n - r)))
    'windowsum: wrote windowsum_image.png, windowsum_mean.png, windowsum_std.png'
  };
end

function u = scaled (a)
  u = (a - min (a(:))) / max (max (a(:)) - min (a(:)), eps);
end
