// The linear multiwire look-up tables that start-up installs.
#include <gtest/gtest.h>

#include <cstdint>

#include "settings/correction_state.h"

namespace drav {
namespace {

TEST(FloodLinearTables, MapPositionsToPixelOffsets) {
    struct Case {
        std::int32_t size;     // frame size asked for
        std::int32_t used;     // frame size of the tables
        std::int64_t last_k;   // column of the last position
    };
    // Sizes above 2048 would point beyond the frame memory: held to 2048.
    const Case cases[] = {{1024, 1024, 1023}, {100, 512, 511}, {1500, 1500, 1499},
                          {2048, 2048, 2047}, {4096, 2048, 2047}};
    FloodCorrection flood;
    const auto t = flood.entries();
    for (const Case& c : cases) {
        flood_set_linear_tables(flood, c.size);
        EXPECT_EQ(flood.size, c.used) << c.size;
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[kFloodTableEntries - 1], 4 * c.last_k) << c.size;
        EXPECT_EQ(t[2 * kFloodTableEntries - 1], 4 * c.last_k * c.used) << c.size;
        for (std::size_t i = 1; i < kFloodTableEntries; ++i) {
            ASSERT_GE(t[i], t[i - 1]);
            ASSERT_LT(t[i], 4 * c.used);
        }
    }
    flood_set_linear_tables(flood, 1024);
    EXPECT_EQ(t[16], 4);  // 16 positions per column
    EXPECT_EQ(t[15], 0);
    EXPECT_EQ(t[kFloodTableEntries + 32], 8 * 1024);
    EXPECT_EQ(flood.name.str(), "LINEAR");
}

}  // namespace
}  // namespace drav
