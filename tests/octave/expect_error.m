function expect_error (fn, identifier, message)
  % EXPECT_ERROR  Check that fn() fails with the given identifier and message.
  %   The message is compared without the "routine: " prefix the host adds.
  try
    fn ();
  catch err
    if (! strcmp (err.identifier, identifier))
      error ('expect_error:identifier', 'expected identifier %s, got %s (%s)', ...
             identifier, err.identifier, err.message);
    end
    if (nargin > 2)
      got = regexprep (err.message, '^[A-Za-z_0-9]+: ', '');
      if (! strcmp (got, message))
        error ('expect_error:message', 'expected message "%s", got "%s"', message, got);
      end
    end
    return;
  end
  error ('expect_error:noError', 'expected an error %s, but the call succeeded', identifier);
end
