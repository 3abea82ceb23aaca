function test_patchscatter ()
  % TEST_PATCHSCATTER  patchscatter in Octave: round trips, B's element order
  % and errors.
  rand ('seed', 3);
  X = round (10 * rand (5, 5)) - 5;
  % Round trip: scattering the patches gives X times the coverage count.
  grids = {{[5 5], [2 2], [2 2]}, {[9 7], [3 2], [2 4]}, {[6 5 4], [2 3 2], [3 1 2]}, ...
           {[5 5], [1 1], [3 3]}, {[8 8], [3 3]}};
  for k = 1:numel (grids)
    g = grids{k};
    Y = round (10 * rand (g{1})) - 5;
    P = patchgather (Y, g{2:end});
    assert (patchscatter (P, size (Y), g{2:end}), Y .* patchtally (size (Y), g{2:end}));
  end
  expected = X .* ([1 1 1 2 1]' * [1 1 1 2 1]);
  P = patchgather (X, [2 2], [2 2]);
  assert (patchscatter (P, [5 5], [2 2], [2 2]), expected);
  % Only B's linear order matters; elements beyond L*N are ignored.
  assert (patchscatter (P(:)', [5 5], [2 2], [2 2]), expected);
  assert (patchscatter ([P(:); 99], [5; 5], [2 2], [2 2]), expected);
  % A tiling grid reconstructs exactly.
  Z = rand (6, 6);
  assert (patchscatter (patchgather (Z, [2 2], [2 2]), [6 6], [2 2], [2 2]), Z);
  W = rand (4, 6, 3);
  assert (patchscatter (patchgather (W, [2 3 3], [2 3 3]), [4 6 3], [2 3 3], [2 3 3]), W);
  % Output size [5 5 1]: three extents, of which the host keeps two.
  assert (patchscatter (1:25, [5 5 1], [1 1 1.5]), reshape (1:25, 5, 5));
  % Gaps between blocks stay zero.
  assert (patchscatter (1:9, [5 5], [1 1], [3 3]), ...
          [1 0 0 4 7; 0 0 0 0 0; 0 0 0 0 0; 2 0 0 5 8; 3 0 0 6 9]);

  R = 'patchscatter:';
  expect_error (@() patchscatter (P, [5 5]), [R 'invalidNumberOfInputs'], 'Invalid number of input arguments.');
  expect_error (@() patchscatter (P, [5 5], [2 2], [2 2], [2 2]), [R 'invalidNumberOfInputs'], ...
                'Invalid number of input arguments.');
  expect_error (@() two_outputs (P), [R 'tooManyOutputs'], 'Too many output arguments.');
  bad_b = 'B should be a double matrix.';
  expect_error (@() patchscatter (P + 1i, [5 5], [2 2], [2 2]), [R 'invalidB'], bad_b);
  expect_error (@() patchscatter (int32 (P), [5 5], [2 2], [2 2]), [R 'invalidB'], bad_b);
  expect_error (@() patchscatter (ones (4, 9, 2), [5 5], [2 2], [2 2]), [R 'invalidB'], bad_b);
  expect_error (@() patchscatter (P, int32 ([5 5]), [2 2]), [R 'invalidOutputSize'], 'Invalid output matrix size.');
  expect_error (@() patchscatter (P, [5 5 5 5], [2 2]), [R 'invalidOutputDimensions'], ...
                'Output matrix can only be 2-D or 3-D.');
  expect_error (@() patchscatter (P, 5, 2), [R 'invalidOutputDimensions'], 'Output matrix can only be 2-D or 3-D.');
  expect_error (@() patchscatter (P, [5 0], [2 2]), [R 'invalidOutputSize'], 'Invalid output matrix size.');
  expect_error (@() patchscatter (P, [0 5], [2 2 2]), [R 'invalidBlockSize'], 'Invalid block size.');
  expect_error (@() patchscatter (P, [5 5], [0 2], [1 1 1]), [R 'invalidStepSize'], 'Invalid step size.');
  expect_error (@() patchscatter (P, [5 5], [6 2]), [R 'blockTooLarge'], 'Block size too large.');
  expect_error (@() patchscatter (P(1:end-1), [5 5], [2 2], [2 2]), [R 'tooFewElements'], ...
                'B has fewer elements than block length times block count.');
  expect_error (@() patchscatter (1, [2^40 2^40], [1 1], [2^40 2^40]), [R 'tooFewElements']);
  expect_error (@() patchscatter (1:4, [2^40 2^40], [1 1], [2^40 2^40]), [R 'outOfMemory'], 'Out of memory.');
end

function two_outputs (P)
  [a, b] = patchscatter (P, [5 5], [2 2], [2 2]);
end
