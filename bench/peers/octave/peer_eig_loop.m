function [vec, val] = peer_eig_loop (a11, a12, a13, a21, a22, a23, a31, a32, a33, count)
  % Dominant eigenpair by eig() for the first COUNT elements, one element at a
  % time (the driver scales the time up to the whole field).
  count = min (count, numel (a11));
  vec = zeros (3, count);
  val = zeros (count, 1);
  for i = 1:count
    [V, L] = eig ([a11(i) a12(i) a13(i); a21(i) a22(i) a23(i); a31(i) a32(i) a33(i)]);
    [val(i), k] = max (abs (diag (L)));
    vec(:, i) = V(:, k);
  end
end
