function run_demo (outdir)
  % RUN_DEMO  Run every routine's demonstration on generated data.
  %   run_demo (outdir) prints a summary of each demonstration and writes its
  %   PNG figures into outdir (created when missing).
  if (! exist (outdir, 'dir'))
    mkdir (outdir);
  end
  demos = {'demo_patch', 'demo_windowsum', 'demo_eigpairfield', ...
           'demo_voldenoise', 'demo_voldenoise_local'};
  printf ('Toolbox demonstration; figures go to %s\n', outdir);
  for k = 1:numel (demos)
    if (! exist (demos{k}, 'file'))
      continue;
    end
    printf ('\n== %s\n', demos{k});
    t = tic ();
    lines = feval (demos{k}, outdir);
    for j = 1:numel (lines)
      printf ('  %s\n', lines{j});
    end
    printf ('  (%.1f s)\n', toc (t));
  end
  figures = dir (fullfile (outdir, '*.png'));
  printf ('\n%d figures written:\n', numel (figures));
  for k = 1:numel (figures)
    printf ('  %s\n', fullfile (outdir, figures(k).name));
  end
end
