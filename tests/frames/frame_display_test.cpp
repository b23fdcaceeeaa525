// The routines LOAD and SAVE ask of the display: unbound, each stops the
// program naming itself; bound, each is called through.
#include "frames/frame_display.h"

#include <gtest/gtest.h>

namespace drav {
namespace {

// Checks the display routines against the table that frame_display_binding() hands out by
// reference, which is shared state. The fixture copies that table before each test and puts it
// back afterwards, so a test may blank or replace entries without touching the next one. One test
// empties the table and expects a call to die; the other binds lambdas and looks for their
// results.
class FrameDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { kept = frame_display_binding(); }
    void TearDown() override { frame_display_binding() = kept; }
    FrameDisplay kept;
};

TEST_F(FrameDisplayTest, AnUnboundRoutineStopsNamingItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    frame_display_binding() = FrameDisplay{};
    EXPECT_DEATH(frame_display_show(0, "$FRAME", 0, 0, 1, 256, 256, 1), "seam frame_display_show used before");
    EXPECT_DEATH(frame_display_show_with_background(0, "x", 0, 0, 1, 0, 0, 1, "", "", 0.0F, 0),
                 "seam frame_display_show_with_background used before");
    EXPECT_DEATH(frame_display_info_panel("t", "n", FrameHeader, 0, 0, 0, 1, 1, 1),
                 "seam frame_display_info_panel used before");
    EXPECT_DEATH(frame_display_set_limits(0, 1), "seam frame_display_set_limits used before");
    EXPECT_DEATH(frame_display_current_slot_name(), "seam frame_display_current_slot_name used before");
}

TEST_F(FrameDisplayTest, BoundRoutinesAreCalledThrough) {
    static FixedText<kFrameNameChars> name;
    // A lambda without captures can stand in for a plain routine. Weighting the first argument by
    // 100 makes the order visible: 3 and 7 give 307, swapped they would give 703.
    frame_display_binding().set_limits = [](std::int32_t lower, std::int32_t upper) {
        return lower * 100 + upper;
    };
    frame_display_binding().current_slot_name = []() -> FixedText<kFrameNameChars>& {
        return name;
    };
    EXPECT_EQ(frame_display_set_limits(3, 7), 307);
    frame_display_current_slot_name().set("a_1_001.mfrm");
    EXPECT_EQ(name.str(), "a_1_001.mfrm");
}

}  // namespace
}  // namespace drav
