function s = grid_starts (n, b, step)
  % 0-based block starts along one extent; the last block ends flush with the edge.
  s = min ((0:ceil ((n - b) / step)) * step, n - b);
end
