function test_eigpairfield ()
  % TEST_EIGPAIRFIELD  eigpairfield in Octave: worked results to the last bit,
  % symmetric fields against eig, start modes, the first page rule, errors.
  q = 0.57735026918962584;
  worked_results (q);
  against_eig ();
  extreme_scales (q);
  start_slots_and_pages (q);
  refused_calls (q);
end

function A = constant_field (rows, M, N)
  % Nine M x N entry images of one matrix given by rows.
  A = cell (1, 9);
  for k = 1:9
    A{k} = repmat (rows(k), M, N);
  end
end

function check (cond, what)
  if (! cond)
    error ('test_eigpairfield:failed', 'check failed: %s', what);
  end
end

function worked_results (q)
  d211 = [2 0 0 0 1 0 0 0 1];
  v1 = 0.9999990463270478; d1 = 0.0009765615686787577; val1 = 1.9999942779895716;
  v2 = 0.9999997615815062; d2 = 0.0004882811335847198; val2 = 1.9999985694907423;
  S = {q, q, q};

  A = constant_field (d211, 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1000, 1e-6);
  check (isequal ([vx vy vz val], [v1 d1 d1 val1]), 'diag(2,1,1) in 10 steps');
  [~, ~, ~, val] = eigpairfield (A{:}, S{:}, 10, 1e-6);
  check (val == val1, 'cap 10 is enough');
  [~, ~, ~, v29] = eigpairfield (A{:}, S{:}, 2.9, 1e-6);
  [~, ~, ~, v2c] = eigpairfield (A{:}, S{:}, 2, 1e-6);
  check (v29 == v2c, 'cap 2.9 makes 2 steps');

  A = constant_field ([1 0 0 0 1 0 0 0 1], 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1000, 1e-12);
  check (isequal ([vx vy vz val], [q q q 1]), 'identity');
  [vx, vy, vz, val] = eigpairfield (A{:}, 2, 0, 0, 1000, 1e-12);
  check (isequal ([vx vy vz val], [1 0 0 1]), 'identity from (2, 0, 0)');

  A = constant_field ([-2 0 0 0 -2 0 0 0 -2], 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 100, 1e-6);
  check (isequal ([vx vy vz val], [q q q 2]), '-2I, even cap');
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 101, 1e-6);
  check (isequal ([vx vy vz val], [-q -q -q 2]), '-2I, odd cap');

  A = constant_field (zeros (1, 9), 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 1, 1e-6);
  check (all (isnan ([vx vy vz])) && val == 0, 'zero matrix, cap 1');
  [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 2, 1e-6);
  check (all (isnan ([vx vy vz val])), 'zero matrix, cap 2');

  % Warm start: down a column the chain continues, along a row every element
  % heads its own column.
  A = constant_field (d211, 2, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
  check (isequal ([vx vy vz val], [v1 d1 d1 val1; v2 d2 d2 val2]), 'warm column');
  A = constant_field (d211, 1, 2);
  [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
  check (isequal ([vx; vy; vz; val], [v1 v1; d1 d1; d1 d1; val1 val1]), 'warm row');

  % A zero matrix heading column 1 poisons that column only.
  A = constant_field (d211, 3, 2);
  for k = 1:9
    A{k}(1, 1) = 0;
  end
  [vx, ~, ~, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
  check (all (isnan ([vx(:, 1); val(:, 1)])), 'poisoned column');
  check (isequal (val(1:2, 2), [val1; val2]), 'next column starts afresh');
end

function extreme_scales (q)
  % Entries whose squared norm would overflow or underflow, and a NaN element
  % under a cap no element could run to.
  B = [2 .1 .2 .1 1 .3 .2 .3 .5];
  A = constant_field (B, 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, [], [], [], 1000, 1e-12);
  for k = [1e154 1e300 1e-170 1e-300 2^-1000 2^1000]
    A = constant_field (B * k, 1, 1);
    [kx, ky, kz, kval] = eigpairfield (A{:}, [], [], [], 1000, 1e-12);
    check (abs ([kx ky kz kval/k] - [vx vy vz val]) < 1e-14 * [1 1 1 val], ...
           sprintf ('scale %g', k));
  end
  A = constant_field (zeros (1, 9), 1, 1);
  [vx, vy, vz, val] = eigpairfield (A{:}, q, q, q, 2^40, 1e-6);
  check (all (isnan ([vx vy vz val])), 'zero matrix, cap 2^40');
end

function against_eig ()
  rand ('seed', 7); randn ('seed', 7);
  M = 6; N = 5; tol = 1e-14;
  A = cell (1, 9);
  for k = 1:9
    A{k} = zeros (M, N);
  end
  lambda = zeros (M, N); vref = zeros (3, M, N);
  for i = 1:M*N
    [Q, ~] = qr (randn (3));
    % Dominant eigenvalue well apart (ratio at most 0.375); its sign varies.
    l = [4 * sign(randn ()), 1.5 * (2 * rand () - 1), 1.5 * (2 * rand () - 1)];
    B = Q * diag (l) * Q';
    B = (B + B') / 2;
    [V, D] = eig (B);
    [~, j] = max (abs (diag (D)));
    lambda(i) = abs (D(j, j)); vref(:, i) = V(:, j);
    for k = 1:9
      A{k}(i) = B(ceil (k / 3), mod (k - 1, 3) + 1);  % a11 a12 a13 a21 ...
    end
  end
  for start = {{}, {[], [], []}}
    if (isempty (start{1}))
      S = {ones(M, N), ones(M, N), ones(M, N)};
    else
      S = start{1};
    end
    [vx, vy, vz, val] = eigpairfield (A{:}, S{:}, 200, tol);
    cosang = abs (vx .* reshape (vref(1, :, :), M, N) + vy .* reshape (vref(2, :, :), M, N) ...
                  + vz .* reshape (vref(3, :, :), M, N));
    % A negative dominant eigenvalue flips the iterate at every step, so the
    % cap ends those elements: 200 steps reach the same accuracy.
    check (all (1 - cosang(:) < 10 * tol), 'eigenvector up to sign');
    check (all (abs (val(:) - lambda(:)) ./ lambda(:) < 10 * tol), 'eigenvalue magnitude');
  end
end

function start_slots_and_pages (q)
  d211 = [2 0 0 0 1 0 0 0 1];
  A = constant_field (d211, 2, 1);
  [r{1:4}] = eigpairfield (A{:}, [], [], [], 1000, 1e-6);
  % Any one empty start slot, of any empty shape, selects the warm start.
  [w{1:4}] = eigpairfield (A{:}, [q; q], zeros (0, 1), [q; q], 1000, 1e-6);
  check (isequal (r, w), 'one empty start slot');
  % A 3-D first input: only its first page counts, of every input.
  P = A;
  P{1} = cat (3, A{1}, 5 * ones (2, 1), 7 * ones (2, 1));
  P{5} = cat (3, A{5}, 9 * ones (2, 1));
  [p{1:4}] = eigpairfield (P{:}, [], [], [], 1000, 1e-6);
  check (isequal (r, p), '3-D first input');
  check (isequal (size (p{1}), [2 1]), 'results of the first page size');
  % Zero rows: four empty results.
  E = constant_field (d211, 0, 3);
  [e{1:4}] = eigpairfield (E{:}, [], [], [], 100, 1e-6);
  check (all (cellfun (@(x) isequal (size (x), [0 3]), e)), 'empty grid');
  % No output asked for: the first result still arrives.
  eigpairfield (A{:}, [], [], [], 1000, 1e-6);
  check (isequal (ans, r{1}), 'result without outputs');
end

function refused_calls (q)
  A = constant_field ([2 0 0 0 1 0 0 0 1], 2, 1);
  S = {[q; q], [q; q], [q; q]};
  expect_error (@() eigpairfield (A{:}, S{:}, 100), 'eigpairfield:invalidNumberOfInputs', ...
                'Fourteen inputs are required.');
  expect_error (@() five_outputs (A, S), 'eigpairfield:tooManyOutputs', 'At most four outputs are returned.');
  B = A; B{3} = single (B{3});
  expect_error (@() eigpairfield (B{:}, S{:}, 100, 1e-6), 'eigpairfield:invalidInput', ...
                'Input 3 must be a real double array.');
  B = A; B{9} = 1;
  expect_error (@() eigpairfield (B{:}, S{:}, 100, 1e-6), 'eigpairfield:tooFewElements', ...
                'Input 9 has fewer elements than the rows times columns of input 1.');
  expect_error (@() eigpairfield (A{:}, S{:}, NaN, 1e-6), 'eigpairfield:invalidCap', ...
                'The iteration cap must be finite and not negative.');
  expect_error (@() eigpairfield (A{:}, S{:}, -1, 1e-6), 'eigpairfield:invalidCap', ...
                'The iteration cap must be finite and not negative.');
  expect_error (@() eigpairfield (A{:}, S{:}, 'a', 1e-6), 'eigpairfield:capNotScalar', ...
                'The iteration cap must be a real numeric scalar.');
  expect_error (@() eigpairfield (A{:}, S{:}, 100, []), 'eigpairfield:toleranceNotScalar', ...
                'The tolerance must be a real numeric scalar.');
end

function five_outputs (A, S)
  [a, b, c, d, e] = eigpairfield (A{:}, S{:}, 100, 1e-6);
end
