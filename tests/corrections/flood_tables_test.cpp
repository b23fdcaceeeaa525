// The linear multiwire look-up tables that start-up installs.
#include <gtest/gtest.h>

#include <cstdint>

#include "corrections/correction_state.h"

namespace drav {
namespace {

TEST(FloodLinearTables, MapPositionsToPixelOffsets) {
    struct Case {
        std::int32_t size;     // frame size asked for
        std::int32_t used;     // frame size of the tables
        std::int64_t last_k;   // column of the last position
    };
    // 3000 does not divide 16384: the map still stays inside the frame.
    const Case cases[] = {{1024, 1024, 1023}, {100, 512, 511}, {3000, 3000, 2999},
                          {4096, 4096, 4095}, {40000, 16384, 16383}};
    for (const Case& c : cases) {
        FloodCorrection flood;
        flood_set_linear_tables(flood, c.size);
        EXPECT_EQ(flood.frame_size, c.used) << c.size;
        ASSERT_EQ(flood.x_table.size(), kFloodTableEntries);
        EXPECT_EQ(flood.x_table[0], 0);
        EXPECT_EQ(flood.x_table.back(), 4 * c.last_k) << c.size;
        EXPECT_EQ(flood.y_table.back(), 4 * c.last_k * c.used) << c.size;
        for (std::size_t i = 1; i < kFloodTableEntries; ++i) {
            ASSERT_GE(flood.x_table[i], flood.x_table[i - 1]);
            ASSERT_LT(flood.x_table[i], 4 * c.used);
        }
    }
    FloodCorrection flood;
    flood_set_linear_tables(flood, 1024);
    EXPECT_EQ(flood.x_table[16], 4);   // 16 positions per column
    EXPECT_EQ(flood.x_table[15], 0);
    EXPECT_EQ(flood.y_table[32], 8 * 1024);
    EXPECT_EQ(flood.name.str(), "LINEAR");
}

}  // namespace
}  // namespace drav
