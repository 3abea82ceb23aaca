function serve (toolbox)
  % Octave side of the peer comparison, driven by peerbench/octave.py. Every
  % request line gets one reply line starting with "@@OK" or "@@ERR"; anything
  % else on stdout (a routine's own output) is ignored by the driver. Only the
  % call itself is timed.
  %   load NAME FILE D1 D2 ...   read float64 FILE (column-major) into NAME
  %   clear                      drop the data and the last call's outputs
  %   which FUNCTION             @@OK PATH (nothing after @@OK when not found)
  %   run NOUT FUNCTION ARG ...  call FUNCTION with NOUT outputs: @@OK SECONDS
  %   save K FILE                write output K of the last call: @@OK D1 D2 ...
  %   quit
  % ARG: $NAME is loaded data, [] an empty array, a comma list of numbers a row
  % vector, anything else a string.
  if ! isempty (toolbox)
    addpath (toolbox);
  end
  try
    pkg load image
  catch
  end
  page_screen_output (false);
  data = struct ();
  last = {};
  while true
    line = fgetl (stdin);
    if ! ischar (line)
      break;
    end
    tok = strsplit (strtrim (line), ' ');
    if isempty (tok{1})
      continue;
    end
    try
      switch tok{1}
        case 'quit'
          reply ('@@OK');
          break;
        case 'load'
          dims = cellfun (@str2double, tok(4:end));
          data.(tok{2}) = read_doubles (tok{3}, dims);
          reply ('@@OK');
        case 'clear'
          data = struct ();
          last = {};
          reply ('@@OK');
        case 'which'
          reply (['@@OK ' which(tok{2})]);
        case 'run'
          args = cellfun (@(s) parse_arg (s, data), tok(4:end), 'UniformOutput', false);
          last = {};
          out = cell (1, str2double (tok{2}));
          t0 = tic ();
          [out{:}] = feval (tok{3}, args{:});
          t = toc (t0);
          last = out;
          reply (sprintf ('@@OK %.9g', t));
        case 'save'
          x = last{str2double (tok{2})};
          fid = fopen (tok{3}, 'w');
          fwrite (fid, x, 'double');
          fclose (fid);
          reply (['@@OK ' num2str(size (x))]);
        otherwise
          reply (['@@ERR unknown request ' tok{1}]);
      end
    catch err
      reply (['@@ERR ' regexprep(err.message, '\s+', ' ')]);
    end
  end
end

function reply (s)
  fputs (stdout, [s "\n"]);
  fflush (stdout);
end

function x = read_doubles (file, dims)
  fid = fopen (file, 'r');
  if fid < 0
    error ('cannot open %s', file);
  end
  x = fread (fid, prod (dims), 'double=>double');
  fclose (fid);
  if numel (x) != prod (dims)
    error ('%s is short', file);
  end
  x = reshape (x, dims);
end

function a = parse_arg (s, data)
  if s(1) == '$'
    a = data.(s(2:end));
  elseif strcmp (s, '[]')
    a = [];
  else
    a = str2double (strsplit (s, ','));
    if any (isnan (a))
      a = s;
    end
  end
end
