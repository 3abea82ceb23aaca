function test_windowsum ()
  % TEST_WINDOWSUM  windowsum in the real host: exact window sums against conv2
  % for integer-valued images of many shapes, complex images, and the errors.

  X = reshape (1:12, 3, 4);
  check (windowsum (X, 1, 1), [12 27 45 36; 21 45 72 57; 16 33 51 40], 'worked 3x4');
  check (windowsum (X, 1.7, 0.2), [3 9 15 21; 6 15 24 33; 5 11 17 23], 'truncated radii');
  check (windowsum (X, -0.5, 1), [5 12 21 17; 7 15 24 19; 9 18 27 21], 'radius -0.5 acts as 0');
  check (windowsum ([1e16; 1], 0, 0), [1e16; 0], 'differences of running sums');
  windowsum (X, 1, 1);
  check (ans, [12 27 45 36; 21 45 72 57; 16 33 51 40], 'no output asked');

  % Integer values below 2^53 sum exactly in any order, so conv2 is exact too.
  rand ('seed', 3);
  shapes = {[1 1], [1 9], [9 1], [2 3], [7 5], [40 33], [64 1], [1 64], [31 77]};
  radii = [0 0; 1 0; 0 1; 1 1; 2 3; 5 2; 12 12; 40 7];
  for s = 1:numel (shapes)
    sz = shapes{s};
    I = round (2000 * rand (sz)) - 1000;
    for k = 1:rows (radii)
      rv = radii(k, 1);  rh = radii(k, 2);
      expected = conv2 (I, ones (2*rv + 1, 2*rh + 1), 'same');
      check (windowsum (I, rv, rh), expected, sprintf ('%dx%d rv %d rh %d', sz, rv, rh));
    end
  end

  % A complex image is summed by its real part; the result is real.
  Z = complex (X, 5 * X);
  R = windowsum (Z, 1, 1);
  if (! isreal (R))
    error ('complex image: the result must be real');
  end
  check (R, windowsum (X, 1, 1), 'complex image');

  check (windowsum (zeros (0, 4), 1, 1), zeros (0, 4), 'empty image');

  class_msg = 'Double class image is only supported.';
  expect_error (@() windowsum (single (X), 1, 1), 'windowsum:invalidImage', class_msg);
  expect_error (@() windowsum (int16 (X), 1, 1), 'windowsum:invalidImage', class_msg);
  expect_error (@() windowsum (true (3), 1, 1), 'windowsum:invalidImage', class_msg);
  expect_error (@() windowsum (single (rand (3, 3, 3)), 1, 1), 'windowsum:invalidImage', class_msg);
  expect_error (@() windowsum (rand (3, 3, 3), 1, 1), 'windowsum:tooManyDimensions', 'Gray scale is only supported.');
  expect_error (@() windowsum (sparse (X), 1, 1), 'windowsum:sparseImage', 'Sparse image is not supported.');
  expect_error (@() windowsum (X, 1), 'windowsum:invalidNumberOfInputs', ...
                'Three inputs are required: the image and the two radii.');
  expect_error (@() two_outputs (X), 'windowsum:tooManyOutputs', 'Only one output is returned.');
  range_msg = 'Radius must be finite, greater than -1 and within the size range.';
  expect_error (@() windowsum (X, NaN, 1), 'windowsum:invalidRadius', range_msg);
  expect_error (@() windowsum (X, 1, -Inf), 'windowsum:invalidRadius', range_msg);
  expect_error (@() windowsum (X, -1, 1), 'windowsum:invalidRadius', range_msg);
  expect_error (@() windowsum (X, 1, 2^64), 'windowsum:invalidRadius', range_msg);
  expect_error (@() windowsum (X, [], 1), 'windowsum:radiusNotScalar', 'Radius must be a real numeric scalar.');
  expect_error (@() windowsum (X, 1, {1}), 'windowsum:radiusNotScalar', 'Radius must be a real numeric scalar.');
end

function two_outputs (X)
  [a, b] = windowsum (X, 1, 1);
end

function check (got, expected, what)
  if (! isequal (size (got), size (expected)) || ! isequal (got, expected))
    error ('%s: wrong window sums', what);
  end
end
