// The DISPLAY verb: its options, the display loop and movies, the recently
// shown frames and configuration record 22.
#include "display/display_cmd.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "frames/fra_status.h"
#include "frames/frame_test_util.h"
#include "frames/save_frame.h"
#include "os/clock.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/glyphs.h"
#include "ui/remote.h"
#include "ui/screen_areas.h"
#include "ui/test_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

struct Shown {
    std::string name;
    std::int32_t quadrant;
    std::int32_t lower;
    std::int32_t upper;
    std::int32_t mask;  // the write mask while the frame is drawn
};

class DisplayCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        slam_set_sources(&src);
        cmd_services().status_line = [this](TextIn t) { status_lines.emplace_back(text_trim(t)); };
        // Each display answers the next status of the script (then 2: the
        // next file of the series is missing).
        display_cmd_services().display_frame = [this](std::int32_t, TextIn name,
                                                      std::int32_t quadrant, std::int32_t lower,
                                                      std::int32_t upper, std::int32_t,
                                                      std::int32_t, std::int32_t) {
            shown.push_back(
                {std::string(text_trim(name)), quadrant, lower, upper, drawing_state().V_wmask});
            if (statuses.empty()) return StatusCode{2};
            const StatusCode s = statuses.front();
            statuses.pop_front();
            return s;
        };
        display_cmd_services().option_menu = [this](std::int32_t, TextIn,
                                                     std::span<const FixedText<32>>,
                                                     std::span<const FixedText<64>>,
                                                     std::int32_t n, std::int32_t&) {
            EXPECT_EQ(n, 11);
            ++menus;
            if (picks.empty()) return 1;
            const std::int32_t p = picks.front();
            picks.pop_front();
            return p;
        };
    }
    void TearDown() override { reset_all(); }
    static void reset_all() {
        slam_reset();
        display_cmd_reset();
        display_cmd_services_reset();
        display_state_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        run_mode_flags_reset();
        log_reset();
        BRK_SET(0);
    }

    StatusCode display(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0)
            << line;
        run_mode_flags().command_mode = mode;
        return DISPLAY_MENU(mode);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const Shown& s : shown) v.push_back(s.name);
        return v;
    }

    VirtualClock clock{0};
    ScopedClock scoped{clock};
    MemorySlamSources src;
    std::vector<std::string> status_lines;
    std::vector<Shown> shown;
    std::deque<StatusCode> statuses;
    std::deque<std::int32_t> picks;
    int menus = 0;
};

// The options are looked for in table order; the last one present wins,
// wherever it stands on the line.
TEST_F(DisplayCmdTest, TheLastOptionInTableOrderWins) {
    struct Case {
        const char* line;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"DISPLAY /NEXT /PREVIOUS", {"$PREV"}},
        {"DISPLAY /PREVIOUS /NEXT", {"$PREV"}},
        {"DISPLAY /NEW /NEXT", {"$NEXT"}},
        // /NEXT shows the next frame of the series, not one named with it:
        // the name is refused rather than dropped.
        {"DISPLAY /NEW frame_1_001.mfrm /NEXT", {}},
        {"DISPLAY /MOVIE- /NEXT", {"$PREV", "$PREV"}},  // a movie, until the series ends
        {"DISPLAY /RNEXT", {"$RUNNEXT"}},
        {"DISPLAY /RPREV", {"$RUNPREV"}},
        {"DISPLAY /RNEXT /NEXT", {"$RUNNEXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        shown.clear();
        statuses = {0};
        display(c.line);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(menus, 0);
    }
}

TEST_F(DisplayCmdTest, MovieStatusesAtTheEndOfTheSeries) {
    struct Case {
        const char* what;
        const char* line;
        std::deque<StatusCode> statuses;
        StatusCode result;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {"next file missing", "DISPLAY /MOVIE+", {0, 0, 2}, 0, 3},
        {"end of the index file", "DISPLAY /MOVIE+", {0, fra_status(kFraIndexEof)}, 0, 2},
        {"no previous frame name", "DISPLAY /MOVIE-", {0, fra_status(kFraNoPrevName)}, 0, 2},
        {"past frame 999", "DISPLAY /MOVIE+", {0, fra_status(kFraNoNextName)},
         fra_status(kFraNoNextName), 2},
        {"another failure", "DISPLAY /MOVIE+", {0, 0, 5}, 5, 3},
        {"a single step is no movie", "DISPLAY /NEXT", {2}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        statuses = c.statuses;
        EXPECT_EQ(display(c.line), c.result);
        EXPECT_EQ(shown.size(), c.frames);
    }
}

// The run options picked from the menu step through runs.
TEST_F(DisplayCmdTest, RunOptionsFromTheMenu) {
    picks = {8, 9, 10, 11, 1};
    statuses = {0, 0, 0, fra_status(kFraIndexEof), 0, 2};
    EXPECT_EQ(display("DISPLAY", 0), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"$RUNNEXT", "$RUNPREV", "$RUNNEXT", "$RUNNEXT",
                                                 "$RUNPREV", "$RUNPREV"}));
    EXPECT_EQ(display_values().movie_count, 2);
}

TEST_F(DisplayCmdTest, MovieShowsTheFrameCount) {
    statuses = {0};
    EXPECT_EQ(display("DISPLAY /MOVIE+"), 0);
    ASSERT_GE(status_lines.size(), 3U);
    EXPECT_EQ(status_lines[0], "Displaying frame   1. Press a key to stop after this frame.");
    EXPECT_EQ(status_lines[1], "");
    EXPECT_EQ(status_lines[2], "Displaying frame   2. Press a key to stop after this frame.");
}

TEST_F(DisplayCmdTest, QuadrantsAutoIncrement) {
    statuses = {0};
    ASSERT_EQ(display("DISPLAY /NEW frame_1_001.mfrm /QUADRANT=2 /AUTOINCREMENT /HI=50"), 0);
    statuses = {0, 0, 0, 0};
    EXPECT_EQ(display("DISPLAY /MOVIE+"), 0);
    std::vector<std::int32_t> quadrants;
    for (const Shown& s : shown) quadrants.push_back(s.quadrant);
    EXPECT_EQ(quadrants, (std::vector<std::int32_t>{2, 3, 4, 1, 2, 3}));
    EXPECT_EQ(shown[0].name, "frame_1_001.mfrm");
    EXPECT_EQ(shown[0].upper, 50);
}

// Full screen does not move on.
TEST_F(DisplayCmdTest, FullScreenStaysWithAutoIncrement) {
    statuses = {0, 0};
    ASSERT_EQ(display("DISPLAY /NEW f_1_001.mfrm /QUADRANT=0 /AUTOINCREMENT"), 0);
    ASSERT_EQ(display("DISPLAY /NEXT"), 0);
    EXPECT_EQ(shown[1].quadrant, 0);
}

// With graphics-save the frame is drawn into the image planes only, so that
// overlay graphics stay; the mask is given back afterwards.
TEST_F(DisplayCmdTest, GraphicsSaveDrawsIntoTheImagePlanesOnly) {
    struct Case {
        const char* line;
        std::int32_t mask;
    };
    const std::int32_t all = drawing_state().V_wmask;
    const Case cases[] = {
        {"DISPLAY /NEW f_1_001.mfrm /GRAPHICS_SAVE", V_IMAGE_MASK()},
        {"DISPLAY /NEXT", V_IMAGE_MASK()},
        {"DISPLAY /NEW f_1_001.mfrm", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        shown.clear();
        statuses = {0};
        ASSERT_EQ(display(c.line), 0);
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].mask, c.mask);
        EXPECT_EQ(drawing_state().V_wmask, all);
    }
}

TEST_F(DisplayCmdTest, SteppingUsesTheLimitsOfTheCurrentSlot) {
    DisplayState& ds = display_state();
    ds.current_slot = 3;
    ds.lower[2] = 10;
    ds.upper[2] = 300;
    statuses = {0, 0};
    ASSERT_EQ(display("DISPLAY /NEXT"), 0);
    EXPECT_EQ(shown.back().lower, 10);
    EXPECT_EQ(shown.back().upper, 300);
    // Automatic limits ask to keep the target slot's limits.
    DISPLAY_SET_LIMITS(0, -1);
    ASSERT_EQ(display("DISPLAY /PREVIOUS"), 0);
    EXPECT_EQ(shown.back().upper, -2);
    // Nothing displayed yet: slot 1.
    ds.current_slot = -1;
    ds.lower[0] = 7;
    ASSERT_EQ(display("DISPLAY /NEXT"), 2);
    EXPECT_EQ(shown.back().lower, 7);
}

TEST_F(DisplayCmdTest, FromTheMenuUntilExit) {
    // A movie that runs to the end of its series shows the menu again; so
    // does a frame that displays.  A failure ends the command.
    picks = {5, 3, 1};
    statuses = {0, 2, 0};
    EXPECT_EQ(display("DISPLAY", 0), 0);
    EXPECT_EQ(menus, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"$NEXT", "$NEXT", "$NEXT"}));

    menus = 0;
    picks = {4, 1};
    statuses = {7};
    EXPECT_EQ(display("DISPLAY", 0), 7);
    EXPECT_EQ(menus, 1);
}

// A script has no hand to pick from the menu: each DISPLAY line of a script
// shows its frame and goes on, where typed it shows it and opens the menu.
TEST_F(DisplayCmdTest, AScriptOfDisplayLinesNeverWaitsForTheMenu) {
    testing::TempDir tmp;
    const std::string script = tmp.path() + "/it.slm";
    {
        std::ofstream out(script);
        for (int i = 1; i <= 3; ++i) out << "DISPLAY shown_1_00" << i << ".mfrm\n";
    }
    statuses = {0, 0, 0};
    SLAM_QUEUE_LINE("@" + script);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        ASSERT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        std::int32_t mode = 1;
        run_mode_flags().command_mode = mode;
        EXPECT_EQ(DISPLAY_MENU(mode), 0);
    }
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"shown_1_001.mfrm", "shown_1_002.mfrm",
                                                 "shown_1_003.mfrm"}));
    // Typed, the same line also opens the menu (here picked Exit).
    slam_reset();
    slam_set_sources(&src);
    statuses = {0};
    EXPECT_EQ(display("DISPLAY shown_1_001.mfrm"), 0);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(names().back(), "shown_1_001.mfrm");
}

TEST_F(DisplayCmdTest, ACancelledFormReturnsItsStatus) {
    param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    EXPECT_EQ(display("DISPLAY /NEW", 0), 1029);
    EXPECT_TRUE(shown.empty());
}

TEST_F(DisplayCmdTest, NewTakesTheFormAndRemembersTheName) {
    param_dialog_hook() = [](ParamDialogCall& call) {
        EXPECT_EQ(call.n, 15);
        call.values[0].set("shown_1_004.mfrm");
        call.values[1].set("3");
        call.numbers[1] = 3.0F;
        call.numbers[6] = 2.5F;  // halves away from zero
        return -2;
    };
    statuses = {0};
    EXPECT_EQ(display("DISPLAY /NEW", 0), 0);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].name, "shown_1_004.mfrm");
    EXPECT_EQ(shown[0].quadrant, 3);
    EXPECT_EQ(display_values().magnification, 3);
    EXPECT_EQ(display_recent_list()[0].str(), "shown_1_004.mfrm");
}

// /HKL from the menu opens the /NEW form and displays the frame it names.
TEST_F(DisplayCmdTest, HklFromTheMenuActsAsNew) {
    std::int32_t fields = 0;
    param_dialog_hook() = [&fields](ParamDialogCall& call) {
        fields = call.n;
        call.values[0].set("hkl_1_002.mfrm");
        return -2;
    };
    picks = {7, 1};
    statuses = {0};
    EXPECT_EQ(display("DISPLAY", 0), 0);
    EXPECT_EQ(fields, 15);
    EXPECT_EQ(names(), std::vector<std::string>{"hkl_1_002.mfrm"});
    EXPECT_EQ(display_recent_list()[0].str(), "hkl_1_002.mfrm");
    EXPECT_EQ(menus, 2);
}

// The stepping options write their command to the script recording and,
// with a rule and a dated blank line, to the log; the recorded lines read
// back as the same options.
class DisplayRecordingTest : public DisplayCmdTest {
protected:
    static std::vector<std::string> lines_of(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    testing::TempDir dir;
};

TEST_F(DisplayRecordingTest, SteppingOptionsAreRecordedAndLogged) {
    ASSERT_EQ(LOG_OPEN(dir / "run._lg", " ", 0), 0);
    ASSERT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", " ", 0), 0);
    const std::vector<std::string> commands = {"DISPLAY /PREV", "DISPLAY /RNEXT", "DISPLAY /RPREV",
                                               "DISPLAY /RMOVIE+"};
    const std::vector<std::string> expected_names = {"$PREV", "$RUNNEXT", "$RUNPREV", "$RUNNEXT",
                                                     "$RUNNEXT"};
    statuses = {0, 0, 0, 0, fra_status(kFraIndexEof)};
    EXPECT_EQ(display("DISPLAY /PREVIOUS"), 0);
    EXPECT_EQ(display("DISPLAY /RNEXT"), 0);
    EXPECT_EQ(display("DISPLAY /RPREVIOUS"), 0);
    EXPECT_EQ(display("DISPLAY /RMOVIE+"), 0);
    EXPECT_EQ(names(), expected_names);
    LOG_CLOSE();
    LOG_SCRIPT_CLOSE();

    EXPECT_EQ(lines_of(dir / "rec.slm"), commands);
    const std::vector<std::string> log = lines_of(dir / "run._lg");
    ASSERT_EQ(log.size(), 3 * commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_EQ(log[3 * i], "!" + std::string(52, '='));
        // "!", the date and the time; the text is a blank.
        EXPECT_EQ(log[3 * i + 1], text_trim(detail::log_dated_line(" "))) << log[3 * i + 1];
        EXPECT_EQ(log[3 * i + 2], commands[i]);
    }

    // Replayed, each line picks its option again.
    shown.clear();
    statuses = {0, 0, 0, 0, fra_status(kFraIndexEof)};
    for (const std::string& c : commands) EXPECT_EQ(display(c), 0) << c;
    EXPECT_EQ(names(), expected_names);
}

TEST_F(DisplayCmdTest, RecentlyShownListMovesNamesToTheFront) {
    struct Case {
        std::vector<std::string> remembered;
        std::vector<std::string> list;
    };
    const std::vector<Case> cases = {
        {{"a.mfrm", "b.mfrm", "c.mfrm", "A.MFRM"}, {"A.MFRM", "c.mfrm", "b.mfrm", "", ""}},
        {{"a", "b", "c", "d", "e", "f"}, {"f", "e", "d", "c", "b"}},
        {{"a", "b", "c", "d", "e", "B"}, {"B", "e", "d", "c", "a"}},
        {{"a", "ab", "a"}, {"a", "ab", "", "", ""}},
        {{"a", " "}, {"a", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        display_cmd_reset();
        for (const std::string& n : c.remembered) EXPECT_EQ(DISPLAY_REMEMBER_NAME(FixedText<80>(n).view()), 0);
        std::vector<std::string> list;
        for (const FixedText<256>& r : display_recent_list()) list.push_back(r.str());
        EXPECT_EQ(list, c.list);
    }
}

TEST_F(DisplayCmdTest, ChoicesAreOffered) {
    DISPLAY_REMEMBER_NAME("x_1_001.mfrm");
    EXPECT_EQ(DISPLAY_CHOICES(), 0);
    const ParamLayout& l = display_form_layout();
    EXPECT_LT(l.styles[11], 0);  // /OVERLAY is hidden
    EXPECT_EQ(l.order.size(), 15U);
}

// ---- Record 22 ----------------------------------------------------------------------

class DisplayRecordTest : public DisplayCmdTest {
protected:
    std::string file() const { return dir / "cfg._sc"; }
    void write(std::int32_t n, const std::vector<std::string>& texts) {
        StatusCode st = 0;
        CFG_OPEN(file(), " ", "NEW", st);
        ASSERT_EQ(st, 0);
        std::vector<FixedText<80>> t;
        for (const std::string& s : texts) t.emplace_back(s);
        CFG_WRITE_RECORD(n, std::span<const FixedText<80>>(t), st);
        ASSERT_EQ(st, 0);
        CFG_CLOSE(st);
    }
    StatusCode load() {
        StatusCode st = 0;
        CFG_OPEN(file(), " ", "OLD", st);
        EXPECT_EQ(st, 0);
        const StatusCode status = DISPLAY_LOAD_DEFAULTS();
        CFG_CLOSE(st);
        return status;
    }
    testing::TempDir dir;
};

TEST_F(DisplayRecordTest, ElevenStringRecordGivesOverlayN) {
    write(11, {"old_1_001.mfrm", "2", "5", "63", "100", "200", "4", "Y", "N", "Y", "N"});
    display_settings().values[11].set("Y");
    display_settings().numbers[11] = 1.0F;
    EXPECT_EQ(load(), 0);
    const DisplaySettings& s = display_settings();
    EXPECT_EQ(s.values[0].str(), "old_1_001.mfrm");
    EXPECT_EQ(s.numbers[3], 63.0F);
    EXPECT_EQ(s.numbers[7], 1.0F);
    EXPECT_EQ(s.values[11].str(), "N");
    EXPECT_EQ(s.numbers[11], 0.0F);
    EXPECT_EQ(s.labels[12].str(), "Window");  // the headings are not part of the record
}

TEST_F(DisplayRecordTest, TwelveStringsRoundTrip) {
    display_settings().values[0].set("saved_1_001.mfrm");
    display_settings().values[11].set("Y");
    StatusCode st = 0;
    CFG_OPEN(file(), " ", "NEW", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(DISPLAY_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(st);
    display_cmd_reset();
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(display_settings().values[0].str(), "saved_1_001.mfrm");
    EXPECT_EQ(display_settings().values[11].str(), "Y");
    EXPECT_EQ(display_settings().numbers[11], 1.0F);
}

TEST_F(DisplayRecordTest, OtherCountsAreRefused) {
    write(4, {"a", "b", "c", "d"});
    EXPECT_EQ(load(), kCfgParamMismatch);
    EXPECT_EQ(display_settings().values[0].str(), "$FRAME");
}

// ---- Movies on frame files ----------------------------------------------------------

// DISPLAY on the program's own display of frames written to a directory.
class DisplayMovieTest : public test::FrameFixture {
protected:
    class Glyphs : public GlyphProvider {
    public:
        void glyph(unsigned char, int, bool, std::span<std::uint8_t>) override {}
    };
    void SetUp() override {
        test::FrameFixture::SetUp();
        reset_all();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<Glyphs>());
        StatusCode st = 1;
        WIN_CREATE_ALL(st);
        ASSERT_EQ(st, 0);
        slam_set_sources(&src);
        cmd_services().status_line = [](TextIn) {};
        display_frame_services().press_enter = [](TextIn, StatusCode& status) { status = 1029; };
        system_config().frames_directory.set(dir.path() + "/");
    }
    void TearDown() override {
        reset_all();
        test::FrameFixture::TearDown();
    }
    static void reset_all() {
        slam_reset();
        vlib_reset();
        screen_areas_reset();
        display_cmd_reset();
        display_cmd_services_reset();
        display_state_reset();
        display_frame_reset();
        display_frame_services_reset();
        img_draw_reset();
        cmd_services_reset();
        run_mode_flags_reset();
        iopen_reset();
        system_config() = SystemConfig{};
        BRK_SET(0);
    }
    // A 64 x 64 frame of the run and frame number.
    void write_frame(const std::string& name) {
        HeaderBuffer h = frame_header(64, 64, 4);
        test::Counts counts(4 * 64 * 64);
        ASSERT_EQ(SAVE_FRAME(1, "$TITLE", counts.span(), h, scratch_buffer_bytes(),
                             dir / name, " ", 0, 0),
                  0);
    }
    StatusCode display(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0)
            << line;
        run_mode_flags().command_mode = mode;
        return DISPLAY_MENU(mode);
    }
    std::string shown() const { return display_slots().slot[0].frame_name.str(); }

    VirtualClock movie_clock{0};
    testing::TempDir dir;
    MemorySlamSources src;
};

// A command-mode movie ends well when the next file of its series is
// missing; running past frame 999 is an error.
TEST_F(DisplayMovieTest, MovieRunsToTheEndOfTheSeries) {
    ScopedClock scoped{movie_clock};
    for (const char* name : {"mov_1_001.mfrm", "mov_1_002.mfrm", "mov_1_003.mfrm",
                             "end_1_998.mfrm", "end_1_999.mfrm"})
        write_frame(name);

    ASSERT_EQ(display("DISPLAY /NEW mov_1_001.mfrm /HI=10"), 0);
    EXPECT_EQ(shown(), dir / "mov_1_001.mfrm");
    EXPECT_EQ(display("DISPLAY /MOVIE+"), 0);
    EXPECT_EQ(shown(), dir / "mov_1_003.mfrm");
    EXPECT_EQ(display_values().movie_count, 3);  // the third display found no file
    EXPECT_EQ(display("DISPLAY /MOVIE-"), 0);
    EXPECT_EQ(shown(), dir / "mov_1_001.mfrm");

    ASSERT_EQ(display("DISPLAY /NEW end_1_998.mfrm"), 0);
    EXPECT_EQ(display("DISPLAY /MOVIE+"), fra_status(kFraNoNextName));
    EXPECT_EQ(shown(), dir / "end_1_999.mfrm");
    // A single step past the end is an error too.
    EXPECT_EQ(display("DISPLAY /NEXT"), fra_status(kFraNoNextName));
}

// A remote command waiting stops no movie (it waits for the command
// reader); a key does.
TEST_F(DisplayMovieTest, AWaitingRemoteCommandStopsNoMovie) {
    ScopedClock scoped{movie_clock};
    for (const char* name : {"rem_1_001.mfrm", "rem_1_002.mfrm", "rem_1_003.mfrm"}) write_frame(name);
    ASSERT_EQ(display("DISPLAY /NEW rem_1_001.mfrm /HI=10"), 0);
    EV_SET_ONLINE(1);
    ev_queue_remote_command("REDRAW", 6);
    EXPECT_EQ(display("DISPLAY /MOVIE+"), 0);
    EXPECT_EQ(shown(), dir / "rem_1_003.mfrm");
    EXPECT_EQ(EV_REMOTE_PENDING(), 1);
    ev_clear_remote_queue();
}

// Any key stops a movie after its frame and is used up: it never becomes
// text, and what is typed after it is dropped, never run as a line cut
// short.
TEST_F(DisplayMovieTest, TheKeyThatStopsAMovieIsUsedUp) {
    for (const char* name :
         {"key_1_001.mfrm", "key_1_002.mfrm", "key_1_003.mfrm", "key_1_004.mfrm", "key_1_005.mfrm"})
        write_frame(name);
    ScopedTestHost env;
    for (const char* typed : {"x", "ECHO hi\r"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(display("DISPLAY /NEW key_1_001.mfrm /HI=10"), 0);
        // Typed while the second frame is shown; the movie stops after the third.
        env.host.type(typed, 50);
        EXPECT_EQ(display("DISPLAY /MOVIE+"), 0);
        EXPECT_EQ(shown(), dir / "key_1_003.mfrm");
        EXPECT_EQ(test_command_line_keys(), "");
    }
}

// A frame named without its extension steps through its series like one
// named with it.
TEST_F(DisplayMovieTest, SeriesStepsFromANameWithoutItsExtension) {
    for (const char* name : {"ser_1_001.mfrm", "ser_1_002.mfrm", "ser_1_003.mfrm"}) write_frame(name);
    for (const char* typed : {"ser_1_001", "ser_1_001.mfrm"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(display(std::string("DISPLAY /NEW ") + typed), 0);
        EXPECT_EQ(shown(), dir / "ser_1_001.mfrm");
        ASSERT_EQ(display("DISPLAY /NEXT"), 0);
        EXPECT_EQ(shown(), dir / "ser_1_002.mfrm");
        ASSERT_EQ(display("DISPLAY /NEXT"), 0);
        ASSERT_EQ(display("DISPLAY /PREVIOUS"), 0);
        EXPECT_EQ(shown(), dir / "ser_1_002.mfrm");
    }
}

// A frame named to DISPLAY is shown with the line's values, typed (in
// either mode) or from a script.  Typed, the menu then opens on it: its Next
// Frame steps from that frame and its New Frame asks for a frame afresh; a
// script goes on without the menu.
TEST_F(DisplayMovieTest, DisplayTyped) {
    for (const char* name : {"typ_1_001.mfrm", "typ_1_002.mfrm", "away_1_001.mfrm"})
        write_frame(name);
    struct Case {
        const char* line;
        std::int32_t mode;
        bool script;
        std::int32_t quadrant;
        std::int32_t upper;
    };
    const std::vector<Case> cases = {
        {"DISPLAY typ_1_001", 1, false, 0, 100},
        {"DISPLAY typ_1_001.mfrm /QUADRANT=2 /HI=50", 1, false, 2, 50},
        {"DISPLAY typ_1_001", 0, false, 0, 100},
        {"DISPLAY typ_1_001 /HI=50 /QUADRANT=2", 0, false, 2, 50},
        {"DISPLAY typ_1_001", 1, true, 0, 100},
        {"DISPLAY typ_1_001 /QUADRANT=2 /HI=50", 1, true, 2, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + std::string(c.script ? " in a script" : " typed in mode ") +
                     (c.script ? "" : std::to_string(c.mode)));
        display_cmd_reset();
        display_cmd_services_reset();
        slam_reset();
        slam_set_sources(&src);
        // What the screen showed before: another series.
        ASSERT_EQ(display("DISPLAY /NEW away_1_001"), 0);

        std::vector<std::string> seen;  // the frame in the slot after each display
        display_cmd_services().display_frame = [&](std::int32_t flags, TextIn name,
                                                   std::int32_t quadrant, std::int32_t lower,
                                                   std::int32_t upper, std::int32_t x,
                                                   std::int32_t y, std::int32_t magnification) {
            const StatusCode s =
                DISPLAY_FRAME(flags, name, quadrant, lower, upper, x, y, magnification);
            const std::string slot =
                display_slots().slot[static_cast<std::size_t>(quadrant)].frame_name.str();
            seen.push_back(slot.substr(slot.rfind('/') + 1));
            return s;
        };
        std::deque<std::int32_t> picks{3, 2, 1};  // Next Frame, New Frame, Exit
        int menus = 0;
        display_cmd_services().option_menu = [&](std::int32_t, TextIn,
                                                  std::span<const FixedText<32>>,
                                                  std::span<const FixedText<64>>, std::int32_t,
                                                  std::int32_t&) {
            ++menus;
            const std::int32_t p = picks.empty() ? 1 : picks.front();
            if (!picks.empty()) picks.pop_front();
            return p;
        };
        int forms = 0;
        // The DISPLAY /NEW form (the pixel-scale form of these frames'
        // detector type is asked in menu mode too).
        param_dialog_hook() = [&forms](ParamDialogCall& call) {
            if (call.n == 15) ++forms;
            return -1;  // cancelled
        };

        std::string line = c.line;
        if (c.script) {
            std::ofstream(dir / "typed.slm") << c.line << "\n";
            line = "@" + (dir / "typed.slm");
        }
        EXPECT_EQ(display(line, c.mode), 0);

        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], "typ_1_001.mfrm");
        EXPECT_EQ(display_state().upper[static_cast<std::size_t>(c.quadrant)], c.upper);
        if (c.script) {
            EXPECT_EQ(seen.size(), 1U);
            EXPECT_EQ(menus, 0);
            EXPECT_EQ(forms, 0);
        } else {
            EXPECT_EQ(seen, (std::vector<std::string>{"typ_1_001.mfrm", "typ_1_002.mfrm"}));
            EXPECT_EQ(menus, 3);
            EXPECT_EQ(forms, 1);
        }
        param_dialog_hook_reset();
    }
}

}  // namespace
}  // namespace drav
