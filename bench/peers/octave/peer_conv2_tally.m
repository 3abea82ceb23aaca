function C = peer_conv2_tally (sz, bs, st)
  % Block coverage counts of a 2-D grid: conv2 of the block-start indicator with a block of ones.
  U = zeros (sz(1) - bs(1) + 1, sz(2) - bs(2) + 1);
  U(grid_starts (sz(1), bs(1), st(1)) + 1, grid_starts (sz(2), bs(2), st(2)) + 1) = 1;
  C = conv2 (U, ones (bs(1), bs(2)));
end
