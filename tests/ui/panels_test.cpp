/*
 * Checks the fixed-width texts of the status and read-out panels, the stored read-out list, and
 * the colours that reach the screen. The text tests compare strings from the formatting functions
 * directly. The list tests catch the log lines sent over the network hook and drive the list
 * editor through a scripted dialog host. The drawing tests call the panel functions and then scan
 * the display surface for colour indices. Panel state, simulated instrument, list and service
 * hooks are shared by the whole process, so tests that change them reset them.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include <string>
#include <vector>

#include "operator_fixture.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "sim/sim_instrument.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/panels.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

struct PositionCase {
    float value;
    std::int32_t model;
    const char* expected;
};

// A line is 18 characters: the label cut to 8, then the number in the last 10. Codes 4 and 5 give
// three decimals in a field of 8, code 2 gives two decimals in a field of 7. 123456.000 needs 10
// characters and 99999.00 needs 8, so both fields fill with asterisks, which also shows their
// widths.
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
    // The short form keeps 3 characters of the label and has 11 in all. The number of decimals
    // follows the code as in the long form.
    EXPECT_EQ(readout_position_short_text("Xpos", 1.5F, 2), "Xpo    1.50");
    EXPECT_EQ(readout_position_short_text("Xpos", 1.5F, 6), "Xpo   1.500");
}

TEST(ReadoutTest, IntegerFieldsOverflowToAsterisks) {
    EXPECT_EQ(readout_int_text("Count", 42), "Count           42");
    EXPECT_EQ(readout_int_pair_text("Pair", 12, -3), "Pair       12   -3");
    // Each number of a pair has 5 places after the 8 of the label. 123456 needs 6, so only its own
    // field is filled with asterisks and the second number stays readable.
    EXPECT_EQ(readout_int_pair_text("Pair", 123456, 1), "Pair    *****    1");
    // Ten digits and a sign make 11 characters, one more than the field.
    EXPECT_EQ(readout_integer(-2147483647, 10), "**********");
}

TEST(PanelTest, LimitFlagsAllowHalfAThousandth) {
    AxisVector angles{};
    GcVector low{};
    GcVector high{};
    low.fill(-10.0F);
    high.fill(10.0F);
    // Index 4 is X, 5 is Y, 6 is Z and 7 is Aux. The excess of 0.0004 is inside the tolerance of
    // 0.0005, and the 0.0006 tried next is outside it. The same margin applies below the low
    // limit.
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
    struct Case {
        std::int32_t state;
        const char* text;
    };
    // The second bit (value 2) of the state word marks the attenuator.
    const Case cases[] = {{0, "Shutter     CLOSED"}, {1, "Shutter       OPEN"},
                          {3, "Shutter OPEN/ATTEN"}, {2, "Shutter OPEN/ATTEN"},
                          {4, "Shutter       OPEN"}, {5, "Shutter       OPEN"}};
    for (const auto& c : cases) {
        // Each state starts from a clean panel, so a text cannot come from flags left by the case
        // before.
        panel_state_reset();
        PANEL_SHUTTER(c.state);
        const PanelState& s = panel_state();
        EXPECT_EQ(panel_shutter_text(s.shutter_open, s.shutter_atten), c.text) << c.state;
    }
    panel_state_reset();
}

TEST(PanelTest, ShutterAttenMarksTheAttenuatorIn) {
    panel_state_reset();
    PANEL_SHUTTER(1);
    PANEL_SHUTTER_ATTEN(1);
    EXPECT_EQ(panel_shutter_text(panel_state().shutter_open, panel_state().shutter_atten),
              "Shutter OPEN/ATTEN");
    // Taking the attenuator out also clears the open state set by PANEL_SHUTTER(1), so the text
    // goes to CLOSED and not back to OPEN.
    PANEL_SHUTTER_ATTEN(0);
    EXPECT_EQ(panel_shutter_text(panel_state().shutter_open, panel_state().shutter_atten),
              "Shutter     CLOSED");
    panel_state_reset();
}

TEST(PanelTest, FrameLineTakesTheDetectorText) {
    EXPECT_EQ(panel_detector_text(8), "       CCD");
    EXPECT_EQ(panel_detector_text(12), "       CCD");
    EXPECT_EQ(panel_detector_text(9), "      ZOLT");
    EXPECT_EQ(panel_detector_text(-1), "      DEMO");
    // The line is held to 18 characters. "2048x2048" takes 9, so the 10-character detector text
    // loses its leading blank; "512x512" takes 7 and is padded with one more. With "4096x4096" the
    // 9 letters of MULTIWIRE leave no gap at all.
    EXPECT_EQ(panel_frame_line(2048, panel_detector_text(8)), "2048x2048      CCD");
    EXPECT_EQ(panel_frame_line(512, panel_detector_text(5)), "512x512  MULTIWIRE");
    EXPECT_EQ(panel_frame_line(4096, panel_detector_text(5)), "4096x4096MULTIWIRE");
}

TEST(PanelTest, TableLineRightJustifiesTheName) {
    // The label takes 8 characters and the name ends at the 18th, here after 4 blanks.
    EXPECT_EQ(panel_table_line("FloodFld", "LINEAR"), "FloodFld    LINEAR");
}

// Reports a connected network and collects each sent line, trimmed, in sent. The send hook holds a
// pointer to this fixture, so TearDown must reset the services before the object is gone.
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
    // Drops the 2048 lines logged while filling, so that the single entry left can only come from
    // the refused line.
    sent.clear();
    READOUT_LIST_ADD("extra", st);
    EXPECT_EQ(st, kNoRoomInArray);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_NE(sent[0].find("!>extra"), std::string::npos);
    EXPECT_EQ(readout_list_line(2048), "line 2048");
    std::int32_t n = 0;
    READOUT_LIST_GET(n);
    // The current line stands one past the last, which is how a full list looks after its final
    // add. The refused line did not move it.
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

// The list is shown from line N: from the start after SET(1), at the last
// line stored after adding; a break while it is shown gives 1029.
TEST_F(ReadoutListTest, ShowStartsAtTheCurrentLine) {
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
    std::vector<std::string> messages;
    cmd_services().status_line = [&](TextIn t) { messages.emplace_back(text_trim(t)); };
    StatusCode st = 0;
    READOUT_LIST_OPEN(3, 10, 40, "Results", st);
    for (const char* line : {"one", "two", "three"}) READOUT_LIST_ADD(line, st);

    struct Case {
        std::int32_t n;
        std::int32_t first_line;  // the line the editor selects first (0-based)
    };
    // Three adds leave the position at 4, the free line after "three". Showing from there selects
    // index 2, the last line that has text.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 2}}) {
        READOUT_LIST_SET(c.n);
        std::string text;
        std::int32_t selected = -1;
        // Runs while the list is on show: it copies the text and the line of the selection, then
        // sends ESC, which ends the editor and lets READOUT_LIST_SHOW return.
        host.expect_edit_text([&](TextEditor& e) {
            text = e.text();
            selected = e.line_of(e.selection_start());
            e.key(EdKey::escape);
        });
        READOUT_LIST_SHOW(20, st);
        EXPECT_EQ(st, 0) << c.n;
        EXPECT_EQ(text.substr(0, 3), "one") << c.n;
        EXPECT_NE(text.find("three"), std::string::npos) << c.n;
        EXPECT_EQ(selected, c.first_line) << c.n;
    }
    EXPECT_TRUE(messages.empty());

    // The break is set while the editor is open, and ESC then closes it as before. The different
    // status therefore comes from the break and not from the key.
    host.expect_edit_text([](TextEditor& e) {
        BRK_SET(1);
        e.key(EdKey::escape);
    });
    READOUT_LIST_SHOW(20, st);
    EXPECT_EQ(st, 1029);
    EXPECT_EQ(messages, std::vector<std::string>{"*INTERRUPT*"});
    EXPECT_EQ(host.remaining(), 0U);
    EXPECT_EQ(host.editor_titles, (std::vector<std::string>{"Results", "Results", "Results", "Results"}));
    brk_reset();
    // The status line hook refers to the local messages vector and must not outlive it.
    cmd_services_reset();
}

// The position lines as drawn in the status panel: the ink colours of
// each line.
class PanelDrawTest : public testing_support::OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        sim_instrument_reset();
        panel_state_reset();
    }
    void TearDown() override {
        sim_instrument_reset();
        panel_state_reset();
        OperatorTest::TearDown();
    }
    // The colours drawn on line k (1-based) of the panel, other than the
    // window background.
    static std::set<int> line_colours(std::int32_t k) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(12, x, y, w, h, st);
        EXPECT_EQ(st, 0);
        std::int32_t cw = 0, ch = 0, d = 0;
        // The text height is measured with window 12 selected, and the push and pop give the
        // caller its own window back.
        V_PUSH();
        WIN_SELECT(12, st);
        V_TEXT_EXTENT("M", cw, ch, d);
        V_POP();
        std::set<int> colours;
        for (std::int32_t row = y + k * ch; row < y + (k + 1) * ch && row < y + h; ++row)
            for (std::int32_t col = x; col < x + w; ++col) {
                const int c = v_colour_index(display_device().surface.at(col, row));
                if (c != V_COLOR_WINBG()) colours.insert(c);
            }
        return colours;
    }
};

TEST_F(PanelDrawTest, PositionLinesShowLimitsAndInstalledAxes) {
    SimInstrument& sim = sim_instrument();
    sim.axes_mask = kPanelFlagX | kPanelFlagAux;  // Y is not installed
    sim.full_high[4] = 10.0F;
    AxisVector angles{};
    angles[4] = 10.0004F;  // within the tolerance
    angles[5] = 99.0F;     // far outside, but not installed
    PANEL_POSITIONS(angles);
    EXPECT_EQ(panel_state().limit_flags, kPanelFlagY);
    EXPECT_EQ(line_colours(1), (std::set<int>{V_COLOR_WINFG()}));
    EXPECT_EQ(line_colours(2), (std::set<int>{V_COLOR_BORDER()}));
    EXPECT_EQ(line_colours(3), (std::set<int>{V_COLOR_WINFG()}));

    PANEL_POSITIONS_FLAGS(kPanelFlagAux | kPanelFlagY);  // highlight Aux (and Y, not installed)
    EXPECT_EQ(line_colours(2), (std::set<int>{V_COLOR_BORDER()}));
    EXPECT_EQ(line_colours(3), (std::set<int>{V_COLOR_HIGHLIGHT()}));

    angles[4] = 10.0006F;  // outside: inverse, whatever the flags
    PANEL_POSITIONS(angles);
    EXPECT_EQ(panel_state().limit_flags, kPanelFlagX | kPanelFlagY);
    // Light text on the highlight colour (the window's dark background
    // colour on it could not be read).
    EXPECT_EQ(line_colours(1), (std::set<int>{V_COLOR_HIGHLIGHT(), V_COLOR_WINFG()}));
    // The new PANEL_POSITIONS call also takes away the highlight that the flags call had put on
    // Aux.
    EXPECT_EQ(line_colours(3), (std::set<int>{V_COLOR_WINFG()}));
}

// An open shutter stands out as a stage at its limit does, light text on
// the highlight colour; closed, it is plain text.
TEST_F(PanelDrawTest, AnOpenShutterIsLightOnItsBar) {
    PANEL_SHUTTER(1);
    EXPECT_EQ(line_colours(4), (std::set<int>{V_COLOR_HIGHLIGHT(), V_COLOR_WINFG()}));
    PANEL_SHUTTER(0);
    EXPECT_EQ(line_colours(4), (std::set<int>{V_COLOR_WINFG()}));
}

// The read-out panel made ready over whatever the caller left (another
// window, the overlay planes only, other colours): cleared and drawn in the
// window's colours on every plane; the caller's window and colours are back
// after the pop.
TEST_F(PanelDrawTest, ReadoutPanelIsReadyWhateverTheCallerLeft) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinReadout, x, y, w, h, st);
    ASSERT_EQ(st, 0);
    const std::uint8_t stale = v_pixel_value(V_COLOR_HIGHLIGHT());
    // Fills the whole area with a colour the panel does not use, so a single pixel missed by the
    // clearing shows up in the set below.
    for (std::int32_t py = y; py < y + h; ++py)
        for (std::int32_t px = x; px < x + w; ++px) display_device().surface.row(py)[px] = stale;
    WIN_SELECT(12, st);
    ASSERT_EQ(st, 0);
    const std::int32_t viewport = V_GET_VIEWPORT();
    // Under this mask a clear would change the overlay planes only and leave the old colour in the
    // others, so the panel has to set its own mask first.
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_COLOR(V_COLOR_HIGHLIGHT());
    V_SET_BACKGROUND(V_COLOR_BORDER());

    const std::int32_t line = readout_panel_begin(true, st);
    ASSERT_EQ(st, 0);
    EXPECT_GT(line, 0);
    READOUT_INT("Count   ", 42, 0, line);
    // There is no push in this test: readout_panel_begin leaves the caller's state saved, and
    // whoever calls it must pop after drawing.
    V_POP();

    std::set<int> colours;
    for (std::int32_t py = y; py < y + h; ++py)
        for (std::int32_t px = x; px < x + w; ++px)
            colours.insert(v_colour_index(display_device().surface.at(px, py)));
    EXPECT_EQ(colours, (std::set<int>{V_COLOR_WINBG(), V_COLOR_WINFG()}));
    EXPECT_EQ(V_GET_VIEWPORT(), viewport);
    EXPECT_EQ(V_GET_COLOR(), V_COLOR_HIGHLIGHT());
    EXPECT_EQ(V_GET_BACKGROUND(), V_COLOR_BORDER());
    // Opens all planes for writing again, so that later drawing is not limited to the overlay.
    V_SET_WMASK(-1);
}

// Type 1 (multiwire detector with PDC) reads its text from the PDC values:
// remote control, high voltage, bias.
TEST(PanelTest, DetectorTextFromThePdc) {
    struct Case {
        bool open;
        std::array<std::int32_t, 5> pdc;
        const char* text;
    };
    // Reading the values from index 0, the one at 4 is remote control, at 3 the high voltage and
    // at 2 the bias, where 1 is Fe and 0 is Cu. The first case has the same values as the Cu one
    // but a closed detector, so the closed state takes precedence.
    const Case cases[] = {
        {false, {0, 2, 0, 1, 1}, "    No PDC"}, {true, {0, 2, 1, 1, 0}, "    MANUAL"},
        {true, {0, 2, 1, 0, 1}, "    HV Off"}, {true, {0, 2, 1, 1, 1}, "   Fe Bias"},
        {true, {0, 2, 0, 1, 1}, "   Cu Bias"},
    };
    for (const auto& c : cases) {
        sim_instrument_reset();
        sim_instrument().detector_open = c.open;
        sim_instrument().pdc = c.pdc;
        EXPECT_EQ(panel_detector_text(1), c.text) << c.text;
    }
    sim_instrument_reset();
    EXPECT_EQ(panel_detector_text(0), "      NONE");
    EXPECT_EQ(panel_detector_text(2), "       KVB");
    EXPECT_EQ(panel_detector_text(3), " MULTIWIRE");
    EXPECT_EQ(panel_detector_text(7), " MULTIWIRE");
    EXPECT_EQ(panel_detector_text(10), "       CCD");
}

TEST_F(PanelDrawTest, ShutterLineIsClearedAndRedrawn) {
    PANEL_SHUTTER(1);
    const std::set<int> open = line_colours(4);
    EXPECT_EQ(open.count(V_COLOR_HIGHLIGHT()), 1U);  // the highlight background
    PANEL_SHUTTER(0);
    // If the line were not cleared before the new text, the highlight of the open state would
    // still be in the set.
    EXPECT_EQ(line_colours(4), (std::set<int>{V_COLOR_WINFG()}));
}

// The status panel's lines are cleared over their own width only: the
// colour bar, whose area overlaps the panel's, keeps every pixel.
TEST_F(PanelDrawTest, LinesLeaveTheColourBarAlone) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinColourScale, x, y, w, h, st);
    ASSERT_EQ(st, 0);
    // The bar gets one known value, so anything the three panel calls below draw over it in
    // another colour can be counted.
    const std::uint8_t bar = v_pixel_value(V_COLOR_HIGHLIGHT());
    for (std::int32_t py = y; py < y + h; ++py)
        for (std::int32_t px = x; px < x + w; ++px) display_device().surface.row(py)[px] = bar;
    PANEL_STATUS_LINE();
    PANEL_SHUTTER(1);
    PANEL_POSITIONS(AxisVector{});
    int changed = 0;
    for (std::int32_t py = y; py < y + h; ++py)
        for (std::int32_t px = x; px < x + w; ++px) changed += display_device().surface.at(px, py) != bar;
    EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace drav
