function interrupt_installed ()
  % INTERRUPT_INSTALLED  Ctrl-C reaches the installed modules: the session
  % sends itself SIGINT while long voldenoise_local calls run, and the call
  % under way must end with voldenoise_local:interrupted. Prints "PASS
  % interrupt" or "FAIL interrupt: reason".
  V = 50 + 10 * rand (128, 128, 128);
  system (sprintf ('(sleep 1; kill -INT %d) &', getpid ()));
  try
    for k = 1:30
      voldenoise_local (V, 5, 1, 1);
    end
    printf ('FAIL interrupt: %d calls ran to their end\n', k);
  catch err
    if (strcmp (err.identifier, 'voldenoise_local:interrupted'))
      printf ('PASS interrupt (%s)\n', err.message);
    else
      printf ('FAIL interrupt: %s (%s)\n', err.identifier, err.message);
    end
  end
end
