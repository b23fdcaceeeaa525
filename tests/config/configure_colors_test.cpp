// The colour settings: the check and picker of colour fields, applying the
// colours and the colour table, and CONFIGURE /COLORS.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "config/configure_colors.h"
#include "ui/colour_pick.h"
#include "config/configure_apply.h"
#include "configure_fixture.h"
#include "display/display_services.h"
#include "display/contrast_cmd.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing::ConfigureTest;

using Calls = std::vector<std::string>;

// ---- The field routine ------------------------------------------------------------------

TEST(ConfigureCheckColourTest, AValidColourIsWrittenWithNineDigitsAndABadOneLeftAsTyped) {
    // The field number counts from 1. Field 1 takes the colour table name, so "64192200" keeps its
    // eight digits there while field 2 pads the same text to "064192200". The components are not
    // held to 0 to 255 at this point: 999999999 and 300000000 come back unchanged, and
    // CONFIGURE_COLORS refuses such values later. 4294967295 has ten digits and does not fit a
    // signed 32-bit number, so it must stay as typed and not wrap.
    const struct {
        std::int32_t field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {2, "64192200", "064192200"}, {5, "999999999", "999999999"}, {9, "300000000", "300000000"},
        {3, "12", "000000012"},       {4, "255255255", "255255255"}, {2, "001300002", "001300002"},
        {2, "4294967295", "4294967295"},
        {2, "*", "*"},                {3, "12?", "12?"},             {1, "64192200", "64192200"},
        {1, "*.lut", "*.lut"},
    };
    for (const auto& c : cases) {
        // The routine corrects the text in place through the span, so the typed text goes in and
        // the shown text is read back from the same buffer.
        FixedText<132> field(c.typed);
        FixedText<80 * 9> values;
        std::vector<float> numbers(9, 0.0F);
        // Starting from -5, a 0 afterwards shows that the routine set the answer itself, also for
        // text it leaves alone. Text that is no colour is therefore not reported as a failure
        // here.
        std::int32_t answer = -5;
        CONFIGURE_CHECK_COLOR(field.span(), values.span(), numbers, 9, c.field, answer);
        EXPECT_EQ(field.str(), c.shown) << c.typed;
        EXPECT_EQ(answer, 0);
    }
}

TEST(ConfigureSplitRgbTest, SplitsIntoTheThreeComponents) {
    std::int32_t r = -1;
    std::int32_t g = -1;
    std::int32_t b = -1;
    // The components are groups of three digits counted from the right: 64192200 is 64 * 1000000 +
    // 192 * 1000 + 200. The leading zero of 064192200 is lost in the number without harm.
    CONFIGURE_SPLIT_RGB(64192200, r, g, b);
    EXPECT_EQ((std::vector<std::int32_t>{r, g, b}), (std::vector<std::int32_t>{64, 192, 200}));
    CONFIGURE_SPLIT_RGB(255255255, r, g, b);
    EXPECT_EQ((std::vector<std::int32_t>{r, g, b}), (std::vector<std::int32_t>{255, 255, 255}));
}

TEST(ConfigureColourSlotTest, TheNumberSlotKeepsEveryNineDigitColourExactly) {
    for (std::int32_t colour : {0, 12, 255255255, 254254254, 64192200, 255000})
        EXPECT_EQ(param_colour(param_colour_slot(colour)), colour);
    // A float has 24 significant bits, and between 2^27 and 2^28 its values lie 16 apart.
    // 255255255 is 7 above a multiple of 16, so it would round to 255255248 and turn the blue part
    // from 255 into 248.
    EXPECT_NE(static_cast<std::int32_t>(255255255.0F), 255255255);  // why not as a real
}

// ---- The picker ---------------------------------------------------------------------------

class ConfigurePickColourTest : public ConfigureTest {};

TEST_F(ConfigurePickColourTest, AChosenColourBecomesTheTextAndTheValue) {
    // The scripted host plays the user: it answers the colour dialog with this colour, and keeps
    // the title and starting colour it was given for the checks below.
    host.expect_colour(system_colour(1, 2, 3));
    FixedText<80> value("064192200");
    std::int32_t colour = 64192200;
    // The label comes in padded with blanks, as the form stores it; the dialog title must have
    // them trimmed off.
    EXPECT_EQ(CONFIGURE_PICK_COLOR("Border color                    ", value.span(), colour), 0);
    EXPECT_EQ(value.str(), "001002003");
    // Text and number have to agree: 1 * 1000000 + 2 * 1000 + 3 is 1002003, written with nine
    // digits as 001002003.
    EXPECT_EQ(colour, 1002003);
    ASSERT_EQ(host.colour_dialogs.size(), 1u);
    EXPECT_EQ(host.colour_dialogs[0].title, "Border color");
    EXPECT_EQ(host.colour_dialogs[0].colour, system_colour(64, 192, 200));
}

TEST_F(ConfigurePickColourTest, ACancelledPickerPutsTheOldValueBack) {
    // An empty optional stands for a dialog closed without a choice.
    host.expect_colour(std::nullopt);
    FixedText<80> value("*");
    // Text and number differ on purpose. After the cancel the text is rebuilt from the number, 12
    // giving "000000012", so the "*" that was in the field does not survive.
    std::int32_t colour = 12;
    // Longer than the title can hold: of the 80 characters the dialog gets the first 63.
    const std::string label(80, 'L');
    EXPECT_EQ(CONFIGURE_PICK_COLOR(label, value.span(), colour), -1);
    EXPECT_EQ(value.str(), "000000012");
    EXPECT_EQ(colour, 12);
    ASSERT_EQ(host.colour_dialogs.size(), 1u);
    EXPECT_EQ(host.colour_dialogs[0].title, std::string(63, 'L'));
}

// ---- Applying the colours ---------------------------------------------------------------

class ConfigureApplyColoursTest : public ConfigureTest {
protected:
    // The colours are chosen so that the dropped leading zeros matter: 50 has to become (0, 0, 50)
    // and 255255 has to become (0, 255, 255).
    ConfigureApplyColoursTest() {
        SystemConfig& cfg = system_config();
        cfg.colour_table.set("bb.lut");
        cfg.winbg_colour = 50;
        cfg.winfg_colour = 255255255;
        cfg.highlight_colour = 210000000;
        cfg.border_colour = 64192200;
        cfg.cursor_colour = 255255;
        // The bytes count up from 0 and wrap after 255, so the first 192, three for each of the 64
        // levels, all differ. A shifted or stretched palette cannot pass for the table by chance.
        std::iota(ColourLut.begin(), ColourLut.end(), std::uint8_t{0});
    }
    static Rgb colour(std::int32_t k) { return display_device().colours[static_cast<std::size_t>(k)]; }
    static const Calls& calls() { return display_service_calls().calls; }
};

TEST_F(ConfigureApplyColoursTest, WindowColoursTableAndColourBarAreApplied) {
    EXPECT_EQ(CONFIGURE_APPLY_COLORS(0), 0);
    EXPECT_EQ(colour(V_COLOR_WINBG()), (Rgb{0, 0, 50}));
    EXPECT_EQ(colour(V_COLOR_WINFG()), (Rgb{255, 255, 255}));
    EXPECT_EQ(colour(V_COLOR_HIGHLIGHT()), (Rgb{210, 0, 0}));
    EXPECT_EQ(colour(V_COLOR_BORDER()), (Rgb{64, 192, 200}));
    EXPECT_EQ(colour(175), (Rgb{0, 255, 255}));  // the cursor
    // The palette is the table again, under the contrast re-applied to it
    // (0 to 100 in limits 0 to 100: positions 0 and 63, the table itself).
    std::array<std::uint8_t, kDisplayPaletteBytes> stretched = ColourLut;
    // The expected palette is made by the stretch routine itself, with the end positions 0 and 63
    // of 64 levels. It starts as a copy of the table, so bytes the stretch does not write count as
    // table bytes.
    IMG_STRETCH_PALETTE(ColourLut, 64, 0, 63, stretched);
    EXPECT_EQ(DisplayPalette, stretched);
    // Checks against the table directly as well, since the comparison above would also hold if the
    // stretch routine were wrong in both places.
    EXPECT_TRUE(std::equal(DisplayPalette.begin(), DisplayPalette.begin() + 3 * 64, ColourLut.begin()));
    // The contrast before the bar: its labels are inked for the colours shown.
    EXPECT_EQ(calls(), (Calls{"IMG_READ_LUT(bb.lut,SYSDATA:*.lut)", "CONTRAST_GET_LIMITS()",
                              "CONTRAST_ADJUST(2,0,100)", "IMG_DRAW_COLOR_BAR(0,0,100) slot 1"}));
    // Empty limits were drawn as 0 to 100 and stay empty; the slot is back.
    EXPECT_EQ(display_state().lower[0], 9999);
    EXPECT_EQ(display_state().upper[0], -9999);
    EXPECT_EQ(display_state().current_slot, -1);
    EXPECT_EQ(pending_error_text().str(), "");
}

// The bar is that of the slot shown, whose range the CONTRAST limits are
// counts of (slot 1 when none is shown); the slot and its limits stay.
TEST_F(ConfigureApplyColoursTest, TheColourBarShowsTheLimitsOfTheSlotShown) {
    // The windows are created first so that the colour scale has a viewport to ask for; its number
    // is the first argument expected in the bar call.
    StatusCode status = 0;
    WIN_CREATE_ALL(status);
    ASSERT_EQ(status, 0);
    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinColourScale, viewport, status);
    // Slots count from 1 and the limit arrays from 0, so slot 3 uses lower[2] and upper[2]. With
    // -1 no slot is current and the bar falls back to slot 1, index 0.
    for (const std::int32_t current : {3, -1}) {
        SCOPED_TRACE(current);
        DisplayState& ds = display_state();
        ds.current_slot = current;
        ds.lower[0] = 10;
        ds.upper[0] = 500;
        ds.lower[2] = 20;
        ds.upper[2] = 700;
        // The log runs on between passes. Without this, calls()[3] would in the second pass still
        // be the bar of the first.
        display_service_calls().calls.clear();
        EXPECT_EQ(CONFIGURE_APPLY_COLORS(0), 0);
        const std::string shown = current == 3 ? ",20,700) slot 3" : ",10,500) slot 1";
        EXPECT_EQ(calls()[3], "IMG_DRAW_COLOR_BAR(" + std::to_string(viewport) + shown);
        EXPECT_EQ(ds.current_slot, current);
        EXPECT_EQ(ds.lower[0], 10);
        EXPECT_EQ(ds.upper[0], 500);
        EXPECT_EQ(ds.lower[2], 20);
        EXPECT_EQ(ds.upper[2], 700);
    }
}

// A collection shown live from a screen with no frame yet (slot 1 then
// 0..7), then the colours applied again, as a frame-size change through the
// form does last: the palette is the table as it stands, as nobody
// stretched it, and the bar shows every one of its levels.
TEST_F(ConfigureApplyColoursTest, ALiveDisplayFromNothingLeavesThePaletteUnstretched) {
    StatusCode status = 0;
    WIN_CREATE_ALL(status);
    ASSERT_EQ(status, 0);
    CONTRAST_STORE_DEFAULTS(0, 100);
    DisplayState& ds = display_state();
    real_time_contrast(ds.lower[0], ds.upper[0], 7);
    real_time_slot(1024, 7, "");
    // Makes slot 1 the slot shown, so that applying the colours takes the limits in lower[0] and
    // upper[0] which the live display has just set.
    ds.current_slot = 1;
    EXPECT_EQ(CONFIGURE_APPLY_COLORS(0), 0);
    EXPECT_TRUE(std::equal(DisplayPalette.begin(), DisplayPalette.begin() + 3 * 64, ColourLut.begin()));
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(kWinColourScale, x, y, w, h, status);
    std::vector<std::uint8_t> column;
    // Reads one column of the drawn bar, a pixel in from the left edge of its area, from top to
    // bottom. The loop below then looks for the pixel value of each of the 64 levels; a stretch
    // that merged levels would leave some of them out.
    for (std::int32_t py = y; py < y + h; ++py) column.push_back(display_device().surface.at(x + 1, py));
    for (std::int32_t level = 0; level < 64; ++level)
        EXPECT_NE(std::find(column.begin(), column.end(), v_pixel_value(level)), column.end())
            << "level " << level;
    display_state_reset();  // the display and the contrast as the tests after expect them
    contrast_params_reset();
}

TEST_F(ConfigureApplyColoursTest, ATableThatCannotBeReadGivesTheDefaultTableAndItsName) {
    testing::EnvGuard env;
    // An empty folder stands in for SYSDATA, which gives the error text a real path to name. The
    // guard is declared first, so it is destroyed after the folder.
    testing::TempDir sysdata;
    env.set("SYSDATA", sysdata.path() + "/");
    system_config().colour_table.set("missing.lut");
    display_service_calls().read_lut_status = 2;
    EXPECT_EQ(CONFIGURE_APPLY_COLORS(0), 2);
    EXPECT_EQ(calls()[0], "IMG_READ_LUT(missing.lut,SYSDATA:*.lut)");
    EXPECT_EQ(calls()[1], "IMG_DEFAULT_LUT()");
    // The default table adds a call after the failed read, which moves the bar from index 3 to
    // index 4. The failure is returned as the status but does not cut the sequence short.
    EXPECT_EQ(calls()[4], "IMG_DRAW_COLOR_BAR(0,0,100) slot 1");
    // Named with the folder it was looked for in.
    EXPECT_EQ(pending_error_text().str(), sysdata.path() + "/missing.lut");
    EXPECT_EQ(colour(V_COLOR_BORDER()), (Rgb{64, 192, 200}));  // applied all the same
}

TEST_F(ConfigureApplyColoursTest, ApplyingTheConfigurationAppliesTheColoursAndTheirStatus) {
    // A status other than the 2 used above, to show that CONFIGURE_APPLY hands on the status of
    // the table read as it is.
    display_service_calls().read_lut_status = 3;
    EXPECT_EQ(CONFIGURE_APPLY(), 3);
    EXPECT_EQ(calls()[0], "IMG_READ_LUT(bb.lut,SYSDATA:*.lut)");
    EXPECT_EQ(colour(V_COLOR_WINBG()), (Rgb{0, 0, 50}));  // the built-in 000000050
}

// ---- CONFIGURE /COLORS --------------------------------------------------------------------

// What the parameter routine was handed.
struct ParamsSeen {
    std::int32_t mode = -1;
    std::int32_t n = 0;
    std::string names, labels;
    std::vector<std::int32_t> types, flags;
    std::vector<float> numbers;
    std::string values;
    ParamFieldRoutine routine = nullptr;
};

// Replaces the parameter and command recording services with fakes. The parameter fake first
// copies the block into seen, then writes edits into its values as a user would, and last returns
// answer as the status. A test sets edits and answer before calling CONFIGURE_COLORS and
// afterwards checks seen, recorded, the form texts and the configuration.
class ConfigureColoursTest : public ConfigureTest {
protected:
    ConfigureColoursTest() {
        ConfigureServices& s = configure_services();
        s.get_params_cb = [this](std::int32_t mode, ParamBlock& block, ParamFieldRoutine routine,
                                 StatusCode& status) {
            // The initialisers follow the member order of ParamsSeen. The empty ones are names,
            // labels and values, which the loop below fills.
            ParamsSeen now{mode, block.n, {}, {}, {block.types.begin(), block.types.end()},
                           {block.flags.begin(), block.flags.end()},
                           {block.numbers.begin(), block.numbers.end()}, {}, routine};
            for (std::int32_t i = 0; i < block.n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                // The texts are joined with their padding, so each entry starts at a fixed offset:
                // name k at 16 * k and label k at 32 * k. The tests cut them out by these offsets.
                now.names += std::string(block.names[k].view());
                now.labels += std::string(block.labels[k].view());
                now.values += std::string(block.values[k].view());
            }
            seen = now;
            // Runs after the copy, so seen holds what was offered and not what was answered. The
            // values are written even when answer is a failure, which lets a test show that they
            // are then ignored.
            for (const auto& [field, text] : edits)
                block.values[static_cast<std::size_t>(field)].set(text);
            status = answer;
        };
        s.record_command = [this](TextIn verb, std::int32_t n,
                                  std::span<const FixedText<16>> names,
                                  std::span<const FixedText<80>> values,
                                  std::span<const std::int32_t>) {
            // Keeps the verb, the count and the second parameter, /WINBG, as a sample of the whole
            // list.
            recorded.push_back(std::string(text_trim(verb)) + " " + std::to_string(n) + " " +
                               names[1].str() + "=" + values[1].str());
        };
    }

    // The SLAM sources were set to the address of the member src. This body runs before the
    // members are destroyed, so the reset comes while src still exists.
    ~ConfigureColoursTest() override { slam_reset(); }

    // Make line the current command.
    void slam_command(const std::string& line) {
        // The order matters: old state is cleared, the sources are set, the line is queued, and
        // only then is the next command read. The check on the result stops a line that the
        // grammar does not match from going unnoticed.
        slam_reset();
        slam_set_sources(&src);
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0)
            << line;
    }

    MemorySlamSources src;
    std::optional<ParamsSeen> seen;
    // Index 0 is the table, form text 46, and index 1 is /WINBG, form text 47. The field routine
    // counts the same fields from 1.
    std::vector<std::pair<int, std::string>> edits;  // block field (from 0), new value
    StatusCode answer = 0;
    std::vector<std::string> recorded;
};

TEST_F(ConfigureColoursTest, TheNineFieldsAreAskedAndTakenIntoSystemConfig) {
    display_service_calls().read_lut_status = 0;
    set_text(46, "rainbow");
    // Three of the nine fields are answered; the others keep what the form offered, as /MATCH1
    // does with 255255 below.
    edits = {{0, "*.lut"}, {1, "001002003"}, {5, "255255255"}};
    EXPECT_EQ(CONFIGURE_COLORS(1), 0);

    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->mode, 1);
    EXPECT_EQ(seen->n, 9);
    EXPECT_EQ(seen->names.substr(0, 16), "$1              ");
    EXPECT_EQ(seen->names.substr(16 * 8, 16), "/MATCH1         ");
    EXPECT_EQ(seen->labels.substr(32, 32), "Window background color         ");
    // The table name has a type of its own, and the eight colours share another.
    EXPECT_EQ(seen->types, (std::vector<std::int32_t>{3, 6, 6, 6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(seen->values.substr(0, 7), "rainbow");
    EXPECT_EQ(param_colour(seen->numbers[2]), 255255255);  // /WINFG as an integer
    EXPECT_EQ(seen->routine, &CONFIGURE_CHECK_COLOR);

    // The answers go back to the form texts as well as to the configuration, so the two agree when
    // the command is done.
    EXPECT_EQ(text(46), "*.lut");
    EXPECT_EQ(text(47), "001002003");
    EXPECT_EQ(recorded, (std::vector<std::string>{"CONFIGURE /COLORS 9 /WINBG=001002003"}));
    const SystemConfig& cfg = system_config();
    EXPECT_EQ(cfg.colour_table.str(), "*.lut");  // no blank or wildcard test here
    EXPECT_EQ(cfg.winbg_colour, 1002003);
    EXPECT_EQ(cfg.graph_colour, 255255255);
    EXPECT_EQ(cfg.match1_colour, 255255);
    EXPECT_EQ(display_service_calls().calls[0], "IMG_READ_LUT(*.lut,SYSDATA:*.lut)");
    EXPECT_EQ(display_device().colours[static_cast<std::size_t>(V_COLOR_WINBG())], (Rgb{1, 2, 3}));
}

// Out-of-range colours are refused with the range, typed or in the form,
// and no choice leaves window text unreadable on its background.
TEST_F(ConfigureColoursTest, OutOfRangeOrUnreadableColoursAreRefused) {
    // Exactly one of line and edits is in use. Without a line, edits must not be empty, as its
    // last value names the case in the failure messages.
    struct Case {
        const char* line;                                // typed, through the parameter routine
        std::vector<std::pair<int, std::string>> edits;  // else the values the form returns
        std::string message;
    };
    const std::string range =
        ": allowed colours are RRRGGGBBB with red, green and blue each 0 to 255";
    // In 999999999 each component is too large; in 000300000 only green is, at 300. The third case
    // changes just the background, to the white the foreground already has, so the check has to
    // cover values the user did not touch. The fourth uses two different colours that are still
    // too close.
    const Case cases[] = {
        {"CONFIGURE /COLORS bb.lut /WINBG=999999999", {},
         "Window background color (/WINBG): \"999999999\"" + range},
        {"CONFIGURE /COLORS bb.lut /CURSOR=000300000", {}, "Cursor color (/CURSOR): \"000300000\"" + range},
        {nullptr, {{1, "255255255"}},
         "Window foreground color 255255255 is unreadable on background 255255255"},
        {nullptr, {{1, "200200200"}, {2, "255255255"}},
         "Window foreground color 255255255 is unreadable on background 200200200"},
    };
    // Kept aside because the loop swaps the service between this fake and CMD_GET_PARAMS_CB.
    const auto fake = configure_services().get_params_cb;
    for (const Case& c : cases) {
        // Clears the message of the case before, so that the text compared below comes from this
        // one.
        pending_error_text_reset();
        const SystemConfig before = system_config();
        configure_services().get_params_cb = c.line != nullptr ? CMD_GET_PARAMS_CB : fake;
        // The real parameter routine takes its values from the current command, so the line has to
        // be in place before CONFIGURE_COLORS runs.
        if (c.line != nullptr) slam_command(c.line);
        edits = c.edits;
        const std::string name = c.line != nullptr ? c.line : c.edits.back().second;
        EXPECT_EQ(CONFIGURE_COLORS(1), -1) << name;
        EXPECT_EQ(pending_error_text().str(), c.message) << name;
        EXPECT_EQ(system_config().winbg_colour, before.winbg_colour) << name;
        EXPECT_EQ(system_config().cursor_colour, before.cursor_colour) << name;
        // The form text must also stay as it was, although two of the cases return another
        // background.
        EXPECT_EQ(text(47), "000000050") << name;
        EXPECT_TRUE(recorded.empty()) << name;
    }
    // Shows both sides of the readability check: white on 200200200 gives less than 3, while white
    // on the built-in 000000050 gives more than 15.
    EXPECT_LT(configure_contrast(255255255, 200200200), 3.0);
    EXPECT_GT(configure_contrast(255255255, 50), 15.0);
}

// A table that does not load is reported and not kept: the configuration and
// the form go on naming the table they named, which is read again.
TEST_F(ConfigureColoursTest, ATableThatCannotBeReadIsNotStored) {
    system_config().colour_table.set("bb.lut");
    display_service_calls().read_lut_status = 2;
    // The read status of 2 makes the load fail whatever the name, and it is also the status the
    // command returns.
    edits = {{0, "nosuch.lut"}};
    EXPECT_EQ(CONFIGURE_COLORS(1), 2);
    // Named where it was looked for (no folder defined here: the name).
    EXPECT_EQ(pending_error_text().str(), "SYSDATA:nosuch.lut");
    EXPECT_EQ(system_config().colour_table.str(), "bb.lut");
    EXPECT_EQ(text(46), "bb.lut");
    const std::vector<std::string>& calls = display_service_calls().calls;
    EXPECT_EQ(calls[0], "IMG_READ_LUT(nosuch.lut,SYSDATA:*.lut)");
    // Searched for anywhere in the log, as what matters is that the old table is read again and
    // not at which position.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IMG_READ_LUT(bb.lut,SYSDATA:*.lut)"),
              calls.end());
}

TEST_F(ConfigureColoursTest, ACancelOrAFailureChangesNothing) {
    const StatusCode failures[] = {kInterruptedByUser, -1};
    for (StatusCode failure : failures) {
        answer = failure;
        // The changed value does reach the block, so the checks below prove that it is dropped
        // because of the status.
        edits = {{1, "001002003"}};
        const SystemConfig before = system_config();
        EXPECT_EQ(CONFIGURE_COLORS(0), failure);
        EXPECT_EQ(text(47), "000000050");
        EXPECT_EQ(system_config().winbg_colour, before.winbg_colour);
        EXPECT_TRUE(recorded.empty());
        // Nothing is applied either: a command that stops at the parameters must not read the
        // table or redraw the bar.
        EXPECT_TRUE(display_service_calls().calls.empty());
    }
}

TEST_F(ConfigureColoursTest, WithTheParameterRoutineACancelledListChangesNothing) {
    // Uses the real parameter routine in place of the fake, with the dialog closed by Escape, to
    // check that its own cancel status comes back through CONFIGURE_COLORS.
    configure_services().get_params_cb = CMD_GET_PARAMS_CB;
    host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    EXPECT_EQ(CONFIGURE_COLORS(0), kParamCancelled);
    EXPECT_EQ(text(46), "bb.lut");
    EXPECT_TRUE(recorded.empty());
}

}  // namespace
}  // namespace drav
