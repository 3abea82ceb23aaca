function y = limit_copy (x)
  % A copy of the same bytes: Octave shares an array until one side writes it.
  y = x;
  y(1) = 0;
end
