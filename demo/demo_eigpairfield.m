function lines = demo_eigpairfield (outdir)
  % DEMO_EIGPAIRFIELD  Dominant orientation of a synthetic 3-D volume.
  %   Builds concentric spherical shells with noise, forms the 3x3 structure
  %   tensor from central-difference gradients, smooths its six distinct
  %   products slice by slice with windowsum, and takes the dominant
  %   eigenvector of every voxel with eigpairfield (warm start down each
  %   column). The shells' normal is the radial direction, so the result can
  %   be checked against it. Writes one slice, grey input beside its
  %   orientation coloured as RGB = |vx|, |vy|, |vz|.
  M = 96; N = 96; P = 48;
  [y, x, z] = ndgrid ((1:M) - (M + 1) / 2, (1:N) - (N + 1) / 2, ((1:P) - (P + 1) / 2) * 2);
  r = sqrt (x.^2 + y.^2 + z.^2);
  randn ('seed', 3);
  V = sin (2 * pi * r / 9) + 0.3 * randn (M, N, P);

  % Central differences, one-sided at the borders.
  [gx, gy, gz] = gradient (V);
  gz = gz / 2;  % slices lie twice as far apart as rows and columns
  prods = {gx.*gx, gx.*gy, gx.*gz, gy.*gy, gy.*gz, gz.*gz};
  t0 = tic;
  for k = 1:numel (prods)
    for p = 1:P
      prods{k}(:, :, p) = windowsum (prods{k}(:, :, p), 3, 3);
    end
  end
  t_smooth = toc (t0);
  [xx, xy, xz, yy, yz, zz] = prods{:};

  % One M x (N*P) image: every column stays within its slice.
  flat = @(a) reshape (a, M, N * P);
  A = {flat(xx), flat(xy), flat(xz), flat(xy), flat(yy), flat(yz), flat(xz), flat(yz), flat(zz)};
  % The first call also pays for the host's fresh memory; the best of three
  % shows the routine itself.
  t_eig = zeros (1, 3);
  for k = 1:3
    t0 = tic;
    [vx, vy, vz, value] = eigpairfield (A{:}, [], [], [], 100, 1e-6);
    t_eig(k) = toc (t0);
  end
  vx = reshape (vx, M, N, P); vy = reshape (vy, M, N, P); vz = reshape (vz, M, N, P);
  value = reshape (value, M, N, P);

  % Agreement with the radial direction, away from the centre and borders.
  inner = r > 6 & r < min (M, N) / 2 - 6;
  cosang = abs (vx .* x + vy .* y + vz .* z) ./ max (r, eps);
  angle = acosd (min (cosang(inner), 1));

  p = round (P / 2) + 4;
  s = V(:, :, p);
  grey = (s - min (s(:))) / (max (s(:)) - min (s(:)));
  rgb = cat (3, abs (vx(:, :, p)), abs (vy(:, :, p)), abs (vz(:, :, p)));
  panel = [repmat(grey, [1 1 3]), ones(M, 4, 3), rgb];
  file = fullfile (outdir, 'eigpairfield_orientation.png');
  up = @(n) ceil ((1:3 * n) / 3);  % three pixels per voxel
  imwrite (uint8 (255 * panel(up (rows (panel)), up (columns (panel)), :)), file);

  lines = {sprintf('eigpairfield: %dx%dx%d structure tensor field, warm start, cap 100, tol 1e-6', M, N, P), ...
           sprintf('  eigenpairs in %.3f s (%.0f ns per voxel; first call %.3f s); smoothing with windowsum %.3f s', ...
                   min (t_eig), 1e9 * min (t_eig) / (M * N * P), t_eig(1), t_smooth), ...
           sprintf('  dominant direction vs shell normal: median %.1f deg, 90%% within %.1f deg', ...
                   median (angle), prctile_90 (angle)), ...
           sprintf('  eigenvalue magnitude: median %.3g, max %.3g', median (value(:)), max (value(:))), ...
           sprintf('  figure: %s (slice %d: input | orientation as RGB = |vx|,|vy|,|vz|)', file, p)};
end

function v = prctile_90 (a)
  a = sort (a(:));
  v = a(max (1, ceil (0.9 * numel (a))));
end
