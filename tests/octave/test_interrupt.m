function test_interrupt ()
  % TEST_INTERRUPT  Ctrl-C in the real host. A second octave-cli runs long
  % calls inside try/catch and gets SIGINT about 2 s in: the call under way
  % ends within 0.5 s with <routine>:interrupted, the script catches it, and
  % the session goes on to its next command. eigpairfield runs on a field of
  % rotations, where the power iteration never settles.
  toolbox = fileparts (which ('voldenoise_local'));
  interrupt_case (toolbox, 'V = 50 + 10 * rand (128, 128, 128);', 'voldenoise_local (V, 5, 1, 1);', ...
                  'voldenoise_local:interrupted');
  interrupt_case (toolbox, ['R = cellfun (@(a) repmat (a, 300, 300), {0, -1, 0, 1, 0, 0, 0, 0, 1}, ', ...
                            '''UniformOutput'', false);'], ...
                  '[a, b, c, d] = eigpairfield (R{:}, [], [], [], 1e6, 0);', 'eigpairfield:interrupted');
end

function interrupt_case (toolbox, setup, call, expected)
  work = tempname ();
  mkdir (work);
  child = fullfile (work, 'child.m');
  out = fullfile (work, 'out.txt');
  cleanup = onCleanup (@() remove_scratch (work, {child, out}));

  % Calls one after another, so that however fast the machine, one of them
  % is under way when the signal comes.
  fid = fopen (child, 'w');
  fprintf (fid, '%s\n', ...
    sprintf ('addpath (''%s'');', toolbox), ...
    setup, ...
    'printf (''started\n''); fflush (stdout);', ...
    'try', ...
    ['  for k = 1:20, ' call ' end'], ...
    '  printf (''finished\n'');', ...
    'catch err', ...
    '  printf (''identifier %s\n'', err.identifier);', ...
    'end', ...
    'printf (''returned %.6f\n'', time ());', ...
    'printf (''next %d\n'', 6 * 7);');
  fclose (fid);

  % The shell starts the session, waits for the calls to begin, waits 2 s
  % more and prints the time at which it sends SIGINT.
  octave = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  command = sprintf (['"%s" --norc --quiet --no-window-system "%s" > "%s" 2>&1 & pid=$!; ', ...
                      'n=0; until grep -q started "%s" || [ $n -ge 1200 ]; do sleep 0.05; n=$((n+1)); done; ', ...
                      'sleep 2; date +%%s.%%N; kill -INT $pid; wait $pid'], octave, child, out, out);
  [status, sent] = system (command);
  text = fileread (out);
  check_child (status == 0, sprintf ('the session ended with status %d:\n%s', status, text));
  identifier = regexp (text, 'identifier (\S+)', 'tokens', 'once');
  check_child (! isempty (identifier), sprintf ('no error was caught:\n%s', text));
  check_child (strcmp (identifier{1}, expected), ['caught ' identifier{1}]);
  next = regexp (text, 'next (\d+)', 'tokens', 'once');
  check_child (! isempty (next) && strcmp (next{1}, '42'), sprintf ('the session did not go on:\n%s', text));
  returned = regexp (text, 'returned (\S+)', 'tokens', 'once');
  delay = str2double (returned{1}) - str2double (strtrim (sent));
  check_child (delay >= 0 && delay < 0.5, sprintf ('%s ended %.3f s after the signal', call, delay));
end

