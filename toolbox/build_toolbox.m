function build_toolbox (outdir)
  % BUILD_TOOLBOX  Build the toolbox's MEX modules with mex, in MATLAB or GNU Octave.
  %
  %   build_toolbox
  %   build_toolbox (outdir)
  %
  %   Builds the seven routines from the sources one folder above this file, into
  %   outdir (default: the folder of this file, next to the help files). Needs a
  %   C++17 compiler set up for mex. Every file is compiled with
  %   -ffp-contract=off so that results match to the bit; patchgather uses OpenMP.
  %
  %   The CMake build (cmake -S . -B build) does the same for GNU Octave, and
  %   for MATLAB when CMake finds it.
  %
  %   See also: patchgather, windowsum, voldenoise.
  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  if (nargin < 1)
    outdir = here;
  end
  if (~exist (outdir, 'dir'))
    mkdir (outdir);
  end
  in_octave = exist ('OCTAVE_VERSION', 'builtin') > 0;
  x86 = ~isempty (regexp (computer (), '^(x86_64|PCWIN64|GLNXA64|MACI64)', 'once'));

  gateway = {'host/gateway.cpp'};
  grid = {'patch/grid_args.cpp', 'patch/block_grid.cpp'};
  smooth = {'smooth/box_columns.cpp', 'smooth/box_filtering_vdir.cpp', ...
            'smooth/box_filtering_hdir.cpp', 'smooth/box_filtering.cpp', ...
            'smooth/box_filtering_fused.cpp'};
  eigen = {'eigen/vector_kernels.cpp', 'eigen/eig_power.cpp', ...
           'eigen/eigpair_units_scalar.cpp', 'eigen/max_eigpair.cpp'};
  eigen_wide = {};
  if (x86)
    eigen = [eigen, {'eigen/eigpair_lanes_sse2.cpp'}];
    % Wider instruction sets only in their own files, chosen at run time.
    eigen_wide = {'eigen/eigpair_lanes_avx2.cpp', '-mavx2'; ...
                  'eigen/eigpair_lanes_avx512.cpp', '-mavx512f'};
  end
  denoise = {'denoise/block_kernels.cpp', 'denoise/block_batch.cpp', 'denoise/preselect.cpp', ...
             'denoise/local_maps.cpp', 'denoise/slab_accumulators.cpp', ...
             'denoise/denoise_slab.cpp', 'denoise/denoise_args.cpp'};
  adaptive = {'denoise/adaptive_slab.cpp', 'denoise/adaptive_distances.cpp', 'denoise/centre_noise.cpp', ...
              'denoise/noise_smoothing.cpp', 'denoise/bessel.cpp', 'denoise/rician_bias.cpp'};

  %        name                sources                                                     OpenMP  own-flag sources
  table = {'patchgather',      [{'patch/patchgather.cpp', 'patch/extract_patches.cpp'}, grid], true,  {}; ...
           'patchscatter',     [{'patch/patchscatter.cpp', 'patch/accumulate_patches.cpp'}, grid], false, {}; ...
           'patchtally',       [{'patch/patchtally.cpp', 'patch/count_coverage.cpp'}, grid], false, {}; ...
           'windowsum',        [{'smooth/windowsum_gateway.cpp'}, smooth],                 false, {}; ...
           'eigpairfield',     [{'eigen/eigpairfield_gateway.cpp'}, eigen],                false, eigen_wide; ...
           'voldenoise',       [{'denoise/voldenoise_gateway.cpp'}, denoise],              false, {}; ...
           'voldenoise_local', [{'denoise/voldenoise_local_gateway.cpp'}, denoise, adaptive], false, {}};

  scratch = tempname ();
  mkdir (scratch);
  cleanup = onCleanup (@() remove_folder (scratch));
  for k = 1:size (table, 1)
    [name, sources, openmp, wide] = table{k, :};
    objects = {};
    for j = 1:size (wide, 1)
      objects{end+1} = compile_object (root, scratch, wide{j, 1}, wide{j, 2}, in_octave);
    end
    files = [cellfun(@(f) fullfile (root, f), [sources, gateway], 'UniformOutput', false), objects];
    link_mex (root, outdir, name, files, openmp, in_octave);
    fprintf ('built %s\n', fullfile (outdir, name));
  end
end

function flags = compile_flags (openmp)
  flags = '-std=c++17 -O2 -ffp-contract=off -fno-fast-math';
  if (openmp)
    flags = [flags ' -fopenmp'];
  end
end

function object = compile_object (root, scratch, source, extra, in_octave)
  [~, base] = fileparts (source);
  object = fullfile (scratch, [base '.o']);
  define = {'-DTOOLBOX_REAL_HOST', ['-I' root]};
  if (in_octave)
    with_env ('CXXFLAGS', [compile_flags(false) ' -fPIC ' extra], ...
              @() mex ('-c', define{:}, fullfile (root, source), '-o', object));
  else
    mex ('-c', define{:}, ['CXXFLAGS=$CXXFLAGS ' compile_flags(false) ' ' extra], ...
         fullfile (root, source), '-outdir', scratch);
  end
end

function link_mex (root, outdir, name, files, openmp, in_octave)
  define = {'-DTOOLBOX_REAL_HOST', ['-I' root]};
  if (in_octave)
    ldflags = ['-Wl,--version-script=' fullfile(root, 'cmake', 'mex_exports.map')];
    if (openmp)
      % The OpenMP runtime must outlive the module when a host unloads it.
      ldflags = [ldflags ' -fopenmp -Wl,-z,nodelete'];
    end
    with_env ('CXXFLAGS', [compile_flags(openmp) ' -fPIC'], ...
              @() with_env ('LDFLAGS', ldflags, ...
                            @() mex (define{:}, files{:}, '-o', fullfile (outdir, [name '.' mexext()]))));
  else
    args = {['CXXFLAGS=$CXXFLAGS ' compile_flags(openmp)]};
    if (openmp)
      args{end+1} = 'LDFLAGS=$LDFLAGS -fopenmp';
    end
    mex (define{:}, args{:}, files{:}, '-output', fullfile (outdir, name));
  end
end

function with_env (var, value, fn)
  old = getenv (var);
  setenv (var, value);
  restore = onCleanup (@() setenv (var, old));
  fn ();
end

function remove_folder (folder)
  if (exist (folder, 'dir'))
    if (exist ('OCTAVE_VERSION', 'builtin') > 0)
      confirm_recursive_rmdir (false, 'local');
    end
    rmdir (folder, 's');
  end
end
