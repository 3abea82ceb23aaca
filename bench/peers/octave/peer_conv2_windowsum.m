function S = peer_conv2_windowsum (X, rv, rh, crop)
  % conv2 with a window of ones; with CROP > 0 only on the leading CROP x CROP
  % corner (the driver scales the time up by the element count).
  if crop > 0
    X = X(1:crop, 1:crop);
  end
  S = conv2 (X, ones (2 * rv + 1, 2 * rh + 1), 'same');
end
