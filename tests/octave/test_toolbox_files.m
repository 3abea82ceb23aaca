function test_toolbox_files ()
  % The toolbox's own files agree with the build: voxbox_version gives the
  % version that CMake read from Contents.m, Contents.m lists every routine of
  % the routine table with its help file's H1 line, every help file opens with
  % an H1 line "% NAME  Summary" that lookfor finds, and every name after "See
  % also" exists.
  source = getenv ('VOXBOX_SOURCE_DIR');
  toolbox = fullfile (source, 'hosts', 'octave');
  version = getenv ('VOXBOX_VERSION');
  routines = strsplit (getenv ('VOXBOX_ROUTINES'));

  assert (voxbox_version (), version);
  contents = fileread (fullfile (toolbox, 'Contents.m'));
  assert (regexp (contents, '^% VOXBOX  \S', 'once') == 1, 'Contents.m: no H1 line');
  listed = regexp (contents, '\n% Version (\S+) \d\d-[A-Z][a-z][a-z]-\d{4}\n', 'tokens', 'once');
  assert (! isempty (listed), 'Contents.m: no line "%% Version x.y.z dd-Mmm-yyyy"');
  assert (listed{1}, version);

  for name = [routines, {'voxbox_version', 'build_toolbox'}]
    text = fileread (fullfile (toolbox, [name{1} '.m']));
    h1 = regexp (text, '^\s*% ([A-Z_]+)  (\S[^\n]*)', 'tokens', 'once', 'lineanchors');
    assert (! isempty (h1) && strcmp (h1{1}, upper (name{1})), '%s: the first comment is no H1 line', name{1});
    if (any (strcmp (name{1}, [routines, {'voxbox_version'}])))
      assert (! isempty (regexp (contents, sprintf ('\n%%   %s +- %s\n', name{1}, regexptranslate ('escape', h1{2})), 'once')), ...
              'Contents.m does not list %s with its H1 line', name{1});
      assert (any (strcmp (lookfor (name{1}), name{1})), 'lookfor does not find %s', name{1});
    end
    see_also = regexp (text, 'See also:? ([^\n]*)', 'tokens', 'once');
    assert (! isempty (see_also), '%s: no See also line', name{1});
    for other = strtrim (strsplit (regexprep (see_also{1}, '\.\s*$', ''), ','))
      assert (exist (other{1}) > 0, '%s: See also names %s, which does not exist', name{1}, other{1});
    end
  end
end
