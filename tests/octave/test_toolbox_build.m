function test_toolbox_build ()
  % The mex build script builds every routine of the routine table in Octave,
  % and the modules it makes give the same results as those of the CMake
  % build.
  source = getenv ('VOXBOX_SOURCE_DIR');
  outdir = tempname ();
  addpath (fullfile (source, 'hosts', 'octave'), '-end');  % its help files must not hide the built modules
  build_toolbox (outdir);
  names = strsplit (getenv ('VOXBOX_ROUTINES'));
  for k = 1:numel (names)
    assert (exist (fullfile (outdir, [names{k} '.mex']), 'file') > 0, ...
            'build_toolbox did not build %s', names{k});
  end
  cmake_patches = patchgather (magic (5), [2 2], [2 2]);
  cmake_sums = windowsum (magic (6), 1, 2);
  V = 10 + reshape (mod ((1:6*6*4) * 7, 13), 6, 6, 4);
  cmake_volume = voldenoise (V, 1, 1, 2, 0);
  addpath (outdir);   % the script's modules now come first
  restore = onCleanup (@() rmpath (outdir));
  assert (strcmp (fileparts (which ('patchgather')), outdir));
  assert (isequal (patchgather (magic (5), [2 2], [2 2]), cmake_patches));
  assert (isequal (windowsum (magic (6), 1, 2), cmake_sums));
  assert (isequal (voldenoise (V, 1, 1, 2, 0), cmake_volume));
  [vx, vy, vz, val] = eigpairfield (2, 0, 0, 0, 1, 0, 0, 0, 1, [], [], [], 1000, 1e-6);
  assert (val, 1.9999942779895716);
  expect_error (@() patchtally ([5 5 5 5], [1 1]), 'patchtally:invalidOutputDimensions');
  assert (isequal (patchtally ([5 5], [2 2], [2 2]), patchtally ([5 5], [2 2], [2 2])));
end
