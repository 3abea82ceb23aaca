// The collaborative filter of one group: its noisy and pilot blocks stacked
// and transformed, the noisy coefficients scaled by the pilot's Wiener
// gains, transformed back, and every block added to its place in a slab's
// window of numerators and denominators, as far as the window holds it.
#ifndef VOXBOX_VOLDENOISE_GROUPED_GROUP_FILTER_H
#define VOXBOX_VOLDENOISE_GROUPED_GROUP_FILTER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "voldenoise_grouped/group_match.h"
#include "voldenoise_grouped/grouped_geometry.h"
#include "voldenoise_grouped/transforms.h"

namespace voxbox::detail {

// What a thread keeps from group to group: the stacks (and one to turn them
// in), a row of distances, the members, and the DCT across the group for
// each group length met so far.
struct group_scratch {
  explicit group_scratch(const grouped_geometry &g);
  const dct_plan &group_plan(std::int32_t k);
  block_dct block;
  std::vector<double> noisy, pilot, turned, row;
  std::vector<group_member> members;
  std::vector<std::optional<dct_plan>> group_plans;  // [k - 1]: the DCT of length k, once met
};

// A group's blocks get the weight 1 / (variance * max(sum of squared gains,
// this)): a group whose gains are all (nearly) 0 keeps a finite weight.
constexpr double least_gain_sum = 0x1p-52;

// Numerators and denominators of the volume's voxels in `box`, x fastest.
struct sum_window {
  voxbox::volume_box box;
  double *num, *den;
};

// Filters the group in s.members (noisy and pilot: the region's) and adds
// w * window * estimate into the window's num and w * window into its den
// wherever a block meets the window.
void filter_group(const grouped_geometry &g, const double *noisy, const double *pilot, group_scratch &s,
                  const sum_window &w);

}  // namespace voxbox::detail

#endif
