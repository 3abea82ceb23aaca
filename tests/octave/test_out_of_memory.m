function test_out_of_memory ()
  % TEST_OUT_OF_MEMORY  A result that the session cannot hold ends the call
  % with <routine>:outOfMemory, not the host's own error. A second octave-cli
  % runs under an address-space limit with room for about one and a half
  % copies of patchgather's result: Octave takes a module's result over by
  % copying it, so the call must be refused up front, and the session goes on.
  toolbox = fileparts (which ('patchgather'));
  work = tempname ();
  mkdir (work);
  child = fullfile (work, 'child.m');
  cleanup = onCleanup (@() remove_files (work, {child}));
  result_kib = 64 * 297 * 297 * 17 * 8 / 1024;   % patchgather (X, [4 4 4], [1 1 1]) below

  fid = fopen (child, 'w');
  fprintf (fid, '%s\n', ...
    sprintf ('addpath (''%s'');', toolbox), ...
    'X = rand (300, 300, 20);', ...
    'patchgather (1, [1 1]);', ...
    'status = fileread (''/proc/self/status'');', ...
    'printf (''size %s\n'', regexp (status, ''VmSize:\s*(\d+)'', ''tokens'', ''once''){1});', ...
    'if (numel (argv ()) > 0)', ...
    '  try', ...
    '    P = patchgather (X, [4 4 4], [1 1 1]);', ...
    '    printf (''computed\n'');', ...
    '  catch err', ...
    '    printf (''identifier %s\n'', err.identifier);', ...
    '  end', ...
    'end', ...
    'printf (''next %d\n'', 6 * 7);');
  fclose (fid);

  octave = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  [status, text] = system (sprintf ('"%s" --norc --quiet --no-window-system "%s" 2>&1', octave, child));
  check (status == 0, text);
  base_kib = str2double (regexp (text, 'size (\d+)', 'tokens', 'once'){1});
  limit = round (base_kib + 1.5 * result_kib);
  [status, text] = system (sprintf ('ulimit -v %d; "%s" --norc --quiet --no-window-system "%s" limited 2>&1', ...
                                    limit, octave, child));
  check (status == 0, sprintf ('the session ended with status %d:\n%s', status, text));
  identifier = regexp (text, 'identifier (\S+)', 'tokens', 'once');
  check (! isempty (identifier), sprintf ('no error was caught:\n%s', text));
  check (strcmp (identifier{1}, 'patchgather:outOfMemory'), ['caught ' identifier{1}]);
  next = regexp (text, 'next (\d+)', 'tokens', 'once');
  check (! isempty (next) && strcmp (next{1}, '42'), sprintf ('the session did not go on:\n%s', text));
end

function check (condition, what)
  if (! condition)
    error ('test_out_of_memory:failed', '%s', what);
  end
end

function remove_files (folder, files)
  for k = 1:numel (files)
    if (exist (files{k}, 'file'))
      delete (files{k});
    end
  end
  rmdir (folder);
end
