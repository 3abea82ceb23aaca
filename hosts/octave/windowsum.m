% WINDOWSUM  Sum of an image over a rectangular window around every element.
%
%   S = windowsum(X, RV, RH)
%
%   Replaces every element of the 2-D double image X by the sum of X over the
%   window of 2*RV+1 rows and 2*RH+1 columns centred on it. At the border the
%   window is cut off: only elements inside the image are added, and nothing
%   is divided, so S is a sum, not a mean. A window larger than the image is
%   cut off the same way.
%
%   X   2-D double array (a row, a column or empty included). A complex X is
%       summed by its real part.
%   RV  vertical radius, RH horizontal radius: scalars, truncated toward
%       zero (1.7 acts as 1, -0.5 as 0).
%
%   S is a real double array of the size of X. The sums are formed as running
%   sums down each column, whose differences give the vertical window sums,
%   then running sums along each row of those; each running sum starts from
%   +0 and adds in increasing index order. The results are therefore exact for
%   integer-valued images (below 2^53 in magnitude) and otherwise carry the
%   rounding of the running sums: WINDOWSUM([1e16; 1], 0, 0) is [1e16; 0].
%   A NaN or Inf reaches every element at or below and right of the first
%   window that holds it.
%
%   Range: the running sums must stay finite, even where the window sums
%   would: the sum down each column of X, and along each row of the vertical
%   window sums, must stay below about 1.8e308 in magnitude (three rows of
%   1e306 with RV = 1 overflow after 60 columns). Past an overflow the rest of
%   that column or row is Inf and NaN.
%
%   Cost: proportional to the number of elements, whatever the radii.
%   Memory: the result plus (min(2*RH+2, columns) + 9) columns of work.
%   Peak memory in Octave: X, twice S (Octave copies a result on return) and
%   the work columns.
%
%   Example:
%     X = reshape(1:12, 3, 4);
%     windowsum(X, 1, 1)          % [12 27 45 36; 21 45 72 57; 16 33 51 40]
%     n = windowsum(ones(size(X)), 1, 1);
%     local_mean = windowsum(X, 1, 1) ./ n;
%
%   RV and RH must each be a real, dense scalar of a numeric class (double,
%   single or an integer class) or logical (true counts as 1). A complex,
%   sparse, char, cell or struct value, an empty array or one of more than one
%   element is refused with windowsum:radiusNotScalar.
%
%   Errors:
%     windowsum:invalidNumberOfInputs  Three inputs are required: the image and the two radii.
%     windowsum:tooManyOutputs         Only one output is returned.
%     windowsum:invalidImage           Double class image is only supported.
%     windowsum:tooManyDimensions      Gray scale is only supported.
%     windowsum:sparseImage            Sparse image is not supported.
%     windowsum:radiusNotScalar        Radius must be a real numeric scalar.
%     windowsum:invalidRadius          Radius must be finite, greater than -1 and within the size range.
%     windowsum:outOfMemory            Out of memory.
%     windowsum:interrupted            Interrupted.
%
%   See also: conv2, cumsum, patchtally.

%!shared X
%! X = reshape (1:12, 3, 4);

%!assert (windowsum (X, 1, 1), [12 27 45 36; 21 45 72 57; 16 33 51 40])
%!assert (windowsum (X, 1.7, 0.2), [3 9 15 21; 6 15 24 33; 5 11 17 23])  # radii truncated
%!assert (windowsum (X, -0.5, 1), [5 12 21 17; 7 15 24 19; 9 18 27 21])  # -0.5 acts as 0
%!assert (windowsum ([1e16; 1], 0, 0), [1e16; 0])  # differences of running sums
%!assert (windowsum (zeros (0, 4), 1, 1), zeros (0, 4))
%!test  # the running sums overflow even where the window sums would not
%! S = windowsum (1e306 * ones (3, 100), 1, 0);
%! assert (all (all (isfinite (S(:, 1:59)))) && ! any (isfinite (S(2, 60:end))));
%!test  # no output argument: the result still arrives in ans
%! windowsum (X, 1, 1);
%! assert (ans, [12 27 45 36; 21 45 72 57; 16 33 51 40]);
%!test  # a complex image is summed by its real part; the result is real
%! R = windowsum (complex (X, 5 * X), 1, 1);
%! assert (isreal (R));
%! assert (R, windowsum (X, 1, 1));
%!test  # integer values below 2^53 sum exactly in any order, so conv2 is exact too
%! rand ('seed', 3);
%! shapes = {[1 1], [1 9], [9 1], [2 3], [7 5], [40 33], [64 1], [1 64], [31 77]};
%! radii = [0 0; 1 0; 0 1; 1 1; 2 3; 5 2; 12 12; 40 7];
%! for s = 1:numel (shapes)
%!   I = round (2000 * rand (shapes{s})) - 1000;
%!   for k = 1:rows (radii)
%!     rv = radii(k, 1);  rh = radii(k, 2);
%!     assert (isequal (windowsum (I, rv, rh), conv2 (I, ones (2*rv + 1, 2*rh + 1), 'same')),
%!             '%dx%d image, radii %d %d', shapes{s}, rv, rh);
%!   end
%! end

%!error <Double class image is only supported\.> windowsum (single (X), 1, 1)
%!error <Double class image is only supported\.> windowsum (int16 (X), 1, 1)
%!error <Double class image is only supported\.> windowsum (true (3), 1, 1)
%!error <Double class image is only supported\.> windowsum (single (rand (3, 3, 3)), 1, 1)
%!error <Gray scale is only supported\.> windowsum (rand (3, 3, 3), 1, 1)
%!error <Sparse image is not supported\.> windowsum (sparse (X), 1, 1)
%!error <Three inputs are required: the image and the two radii\.> windowsum (X, 1)
%!error <Only one output is returned\.> [a, b] = windowsum (X, 1, 1);
%!error <Radius must be finite, greater than -1 and within the size range\.> windowsum (X, NaN, 1)
%!error <Radius must be finite, greater than -1 and within the size range\.> windowsum (X, 1, -Inf)
%!error <Radius must be finite, greater than -1 and within the size range\.> windowsum (X, -1, 1)
%!error <Radius must be finite, greater than -1 and within the size range\.> windowsum (X, 1, 2^64)
%!error <Radius must be a real numeric scalar\.> windowsum (X, [], 1)
%!error <Radius must be a real numeric scalar\.> windowsum (X, 1, {1})

%!error id=windowsum:invalidNumberOfInputs windowsum (X, 1)
%!error id=windowsum:tooManyOutputs [a, b] = windowsum (X, 1, 1);
%!error id=windowsum:invalidImage windowsum (int16 (X), 1, 1)
%!error id=windowsum:tooManyDimensions windowsum (rand (3, 3, 3), 1, 1)
%!error id=windowsum:sparseImage windowsum (sparse (X), 1, 1)
%!error id=windowsum:radiusNotScalar windowsum (X, [], 1)
%!error id=windowsum:invalidRadius windowsum (X, NaN, 1)
