% EIGPAIRFIELD  Dominant eigenvector and eigenvalue magnitude of a field of 3x3 matrices.
%
%   [VX, VY, VZ, VALUE] = eigpairfield(A11, A12, A13, A21, A22, A23, A31, A32, A33, ...
%                                      SX, SY, SZ, CAP, TOL)
%   [VX, VY, VZ, VALUE] = eigpairfield(A11, ..., A33, [], [], [], CAP, TOL)
%
%   Runs the power iteration on the 3x3 matrix of every element of an M x N
%   image. The nine inputs A11 ... A33 hold the matrix entries row by row
%   (A12 is row 1, column 2), one value per element.
%
%   Arguments:
%     A11 ... A33  real double arrays; M and N are the first two extents of
%                  A11, and of every input only the first M*N elements (the
%                  first page of A11's shape) are read.
%     SX, SY, SZ   explicit start: real double arrays holding each element's
%                  start vector, used as given (not normalised).
%                  Warm start: an empty array in any one of the three slots.
%                  Each column then starts from (1, 1, 1)/sqrt(3) at its first
%                  row and every further element starts from the eigenvector
%                  of the element above it, so a row image and a column image
%                  of the same data can give slightly different results.
%     CAP          iteration cap: the most steps per element, a real scalar,
%                  finite and not negative; a fraction is cut off (2.9 makes
%                  2 steps). CAP 0 makes no step: VX, VY, VZ are the start
%                  vector scaled to unit length and VALUE is 0.
%     TOL          tolerance, a real scalar: an element stops after the step
%                  whose normalised product y and iterate x satisfy
%                  |y'*x - 1| < TOL. With TOL 0, negative or NaN every
%                  element runs CAP steps.
%
%   Returns M x N arrays: VX, VY, VZ the components of the last normalised
%   product (no sign is imposed) and VALUE the norm of the last product,
%   which approaches |lambda| of the dominant eigenvalue lambda (never
%   negative). Reaching the cap is not reported. A matrix whose dominant
%   eigenvalue is negative flips the iterate at every step and so always runs
%   to the cap. A zero matrix or start vector gives NaN; in warm start the NaN
%   carries down the rest of its column. Any NaN result is the plain NaN.
%   Fewer outputs may be asked for; only those are made.
%
%   Cost: at most CAP steps of about 30 floating-point operations per element,
%   spread over SIMD lanes and all processor threads. Memory: the four results.
%
%   Example:
%     B = {2, 0, 0, 0, 1, 0, 0, 0, 1};
%     A = cellfun (@(b) repmat (b, 4, 4), B, 'UniformOutput', false);
%     [vx, vy, vz, value] = eigpairfield (A{:}, [], [], [], 100, 1e-6);
%     % vx is about 1 and value about 2 everywhere
%
%   CAP and TOL must each be a real, dense scalar of a numeric class (double,
%   single or an integer class) or logical (true counts as 1). A complex,
%   sparse, char, cell or struct value, an empty array or one of more than one
%   element is refused with its own identifier (capNotScalar, toleranceNotScalar).
%
%   Errors:
%     eigpairfield:invalidNumberOfInputs  Fourteen inputs are required.
%     eigpairfield:tooManyOutputs         At most four outputs are returned.
%     eigpairfield:invalidInput           Input K must be a real double array.
%     eigpairfield:tooFewElements         Input K has fewer elements than the rows times columns of input 1.
%     eigpairfield:capNotScalar           The iteration cap must be a real numeric scalar.
%     eigpairfield:invalidCap             The iteration cap must be finite and not negative.
%     eigpairfield:toleranceNotScalar     The tolerance must be a real numeric scalar.
%     eigpairfield:outOfMemory            Out of memory.
%     eigpairfield:interrupted            Interrupted.
%
%   See also: eig, windowsum.
