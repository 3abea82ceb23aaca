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
%   Cost: proportional to the number of elements, whatever the radii.
%   Memory: the result plus (min(2*RH+2, columns) + 10) columns of work.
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
