function build_toolbox (outdir)
  % BUILD_TOOLBOX  Build the toolbox's MEX modules with mex, in MATLAB or GNU Octave.
  %
  %   build_toolbox
  %   build_toolbox (outdir)
  %
  %   Builds the seven routines from the sources one folder above this file, into
  %   outdir (default: the folder of this file, next to the help files). Needs a
  %   C++17 compiler set up for mex. Every file is compiled with the flags of
  %   every build of voxbox (cmake/flags.cmake: -ffp-contract=off among them,
  %   so that results match to the bit); patchgather uses OpenMP.
  %
  %   The CMake build (cmake -S . -B build) does the same for GNU Octave, and
  %   for MATLAB when CMake finds it.
  %
  %   See also: patchgather, windowsum, voldenoise.
  here = fileparts (mfilename ('fullpath'));
  root = fileparts (fileparts (here));
  if (nargin < 1)
    outdir = here;
  end
  if (~exist (outdir, 'dir'))
    mkdir (outdir);
  end
  in_octave = exist ('OCTAVE_VERSION', 'builtin') > 0;
  x86 = ~isempty (regexp (computer (), '^(x86_64|PCWIN64|GLNXA64|MACI64)', 'once'));
  x86_32 = ~isempty (regexp (computer (), '^(i[3-6]86|PCWIN$|GLNX86)', 'once'));

  % The library's sources, each listed once in the CMake build's list; the
  % library is compiled once and every routine's module links all of it.
  lists = read_source_lists (fullfile (root, 'cmake', 'sources.cmake'));
  flags = read_source_lists (fullfile (root, 'cmake', 'flags.cmake'));
  msvc = ~in_octave && uses_msvc ();
  flags = target_flags (flags, x86_32, msvc);
  scratch = tempname ();
  mkdir (scratch);
  cleanup = onCleanup (@() remove_folder (scratch));
  objects = {};
  names = fieldnames (lists);
  for k = 1:numel (names)
    if (strcmp (names{k}, 'VOXBOX_ROUTINES'))
      continue;
    end
    for source = lists.(names{k})
      [isa, extra] = instruction_set (flags, source{1});
      % Microsoft's compiler builds no variant (flags.cmake).
      if (~isempty (isa) && (~x86 || msvc))
        continue;
      end
      objects{end+1} = compile_object (root, scratch, source{1}, compile_flags (flags, extra), in_octave, msvc);
    end
  end
  gateway = {'hosts/mex/gateway.cpp'};
  for routine = lists.VOXBOX_ROUTINES
    name = routine{1};
    files = [cellfun(@(f) fullfile (root, f), [{['hosts/mex/' name '.cpp']}, gateway], ...
                     'UniformOutput', false), objects];
    link_mex (root, outdir, name, files, compile_flags (flags, ''), in_octave, msvc);
    fprintf ('built %s\n', fullfile (outdir, name));
  end
end

function lists = read_source_lists (file)
  % Every set(NAME item ...) of the list file, as a struct of cell rows.
  text = fileread (file);
  text = regexprep (text, '#[^\n]*', '');
  lists = struct ();
  for m = regexp (text, 'set\((\w+)([^)]*)\)', 'tokens')
    lists.(m{1}{1}) = strsplit (strtrim (m{1}{2}));
  end
end

function [isa, extra] = instruction_set (flags, source)
  % A file named *_<set>.cpp of a set in VOXBOX_ISAS is that instruction
  % set's variant of a kernel, compiled with the set's flags.
  isa = '';
  extra = '';
  token = regexp (source, '_([a-z0-9]+)\.cpp$', 'tokens', 'once');
  if (isempty (token) || ~any (strcmp (token{1}, flags.VOXBOX_ISAS)))
    return;
  end
  isa = token{1};
  field = ['VOXBOX_ISA_' isa];
  if (isfield (flags, field))
    extra = strjoin (flags.(field), ' ');
  end
end

function flags = target_flags (flags, x86_32, msvc)
  % The lists of flags.cmake in the compiler's spelling (the *_MSVC lists for
  % Microsoft's), with the 32-bit x86 rule where it applies, and OpenMP for
  % the parallel patch extraction where the compiler has it (Apple's has
  % not; results match without it).
  spelling = '';
  if (msvc)
    spelling = '_MSVC';
  end
  exact = flags.(['VOXBOX_EXACT_FLAGS' spelling]);
  if (x86_32)
    exact = [exact, flags.(['VOXBOX_X86_32_FLAGS' spelling])];
  end
  flags.exact = exact;
  flags.optimize = flags.(['VOXBOX_OPTIMIZE_FLAGS' spelling]);
  if (msvc)
    flags.openmp = {'/openmp'};
  elseif (ismac ())
    flags.openmp = {};
  else
    flags.openmp = {'-fopenmp'};
  end
end

function yes = uses_msvc ()
  % MATLAB's selected C++ compiler for mex.
  config = mex.getCompilerConfigurations ('C++', 'Selected');
  yes = ~isempty (config) && ~isempty (strfind (config(1).Manufacturer, 'Microsoft'));
end

function text = compile_flags (flags, extra)
  std = {'-std=c++17'};
  if (~isempty (flags.exact) && flags.exact{1}(1) == '/')
    std = {'/std:c++17'};
  end
  text = strjoin ([std, flags.optimize, flags.exact, flags.openmp, {extra}], ' ');
end

function object = compile_object (root, scratch, source, cflags, in_octave, msvc)
  % Named after the whole path, so that equal file names in two folders differ.
  object = fullfile (scratch, [regexprep(source, '[/\\.]', '_') '.o']);
  define = {'-DVOXBOX_REAL_HOST', ['-I' root], ['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'include')]};
  if (in_octave)
    with_env ('CXXFLAGS', [cflags ' -fPIC'], ...
              @() mex ('-c', define{:}, fullfile (root, source), '-o', object));
  else
    % MATLAB names the object after the source, inside its own folder.
    [~, base] = fileparts (source);
    folder = [object '.d'];
    mkdir (folder);
    mex ('-c', define{:}, compiler_flags (cflags, msvc), fullfile (root, source), '-outdir', folder);
    object = fullfile (folder, [base, object_extension()]);
  end
end

function link_mex (root, outdir, name, files, cflags, in_octave, msvc)
  define = {'-DVOXBOX_REAL_HOST', ['-I' root], ['-I' fullfile(root, 'lib')], ['-I' fullfile(root, 'include')]};
  if (in_octave)
    % The gateways read Octave's interrupt state (Ctrl-C); MATLAB offers a
    % module no documented way to see an interrupt.
    define{end+1} = '-DVOXBOX_OCTAVE_HOST';
    % Only mexFunction is exported, in each linker's way; on ELF the OpenMP
    % runtime must outlive the module when a host unloads it.
    if (ismac ())
      ldflags = '-Wl,-exported_symbol,_mexFunction';
    elseif (ispc ())
      ldflags = [fullfile(root, 'cmake', 'mex_exports.def') ' -fopenmp'];
    else
      ldflags = ['-Wl,--version-script=' fullfile(root, 'cmake', 'mex_exports.map') ...
                 ' -fopenmp -Wl,-z,nodelete'];
    end
    with_env ('CXXFLAGS', [cflags ' -fPIC'], ...
              @() with_env ('LDFLAGS', ldflags, ...
                            @() mex (define{:}, files{:}, '-o', fullfile (outdir, [name '.' mexext()]))));
  else
    % mex names the module with the host's suffix (mexext) and exports
    % mexFunction on every system.
    link = {};
    if (~msvc && ~ismac ())
      link = {'LDFLAGS=$LDFLAGS -fopenmp'};
    end
    mex (define{:}, compiler_flags (cflags, msvc), link{:}, files{:}, '-output', fullfile (outdir, name));
  end
end

function arg = compiler_flags (cflags, msvc)
  % MATLAB's mex takes Microsoft's compiler flags in COMPFLAGS, the others' in
  % CXXFLAGS.
  if (msvc)
    arg = ['COMPFLAGS=$COMPFLAGS ' cflags];
  else
    arg = ['CXXFLAGS=$CXXFLAGS ' cflags];
  end
end

function ext = object_extension ()
  ext = '.o';
  if (ispc ())
    ext = '.obj';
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
