function idx = gather_index (sz, bs, st)
  % L x N matrix of 1-based linear indices: column j holds block j.
  [sz, bs, st] = as_3d (sz, bs, st);
  [r, c, e] = ndgrid (0:bs(1) - 1, 0:bs(2) - 1, 0:bs(3) - 1);
  offset = r(:) + sz(1) * (c(:) + sz(2) * e(:));
  [x, y, z] = ndgrid (grid_starts (sz(1), bs(1), st(1)), grid_starts (sz(2), bs(2), st(2)), ...
                      grid_starts (sz(3), bs(3), st(3)));
  idx = offset + (x(:) + sz(1) * (y(:) + sz(2) * z(:))).' + 1;
end
