// The block patch tools next to the memory limit, in one run: each kernel and
// each gateway (through the embedded host, which creates a fresh output per
// call) beside a memcpy of the same bytes. Workloads: a 512 x 512 image with
// block 8 x 8 and step 1, and a 96^3 volume with block 4^3 and step 2.
//
// Reference rows: "memcpy" copies between two warm buffers (the bandwidth
// limit of the kernels); "fresh memcpy" callocs its destination first, as the
// host does for every output (the limit of the gateways). patchscatter reads
// far more than it writes, so its limit is a copy of its input B.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "voxbox/patch.h"

namespace eh = embedded_host;

namespace {

// One entry per dimension in each vector. grid_of loops over the length of n, so b and s need at
// least as many entries, and n at most three.
struct workload {
  std::vector<std::size_t> n, b, s;
};
// The benchmark argument indexes this table. Row 0 has 512 * 512 = 262144 elements (2 MiB of
// doubles), row 1 has 96^3 = 884736 (6.75 MiB).
const workload workloads[] = {{{512, 512}, {8, 8}, {1, 1}}, {{96, 96, 96}, {4, 4, 4}, {2, 2, 2}}};

// Pads missing dimensions with 1, so one three-dimensional grid serves both workloads: the image
// becomes size 512 x 512 x 1, block 8 x 8 x 1, step 1 x 1 x 1.
voxbox::block_grid grid_of(const workload &w) {
  std::size_t n[3] = {1, 1, 1}, b[3] = {1, 1, 1}, s[3] = {1, 1, 1};
  for (std::size_t d = 0; d < w.n.size(); ++d) n[d] = w.n[d], b[d] = w.b[d], s[d] = w.s[d];
  return voxbox::make_block_grid(n, b, s);
}
std::size_t elements(const voxbox::block_grid &g) { return g.n[0] * g.n[1] * g.n[2]; }
// Length of patchgather's output and of patchscatter's input B: elements per block times the
// number of blocks, which block_count returns through its pointer argument.
std::size_t patch_elements(const voxbox::block_grid &g) {
  std::size_t count = 0;
  voxbox::block_count(g, &count);
  return voxbox::block_length(g) * count;
}
// The fixed seed gives the same numbers on each call, so rows that ask for the same count work on
// identical data.
std::vector<double> values(std::size_t count) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(count);
  for (double &x : v) x = u(rng);
  return v;
}
// Iterators do not convert to double, so the braces choose the range constructor, which converts
// element by element for the host's double arrays.
std::vector<double> to_double(const std::vector<std::size_t> &v) { return {v.begin(), v.end()}; }

// Takes the bytes of one iteration. Call it after the timed loop, when iterations() holds the full
// count.
void set_bytes(benchmark::State &state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Both vectors are filled before timing starts, so the loop pays for no first touch of their
// pages.
void memcpy_warm(benchmark::State &state, std::size_t count) {
  std::vector<double> src = values(count), dst(count);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), count * sizeof(double));
    benchmark::ClobberMemory();
  }
  set_bytes(state, count * sizeof(double));
}

// Allocation and release stay inside the timed loop, because a gateway call pays for a new output
// every time.
void memcpy_fresh(benchmark::State &state, std::size_t count) {
  std::vector<double> src = values(count);
  for (auto _ : state) {
    void *dst = std::calloc(count, sizeof(double));
    std::memcpy(dst, src.data(), count * sizeof(double));
    // Lets the pointer escape; otherwise the compiler could drop the copy, and the allocation with
    // it, as unused.
    benchmark::DoNotOptimize(dst);
    std::free(dst);
  }
  set_bytes(state, count * sizeof(double));
}

// Write-only reference for patchtally, which reads no array: its output depends on the grid alone.
void fill_warm(benchmark::State &state, std::size_t count) {
  std::vector<double> dst(count);
  for (auto _ : state) {
    std::fill(dst.begin(), dst.end(), 1.0);
    benchmark::ClobberMemory();
  }
  set_bytes(state, count * sizeof(double));
}

// The fill counterpart of memcpy_fresh, with the allocation timed, for comparison with
// tally_gateway.
void fill_fresh(benchmark::State &state, std::size_t count) {
  for (auto _ : state) {
    double *dst = static_cast<double *>(std::calloc(count, sizeof(double)));
    std::fill(dst, dst + count, 1.0);
    benchmark::DoNotOptimize(dst);
    std::free(dst);
  }
  set_bytes(state, count * sizeof(double));
}

// ---- patchgather

void gather_memcpy(benchmark::State &state) { memcpy_warm(state, patch_elements(grid_of(workloads[state.range(0)]))); }
void gather_memcpy_fresh(benchmark::State &state) {
  memcpy_fresh(state, patch_elements(grid_of(workloads[state.range(0)])));
}
// The output is allocated once, outside the loop, so gather_memcpy is the matching reference.
// Bytes count the patches written, not the image read.
void gather_kernel(benchmark::State &state) {
  const voxbox::block_grid g = grid_of(workloads[state.range(0)]);
  const std::vector<double> x = values(elements(g));
  std::vector<double> out(patch_elements(g));
  for (auto _ : state) {
    voxbox::patchgather(x.data(), g, out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, out.size() * sizeof(double));
}
// Loading the module and building the inputs are not timed. The result is local to the loop body,
// so destroying it is timed along with the call.
void gather_gateway(benchmark::State &state) {
  const workload &w = workloads[state.range(0)];
  const voxbox::block_grid g = grid_of(w);
  eh::module m(eh::module_path("patchgather"));
  eh::array_ptr x = eh::make_double(w.n, values(elements(g)));
  eh::array_ptr b = eh::make_row(to_double(w.b)), s = eh::make_row(to_double(w.s));
  for (auto _ : state) {
    eh::call_result r = m.call(1, x, b, s);
    if (r.failed) state.SkipWithError(r.message.c_str());
  }
  set_bytes(state, patch_elements(g) * sizeof(double));
}

// ---- patchscatter

void scatter_memcpy_input(benchmark::State &state) {
  memcpy_warm(state, patch_elements(grid_of(workloads[state.range(0)])));
}
// Its byte rate counts the small output while scatter_kernel's counts B, so compare these two rows
// by time and not by bytes per second.
void scatter_memcpy_output(benchmark::State &state) { memcpy_warm(state, elements(grid_of(workloads[state.range(0)]))); }
// Bytes count the input B, as in scatter_memcpy_input, so those two rates compare directly.
void scatter_kernel(benchmark::State &state) {
  const voxbox::block_grid g = grid_of(workloads[state.range(0)]);
  const std::vector<double> b = values(patch_elements(g));
  std::vector<double> out(elements(g));
  for (auto _ : state) {
    voxbox::patchscatter(b.data(), g, out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, b.size() * sizeof(double));
}
void scatter_gateway(benchmark::State &state) {
  const workload &w = workloads[state.range(0)];
  const voxbox::block_grid g = grid_of(w);
  eh::module m(eh::module_path("patchscatter"));
  // One column per block. The division recovers the number of blocks exactly, since patch_elements
  // is that number times the block length.
  eh::array_ptr b = eh::make_double({voxbox::block_length(g), patch_elements(g) / voxbox::block_length(g)},
                                    values(patch_elements(g)));
  // The gateway gets the unpadded size, so the image is passed as two numbers and the volume as
  // three.
  eh::array_ptr size = eh::make_row(to_double(w.n));
  eh::array_ptr block = eh::make_row(to_double(w.b)), step = eh::make_row(to_double(w.s));
  for (auto _ : state) {
    eh::call_result r = m.call(1, b, size, block, step);
    if (r.failed) state.SkipWithError(r.message.c_str());
  }
  set_bytes(state, patch_elements(g) * sizeof(double));
}

// ---- patchtally

void tally_fill(benchmark::State &state) { fill_warm(state, elements(grid_of(workloads[state.range(0)]))); }
void tally_fill_fresh(benchmark::State &state) { fill_fresh(state, elements(grid_of(workloads[state.range(0)]))); }
// Bytes count the output, the same figure as in tally_fill, so the two rates can be set side by
// side.
void tally_kernel(benchmark::State &state) {
  const voxbox::block_grid g = grid_of(workloads[state.range(0)]);
  std::vector<double> out(elements(g));
  for (auto _ : state) {
    voxbox::patchtally(g, out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, out.size() * sizeof(double));
}
void tally_gateway(benchmark::State &state) {
  const workload &w = workloads[state.range(0)];
  eh::module m(eh::module_path("patchtally"));
  eh::array_ptr size = eh::make_row(to_double(w.n));
  eh::array_ptr block = eh::make_row(to_double(w.b)), step = eh::make_row(to_double(w.s));
  for (auto _ : state) {
    eh::call_result r = m.call(1, size, block, step);
    if (r.failed) state.SkipWithError(r.message.c_str());
  }
  // The grid serves only this byte count; the gateway receives size, block and step as rows.
  set_bytes(state, elements(grid_of(w)) * sizeof(double));
}

// The range 0 to 1 covers both entries of workloads, so a further entry runs only if the upper
// bound is raised. Real time bases the rates on the wall clock, which also covers work done on
// other threads.
#define PATCH_BENCH(fn) BENCHMARK(fn)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()
// Rows run in the order registered here, which keeps each reference close to the kernel or gateway
// it is measured against.
PATCH_BENCH(gather_memcpy);
PATCH_BENCH(gather_kernel);
PATCH_BENCH(gather_memcpy_fresh);
PATCH_BENCH(gather_gateway);
PATCH_BENCH(scatter_memcpy_input);
PATCH_BENCH(scatter_memcpy_output);
PATCH_BENCH(scatter_kernel);
PATCH_BENCH(scatter_gateway);
PATCH_BENCH(tally_fill);
PATCH_BENCH(tally_kernel);
PATCH_BENCH(tally_fill_fresh);
PATCH_BENCH(tally_gateway);

}  // namespace

BENCHMARK_MAIN();
