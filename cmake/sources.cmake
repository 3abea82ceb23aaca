# Every source of voxbox, each listed once, by family. CMake builds the library
# from these lists (cmake/build_lists.cmake), the mex build script
# (hosts/octave/build_toolbox.m) reads this file too, and the Octave package's
# Makefile gets the lists through cmake/print_lists.cmake, so it holds nothing
# but set() lists of paths relative to the project root. A file whose name
# ends in _sse2, _avx2 or _avx512 is one instruction set's variant of a
# kernel: it is built on x86-64 only, with that instruction set's flag (see
# voxbox_isa_of in voxbox.cmake).
set(VOXBOX_CORE_SOURCES
  lib/core/cpu.cpp
  lib/core/build_info.cpp
  lib/core/call_control.cpp
  lib/core/call_phase.cpp
  lib/core/code_pin.cpp
  lib/core/cpu_count.cpp
  lib/core/pool.cpp
  lib/core/team_size.cpp
  lib/core/exp.cpp
  lib/core/exp_accurate.cpp
  lib/core/exp_data.cpp
  lib/core/exp_avx2.cpp)
set(VOXBOX_PROTOCOL_SOURCES
  lib/protocol/messages.cpp
  lib/protocol/arg_rules.cpp
  lib/patch/patch_checks.cpp
  lib/windowsum/windowsum_checks.cpp
  lib/eigpairfield/eigpairfield_checks.cpp
  lib/denoise_common/denoise_checks.cpp
  lib/voldenoise_grouped/voldenoise_grouped_checks.cpp)
set(VOXBOX_PATCH_SOURCES
  lib/patch/block_grid.cpp
  lib/patch/patchgather.cpp
  lib/patch/patchscatter.cpp
  lib/patch/patchtally.cpp)
set(VOXBOX_WINDOWSUM_SOURCES
  lib/windowsum/windowsum_column_sums.cpp
  lib/windowsum/windowsum_vdir.cpp
  lib/windowsum/windowsum_hdir.cpp
  lib/windowsum/windowsum_plain.cpp
  lib/windowsum/windowsum_fused.cpp
  lib/windowsum/windowsum_fused_sse2.cpp
  lib/windowsum/windowsum_fused_avx2.cpp
  lib/windowsum/windowsum.cpp)
set(VOXBOX_EIGPAIRFIELD_SOURCES
  lib/eigpairfield/vector_kernels.cpp
  lib/eigpairfield/eig_power.cpp
  lib/eigpairfield/eigpair_units_scalar.cpp
  lib/eigpairfield/eigpair_field.cpp
  lib/eigpairfield/eigpair_lanes_sse2.cpp
  lib/eigpairfield/eigpair_lanes_avx2.cpp
  lib/eigpairfield/eigpair_lanes_avx512.cpp)
set(VOXBOX_DENOISE_SOURCES
  lib/denoise_common/block_kernels.cpp
  lib/denoise_common/local_maps.cpp
  lib/denoise_common/slab_accumulators.cpp
  lib/denoise_common/region_plan.cpp
  lib/voldenoise/voldenoise.cpp
  lib/voldenoise/voldenoise_slab.cpp
  lib/voldenoise/preselect.cpp
  lib/voldenoise/preselect_avx2.cpp
  lib/voldenoise/block_batch.cpp
  lib/voldenoise/bias_corrected_store.cpp
  lib/voldenoise_local/voldenoise_local.cpp
  lib/voldenoise_local/voldenoise_local_slab.cpp
  lib/voldenoise_local/similarity.cpp
  lib/voldenoise_local/similarity_avx2.cpp
  lib/voldenoise_local/voldenoise_local_distances.cpp
  lib/voldenoise_local/voldenoise_local_distances_avx2.cpp
  lib/voldenoise_local/cached_blocks.cpp
  lib/voldenoise_local/cached_blocks_avx2.cpp
  lib/voldenoise_local/centre_noise.cpp
  lib/voldenoise_local/noise_smoothing.cpp
  lib/voldenoise_local/bessel.cpp
  lib/voldenoise_local/rician_bias.cpp)

set(VOXBOX_GROUPED_SOURCES
  lib/voldenoise_grouped/rician_vst.cpp
  lib/voldenoise_grouped/transforms.cpp
  lib/voldenoise_grouped/grouped_geometry.cpp
  lib/voldenoise_grouped/group_match.cpp
  lib/voldenoise_grouped/group_filter.cpp
  lib/voldenoise_grouped/first_pass.cpp
  lib/voldenoise_grouped/voldenoise_grouped.cpp)

# Every routine's module: hosts/mex/mex_module.cpp, compiled once per routine
# of the routine table (lib/protocol/routines.h) with VOXBOX_MEX_ROUTINE=<name>,
# and the gateway helpers, over the library; its help file is
# hosts/octave/<name>.m. Every other list here is the library's.
set(VOXBOX_MODULE_SOURCES
  hosts/mex/mex_module.cpp
  hosts/mex/gateway.cpp)
