function load_installed_package (tarball, prefix, how)
  % LOAD_INSTALLED_PACKAGE  Install the voxbox package TARBALL into PREFIX and
  % load it, with pkg's package lists in PREFIX too, so that the user's
  % packages are never touched. Checks that every routine of the package
  % then comes from PREFIX with its help text, and prints "PASS install HOW" or
  % "FAIL install HOW: reason" (and exits with status 1).
  try
    pkg ('prefix', fullfile (prefix, 'share'), fullfile (prefix, 'lib'));
    pkg ('local_list', fullfile (prefix, 'octave_packages'));
    pkg ('global_list', fullfile (prefix, 'octave_packages_global'));
    pkg ('install', '-local', tarball);
    pkg ('load', 'voxbox');
    installed = pkg ('list', 'voxbox'){1};
    assert (strcmp (voxbox_version (), installed.version), 'voxbox_version %s, package %s', ...
            voxbox_version (), installed.version);
    for section = pkg ('describe', 'voxbox'){1}.provides
      for name = section{1}.functions
        assert (strncmp (which (name{1}), prefix, numel (prefix)), '%s comes from %s', name{1}, which (name{1}));
        assert (! isempty (get_help_text (name{1})), '%s has no help text', name{1});
      end
    end
  catch err
    printf ('FAIL install %s: %s\n', how, err.message);
    exit (1);
  end
  printf ('PASS install %s (%s)\n', how, installed.dir);
end
