function [clean, gaussian, rician] = make_phantom (dims, sigma, seed)
  % MAKE_PHANTOM  Synthetic 3-D phantom of nested ellipsoids, with noisy copies.
  %   clean = make_phantom (dims) returns a volume of size dims (e.g. [96 96 64])
  %   holding seven nested and overlapping ellipsoids with values 25 to 100 on
  %   a background of 0; the coordinates run over -1 .. 1 along every axis.
  %   [clean, gaussian, rician] = make_phantom (dims, sigma, seed) also returns
  %   clean + Gaussian noise of standard deviation sigma, and Rician data (the
  %   magnitude of clean + complex Gaussian noise, sigma per component). The
  %   noise is drawn from randn seeded with seed (default 5), so it is the
  %   same on every run; the generator's previous state is restored.
  if (nargin < 2)
    sigma = 0;
  end
  if (nargin < 3)
    seed = 5;
  end
  dims = [dims(:)' 1 1];
  [x, y, z] = ndgrid (axis_points (dims(1)), axis_points (dims(2)), axis_points (dims(3)));
  clean = zeros (dims(1:3));
  % centre (x y z), radii (x y z), value; later ellipsoids paint over earlier ones
  ellipsoids = [ 0     0     0     0.90 0.80 0.85  40
                 0     0     0     0.80 0.70 0.75  70
                -0.25  0.05  0     0.12 0.35 0.30  25
                 0.25  0.05  0     0.12 0.35 0.30  25
                 0    -0.45  0.2   0.15 0.10 0.15 100
                 0.35  0.45 -0.3   0.10 0.10 0.10  55
                -0.4  -0.3  -0.4   0.06 0.06 0.06  90];
  for k = 1:rows (ellipsoids)
    e = ellipsoids(k, :);
    inside = ((x - e(1)) / e(4)) .^ 2 + ((y - e(2)) / e(5)) .^ 2 + ((z - e(3)) / e(6)) .^ 2 <= 1;
    clean(inside) = e(7);
  end
  if (nargout > 1)
    saved = randn ("state");
    randn ("state", seed);
    gaussian = clean + sigma * randn (size (clean));
    rician = sqrt ((clean + sigma * randn (size (clean))) .^ 2 + (sigma * randn (size (clean))) .^ 2);
    randn ("state", saved);
  end
end

function t = axis_points (n)
  if (n > 1)
    t = linspace (-1, 1, n);
  else
    t = 0;
  end
end
