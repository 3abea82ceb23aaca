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
%   Range: every finite matrix and start vector works, from subnormal entries
%   up to the largest double. An element whose entries or start lie far from
%   1 in magnitude runs scaled by a power of two, which changes no bit of its
%   iterates, and VALUE is scaled back; it is Inf only where the norm itself
%   exceeds the largest double. A NaN or Inf entry or start component gives
%   NaN in all four results, as does a product A*x of zero (a zero matrix, a
%   start in the null space) or one below about 2^-537 times the largest
%   entry; only CAP 1 may leave 0 or Inf beside the NaN. An element stops at
%   the step whose norm is NaN, whatever CAP: no later step could change it.
%
%   Cost: at most CAP steps of about 30 floating-point operations per element
%   (an element stops at most one step after its iterate turns NaN), spread
%   over SIMD lanes and the CPUs the process may run on. Memory: the four results.
%   Peak memory in Octave: the inputs and twice the results asked for (Octave
%   copies a result on return).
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

%!function A = constant_field (entries, M, N)
%! % Nine M x N entry images of one matrix given row by row.
%! A = arrayfun (@(e) repmat (e, M, N), entries, 'UniformOutput', false);
%!endfunction

%!shared q, S, d211, v1, d1, val1, v2, d2, val2
%! q = 0.57735026918962584;
%! S = {q, q, q};
%! d211 = [2 0 0 0 1 0 0 0 1];
%! v1 = 0.9999990463270478; d1 = 0.0009765615686787577; val1 = 1.9999942779895716;
%! v2 = 0.9999997615815062; d2 = 0.0004882811335847198; val2 = 1.9999985694907423;

%!test  # worked results to the last bit: diag (2, 1, 1) converges in 10 steps
%! A = constant_field (d211, 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1000, 1e-6);
%! assert ([vx vy vz val], [v1 d1 d1 val1]);
%! [~, ~, ~, val] = eigpairfield (A{:}, S{:}, 10, 1e-6);
%! assert (val, val1);
%! [~, ~, ~, v29] = eigpairfield (A{:}, S{:}, 2.9, 1e-6);
%! [~, ~, ~, v2c] = eigpairfield (A{:}, S{:}, 2, 1e-6);
%! assert (v29, v2c);  # cap 2.9 makes 2 steps
%!test  # entries whose squared norm would overflow or underflow
%! B = [2 .1 .2 .1 1 .3 .2 .3 .5];
%! A = constant_field (B, 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-12);
%! for k = [1e154 1e300 1e-170 1e-300 2^-1000 2^1000]
%!   A = constant_field (B * k, 1, 1);
%!   [kx, ky, kz, kval] = eigpairfield (A{:}, [], [], [], 1000, 1e-12);
%!   assert (abs ([kx ky kz kval/k] - [vx vy vz val]) < 1e-14 * [1 1 1 val]);
%! end
%!test  # a NaN element stops at once, whatever the cap
%! A = constant_field (zeros (1, 9), 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, q, q, q, 2^40, 1e-6);
%! assert (all (isnan ([vx vy vz val])));
%!test
%! A = constant_field ([1 0 0 0 1 0 0 0 1], 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1000, 1e-12);
%! assert ([vx vy vz val], [q q q 1]);
%! [vx, vy, vz, val] = eigpairfield (A{:}, 2, 0, 0, 1000, 1e-12);
%! assert ([vx vy vz val], [1 0 0 1]);
%!test  # a negative dominant eigenvalue flips the iterate at every step
%! A = constant_field ([-2 0 0 0 -2 0 0 0 -2], 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 100, 1e-6);
%! assert ([vx vy vz val], [q q q 2]);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 101, 1e-6);
%! assert ([vx vy vz val], [-q -q -q 2]);
%!test  # a zero matrix gives NaN
%! A = constant_field (zeros (1, 9), 1, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1, 1e-6);
%! assert (all (isnan ([vx vy vz])) && val == 0);
%! [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 2, 1e-6);
%! assert (all (isnan ([vx vy vz val])));
%!test  # warm start: down a column the chain continues, along a row every element heads its column
%! A = constant_field (d211, 2, 1);
%! [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! assert ([vx vy vz val], [v1 d1 d1 val1; v2 d2 d2 val2]);
%! A = constant_field (d211, 1, 2);
%! [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! assert ([vx; vy; vz; val], [v1 v1; d1 d1; d1 d1; val1 val1]);
%!test  # a zero matrix heading column 1 poisons that column only
%! A = constant_field (d211, 3, 2);
%! for k = 1:9
%!   A{k}(1, 1) = 0;
%! end
%! [vx, ~, ~, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! assert (all (isnan ([vx(:, 1); val(:, 1)])));
%! assert (val(1:2, 2), [val1; val2]);

%!test  # symmetric fields against eig, explicit and warm start
%! rand ('seed', 7); randn ('seed', 7);
%! M = 6; N = 5; tol = 1e-14;
%! A = repmat ({zeros(M, N)}, 1, 9);
%! lambda = zeros (M, N); vref = zeros (3, M, N);
%! for i = 1:M*N
%!   [Q, ~] = qr (randn (3));
%!   % Dominant eigenvalue well apart (ratio at most 0.375); its sign varies.
%!   l = [4 * sign(randn ()), 1.5 * (2 * rand () - 1), 1.5 * (2 * rand () - 1)];
%!   B = Q * diag (l) * Q';
%!   B = (B + B') / 2;
%!   [V, D] = eig (B);
%!   [~, j] = max (abs (diag (D)));
%!   lambda(i) = abs (D(j, j)); vref(:, i) = V(:, j);
%!   for k = 1:9
%!     A{k}(i) = B(ceil (k / 3), mod (k - 1, 3) + 1);  # a11 a12 a13 a21 ...
%!   end
%! end
%! for start = {{ones(M, N), ones(M, N), ones(M, N)}, {[], [], []}}
%!   [vx, vy, vz, val] = eigpairfield (A{:}, start{1}{:}, 200, tol);
%!   cosang = abs (vx .* reshape (vref(1, :, :), M, N) + vy .* reshape (vref(2, :, :), M, N) ...
%!                 + vz .* reshape (vref(3, :, :), M, N));
%!   % A negative dominant eigenvalue flips the iterate at every step, so the
%!   % cap ends those elements: 200 steps reach the same accuracy.
%!   assert (all (1 - cosang(:) < 10 * tol), 'eigenvector up to sign');
%!   assert (all (abs (val(:) - lambda(:)) ./ lambda(:) < 10 * tol), 'eigenvalue magnitude');
%! end

%!test  # any one empty start slot, of any empty shape, selects the warm start
%! A = constant_field (d211, 2, 1);
%! [r{1:4}] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! [w{1:4}] = eigpairfield (A{:}, [q; q], zeros (0, 1), [q; q], 1000, 1e-6);
%! assert (w, r);
%!test  # a 3-D first input: only its first page counts, of every input
%! A = constant_field (d211, 2, 1);
%! [r{1:4}] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! A{1} = cat (3, A{1}, 5 * ones (2, 1), 7 * ones (2, 1));
%! A{5} = cat (3, A{5}, 9 * ones (2, 1));
%! [p{1:4}] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! assert (p, r);
%!test  # zero rows: four empty results
%! E = constant_field (d211, 0, 3);
%! [e{1:4}] = eigpairfield (E{:}, [], [], [], 100, 1e-6);
%! assert (all (cellfun (@(x) isequal (size (x), [0 3]), e)));
%!test  # no output asked for: the first result still arrives in ans
%! A = constant_field (d211, 2, 1);
%! eigpairfield (A{:}, [], [], [], 1000, 1e-6);
%! assert (ans, [v1; v2]);

%!shared A, S
%! A = constant_field ([2 0 0 0 1 0 0 0 1], 2, 1);
%! S = {[0.5; 0.5], [0.5; 0.5], [0.5; 0.5]};
%!error <Fourteen inputs are required\.> eigpairfield (A{:}, S{:}, 100)
%!error <At most four outputs are returned\.> [a, b, c, d, e] = eigpairfield (A{:}, S{:}, 100, 1e-6);
%!error <Input 3 must be a real double array\.> eigpairfield (A{1:2}, single (A{3}), A{4:9}, S{:}, 100, 1e-6)
%!error <Input 9 has fewer elements than the rows times columns of input 1\.> eigpairfield (A{1:8}, 1, S{:}, 100, 1e-6)
%!error <The iteration cap must be finite and not negative\.> eigpairfield (A{:}, S{:}, NaN, 1e-6)
%!error <The iteration cap must be finite and not negative\.> eigpairfield (A{:}, S{:}, -1, 1e-6)
%!error <The iteration cap must be a real numeric scalar\.> eigpairfield (A{:}, S{:}, 'a', 1e-6)
%!error <The tolerance must be a real numeric scalar\.> eigpairfield (A{:}, S{:}, 100, [])

%!error id=eigpairfield:invalidNumberOfInputs eigpairfield (A{:}, S{:}, 100)
%!error id=eigpairfield:tooManyOutputs [a, b, c, d, e] = eigpairfield (A{:}, S{:}, 100, 1e-6);
%!error id=eigpairfield:invalidInput eigpairfield (A{1:2}, single (A{3}), A{4:9}, S{:}, 100, 1e-6)
%!error id=eigpairfield:tooFewElements eigpairfield (A{1:8}, 1, S{:}, 100, 1e-6)
%!error id=eigpairfield:capNotScalar eigpairfield (A{:}, S{:}, 'a', 1e-6)
%!error id=eigpairfield:invalidCap eigpairfield (A{:}, S{:}, NaN, 1e-6)
%!error id=eigpairfield:toleranceNotScalar eigpairfield (A{:}, S{:}, 100, [])
