function v = voxbox_version ()
  % VOXBOX_VERSION  Version of the toolbox, as a string.
  %
  %   v = voxbox_version ()
  %
  %   Returns the version of the routines on the path, for example '0.2.0':
  %   the version of the Octave package (pkg list) and of the C++ library
  %   (find_package(voxbox)) built from the same sources.
  %
  %   See also: ver.

  % The version is written once, on the version line of Contents.m beside
  % this file (where ver reads it).
  contents = fileread (fullfile (fileparts (mfilename ('fullpath')), 'Contents.m'));
  line = regexp (contents, '\n% Version ([0-9.]+) ', 'tokens', 'once');
  v = line{1};
end
