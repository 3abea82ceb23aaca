function Y = peer_accumarray_scatter (B, sz, bs, st)
  % Sum of the patch columns back into the array with accumarray over the index matrix.
  idx = gather_index (sz, bs, st);
  Y = reshape (accumarray (idx(:), B(:), [prod(sz) 1]), sz);
end
