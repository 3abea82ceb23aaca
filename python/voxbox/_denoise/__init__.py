"""The denoisers' Python side, in one place.

wrappers: voldenoise and voldenoise_local on NumPy arrays (the library's calls);
grouped: voldenoise_grouped, the second stage on a first estimate;
masked: each of them within a mask, through the region calls on the mask's box;
regions: the region calls' geometry, shared with voxbox.dask;
series: denoise_series, volume by volume on threads;
noise: estimate_noise, the noise level blockwise denoising needs.
"""

from .grouped import voldenoise_grouped
from .noise import estimate_noise
from .series import denoise_series
from .wrappers import voldenoise, voldenoise_local

__all__ = ["voldenoise", "voldenoise_local", "voldenoise_grouped", "denoise_series", "estimate_noise"]
