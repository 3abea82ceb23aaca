function run_in_file_tests (varargin)
  % RUN_IN_FILE_TESTS  Run the in-file tests (%!test, %!error, %!assert) of each
  % named function with Octave's test, print one line "PASS name" or "FAIL name"
  % per function and exit with status 1 if any failed. A function without
  % tests fails: its help file was not found.
  failed = 0;
  for name = varargin
    [passed, total] = test (name{1}, 'quiet', stdout);
    ok = total > 0 && passed == total;
    printf ('%s %s: %d of %d in-file tests passed (%s)\n', {'FAIL', 'PASS'}{ok + 1}, name{1}, ...
            passed, total, file_in_loadpath ([name{1} '.m']));
    failed += ! ok;
  end
  exit (failed > 0);
end
