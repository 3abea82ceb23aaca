function C = peer_outer_tally (sz, bs, st)
  % Block coverage counts as the product of the 1-D counts of each extent.
  [sz3, bs3, st3] = as_3d (sz, bs, st);
  counts = cell (1, 3);
  for d = 1:3
    u = zeros (sz3(d), 1);
    s = grid_starts (sz3(d), bs3(d), st3(d));
    for r = 0:bs3(d) - 1
      u(s + r + 1) += 1;
    end
    counts{d} = u;
  end
  C = reshape (counts{1} .* counts{2}.' .* reshape (counts{3}, 1, 1, []), sz);
end
