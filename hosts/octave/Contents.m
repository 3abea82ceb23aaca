% VOXBOX  Exact, fast image and volume routines
% Version 0.2.0 16-Dec-2026
%
% Patches of a regular grid
%   patchgather      - Cut every block of a regular grid out of a 2-D or 3-D array.
%   patchscatter     - Add the columns of a patch matrix back into an array, block by block.
%   patchtally       - Count how many blocks of a regular grid cover each element.
%
% Filters and fields
%   windowsum        - Sum of an image over a rectangular window around every element.
%   eigpairfield     - Dominant eigenvector and eigenvalue magnitude of a field of 3x3 matrices.
%
% Denoising
%   voldenoise         - Blockwise non-local means denoising of a 3-D volume.
%   voldenoise_local   - Adaptive blockwise non-local means denoising of a 3-D volume.
%   voldenoise_grouped - Grouped second-stage denoising of a 3-D volume.
%
% The toolbox
%   voxbox_version   - Version of the toolbox, as a string.
%
% Every routine is a MEX module beside its help file: help patchgather.
% Copyright 2026 the voxbox developers; BSD-3-Clause licence (LICENSE).
