function pre_install (desc)
  % PRE_INSTALL  Run by pkg install in the unpacked package, before the build.
  %
  % Octave reads a MEX module's help from the .m file beside it, and pkg puts
  % the modules into the architecture's folder: the help files move there.
  %
  % pkg builds src/ with make, which Debian's octave and liboctave-dev do not
  % bring along. Without make, the mex build script builds the same modules
  % from the same source list, and the Makefile goes so that pkg skips make.
  arch = fullfile ('inst', [__octave_config_info__('canonical_host_type') '-' ...
                            __octave_config_info__('api_version')]);
  mkdir (arch);
  % The modules are the routine table's (a row is the line "  ROW(name, results)").
  table = fileread (fullfile ('src', 'lib', 'protocol', 'routines.h'));
  for row = regexp (table, '^  ROW\((\w+),', 'tokens', 'lineanchors')
    movefile (fullfile ('inst', [row{1}{1} '.m']), arch);
  end

  [no_make, ~] = system ('command -v make');
  if (no_make)
    src = fullfile (pwd (), 'src');
    addpath (fullfile (src, 'hosts', 'octave'));
    restore = onCleanup (@() rmpath (fullfile (src, 'hosts', 'octave')));
    build_toolbox (src);
    delete (fullfile (src, 'Makefile'));
  end
end
