// Large areas zeroed without being written: the bytes around whole pages,
// the pages themselves, and areas that hold no whole page.
#include "support/huge_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drav {
namespace {

TEST(ZeroPages, ZeroesExactlyTheAreaGiven) {
    struct Case {
        std::size_t offset, bytes;
    } cases[] = {
        {0, 0},
        {3, 100},             // inside one page
        {5, 3 * 4096 + 17},   // parts of pages around whole ones
        {4096, 8 * 4096},     // whole pages only, if the vector is page aligned
        {1, 40 * 4096 - 2},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> area(64 * 4096, std::byte{0x5A});
        zero_pages(area.data() + c.offset, c.bytes);
        for (std::size_t i = 0; i < area.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.bytes;
            ASSERT_EQ(area[i], inside ? std::byte{0} : std::byte{0x5A})
                << "offset " << c.offset << " bytes " << c.bytes << " at " << i;
        }
        // The area is usable again at once.
        std::fill(area.begin(), area.end(), std::byte{7});
        EXPECT_EQ(area[c.offset + c.bytes / 2], std::byte{7});
    }
}

TEST(ZeroPages, ZeroedTableStartsAtZeroAndTakesWrites) {
    using Table = std::array<std::int32_t, 1 << 20>;
    const ZeroedPtr<Table> t = make_zeroed<Table>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(std::all_of(t->begin(), t->end(), [](std::int32_t v) { return v == 0; }));
    (*t)[12345] = 9;
    zero_pages(t->data(), sizeof(Table));
    EXPECT_TRUE(std::all_of(t->begin(), t->end(), [](std::int32_t v) { return v == 0; }));
}

}  // namespace
}  // namespace drav
