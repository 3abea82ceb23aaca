function test_patchtally ()
  % TEST_PATCHTALLY  patchtally in Octave: worked examples and errors.
  c = [1 1 1 2 1];
  assert (patchtally ([5 5], [2 2], [2 2]), c' * c);
  c = [1 2 2 1];
  assert (patchtally ([4 4], [2 2]), c' * c);
  assert (patchtally ([3 4], [3 4]), ones (3, 4));
  c = [1 0 0 1 1];
  assert (patchtally ([5 5], [1 1], [3 3]), c' * c);
  T = patchtally ([4 4 3], [2 2 2], [2 2 1]);
  assert (T, cat (3, ones (4), 2 * ones (4), ones (4)));
  T = patchtally ([11 7 5], [3 2 4], [4 3 1]);
  % Every block adds its L elements once: the sum is L * N.
  assert (sum (T(:)), 24 * size (patchgather (zeros (11, 7, 5), [3 2 4], [4 3 1]), 2));
  assert (isa (T, 'double') && isreal (T));
  assert (size (patchtally ([2.995 2], [1 1])), [3 2]);

  R = 'patchtally:';
  expect_error (@() patchtally ([5 5]), [R 'invalidNumberOfInputs'], 'Invalid number of input arguments.');
  expect_error (@() patchtally ([5 5], [1 1], [1 1], [1 1]), [R 'invalidNumberOfInputs'], ...
                'Invalid number of input arguments.');
  expect_error (@() two_outputs (), [R 'tooManyOutputs'], 'Too many output arguments.');
  expect_error (@() patchtally ([5 5 1 1], [1 1]), [R 'invalidOutputDimensions'], ...
                'Output matrix can only be 2-D or 3-D.');
  expect_error (@() patchtally (sparse ([5 5]), [1 1]), [R 'invalidOutputSize'], 'Invalid output matrix size.');
  expect_error (@() patchtally ([5 0], [1 1]), [R 'invalidOutputSize'], 'Invalid output matrix size.');
  expect_error (@() patchtally ([5 NaN], [1 1]), [R 'invalidOutputSize'], 'Invalid output matrix size.');
  expect_error (@() patchtally ([5 5], [1 -Inf]), [R 'invalidBlockSize'], 'Invalid block size.');
  expect_error (@() patchtally ([5 5], [0 1], [1 1 1]), [R 'invalidStepSize'], 'Invalid step size.');
  expect_error (@() patchtally ([5 5], [1 1], [1 1e300]), [R 'invalidStepSize'], 'Invalid step size.');
  expect_error (@() patchtally ([5 5], [5 6]), [R 'blockTooLarge'], 'Block size too large.');
  expect_error (@() patchtally ([2^40 2^40], [1 1]), [R 'outOfMemory'], 'Out of memory.');
end

function two_outputs ()
  [a, b] = patchtally ([5 5], [1 1]);
end
