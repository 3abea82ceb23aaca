function test_patchgather ()
  % TEST_PATCHGATHER  patchgather in Octave: worked examples and errors.
  X = reshape (1:25, 5, 5);
  P = patchgather (X, [2 2], [2 2]);
  assert (size (P), [4 9]);
  assert (P(:, 1), [1; 2; 6; 7]);
  assert (P(:, 3), [4; 5; 9; 10]);       % clamped last row position
  assert (P(:, 9), [19; 20; 24; 25]);
  assert (isa (P, 'double') && isreal (P));

  V = reshape (1:64, 4, 4, 4);
  P = patchgather (V, [2 2 2]);
  assert (size (P), [8 27]);
  assert (P(:, 1), [1; 2; 5; 6; 17; 18; 21; 22]);

  Y = reshape (1:21, 3, 7);
  assert (patchgather (Y, [3; 7]), Y(:));
  assert (patchgather (4.5, [1 1]), 4.5);
  assert (patchgather (X, [1 1], [1 1]), X(:)');
  assert (size (patchgather (X, [2 2], [10 10])), [4 4]);
  % Non-whole values: the integer part of v + 0.01.
  assert (size (patchgather (Y, [2.995 1.999])), [6 6]);
  % No output argument: the result still arrives in ans.
  patchgather (X, [5 5]);
  assert (ans, X(:));

  expect_error (@() patchgather (X), 'patchgather:invalidNumberOfInputs', 'Invalid number of input arguments.');
  expect_error (@() patchgather (X, [1 1], [1 1], [1 1]), 'patchgather:invalidNumberOfInputs', ...
                'Invalid number of input arguments.');
  expect_error (@() two_outputs (X), 'patchgather:tooManyOutputs', 'Too many output arguments.');
  bad_x = 'X should be a 2-D or 3-D double matrix.';
  expect_error (@() patchgather (int8 (X), [1 1]), 'patchgather:invalidX', bad_x);
  expect_error (@() patchgather (single (X), [1 1]), 'patchgather:invalidX', bad_x);
  expect_error (@() patchgather (X + 1i, [1 1]), 'patchgather:invalidX', bad_x);
  expect_error (@() patchgather (sparse (X), [1 1]), 'patchgather:invalidX', bad_x);
  expect_error (@() patchgather (ones (2, 2, 2, 2), [1 1 1 1]), 'patchgather:invalidX', bad_x);
  expect_error (@() patchgather (X, [1 1 1]), 'patchgather:invalidBlockSize', 'Invalid block size.');
  expect_error (@() patchgather (V, [1 1 1], [1 1]), 'patchgather:invalidStepSize', 'Invalid step size.');
  % A step size of the wrong shape wins over a block size value below 1.
  expect_error (@() patchgather (X, [0 1], [1 1 1]), 'patchgather:invalidStepSize', 'Invalid step size.');
  expect_error (@() patchgather (X, [0.995 1]), 'patchgather:invalidBlockSize', 'Invalid block size.');
  expect_error (@() patchgather (X, [NaN 1]), 'patchgather:invalidBlockSize', 'Invalid block size.');
  expect_error (@() patchgather (X, [1 1], [Inf 1]), 'patchgather:invalidStepSize', 'Invalid step size.');
  expect_error (@() patchgather (X, [6 1]), 'patchgather:blockTooLarge', 'Block size too large.');
  expect_error (@() patchgather (zeros (0, 0), [1 1]), 'patchgather:blockTooLarge', 'Block size too large.');
end

function two_outputs (X)
  [a, b] = patchgather (X, [1 1]);
end
