// The collaborative filter of one group: its noisy and pilot blocks stacked
// and transformed, the noisy coefficients scaled by the pilot's Wiener
// gains, transformed back, and every block added to its place in a slab's
// window of numerators and denominators.
#ifndef VOXBOX_VOLDENOISE_GROUPED_GROUP_FILTER_H
#define VOXBOX_VOLDENOISE_GROUPED_GROUP_FILTER_H

#include <cstdint>
#include <vector>

#include "voldenoise_grouped/group_match.h"
#include "voldenoise_grouped/grouped_geometry.h"
#include "voldenoise_grouped/transforms.h"

namespace voxbox::detail {

// What a thread keeps from group to group: the stacks, a line, the members,
// and the DCT across the group for each group length met so far.
struct group_scratch {
  explicit group_scratch(const grouped_geometry &g);
  const std::vector<double> &group_matrix(std::int32_t k);
  block_dct block;
  std::vector<double> noisy, pilot, line;
  std::vector<group_member> members;
  std::vector<std::vector<double>> group_matrices;  // [k - 1]: the DCT of length k, once met
};

// A group's blocks get the weight 1 / (variance * max(sum of squared gains,
// this)): a group whose gains are all (nearly) 0 keeps a finite weight.
constexpr double least_gain_sum = 0x1p-52;

// Filters the group in s.members and adds w * window * estimate into num and
// w * window into den, windows of the volume's slices first_slice and on.
void filter_group(const grouped_geometry &g, const double *noisy, const double *pilot, group_scratch &s,
                  double *num, double *den, std::int32_t first_slice);

}  // namespace voxbox::detail

#endif
