function Y = peer_offset_scatter (B, sz, bs, st)
  % Sum of the patch columns back into the array: one vectorised += per element of a block.
  [sz3, bs3, st3] = as_3d (sz, bs, st);
  s1 = grid_starts (sz3(1), bs3(1), st3(1));
  s2 = grid_starts (sz3(2), bs3(2), st3(2));
  s3 = grid_starts (sz3(3), bs3(3), st3(3));
  grid = [numel(s1) numel(s2) numel(s3)];
  Y = zeros (sz3);
  row = 0;
  for e = 0:bs3(3) - 1
    for c = 0:bs3(2) - 1
      for r = 0:bs3(1) - 1
        row += 1;
        Y(s1 + r + 1, s2 + c + 1, s3 + e + 1) += reshape (B(row, :), grid);
      end
    end
  end
  Y = reshape (Y, sz);
end
