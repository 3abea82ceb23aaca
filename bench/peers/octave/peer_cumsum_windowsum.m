function S = peer_cumsum_windowsum (X, rv, rh)
  % Window sums from running sums (an integral image), one extent after the other.
  [m, n] = size (X);
  C = [zeros(1, n); cumsum(X, 1)];
  V = C(min ((1:m) + rv, m) + 1, :) - C(max ((1:m) - rv, 1), :);
  C = [zeros(m, 1), cumsum(V, 2)];
  S = C(:, min ((1:n) + rh, n) + 1) - C(:, max ((1:n) - rh, 1));
end
