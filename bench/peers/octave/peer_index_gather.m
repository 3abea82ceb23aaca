function P = peer_index_gather (X, bs, st)
  % The patch matrix by plain indexing: an index matrix, then X(idx).
  P = X(gather_index (size (X), bs, st));
end
