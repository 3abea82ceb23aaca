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
  for help_file = {dir(fullfile ('inst', '*.m')).name}
    [~, name] = fileparts (help_file{1});
    if (exist (fullfile ('src', 'hosts', 'mex', [name '.cpp']), 'file'))
      movefile (fullfile ('inst', help_file{1}), arch);
    end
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
