// Sharing the work outside the slabs by lines: once the call's control asks
// to stop, no part starts any more.
#include <gtest/gtest.h>

#include <atomic>

#include "core/call_control.h"
#include "denoise_common/line_parts.h"

using namespace voxbox::detail;  // the internals under test

TEST(LineParts, NoPartStartsOnceTheControlAsksToStop) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Asked before every part, the stop says yes from its third question on.
    std::atomic<int> asked{0}, ran{0};
    voxbox::control c;
    c.context = &asked;
    c.stop = [](void *p) { return static_cast<std::atomic<int> *>(p)->fetch_add(1) + 1 >= 3; };
    call_control control(&c);
    ASSERT_GT(line_part_count(10000, 100), 3);
    run_line_parts(10000, 100, threads, [&](line_part) { ran.fetch_add(1); }, &control);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_THROW(control.check(), voxbox::interrupted);
  }
}
