// The FRAME_INFO, LOAD and SAVE verbs and their configuration records.
#include "frames/frame_cmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/display_cmd.h"
#include "display/display_state.h"
#include "frames/fra_read.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/frame_test_util.h"
#include "frames/franame.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "os/oserror.h"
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
#include "support/test_files.h"
#include "ui/dialog_host.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/glyphs.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using test::hdr_int;
using test::hdr_pair;

// What LOAD handed to the display.
struct DisplayCall {
    std::string name;
    std::int32_t quadrant = -1;
    std::int32_t upper = 0;
    std::int32_t x = 0;
    std::string background;
    std::string operation;
    float offset = 0.0F;
    std::int32_t log = -1;
};

class FrameCmdTest : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        reset_all();
        slam_set_sources(&src);
        system_config().frames_directory.set(dir.path() + "/");
        cmd_services().status_line = [this](TextIn t) { status_lines.emplace_back(text_trim(t)); };
        param_dialog_hook() = [this](ParamDialogCall& call) {
            ++dialogs;
            return answer ? answer(call) : -1;
        };
        // The display of LOAD: the frame it "loads" is `loaded`.
        frame_cmd_services().display_with_background =
            [this](std::int32_t, TextIn name, std::int32_t quadrant, std::int32_t, std::int32_t upper,
                   std::int32_t x, std::int32_t, std::int32_t, TextIn background, TextIn operation,
                   float offset, std::int32_t log) {
                calls.push_back({std::string(text_trim(name)), quadrant, upper, x,
                                 std::string(text_trim(background)),
                                 std::string(text_trim(operation)), offset, log});
                if (display_status == 0) FrameHeader = loaded;
                return display_status;
            };
        frame_cmd_services().info_panel = [this](TextIn, TextIn, HeaderIn, std::int32_t,
                                                 std::int32_t, std::int32_t, std::int32_t columns,
                                                 std::int32_t, std::int32_t) {
            panel_columns.push_back(columns);
        };
        loaded = frame_header(1024, 1024, 4);
    }
    void TearDown() override {
        reset_all();
        test::FrameFixture::TearDown();
    }
    static void reset_all() {
        slam_reset();
        frame_cmds_reset();
        frame_cmd_services_reset();
        display_cmd_reset();
        display_state_reset();
        frame_header_reset();
        frame_image_reset();
        system_config_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        run_mode_flags_reset();
        frame_name_settings_reset();
        iopen_reset();
    }

    // The title of a frame file of the frames directory.
    std::string title_of(const std::string& file) {
        HeaderBuffer h;
        StatusCode st = -1;
        const std::int32_t handle = FRA_OPEN(dir / file, " ", "OLD", h, st);
        EXPECT_EQ(st, 0) << file;
        FRA_CLOSE(handle, st);
        FixedText<80> title;
        HDR_GET_TEXT(h, kHdrTitle, title.span(), 0, st);
        return title.str();
    }

    // Run a verb on a command line.
    StatusCode run(StatusCode (*verb)(std::int32_t&), const std::string& line,
                   std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0)
            << line;
        run_mode_flags().command_mode = mode;
        return verb(mode);
    }

    testing::TempDir dir;
    MemorySlamSources src;
    std::vector<std::string> status_lines;
    std::vector<DisplayCall> calls;
    std::vector<std::int32_t> panel_columns;
    StatusCode display_status = 0;
    HeaderBuffer loaded{};
    int dialogs = 0;
    std::function<std::int32_t(ParamDialogCall&)> answer;
};

// ---- LOAD ---------------------------------------------------------------------------

TEST_F(FrameCmdTest, LoadTellsWhatItLoadsAndClearsTheStatusLine) {
    struct Case {
        const char* line;
        const char* shown;
        const char* background;  // handed to the display
        std::string name;        // handed to the display
    };
    const std::string a = dir / "a_1_001.mfrm";
    const Case cases[] = {
        {"LOAD a_1_001.mfrm $null", "Loading a_1_001.mfrm", "", a},
        {"LOAD a_1_001.mfrm $NULL.mfrm", "Loading a_1_001.mfrm", "", a},
        {"LOAD a_1_001.mfrm b_1_001.mfrm /SCALE=-n",
         "Loading a_1_001.mfrm subtracting b_1_001.mfrm", "b_1_001.mfrm", a},
        {"LOAD a_1_001.mfrm b_1_001.mfrm /SCALE=-N",
         "Loading a_1_001.mfrm subtracting b_1_001.mfrm", "b_1_001.mfrm", a},
        {"LOAD a_1_001.mfrm b_1_001.mfrm /SCALE=+n", "Loading a_1_001.mfrm adding b_1_001.mfrm",
         "b_1_001.mfrm", a},
        {"LOAD a_1_001.mfrm b_1_001.mfrm /SCALE=0.25", "Loading a_1_001.mfrm adding b_1_001.mfrm",
         "b_1_001.mfrm", a},
        // The frame in memory is handed on by its name.
        {"LOAD $frame $null", "Loading $frame", "", "$frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        frame_cmds_reset();
        status_lines.clear();
        calls.clear();
        ASSERT_EQ(run(LOAD_CMD, c.line), 0);
        ASSERT_EQ(status_lines.size(), 2U);
        EXPECT_EQ(status_lines[0], c.shown);
        EXPECT_EQ(status_lines[1], "");
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].name, c.name);
        EXPECT_EQ(calls[0].background, c.background);
        EXPECT_EQ(calls[0].quadrant, 0);
        EXPECT_EQ(calls[0].upper, 100);
    }
}

// The frame's full name (frames directory + name) reaches the display whole,
// however long; a name longer than 256 characters is refused, never cut into
// another name.  The frames directory is a logical name whose value may be
// as long as a value can be.
TEST_F(FrameCmdTest, LoadHandsOnTheWholeNameOrRefusesIt) {
    const std::string base = dir.path() + "/";
    const std::string file = "a_1_001.mfrm";
    system_config().frames_directory.set("TESTFRAMES:");
    for (const std::size_t length : {79u, 80u, 81u, 200u, 256u, 257u}) {
        SCOPED_TRACE(length);
        const std::size_t sub = length - base.size() - file.size() - 1;
        const std::string frames = base + std::string(sub, 'd') + "/";
        env_.set("TESTFRAMES", frames);
        calls.clear();
        pending_error_text_reset();
        const StatusCode status = run(LOAD_CMD, "LOAD " + file + " $null");
        if (length <= 256) {
            EXPECT_EQ(status, 0);
            ASSERT_EQ(calls.size(), 1U);
            EXPECT_EQ(calls[0].name, frames + file);
            EXPECT_EQ(calls[0].name.size(), length);
        } else {
            EXPECT_EQ(status, kFileNameTooLong);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(pending_error_text().str(), file_name_refusal(frames + file));
        }
    }
    // A name typed without its extension is measured with the ".mfrm" it
    // is opened with.
    for (const std::size_t length : {256u, 257u}) {
        SCOPED_TRACE(length);
        const std::string stem = "a_1_001";
        const std::size_t sub = length - base.size() - stem.size() - 5 - 1;
        const std::string frames = base + std::string(sub, 'd') + "/";
        env_.set("TESTFRAMES", frames);
        calls.clear();
        const StatusCode status = run(LOAD_CMD, "LOAD " + stem + " $null");
        EXPECT_EQ(status, length <= 256 ? 0 : kFileNameTooLong);
        EXPECT_EQ(calls.size(), length <= 256 ? 1U : 0U);
    }
}

TEST_F(FrameCmdTest, LoadSetsTheDisplayLimitsAndWidensTheFrame) {
    // The display leaves a 2-byte frame in memory.
    loaded = frame_header(512, 512, 2);
    std::vector<std::uint16_t> packed(512 * 512);
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<std::uint16_t>(i % 1000);
    std::memcpy(FrameImage.data(), packed.data(), packed.size() * 2);

    ASSERT_EQ(run(LOAD_CMD, "LOAD a_1_001.mfrm /DISPLAY=500 /OFFSET=2.5 /LOGSCALE"), 0);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].upper, 500);
    EXPECT_EQ(calls[0].offset, 2.5F);
    EXPECT_EQ(calls[0].log, 1);
    EXPECT_EQ(display_values().lower, 0);
    EXPECT_EQ(display_values().upper, 500);
    EXPECT_EQ(frame_memory().frame_invalid, 0);
    EXPECT_EQ(hdr_int(FrameHeader, kHdrNpixelb), 4);
    EXPECT_EQ(FrameImage[999], 999);
    EXPECT_EQ(FrameImage[1000], 0);
    EXPECT_EQ(FrameImage[512 * 512 - 1], (512 * 512 - 1) % 1000);
}

// A widening that stops part way (an overflow entry outside the image)
// leaves widened pixels under a 2-byte header: the frame memory is refused
// from then on.
TEST_F(FrameCmdTest, LoadWhoseWideningFailsLeavesTheFrameInvalid) {
    loaded = frame_header(512, 512, 2, 1);
    std::vector<std::uint16_t> packed(512 * 512, 7);
    packed[10] = 65535;
    std::memcpy(FrameImage.data(), packed.data(), packed.size() * 2);
    std::span<std::byte> table = frame_image_bytes().subspan(512 * 512 * 2, 16);
    overflow_entry_put(table, 0, {70000, 512 * 512 + 5});
    frame_memory().frame_invalid = 0;  // as the display leaves a frame it read

    EXPECT_NE(run(LOAD_CMD, "LOAD a_1_001.mfrm"), 0);
    EXPECT_EQ(frame_memory().frame_invalid, 1);
}

TEST_F(FrameCmdTest, FailedDisplayIsReturnedAndTheFrameStaysInvalid) {
    display_status = 2;
    EXPECT_EQ(run(LOAD_CMD, "LOAD missing_1_001.mfrm"), 2);
    EXPECT_EQ(frame_memory().frame_invalid, 1);
    EXPECT_EQ(display_values().upper, 100);  // the limits were not set
    ASSERT_FALSE(status_lines.empty());
    EXPECT_EQ(status_lines.back(), "");
}

// The merge uses the configured centre with its row turned: 1023 - 511.
TEST_F(FrameCmdTest, UseConfigMergesTheConfigurationIntoTheHeader) {
    SystemConfig& c = system_config();
    c.beam_x = 500.0F;
    c.beam_y = 511.0F;
    c.frame_size = 1024;
    c.distance_cm = 6.5F;
    c.user_name.set("operator");
    c.low_temperature.set("y");
    c.target.set("MO");
    c.current_kv = 45.0F;
    c.current_ma = 30.0F;
    c.monochromator.set("Ni filter");
    c.wavelength = 0.71073F;
    c.alpha1 = 0.70930F;
    c.alpha2 = 0.71359F;
    c.beta = 0.63229F;
    c.colour_table.set("rainbow.lut");
    // A 512 frame was in memory before: the panel is drawn with its size.
    frame_header_reset();
    FrameHeader = frame_header(512, 512, 4);

    ASSERT_EQ(run(LOAD_CMD, "LOAD a_1_001.mfrm /USE_CONFIG"), 0);
    EXPECT_EQ(hdr_pair(FrameHeader, kHdrCenter), (std::array<float, 2>{500.0F, 512.0F}));
    EXPECT_EQ(hdr_int(FrameHeader, kHdrLowtemp), 1);
    EXPECT_EQ(test::hdr_line(FrameHeader, 6), test::pad80("USER   :operator"));
    auto text = [](TextIn key) {
        FixedText<80> t;
        StatusCode st = -1;
        HDR_GET_TEXT(FrameHeader, key, t.span(), 0, st);
        EXPECT_EQ(st, 0) << key;
        return t.str();
    };
    auto reals = [](TextIn key, std::size_t n) {
        std::vector<float> v(n, -1.0F);
        StatusCode st = -1;
        HDR_GET_NUM(FrameHeader, key, std::span<float>(v), st);
        EXPECT_EQ(st, 0) << key;
        return v;
    };
    EXPECT_EQ(text(kHdrTarget), "MO");
    EXPECT_EQ(text(kHdrFilter), "Ni filter");
    EXPECT_EQ(text(kHdrLut), "rainbow.lut");
    EXPECT_EQ(reals(kHdrSourcek, 1), std::vector<float>{45.0F});
    EXPECT_EQ(reals(kHdrSourcem, 1), std::vector<float>{30.0F});
    EXPECT_EQ(reals(kHdrDistanc, 1), std::vector<float>{6.5F});
    EXPECT_EQ(reals(kHdrWavelen, 4),
              (std::vector<float>{0.71073F, 0.70930F, 0.71359F, 0.63229F}));
    EXPECT_EQ(calls.back().x, 256);
    EXPECT_EQ(panel_columns, std::vector<std::int32_t>{512});

    // The next LOAD does not merge unless asked again.
    ASSERT_EQ(run(LOAD_CMD, "LOAD a_1_001.mfrm"), 0);
    EXPECT_EQ(hdr_pair(FrameHeader, kHdrCenter), hdr_pair(loaded, kHdrCenter));
    EXPECT_EQ(panel_columns.size(), 1U);
}

// A LOAD form always starts with the merge box off.
TEST_F(FrameCmdTest, TheMergeBoxStartsOffInEveryForm) {
    ASSERT_EQ(run(LOAD_CMD, "LOAD a_1_001.mfrm /USE_CONFIG"), 0);
    EXPECT_EQ(load_settings().values[6].str(), "Y");
    std::string merge_shown;
    answer = [&](ParamDialogCall& call) {
        merge_shown = call.values[6].str();
        return -2;
    };
    ASSERT_EQ(run(LOAD_CMD, "LOAD", 0), 0);
    EXPECT_EQ(merge_shown, "N");
    EXPECT_EQ(dialogs, 1);
}

TEST_F(FrameCmdTest, LoadFormLayoutAndChoices) {
    const ParamLayout& l = load_form_layout();
    EXPECT_EQ(std::vector<std::int32_t>(l.order.begin(), l.order.end()),
              (std::vector<std::int32_t>{7, 0, 1, 5, 8, 2, 3, 4, 9, 6}));
    // The headings enclose 3, 3 and 1 fields.
    EXPECT_EQ(load_settings().types[7], 3);
    EXPECT_EQ(load_settings().types[9], 1);
    EXPECT_EQ(LOAD_CHOICES(), 0);
}

// ---- SAVE ---------------------------------------------------------------------------

TEST_F(FrameCmdTest, SaveRefusesWhenNoFrameIsInMemory) {
    EXPECT_EQ(run(SAVE_CMD, "SAVE out", 0), 1025);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(FrameCmdTest, SaveAddsTheFrameExtensionUnlessOldNamesAreOn) {
    struct Case {
        int old_names;
        std::string line;
        std::string file;
    };
    // A name that fills most of its 80-character field still gets the
    // whole extension.
    const std::string long_name = "long_" + std::string(66, 'x') + "_1_001";
    const Case cases[] = {
        {0, "SAVE out_1_001", "out_1_001.mfrm"},
        {0, "SAVE out_1_001.mpol", "out_1_001.mpol"},
        {0, "SAVE " + long_name, long_name + ".mfrm"},
        {1, "SAVE OUT1.001", "OUT1.001"},
        {1, "SAVE OUT2", "OUT2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        frame_name_settings().old_names = c.old_names;
        FrameHeader = frame_header(512, 512, 4);
        frame_memory().frame_invalid = 0;
        ASSERT_EQ(run(SAVE_CMD, c.line), 0);
        EXPECT_TRUE(dir.exists(c.file));
    }
}

// The next SAVE offers the name and title of the last save that worked.
TEST_F(FrameCmdTest, AFailedSaveKeepsTheValuesOfTheLastGoodOne) {
    FrameHeader = frame_header(512, 512, 4);
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(run(SAVE_CMD, "SAVE good_1_001 /TITLE=First"), 0);
    EXPECT_NE(run(SAVE_CMD, "SAVE \"" + dir / "no/such/bad_1_002" + "\" /TITLE=Second"), 0);
    EXPECT_EQ(save_settings().values[0].str(), "good_1_001");
    EXPECT_EQ(save_settings().values[1].str(), "First");
    EXPECT_TRUE(dir.exists("good_1_001.mfrm"));
}

// The title saved, and offered in the menu's form, is the frame's own unless
// one is typed, never the one typed for another frame; a frame without a
// title keeps its header as it is.  A frame saved over in command mode is
// noted as replaced.
TEST_F(FrameCmdTest, SaveKeepsTheFramesOwnTitleUnlessOneIsTyped) {
    auto own_title = [](std::string_view title) {
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrTitle, title, 0, st);
    };
    FrameHeader = frame_header(512, 512, 4);
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(run(SAVE_CMD, "SAVE a_1_001 /TITLE=\"AgBh standard\""), 0);
    ASSERT_EQ(run(SAVE_CMD, "SAVE b_1_001 /TITLE=\"Polymer 20 s\""), 0);
    EXPECT_TRUE(cmd_take_replaced().empty());

    own_title("AgBh standard");  // the frame a in memory again
    ASSERT_EQ(run(SAVE_CMD, "SAVE copy_1_001"), 0);
    EXPECT_EQ(title_of("copy_1_001.mfrm"), "AgBh standard");
    ASSERT_EQ(run(SAVE_CMD, "SAVE copy_1_001"), 0);
    EXPECT_EQ(cmd_take_replaced(), std::vector<std::string>{dir / "copy_1_001.mfrm"});

    std::string offered;
    answer = [&](ParamDialogCall& call) {
        offered = call.values[1].str();
        call.values[0].set("menu_1_001");
        return -2;
    };
    own_title("Polymer 20 s");
    EXPECT_EQ(run(SAVE_CMD, "SAVE", 0), 0);
    EXPECT_EQ(offered, "Polymer 20 s");
    EXPECT_EQ(title_of("menu_1_001.mfrm"), "Polymer 20 s");

    own_title("");
    ASSERT_EQ(run(SAVE_CMD, "SAVE untitled_1_001"), 0);
    EXPECT_EQ(title_of("untitled_1_001.mfrm"), "");
}

// A title typed in the form is recorded as it stands, one of Y or N too,
// and the recording replayed by a program that remembers nothing writes the
// frame with that title.
TEST_F(FrameCmdTest, ATitleFromTheFormReplaysAsRecorded) {
    int k = 0;
    for (const char* title : {"N", "Y", "Polymer 20 s"}) {
        SCOPED_TRACE(title);
        const std::string typed = "typed_1_00" + std::to_string(++k);
        const std::string again = "again_1_00" + std::to_string(k);
        FrameHeader = frame_header(512, 512, 4);
        frame_memory().frame_invalid = 0;
        answer = [title, typed](ParamDialogCall& call) {
            call.values[0].set(typed);
            call.values[1].set(title);
            return -2;
        };
        ASSERT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", " ", 0), 0);
        const StatusCode saved = run(SAVE_CMD, "SAVE");
        LOG_SCRIPT_CLOSE();
        ASSERT_EQ(saved, 0);
        ASSERT_EQ(title_of(typed + ".mfrm"), title);
        std::vector<std::string> script;
        std::ifstream in(dir / "rec.slm");
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l[0] != '!') script.push_back(l);
        ASSERT_EQ(script.size(), 1U);
        std::string line = script[0];
        ASSERT_NE(line.find(typed), std::string::npos) << line;
        line.replace(line.find(typed), typed.size(), again);
        frame_cmds_reset();
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrTitle, "Other", 0, st);
        answer = nullptr;
        dialogs = 0;
        ASSERT_EQ(run(SAVE_CMD, line), 0) << line;
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(title_of(again + ".mfrm"), title) << line;
    }
}

// A form offers the next free name of the series, and a name confirmed in
// the form over an existing file is asked about (command mode too: the
// question times out as no) rather than replaced; a typed name still
// replaces its file and says so.
TEST_F(FrameCmdTest, TheSaveFormOffersAFreeNameAndAsksBeforeReplacing) {
    FrameHeader = frame_header(64, 64, 4);
    frame_memory().frame_invalid = 0;
    msg_services().get_timeout = [](float& seconds) {
        seconds = 0.01F;
        return StatusCode{0};
    };
    ASSERT_EQ(run(SAVE_CMD, "SAVE agb_1_001 /TITLE=First"), 0);
    ASSERT_EQ(run(SAVE_CMD, "SAVE agb_1_002 /TITLE=Second"), 0);
    (void)cmd_take_replaced();
    save_settings().values[0].set("agb_1_001");

    for (const std::int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        std::string offered;
        answer = [&](ParamDialogCall& call) {
            offered = call.values[0].str();
            call.values[1].set("Replacing");
            return -2;  // confirmed as offered
        };
        save_settings().values[0].set("agb_1_001");
        EXPECT_EQ(run(SAVE_CMD, "SAVE", mode), 0);
        EXPECT_EQ(offered, "agb_1_003");
        ASSERT_TRUE(dir.exists("agb_1_003.mfrm"));
        std::filesystem::remove(dir / "agb_1_003.mfrm");

        answer = [&](ParamDialogCall& call) {
            call.values[0].set("agb_1_002");
            call.values[1].set("Replacing");
            return -2;
        };
        EXPECT_EQ(run(SAVE_CMD, "SAVE", mode), kInterruptedByUser);
        EXPECT_EQ(title_of("agb_1_002.mfrm"), "Second");
        EXPECT_TRUE(cmd_take_replaced().empty());
    }
    msg_services_reset();

    ASSERT_EQ(run(SAVE_CMD, "SAVE agb_1_002 /TITLE=Typed"), 0);
    EXPECT_EQ(title_of("agb_1_002.mfrm"), "Typed");
    EXPECT_EQ(cmd_take_replaced(), std::vector<std::string>{dir / "agb_1_002.mfrm"});
}

// A SAVE from the menu writes the native layout and shows no frame, whatever
// an earlier command-mode SAVE asked for.
TEST_F(FrameCmdTest, MenuSaveIgnoresParvenAndDisplay) {
    FrameHeader = frame_header(512, 512, 4);
    for (std::size_t i = 0; i < 512 * 512; ++i) FrameImage[i] = static_cast<std::int32_t>(i % 77);
    frame_memory().frame_invalid = 0;
    run(SAVE_CMD, "SAVE first_1_001 /PARVEN /DISPLAY=100");
    EXPECT_EQ(save_settings().values[2].str(), "Y");
    EXPECT_EQ(save_settings().numbers[3], 100.0F);
    EXPECT_NE(dir.read("first_1_001.mfrm").substr(0, 4), "FORM");

    std::int32_t fields = 0;
    answer = [&](ParamDialogCall& call) {
        fields = call.n;
        call.values[0].set("second_1_001");
        return -2;
    };
    EXPECT_EQ(run(SAVE_CMD, "SAVE", 0), 0);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(save_settings().values[2].str(), "N");
    EXPECT_EQ(save_settings().numbers[3], 0.0F);
    ASSERT_TRUE(dir.exists("second_1_001.mfrm"));
    EXPECT_EQ(dir.read("second_1_001.mfrm").substr(0, 4), "FORM");

    // What was saved reads back with the same pixels.
    HeaderBuffer h;
    StatusCode st = -1;
    const std::int32_t handle = FRA_OPEN(dir / "second_1_001.mfrm", " ", "OLD", h, st);
    ASSERT_EQ(st, 0);
    std::vector<std::byte> image(kFrameImageBytes);
    std::int32_t size = 0;
    FRA_READ_IMAGE(handle, image, h, size, st);
    ASSERT_EQ(st, 0);
    FRA_CLOSE(handle, st);
    std::vector<std::byte> work(8454144);
    FRA_EXP32(image, h, work, st);
    ASSERT_EQ(st, 0);
    std::vector<std::int32_t> pixels(512 * 512);
    std::memcpy(pixels.data(), image.data(), pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], FrameImage[i]) << i;
}

// ---- FRAME_INFO ------------------------------------------------------------------

TEST_F(FrameCmdTest, FrameInfoItemReadsTheHeaderAndShowsNothing) {
    HeaderBuffer h = frame_header(512, 512, 4);
    FrameHeader = h;
    EXPECT_EQ(run(FRAME_INFO_CMD, "FRAME_INFO $FRAME /ITEM=TITLE /RECORD=1 /VALUE=x"), 0);
    // A missing file is the open's failure.
    EXPECT_EQ(run(FRAME_INFO_CMD, "FRAME_INFO nothing_1_001.mfrm /ITEM=TITLE /RECORD=1 /VALUE=x"),
              2);
}

TEST_F(FrameCmdTest, ListCallbackKeepsTheLine) {
    FixedText<256> keep;
    FixedText<256> message;
    std::int32_t reject = 7;
    FRA_LIST_CALLBACK(3, "before", "TITLE  :edited", keep.span(), message.span(), reject);
    EXPECT_EQ(keep.str(), "TITLE  :edited");
    EXPECT_EQ(reject, 0);
}

// The header dialog on a screen.
class FrameInfoShowTest : public FrameCmdTest {
protected:
    class Glyphs : public GlyphProvider {
    public:
        void glyph(unsigned char, int, bool, std::span<std::uint8_t>) override {}
    };
    void SetUp() override {
        FrameCmdTest::SetUp();
        vlib_reset();
        screen_areas_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<Glyphs>());
        StatusCode status = -1;
        WIN_CREATE_ALL(status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        vlib_reset();
        screen_areas_reset();
        FrameCmdTest::TearDown();
    }
    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
};

// "$FRAME" shows the frame in memory even while it is marked invalid; what
// is edited never reaches the header.
TEST_F(FrameInfoShowTest, ShowsTheHeaderInMemoryAndKeepsIt) {
    FrameHeader = frame_header(512, 512, 4);
    const HeaderBuffer before = FrameHeader;
    ASSERT_EQ(frame_memory().frame_invalid, 1);
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "Frame Header (shown only, edits are not kept):  $frame");
        EXPECT_NE(e.text().find("NROWS  :       512"), std::string::npos);
        e.type('Z');
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(FRAME_INFO_CMD, "FRAME_INFO $frame", 0), 0);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(FrameHeader, before);
    // What was typed is said to be dropped.
    EXPECT_EQ(cmd_pending_notice(), "The frame header was not changed: FRAME_INFO only shows it");
}

TEST_F(FrameInfoShowTest, CancelInMenuModeIsAnInterruption) {
    // A frame file written by SAVE.
    FrameHeader = frame_header(512, 512, 4);
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(run(SAVE_CMD, "SAVE shown_1_001 /TITLE=\"On file\""), 0);
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_NE(e.text().find("TITLE  :On file"), std::string::npos);
        e.press(kEdButtonCancel);
    });
    EXPECT_EQ(run(FRAME_INFO_CMD, "FRAME_INFO shown_1_001.mfrm", 0), 1029);
    EXPECT_TRUE(host.errors.empty());
}

// A file of the old binary layout shows the text header converted from it.
TEST_F(FrameInfoShowTest, OldLayoutFileShowsTheConvertedHeader) {
    FrameHeader = frame_header(512, 512, 4);
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(run(SAVE_CMD, "SAVE old_1_001 /PARVEN /TITLE=\"Old layout\""), 0);
    ASSERT_NE(dir.read("old_1_001.mfrm").substr(0, 4), "FORM");
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "Frame Header (shown only, edits are not kept):  old_1_001.mfrm");
        EXPECT_NE(e.text().find("FORMAT :"), std::string::npos);
        EXPECT_NE(e.text().find("NROWS  :       512"), std::string::npos);
        EXPECT_NE(e.text().find("NCOLS  :       512"), std::string::npos);
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(FRAME_INFO_CMD, "FRAME_INFO old_1_001.mfrm", 0), 0);
    EXPECT_EQ(host.remaining(), 0U);
    EXPECT_TRUE(host.errors.empty());
}

// An incomplete /ITEM set asks ENTER/ESC: ESC ends with 1029, ENTER goes on
// (the header is read and, with an item, not shown).
TEST_F(FrameInfoShowTest, IncompleteItemQualifiersAsk) {
    FrameHeader = frame_header(512, 512, 4);
    struct Case {
        const char* line;
        const char* message;
        int answer;
        StatusCode status;
        bool shown;  // the header dialog follows (no item name)
    };
    const Case cases[] = {
        {"FRAME_INFO $FRAME /ITEM=", "/ITEM= requires a value", kDlgCancel, 1029, false},
        {"FRAME_INFO $FRAME /ITEM=", "/ITEM= requires a value", kDlgOk, 0, true},
        {"FRAME_INFO $FRAME /ITEM=TITLE", "/ITEM= requires /RECORD=", kDlgCancel, 1029, false},
        {"FRAME_INFO $FRAME /ITEM=TITLE", "/ITEM= requires /RECORD=", kDlgOk, 0, false},
        {"FRAME_INFO $FRAME /ITEM=TITLE /RECORD=1", "/ITEM= requires /VALUE=", kDlgCancel, 1029,
         false},
        {"FRAME_INFO $FRAME /ITEM=TITLE /RECORD=1", "/ITEM= requires /VALUE=", kDlgOk, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.expect_message_box(MessageBoxType::ok_cancel, c.answer, c.message);
        if (c.shown) host.expect_edit_text([](TextEditor& e) { e.press(kEdButtonOk); });
        EXPECT_EQ(run(FRAME_INFO_CMD, c.line, 0), c.status);
        EXPECT_EQ(host.remaining(), 0U);
    }
    EXPECT_TRUE(host.errors.empty());
}

// ---- Configuration records ---------------------------------------------------------

TEST_F(FrameCmdTest, LoadAndSaveRecordsRoundTrip) {
    const std::string file = dir / "cfg._sc";
    StatusCode st = 0;
    load_settings().values[0].set("mine_1_001");
    load_settings().values[3].set("+n");
    save_settings().values[1].set("A title");
    save_settings().values[2].set("Y");
    CFG_OPEN(file, " ", "NEW", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(LOAD_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(SAVE_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(st);

    frame_cmds_reset();
    CFG_OPEN(file, " ", "OLD", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(LOAD_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(SAVE_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(st);
    EXPECT_EQ(load_settings().values[0].str(), "mine_1_001");
    EXPECT_EQ(load_settings().values[3].str(), "+n");
    EXPECT_EQ(load_settings().numbers[1], 100.0F);
    EXPECT_EQ(save_settings().values[1].str(), "A title");
    EXPECT_EQ(save_settings().numbers[2], 1.0F);
}

}  // namespace
}  // namespace drav
