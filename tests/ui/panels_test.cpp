#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/log.h"
#include "ui/panels.h"

namespace drav {
namespace {

struct PositionCase {
    float value;
    std::int32_t model;
    const char* expected;
};

TEST(ReadoutTest, PositionChoosesTheFieldByTheModelCode) {
    const PositionCase cases[] = {
        {12.345F, 5, "X-Positi    12.345"},
        {12.345F, 2, "X-Positi     12.35"},
        {-3.0F, 4, "X-Positi    -3.000"},
        {123456.0F, 5, "X-Positi  ********"},
        {99999.0F, 2, "X-Positi   *******"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readout_position_text("X-Position", c.value, c.model), c.expected)
            << c.value << " model " << c.model;
    }
    EXPECT_EQ(readout_position_short_text("Xpos", 1.5F, 2), "Xpo    1.50");
    EXPECT_EQ(readout_position_short_text("Xpos", 1.5F, 6), "Xpo   1.500");
}

TEST(ReadoutTest, IntegerFieldsOverflowToAsterisks) {
    EXPECT_EQ(readout_int_text("Count", 42), "Count           42");
    EXPECT_EQ(readout_int_pair_text("Pair", 12, -3), "Pair       12   -3");
    EXPECT_EQ(readout_int_pair_text("Pair", 123456, 1), "Pair    *****    1");
    EXPECT_EQ(readout_integer(-2147483647, 10), "**********");
}

TEST(PanelTest, LimitFlagsAllowHalfAThousandth) {
    AxisVector angles{};
    GcVector low{};
    GcVector high{};
    low.fill(-10.0F);
    high.fill(10.0F);
    angles[4] = 10.0004F;
    EXPECT_EQ(panel_limit_flags(angles, low, high), 0);
    angles[4] = 10.0006F;
    EXPECT_EQ(panel_limit_flags(angles, low, high), kPanelFlagX);
    angles[5] = -10.0006F;
    angles[7] = 11.0F;
    EXPECT_EQ(panel_limit_flags(angles, low, high), kPanelFlagX | kPanelFlagY | kPanelFlagAux);
    angles[6] = 50.0F;  // Z is not on the panel
    angles[4] = angles[5] = angles[7] = 0.0F;
    EXPECT_EQ(panel_limit_flags(angles, low, high), 0);
}

TEST(PanelTest, ShutterStates) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "Shutter     CLOSED"}, {1, "Shutter       OPEN"}, {3, "Shutter       OPEN"},
        {5, "Shutter OPEN/ATTEN"}, {4, "Shutter OPEN/ATTEN"}};
    for (const auto& [state, text] : cases) {
        bool open = state != 0;
        bool atten = (state & 4) != 0;
        EXPECT_EQ(panel_shutter_text(open, atten), text) << state;
    }
}

TEST(PanelTest, FrameLineTakesTheDetectorText) {
    EXPECT_EQ(panel_detector_text(8), "       CCD");
    EXPECT_EQ(panel_detector_text(12), "       CCD");
    EXPECT_EQ(panel_detector_text(9), "      ZOLT");
    EXPECT_EQ(panel_detector_text(-1), "      DEMO");
    EXPECT_EQ(panel_frame_line(2048, panel_detector_text(8)), "2048x2048      CCD");
    EXPECT_EQ(panel_frame_line(512, panel_detector_text(5)), "512x512  MULTIWIRE");
    EXPECT_EQ(panel_frame_line(4096, panel_detector_text(5)), "4096x4096MULTIWIRE");
}

TEST(PanelTest, TableLineRightJustifiesTheName) {
    EXPECT_EQ(panel_table_line("FloodFld", "LINEAR"), "FloodFld    LINEAR");
}

class ReadoutListTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_reset();
        readout_list_reset();
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn t) {
            sent.emplace_back(text_trim(t));
            return 0;
        };
    }
    void TearDown() override {
        log_services_reset();
        readout_list_reset();
    }
    std::vector<std::string> sent;
};

TEST_F(ReadoutListTest, FullListRefusesTheLineButStillLogsIt) {
    StatusCode st = -5;
    READOUT_LIST_OPEN(1, 2048, 80, "Title", st);
    ASSERT_EQ(st, 0);
    for (int i = 1; i <= 2048; ++i) {
        READOUT_LIST_ADD("line " + std::to_string(i), st);
        ASSERT_EQ(st, 0);
    }
    sent.clear();
    READOUT_LIST_ADD("extra", st);
    EXPECT_EQ(st, kNoRoomInArray);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_NE(sent[0].find("!>extra"), std::string::npos);
    EXPECT_EQ(readout_list_line(2048), "line 2048");
    std::int32_t n = 0;
    READOUT_LIST_GET(n);
    EXPECT_EQ(n, 2049);
}

TEST_F(ReadoutListTest, BadOpenGivesNoRoom) {
    struct Case {
        std::int32_t first, count, width;
    };
    const Case cases[] = {{1, 10, 60}, {0, 10, 80}, {1, 0, 80}, {1, 105677, 80}, {2, 211353, 40}};
    for (const auto& c : cases) {
        StatusCode st = 0;
        READOUT_LIST_OPEN(c.first, c.count, c.width, "T", st);
        EXPECT_EQ(st, kNoRoomInArray) << c.first << " " << c.count << " " << c.width;
    }
    StatusCode st = 0;
    READOUT_LIST_OPEN(1, 211353, 40, "T", st);
    EXPECT_EQ(st, 0);
}

TEST_F(ReadoutListTest, SetAndMoveStayInRange) {
    StatusCode st = 0;
    READOUT_LIST_OPEN(3, 10, 40, "T", st);
    std::int32_t n = 0;
    READOUT_LIST_SET(0);
    READOUT_LIST_GET(n);
    EXPECT_EQ(n, 1);
    READOUT_LIST_MOVE(100);
    READOUT_LIST_GET(n);
    EXPECT_EQ(n, 12);
    READOUT_LIST_SET(5);
    READOUT_LIST_ADD("here", st);
    EXPECT_EQ(readout_list_line(7), "here");
}

}  // namespace
}  // namespace drav
