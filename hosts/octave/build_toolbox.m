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

  % The build's lists, each written once: the routines (the routine table),
  % the sources and the flags. The library is compiled once and every
  % routine's module links all of it.
  routines = routine_names (fullfile (root, 'lib', 'protocol', 'routines.h'));
  sources = read_lists (fullfile (root, 'cmake', 'sources.cmake'));
  msvc = ~in_octave && uses_msvc ();
  flags = target_flags (read_lists (fullfile (root, 'cmake', 'flags.cmake')), root, in_octave, x86_32, msvc);
  scratch = tempname ();
  mkdir (scratch);
  cleanup = onCleanup (@() remove_folder (scratch));
  objects = {};
  names = fieldnames (sources);
  for k = 1:numel (names)
    if (strcmp (names{k}, 'VOXBOX_MODULE_SOURCES'))
      continue;
    end
    for source = sources.(names{k})
      [isa, extra] = instruction_set (flags, source{1});
      % Microsoft's compiler builds no variant (flags.cmake).
      if (~isempty (isa) && (~x86 || msvc))
        continue;
      end
      objects{end+1} = compile_object (root, scratch, source{1}, flags, compile_flags (flags, extra), in_octave, msvc);
    end
  end
  module = cellfun (@(f) fullfile (root, f), sources.VOXBOX_MODULE_SOURCES, 'UniformOutput', false);
  for k = 1:numel (routines)
    link_mex (outdir, routines{k}, [module, objects], flags, in_octave, msvc);
    fprintf ('built %s\n', fullfile (outdir, routines{k}));
  end
end

function lists = read_lists (file)
  % Every set(NAME item ...) of a list file of the build, as a struct of cell
  % rows. CMake reads these files itself; this is their one other reader,
  % since a MATLAB user builds with this script alone.
  text = regexprep (fileread (file), '#[^\n]*', '');
  lists = struct ();
  for m = regexp (text, 'set\((\w+)([^)]*)\)', 'tokens')
    lists.(m{1}{1}) = regexp (m{1}{2}, '\S+', 'match');
  end
end

function names = routine_names (table)
  % The routines, in the order of the routine table, whose rows are the lines
  % "  ROW(name, results)".
  rows = regexp (fileread (table), '^  ROW\((\w+),', 'tokens', 'lineanchors');
  names = cellfun (@(row) row{1}, rows, 'UniformOutput', false);
end

function [isa, extra] = instruction_set (flags, source)
  % A file named *_<set>.cpp of a set in VOXBOX_ISAS is that instruction
  % set's variant of a kernel, compiled with the set's flags.
  isa = '';
  extra = '';
  token = regexp (source, '_([a-z0-9]+)\.cpp$', 'tokens', 'once');
  if (isempty (token) || ~any (strcmp (token{1}, flags.lists.VOXBOX_ISAS)))
    return;
  end
  isa = token{1};
  extra = strjoin (list_of (flags.lists, ['VOXBOX_ISA_' isa]), ' ');
end

function flags = target_flags (lists, root, in_octave, x86_32, msvc)
  % The lists of flags.cmake for this host and compiler: in the compiler's
  % spelling (the *_MSVC lists for Microsoft's), with the 32-bit x86 rule
  % where it applies, OpenMP where the compiler has it (the *_APPLE list for
  % Apple's), the header folders and host defines, and for Octave the
  % export flags in the linker's way.
  spelling = '';
  if (msvc)
    spelling = '_MSVC';
  end
  flags.lists = lists;
  flags.exact = lists.(['VOXBOX_EXACT_FLAGS' spelling]);
  if (x86_32)
    flags.exact = [flags.exact, lists.(['VOXBOX_X86_32_FLAGS' spelling])];
  end
  flags.optimize = lists.(['VOXBOX_OPTIMIZE_FLAGS' spelling]);
  if (ismac () && ~msvc)
    flags.openmp = list_of (lists, 'VOXBOX_OPENMP_FLAGS_APPLE');
  else
    flags.openmp = lists.(['VOXBOX_OPENMP_FLAGS' spelling]);
  end
  flags.includes = cellfun (@(folder) ['-I' fullfile(root, folder)], lists.VOXBOX_INCLUDE_DIRS, 'UniformOutput', false);
  host = 'MATLAB';
  if (in_octave)
    host = 'OCTAVE';
  end
  flags.defines = cellfun (@(name) ['-D' name], lists.(['VOXBOX_HOST_DEFINES_' host]), 'UniformOutput', false);
  linker = 'ELF';
  if (ispc ())
    linker = 'WINDOWS';
  elseif (ismac ())
    linker = 'APPLE';
  end
  link = [list_of(lists, ['VOXBOX_EXPORT_FLAGS_' linker]), list_of(lists, ['VOXBOX_KEEP_LOADED_FLAGS_' linker])];
  flags.exports = strrep (strjoin (link, ' '), '<exports>', fullfile (root, 'cmake', 'mex_exports'));
end

function items = list_of (lists, name)
  % A list of flags.cmake that may be empty or missing.
  items = {};
  if (isfield (lists, name))
    items = lists.(name);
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

function object = compile_object (root, scratch, source, flags, cflags, in_octave, msvc)
  % Named after the whole path, so that equal file names in two folders differ.
  object = fullfile (scratch, [regexprep(source, '[/\\.]', '_') '.o']);
  if (in_octave)
    with_env ('CXXFLAGS', [cflags ' -fPIC'], ...
              @() mex ('-c', flags.includes{:}, fullfile (root, source), '-o', object));
  else
    % MATLAB names the object after the source, inside its own folder.
    [~, base] = fileparts (source);
    folder = [object '.d'];
    mkdir (folder);
    mex ('-c', flags.includes{:}, compiler_flags (cflags, msvc), fullfile (root, source), '-outdir', folder);
    object = fullfile (folder, [base, object_extension()]);
  end
end

function link_mex (outdir, name, files, flags, in_octave, msvc)
  % The routine's module: the module sources compiled for this routine, with
  % the host's defines, linked with the library's objects.
  cflags = compile_flags (flags, '');
  define = [{['-DVOXBOX_MEX_ROUTINE=' name]}, flags.defines, flags.includes];
  if (in_octave)
    % Only mexFunction is exported, in the linker's way, and on ELF the module
    % is never unloaded (flags.cmake says why).
    ldflags = strjoin ([{flags.exports}, flags.openmp], ' ');
    with_env ('CXXFLAGS', [cflags ' -fPIC'], ...
              @() with_env ('LDFLAGS', ldflags, ...
                            @() mex (define{:}, files{:}, '-o', fullfile (outdir, [name '.' mexext()]))));
  else
    % mex names the module with the host's suffix (mexext) and exports
    % mexFunction on every system.
    link = {};
    if (~msvc && ~isempty (flags.openmp))
      link = {['LDFLAGS=$LDFLAGS ' strjoin(flags.openmp, ' ')]};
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
