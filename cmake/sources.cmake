# Every source of the voxbox library, each listed once, by family. CMake builds
# the library from these lists, and the mex build script (toolbox/build_toolbox.m)
# reads this file too, so it holds nothing but set() lists of paths relative to
# the project root. A file whose name ends in _sse2, _avx2 or _avx512 is one
# instruction set's variant of a kernel: it is built on x86-64 only, with that
# instruction set's flag (see voxbox_isa_flag in voxbox.cmake).
set(VOXBOX_CORE_SOURCES
  lib/core/cpu.cpp
  lib/core/build_info.cpp
  lib/core/call_control.cpp
  lib/core/team_size.cpp
  lib/core/exp.cpp
  lib/core/exp_accurate.cpp
  lib/core/exp_data.cpp
  lib/core/exp_avx2.cpp)
set(VOXBOX_CHECKS_SOURCES
  lib/checks/messages.cpp
  lib/checks/arg_rules.cpp
  lib/checks/patch_checks.cpp
  lib/checks/windowsum_checks.cpp
  lib/checks/eigpair_checks.cpp
  lib/checks/denoise_checks.cpp)
set(VOXBOX_PATCH_SOURCES
  lib/patch/block_grid.cpp
  lib/patch/patchgather.cpp
  lib/patch/patchscatter.cpp
  lib/patch/patchtally.cpp)
set(VOXBOX_SMOOTH_SOURCES
  lib/smooth/box_columns.cpp
  lib/smooth/box_filtering_vdir.cpp
  lib/smooth/box_filtering_hdir.cpp
  lib/smooth/box_filtering.cpp
  lib/smooth/box_filtering_fused.cpp
  lib/smooth/box_filtering_fused_sse2.cpp
  lib/smooth/box_filtering_fused_avx2.cpp
  lib/smooth/windowsum.cpp)
set(VOXBOX_EIGPAIR_SOURCES
  lib/eigpair/vector_kernels.cpp
  lib/eigpair/eig_power.cpp
  lib/eigpair/eigpair_units_scalar.cpp
  lib/eigpair/eigpair_field.cpp
  lib/eigpair/eigpair_lanes_sse2.cpp
  lib/eigpair/eigpair_lanes_avx2.cpp
  lib/eigpair/eigpair_lanes_avx512.cpp)
set(VOXBOX_DENOISE_SOURCES
  lib/denoise/shared/block_kernels.cpp
  lib/denoise/shared/local_maps.cpp
  lib/denoise/shared/slab_accumulators.cpp
  lib/denoise/shared/region_plan.cpp
  lib/denoise/blockwise/voldenoise.cpp
  lib/denoise/blockwise/blockwise_slab.cpp
  lib/denoise/blockwise/preselect.cpp
  lib/denoise/blockwise/preselect_avx2.cpp
  lib/denoise/blockwise/block_batch.cpp
  lib/denoise/blockwise/bias_corrected_store.cpp
  lib/denoise/adaptive/voldenoise_local.cpp
  lib/denoise/adaptive/adaptive_slab.cpp
  lib/denoise/adaptive/similarity.cpp
  lib/denoise/adaptive/similarity_avx2.cpp
  lib/denoise/adaptive/adaptive_distances.cpp
  lib/denoise/adaptive/adaptive_distances_avx2.cpp
  lib/denoise/adaptive/cached_blocks.cpp
  lib/denoise/adaptive/cached_blocks_avx2.cpp
  lib/denoise/adaptive/centre_noise.cpp
  lib/denoise/adaptive/noise_smoothing.cpp
  lib/denoise/adaptive/bessel.cpp
  lib/denoise/adaptive/rician_bias.cpp)

# The routines: each is a module built from mex/<routine>.cpp and mex/gateway.cpp
# over the library, with its help file toolbox/<routine>.m.
set(VOXBOX_ROUTINES
  patchgather patchscatter patchtally windowsum eigpairfield voldenoise voldenoise_local)
