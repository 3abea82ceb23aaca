function output_digests ()
  % OUTPUT_DIGESTS  Print an MD5 digest of the outputs of a fixed set of calls.
  %   Run before and after a change that must keep every output bit; equal
  %   lines mean equal bits. Needs the modules and make_phantom on the path.
  randn ('state', 1);  rand ('state', 2);
  X2 = rand (61, 47);  X3 = rand (23, 19, 17);
  show ('patchgather 2-D', patchgather (X2, [8 5], [3 2]));
  show ('patchgather 3-D', patchgather (X3, [4 3 5], [2 3 1]));
  show ('patchscatter', patchscatter (rand (4 * 3 * 5, 560), [23 19 17], [4 3 5], [2 3 2]));
  show ('patchtally', patchtally ([61 47 9], [8 5 2], [3 2 4]));
  show ('windowsum', windowsum (randn (300, 211), 7, 3));
  show ('windowsum wide', windowsum (randn (40, 500), 50, 90));
  A = cell (1, 9);
  for k = 1:9, A{k} = randn (70, 33); end
  [vx, vy, vz, l] = eigpairfield (A{:}, [], [], [], 200, 1e-9);
  show ('eigpairfield warm', [vx vy vz l]);
  S = {randn(70, 33), randn(70, 33), randn(70, 33)};
  [vx, vy, vz, l] = eigpairfield (A{:}, S{:}, 50, 1e-12);
  show ('eigpairfield explicit', [vx vy vz l]);
  [~, g, r] = make_phantom ([40 36 20], 6, 3);
  show ('voldenoise gaussian', voldenoise (g, 3, 1, 6, 0));
  show ('voldenoise rician', voldenoise (r, 2, 2, 6, 1));
  show ('voldenoise_local', voldenoise_local (g, 3, 1, 0));
  show ('voldenoise_local rician', voldenoise_local (r, 2, 1, 1));
end

function show (name, value)
  printf ('%-26s %s\n', name, hash ('md5', char (typecast (value(:), 'uint8'))'));
end
