function run_octave_test (name)
  % RUN_OCTAVE_TEST  Run one test function in octave-cli and exit with its status.
  %   Every test is a function without arguments that raises an error on the
  %   first failed check. The exit status is 0 on success and 1 on failure.
  try
    feval (name);
    printf ('PASS %s\n', name);
    exit (0);
  catch err
    printf ('FAIL %s\n  %s\n', name, err.message);
    for k = 1:numel (err.stack)
      printf ('    at %s line %d\n', err.stack(k).name, err.stack(k).line);
    end
    exit (1);
  end
end
