// The twelve outputs of the seven routines on fixed inputs, each hashed, as
// the gateways give them through the embedded host: the bits that every
// platform must reproduce. Prints one "name digest" line per output (to the
// file named by the first argument, else to standard output); exits nonzero
// if a call fails.
//
// The inputs are exact: integers scaled by powers of two, with few enough
// bits that every operation making them is exact, so they are the same bits
// on every target (x87 arithmetic included) before a routine sees them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

// A fixed stream of doubles in [0, 1) with 20 significant bits: splitmix64's
// top 20 bits.
struct stream {
  std::uint64_t state;
  double next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 44) * 0x1p-20;
  }
};

std::vector<double> uniform(std::size_t n, std::uint64_t seed, double low, double high) {
  stream s{seed};
  std::vector<double> v(n);
  for (double &x : v) x = low + (high - low) * s.next();
  return v;
}

// A piecewise constant volume (blocks of 4 voxels on a side, three levels)
// with uniform noise: structure for the denoisers to keep, noise to remove.
eh::array_ptr noisy_volume(std::size_t nx, std::size_t ny, std::size_t nz) {
  stream s{7};
  std::vector<double> v(nx * ny * nz);
  std::size_t i = 0;
  for (std::size_t z = 0; z < nz; ++z)
    for (std::size_t y = 0; y < ny; ++y)
      for (std::size_t x = 0; x < nx; ++x, ++i)
        v[i] = 40.0 + 30.0 * static_cast<double>((x / 4 + y / 4 + z / 4) % 3) + 12.0 * s.next();
  return eh::make_double({nx, ny, nz}, v);
}

// FNV-1a over the extents and the bytes of the values (every target stores
// doubles little-endian).
std::uint64_t digest(const mxArray *a) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](const void *p, std::size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 0x100000001b3ull;
  };
  for (std::size_t d : eh::dims_of(a)) {
    const std::uint64_t e = d;
    add(&e, sizeof e);
  }
  const std::vector<double> v = eh::values_of(a);
  for (double x : v) add(&x, sizeof x);
  return h;
}

struct recorder {
  std::FILE *out;
  int failures = 0;
  // Records the outputs of a call under the given names, or its failure.
  void record(const eh::call_result &r, const std::vector<std::string> &names) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (r.failed || k >= r.outputs.size() || !r.outputs[k]) {
        std::fprintf(out, "%s FAILED %s %s\n", names[k].c_str(), r.identifier.c_str(), r.message.c_str());
        ++failures;
      } else {
        std::fprintf(out, "%s %016llx\n", names[k].c_str(),
                     static_cast<unsigned long long>(digest(r.outputs[k].get())));
      }
    }
  }
};

eh::call_result call(const std::string &routine, int outputs, const std::vector<const mxArray *> &in) {
  const eh::module m(eh::module_path(routine));
  return m.call(outputs, in);
}

}  // namespace

int main(int argc, char **argv) {
  recorder r{argc > 1 ? std::fopen(argv[1], "wb") : stdout};
  if (!r.out) {
    std::perror(argv[1]);
    return 2;
  }

  const eh::array_ptr x = eh::make_double({11, 9, 7}, uniform(11 * 9 * 7, 1, -5, 5));
  const eh::array_ptr block = eh::make_row({3, 2, 2}), step = eh::make_row({2, 3, 1});
  const eh::array_ptr extents = eh::make_row({11, 9, 7});
  eh::call_result gathered = call("patchgather", 1, {x.get(), block.get(), step.get()});
  r.record(gathered, {"patchgather"});
  if (!gathered.failed && gathered.outputs[0])
    r.record(call("patchscatter", 1, {gathered.outputs[0].get(), extents.get(), block.get(), step.get()}),
             {"patchscatter"});
  else
    r.record(gathered, {"patchscatter"});
  r.record(call("patchtally", 1, {extents.get(), block.get(), step.get()}), {"patchtally"});

  const eh::array_ptr image = eh::make_double({37, 29}, uniform(37 * 29, 2, -500, 500));
  const eh::array_ptr rv = eh::make_scalar(3), rh = eh::make_scalar(5);
  r.record(call("windowsum", 1, {image.get(), rv.get(), rh.get()}), {"windowsum"});

  // A field of 13 x 11 general matrices, warm start, cap 200, tolerance 1e-9.
  std::vector<eh::array_ptr> entries;
  for (int k = 0; k < 9; ++k) entries.push_back(eh::make_double({13, 11}, uniform(13 * 11, 10 + k, -1, 2)));
  const eh::array_ptr none = eh::make_double({0, 0});
  const eh::array_ptr cap = eh::make_scalar(200), tolerance = eh::make_scalar(1e-9);
  std::vector<const mxArray *> eig_in;
  for (const eh::array_ptr &e : entries) eig_in.push_back(e.get());
  for (int k = 0; k < 3; ++k) eig_in.push_back(none.get());
  eig_in.push_back(cap.get());
  eig_in.push_back(tolerance.get());
  r.record(call("eigpairfield", 4, eig_in),
           {"eigpairfield_vx", "eigpairfield_vy", "eigpairfield_vz", "eigpairfield_value"});

  const eh::array_ptr volume = noisy_volume(20, 18, 14);
  const eh::array_ptr search = eh::make_scalar(2), half = eh::make_scalar(1), h = eh::make_scalar(8);
  const eh::array_ptr gaussian = eh::make_scalar(0), rician = eh::make_scalar(1);
  for (const auto &[name, noise] : {std::pair{"gaussian", gaussian.get()}, std::pair{"rician", rician.get()}}) {
    r.record(call("voldenoise", 1, {volume.get(), search.get(), half.get(), h.get(), noise}),
             {std::string("voldenoise_") + name});
    r.record(call("voldenoise_local", 1, {volume.get(), search.get(), half.get(), noise}),
             {std::string("voldenoise_local_") + name});
    // Its default pilot, voldenoise's first pass, and the grouped stage on it.
    r.record(call("voldenoise_grouped", 1, {volume.get(), h.get(), noise}),
             {std::string("voldenoise_grouped_") + name});
  }
  if (r.out != stdout) std::fclose(r.out);
  return r.failures ? 1 : 0;
}
