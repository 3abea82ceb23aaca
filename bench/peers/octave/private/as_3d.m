function [sz, bs, st] = as_3d (sz, bs, st)
  % A 2-D grid as a 3-D one with a single slice.
  sz(end+1:3) = 1;
  bs(end+1:3) = 1;
  st(end+1:3) = 1;
end
