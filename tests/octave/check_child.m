function check_child (condition, what)
  % CHECK_CHILD  Fail the calling test with WHAT (what a child session printed,
  % or what went wrong with it) unless CONDITION holds.
  if (! condition)
    error ('voxbox_test:childSession', '%s', what);
  end
end
