// The beam geometry read from a frame header, and the ZOOM transform.
#include "frames/beam_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace drav {
namespace {

TEST(ZoomTransformTest, PositionsAndLengthsFollowTheZoom) {
    struct Case {
        float zoom[3];
        std::int32_t size;
        float x, y, length, x2, y2, length2;
    };
    const Case cases[] = {
        {{0.5F, 0.5F, 1.0F}, 1024, 300, 1023, 5, 300, 1023, 5},
        {{4096, 0, 2}, 1024, 300, 1023, 5, 88, 1023, 10},
        {{0, 4096, 2}, 1024, 0, 767, 1, 0, 1023, 2},
        {{4096, 0, 2}, 0, 300, 1023, 5, 300, 1023, 5},  // no size: unchanged
    };
    for (const Case& c : cases) {
        float point[2] = {c.x, c.y};
        float length = c.length;
        ZOOM_TRANSFORM(point, length, c.zoom, c.size);
        EXPECT_FLOAT_EQ(point[0], c.x2);
        EXPECT_FLOAT_EQ(point[1], c.y2);
        EXPECT_FLOAT_EQ(length, c.length2);
    }
}

}  // namespace
}  // namespace drav
