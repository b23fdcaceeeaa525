/*
 * Checks that a named seam forwards calls to its bound routine, also as a constant, and aborts
 * with its name when called unbound.
 */
#include "support/seam.h"

#include <gtest/gtest.h>

namespace drav {
namespace {

int twice(int v) { return 2 * v; }

TEST(Seam, BoundSeamCallsItsRoutine) {
    Seam<int(int)> seam{"TEST_TWICE"};
    EXPECT_FALSE(seam.bound());
    seam.bind(twice);
    EXPECT_TRUE(seam.bound());
    EXPECT_EQ(seam(21), 42);
    constexpr Seam<int(int)> prebound{"TEST_PREBOUND", twice};
    EXPECT_EQ(prebound(4), 8);
}

TEST(SeamDeathTest, UnboundSeamAbortsNamingItself) {
    // The threadsafe style re-executes the test binary for the death check instead of continuing
    // in a forked child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Seam<int(int)> seam{"TEST_UNBOUND_TEXTS"};
    EXPECT_DEATH((void)seam(1), "seam TEST_UNBOUND_TEXTS used before it was bound");
    const Seam<void()> other{"TEST_UNBOUND_HOOK"};
    EXPECT_DEATH(other(), "seam TEST_UNBOUND_HOOK used before it was bound");
}

}  // namespace
}  // namespace drav
