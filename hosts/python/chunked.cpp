/*
 * Checks a chunked call from descriptions of its whole arrays, then computes it piece by piece.
 * check_call returns the parameters as the checks read them, denoise_halo and grouped_margin turn
 * those into the border a box needs, and each region function takes a region holding box and
 * border and returns the box alone. A region call tests its geometry in read_region, allocates its
 * result while it holds the GIL, and gives raw pointers to run_interruptible, which may compute on
 * another thread. windowsum has no box: windowsum_pass returns an array of its chunk's shape.
 */
#include "chunked.h"

#include "arguments.h"
#include "interruptible.h"
#include "lib/protocol/routines.h"
#include "lib/voldenoise_grouped/first_pass.h"
#include "voxbox/denoise.h"
#include "voxbox/grouped.h"
#include "voxbox/windowsum.h"

namespace voxbox_python {

namespace {

// The region and box a chunk task hands over, in the library's records;
// refuses what would make the library read outside the region.
struct region_call {
  // The view inside points into the caller's array and copies nothing, so that array must outlive
  // this record.
  voxbox::volume_region region;
  voxbox::volume_box box;
};

region_call read_region(const fortran_array &data, const py::tuple &origin,
                        const py::tuple &whole, const py::tuple &box) {
  if (data.ndim() != 3) throw py::value_error("a 3-D region is needed");
  // The cast throws for a value that is no integer or does not fit 32 bits, instead of truncating
  // it.
  auto i32 = [](const py::handle h) { return h.cast<std::int32_t>(); };
  region_call c{};
  c.region.view = {data.data(), static_cast<std::int32_t>(data.shape(0)),
                   static_cast<std::int32_t>(data.shape(1)),
                   static_cast<std::int32_t>(data.shape(2))};
  c.region.x = i32(origin[0]);
  c.region.y = i32(origin[1]);
  c.region.z = i32(origin[2]);
  c.region.whole_nx = i32(whole[0]);
  c.region.whole_ny = i32(whole[1]);
  c.region.whole_nz = i32(whole[2]);
  c.box = {i32(box[0]), i32(box[1]), i32(box[2]), i32(box[3]), i32(box[4]), i32(box[5])};
  const voxbox::volume_view &v = c.region.view;
  // Box and region origins are both coordinates in the whole volume, so the ends compare directly.
  // A region at x = 4 with 10 voxels ends at 14: a box at x = 6 with nx = 8 also ends at 14 and
  // passes, while nx = 9 ends at 15 and is refused.
  const bool inside = c.box.x >= c.region.x && c.box.y >= c.region.y && c.box.z >= c.region.z &&
                      c.box.x + c.box.nx <= c.region.x + v.nx &&
                      c.box.y + c.box.ny <= c.region.y + v.ny &&
                      c.box.z + c.box.nz <= c.region.z + v.nz;
  // An odd x or y origin is refused even when the box fits; z may start anywhere.
  if (!inside || c.region.x % 2 != 0 || c.region.y % 2 != 0)
    throw py::value_error("the box must lie in the region, whose x and y origin are even");
  return c;
}

// A region (or its pilot) as the checks see an argument.
voxbox::arg region_arg(const fortran_array &a) {
  // Carries the data pointer as well as the extents, so checks given this argument can read the
  // voxels, unlike those run on a description without data.
  voxbox::arg r;
  r.cls = voxbox::value_class::double_;
  r.extents = {static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(a.shape(1)),
               static_cast<std::size_t>(a.shape(2))};
  r.data = a.data();
  return r;
}

// The new array's memory is uninitialised, so the computation has to write every voxel of the box.
// It is column-major, like the region.
fortran_array new_box(const region_call &c) {
  return fortran_array({c.box.nx, c.box.ny, c.box.nz});
}

}  // namespace

py::dict check_call(const std::string &routine, const py::sequence &descriptions, bool noise_map) {
  // Thrown outside voxbox::refusing, so Python gets a plain ValueError here and not the package's
  // own error.
  if (noise_map && routine != "voldenoise_local")
    throw py::value_error("only voldenoise_local gives a noise map");
  return voxbox::refusing(routine.c_str(), [&] {
    const arguments a = read_arguments(descriptions);
    py::dict p;
    if (routine == "windowsum") {
      const voxbox::windowsum_call c = voxbox::check_windowsum(a.data(), a.count(), 1);
      p["rv"] = c.rv;
      p["rh"] = c.rh;
    } else if (routine == "eigpairfield") {
      // Four outputs are declared here, where the other routines declare one.
      const voxbox::eigpairfield_call c = voxbox::check_eigpairfield(a.data(), a.count(), 4);
      p["rows"] = c.field.rows;
      p["cols"] = c.field.cols;
    } else if (routine == "voldenoise") {
      // volume_reach::regions lets the described volume exceed what a single call could take,
      // since it is computed a region at a time.
      const voxbox::voldenoise_call c =
          voxbox::check_voldenoise(a.data(), a.count(), 1, voxbox::volume_reach::regions);
      p["search_radius"] = c.params.search_radius;
      p["block_radius"] = c.params.block_radius;
      p["sigma"] = c.params.sigma;
      p["rician"] = c.params.rician;
    } else if (routine == "voldenoise_local") {
      const voxbox::voldenoise_local_call c =
          voxbox::check_voldenoise_local(a.data(), a.count(), 1, voxbox::volume_reach::regions);
      // Needs the parameters the check above has just read, so it cannot come earlier.
      if (noise_map) voxbox::check_voldenoise_local_noise_map(c.params);
      p["search_radius"] = c.params.search_radius;
      p["block_radius"] = c.params.block_radius;
      p["rician"] = c.params.rician;
    } else if (routine == "voldenoise_grouped") {
      const voxbox::voldenoise_grouped_call c =
          voxbox::check_voldenoise_grouped(a.data(), a.count(), 1, voxbox::volume_reach::regions);
      p["sigma"] = c.params.sigma;
      p["rician"] = c.params.rician;
      p["block_size"] = c.params.block_size;
      p["step"] = c.params.step;
      p["search_radius"] = c.params.search_radius;
      p["group_size"] = c.params.group_size;
      // The default pilot's pass, for a call that computes it region by region.
      const voxbox::voldenoise_params first = voxbox::detail::first_pass_params(c.params);
      p["first_pass"] = py::make_tuple(first.search_radius, first.block_radius);
      // From the pilot pass only the step and the group size are handed over, in that order;
      // first_pass above is a pair of radii.
      const voxbox::voldenoise_grouped_params refine = voxbox::detail::pilot_pass_params(c.params);
      p["pilot_pass"] = py::make_tuple(refine.step, refine.group_size);
    } else {
      throw py::value_error("no chunked form of " + routine);
    }
    return p;
  });
}

fortran_array windowsum_pass(const fortran_array &chunk, std::size_t radius, int axis,
                             const py::object &progress) {
  if (chunk.ndim() != 2) throw py::value_error("windowsum_pass: a 2-D chunk is needed");
  return voxbox::refusing("windowsum", [&] {
    // The product of both extents is also the work estimate below. A 512 x 512 chunk gives 262144,
    // exactly short_call_work, and goes to a runner thread; 511 x 512 stays on the calling thread
    // and cannot be interrupted.
    const std::size_t m = static_cast<std::size_t>(chunk.shape(0));
    const std::size_t n = static_cast<std::size_t>(chunk.shape(1));
    fortran_array out({chunk.shape(0), chunk.shape(1)});
    // An empty chunk, such as 0 x 5, gives an empty result of the same shape without calling the
    // library.
    if (m == 0 || n == 0) return out;
    // fortran_array guarantees contiguous column-major data, so element (i, j) is src[i + j * m].
    const double *src = chunk.data();
    double *dst = out.mutable_data();
    // Each pass gives, column by column or row by row, the bits of the whole
    // call (voxbox/windowsum.h).
    run_interruptible(
        [&](const voxbox::control *ctl) {
          if (axis == 0)
            voxbox::windowsum_columns(src, m, n, radius, dst, ctl);
          else
            voxbox::windowsum_rows(src, m, n, radius, dst, ctl);
        },
        double(m) * double(n), progress, 0);  // windowsum runs on one thread
    return out;
  });
}

}  // namespace voxbox_python

namespace voxbox_python {

std::int64_t denoise_halo(const std::string &routine, std::int32_t search_radius,
                          std::int32_t block_radius, bool rician) {
  // The caller passes no sigma, so 1.0 fills its place; the halo returned is therefore the same
  // whatever sigma the call uses.
  if (routine == "voldenoise")
    return voxbox::voldenoise_halo({search_radius, block_radius, 1.0, rician});
  return voxbox::voldenoise_local_halo({search_radius, block_radius, rician});
}

std::int64_t grouped_margin(std::int32_t block_size, std::int32_t search_radius) {
  // sigma and the rician switch are fillers here, and step and group_size keep their defaults:
  // only block_size and search_radius vary the margin.
  voxbox::voldenoise_grouped_params p{1.0, false};
  p.block_size = block_size;
  p.search_radius = search_radius;
  return voxbox::voldenoise_grouped_margin(p);
}

fortran_array voldenoise_region(const fortran_array &region, const py::tuple &origin,
                                const py::tuple &whole, const py::tuple &box,
                                std::int32_t search_radius, std::int32_t block_radius,
                                double sigma, bool rician, const py::object &progress, unsigned threads) {
  // Read before voxbox::refusing is entered, so bad geometry is reported as a ValueError. The
  // record borrows region's data, which the caller's reference keeps alive until this function
  // returns.
  const region_call c = read_region(region, origin, whole, box);
  return voxbox::refusing("voldenoise", [&] {
    fortran_array out = new_box(c);
    // Taken here, with the GIL held, because the lambda below runs without it and should touch no
    // Python object.
    double *o = out.mutable_data();
    run_interruptible(
        [&](const voxbox::control *ctl) {
          // The work estimate that follows counts the whole region, border included, not just the
          // box, so a small box in a large region can still go to a runner thread.
          voxbox::voldenoise_region(c.region, c.box, {search_radius, block_radius, sigma, rician}, o, ctl);
        },
        voxbox::glue::denoise_work(c.region.view, search_radius, block_radius), progress, threads);
    return out;
  });
}

py::object voldenoise_local_region(const fortran_array &region, const py::tuple &origin,
                                   const py::tuple &whole, const py::tuple &box,
                                   std::int32_t search_radius, std::int32_t block_radius,
                                   bool rician, double volume_max, const py::object &progress,
                                   bool noise_map, unsigned threads) {
  const voxbox::voldenoise_local_params params{search_radius, block_radius, rician};
  const region_call c = read_region(region, origin, whole, box);
  // The return type is spelled out because one branch returns a tuple and the other an array,
  // which deduction would reject.
  return voxbox::refusing("voldenoise_local", [&]() -> py::object {
    // Repeated from check_call, since each region call brings its own parameters; it comes before
    // the allocations so that a refused call makes no arrays.
    if (noise_map) voxbox::check_voldenoise_local_noise_map(params);
    fortran_array out = new_box(c);
    double *o = out.mutable_data();
    // Without a noise map this is an empty array and n below is null, so a single library call
    // serves both cases.
    fortran_array noise = noise_map ? new_box(c) : fortran_array();
    double *n = noise_map ? noise.mutable_data() : nullptr;
    run_interruptible(
        [&](const voxbox::control *ctl) {
          voxbox::voldenoise_local_region_with_noise(c.region, c.box, params, volume_max, o, n, ctl);
        },
        voxbox::glue::denoise_work(c.region.view, search_radius, block_radius), progress, threads);
    if (noise_map) return py::make_tuple(out, noise);
    return std::move(out);
  });
}

fortran_array voldenoise_grouped_region(const fortran_array &region, const fortran_array &pilot,
                                        const py::tuple &origin, const py::tuple &whole, const py::tuple &box,
                                        double sigma, bool rician, std::int32_t block_size, std::int32_t step,
                                        std::int32_t search_radius, std::int32_t group_size,
                                        const py::object &progress, unsigned threads) {
  const region_call c = read_region(region, origin, whole, box);
  // The library gets the pilot as a bare pointer, with no extents of its own, so a smaller pilot
  // would be read past its end. The axis count is tested first because shape(2) throws on an array
  // with fewer axes.
  if (pilot.ndim() != 3 || pilot.shape(0) != region.shape(0) || pilot.shape(1) != region.shape(1) ||
      pilot.shape(2) != region.shape(2))
    throw py::value_error("the pilot must have the region's shape");
  voxbox::voldenoise_grouped_params params{sigma, rician};
  params.block_size = block_size;
  params.step = step;
  params.search_radius = search_radius;
  params.group_size = group_size;
  return voxbox::refusing("voldenoise_grouped", [&] {
    // The whole call's checks on the region's part of the volume and pilot:
    // a pilot checked only by its description is checked here, part by part.
    const double switch_value = rician ? 1.0 : 0.0;
    // These describe sigma and the switch as 1 x 1 doubles, the form in which the checks read
    // scalars. They point at locals of this lambda and its enclosing function, which outlive the
    // check.
    voxbox::arg scalars[2];
    for (voxbox::arg &a : scalars) a.cls = voxbox::value_class::double_, a.extents = {1, 1};
    scalars[0].data = &sigma;
    scalars[1].data = &switch_value;
    // The order is the routine's own: volume, sigma, switch, pilot. The block size, step, search
    // radius and group size are not passed to this check; they go straight into params.
    const voxbox::arg inputs[] = {region_arg(region), scalars[0], scalars[1], region_arg(pilot)};
    voxbox::check_voldenoise_grouped(inputs, 4, 1, voxbox::volume_reach::regions);
    fortran_array out = new_box(c);
    double *o = out.mutable_data();
    run_interruptible(
        [&](const voxbox::control *ctl) {
          voxbox::voldenoise_grouped_region(c.region, c.box, pilot.data(), params, o, ctl);
        },
        voxbox::glue::grouped_work({c.region.view, pilot.data(), params}), progress, threads);
    return out;
  });
}

}  // namespace voxbox_python
