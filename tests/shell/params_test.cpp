// The parameter routine and the command support routines.
#include <gtest/gtest.h>
#include <sstream>
#include <filesystem>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/project_info.h"
#include "settings/system_config.h"
#include "display/display_state.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/grammar.h"
#include "settings/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/unattended.h"
#include "support/test_files.h"

namespace drav::test {
namespace {

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        dialogs = 0;
        titles.clear();
        dialog_answer = -2;
        dialog_edit = nullptr;
        slam_reset();
        slam_set_sources(&src);
        cmd_services_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        pending_error_text_reset();
        system_config_reset();
        project_info_reset();
        display_state_reset();
        frame_header_reset();
        run_mode_flags_reset();
        cmd_services().log_write = [this](TextIn text, std::int32_t with_date) {
            log.push_back((with_date != 0 ? "[date]" : "") + std::string(text_trim(text)));
            return 0;
        };
        param_dialog_hook() = [this](ParamDialogCall& call) {
            ++dialogs;
            titles.push_back(std::string(text_trim(call.title)));
            shown.clear();
            for (auto& v : call.values) shown.push_back(v.str());
            if (dialog_edit) dialog_edit(call);
            return dialog_answer;
        };
    }
    void TearDown() override {
        slam_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        system_config_reset();
    }

    // Cut a command line as the command loop does.
    // One real qualifier the form asks for, between lo and hi.
    static ParamTable<1> real_qualifier(const char* name, const char* label, float lo, float hi) {
        ParamTable<1> t;
        t.names[0].set(name);
        t.labels[0].set(label);
        t.types[0] = kParamReal;
        t.flags[0] = kParamAsk;
        t.minima[0] = lo;
        t.maxima[0] = hi;
        return t;
    }
    void command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        int position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        ASSERT_EQ(st, 0);
    }

    MemorySlamSources src;
    std::vector<std::string> log;
    int dialogs = 0;
    std::vector<std::string> titles;
    std::vector<std::string> shown;
    std::int32_t dialog_answer = -2;
    std::function<void(ParamDialogCall&)> dialog_edit;
};

// A block of three: "$1" a real 0..3600 (ask), "/FILE" a required text,
// "/APPEND" a switch.
struct Block3 {
    ParamTable<3> t;
    Block3(std::int32_t kind1 = kParamReal, std::int32_t flags1 = kParamAsk) {
        t.names = {FixedText<16>("$1"), FixedText<16>("/FILE"), FixedText<16>("/APPEND")};
        t.labels = {FixedText<32>("Seconds"), FixedText<32>("File"), FixedText<32>("Append")};
        t.types = {kind1, kParamText, kParamTextYesNo};
        t.flags = {flags1, kParamRequired, 0};
        t.minima = {-1.0F, 0.0F, 0.0F};
        t.maxima = {3600.0F, 0.0F, 0.0F};
        t.values = {FixedText<80>("10"), FixedText<80>("old._lg"), FixedText<80>("N")};
        t.numbers = {10.0F, 0.0F, 0.0F};
    }
};

struct CollectCase {
    const char* line;
    std::int32_t mode;
    std::int32_t kind1;
    std::int32_t flags1;
    StatusCode status;   // with a confirming dialog
    int dialogs;
    const char* message;  // PendingErrorText on -1
};

TEST_F(ParamsTest, CollectingDecidesBetweenValuesErrorsAndTheDialog) {
    const CollectCase cases[] = {
        // Everything given and valid: no dialog in either mode.
        {"LOGFILE 20 /FILE=a", 1, kParamReal, kParamAsk, 0, 0, ""},
        {"LOGFILE 20 /FILE=a", 0, kParamReal, kParamAsk, 0, 0, ""},
        // An absent "ask" parameter opens the dialog in both modes.
        {"LOGFILE /FILE=a", 1, kParamReal, kParamAsk, 0, 1, ""},
        {"LOGFILE /FILE=a", 0, kParamReal, kParamAsk, 0, 1, ""},
        // Absent without "ask": no dialog.
        {"LOGFILE /FILE=a", 1, kParamReal, kParamRequired, 0, 0, ""},
        // Not a number.
        {"LOGFILE abc /FILE=a", 1, kParamReal, kParamAsk, -1, 0,
         "Seconds ($1): \"abc\" is not a number"},
        {"LOGFILE abc /FILE=a", 0, kParamReal, kParamAsk, 0, 1, ""},
        // Time kind reads h:m:s and is range-checked.
        {"LOGFILE 0:30 /FILE=a", 1, kParamTime, kParamAsk, 0, 0, ""},
        {"LOGFILE 2:00:00 /FILE=a", 1, kParamTime, kParamAsk, -1, 0,
         "Seconds ($1): 2:00:00 given, allowed range is -1 to 3600"},
        // Out of range.
        {"LOGFILE 4000 /FILE=a", 1, kParamReal, kParamAsk, -1, 0,
         "Seconds ($1): 4000 given, allowed range is -1 to 3600"},
        {"LOGFILE 4000 /FILE=a", 0, kParamReal, kParamAsk, 0, 1, ""},
        // A required qualifier given empty.
        {"LOGFILE 20 /FILE=", 1, kParamReal, kParamAsk, -1, 0, "/FILE=: value is missing."},
        {"LOGFILE 20 /FILE=", 0, kParamReal, kParamAsk, 0, 1, ""},
        // Text codes are no numbers; numeric codes are.
        {"LOGFILE @A /FILE=a", 1, kParamReal, kParamAsk, -1, 0,
         "Seconds ($1): \"@A\" (\"\") is not a number"},
        {"LOGFILE @C /FILE=a", 1, kParamReal, kParamAsk, 0, 0, ""},
    };
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " mode " + std::to_string(c.mode));
        SetUp();
        command(c.line);
        Block3 b(c.kind1, c.flags1);
        ParamBlock block = b.t.block();
        StatusCode status = 99;
        CMD_GET_PARAMS(c.mode, block, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(dialogs, c.dialogs);
        if (c.status == -1) {
            EXPECT_EQ(pending_error_text().str(), c.message);
            EXPECT_TRUE(log.empty());
            // A failed command leaves the remembered values.
            EXPECT_EQ(b.t.values[0].str(), "10");
            EXPECT_EQ(b.t.values[1].str(), "old._lg");
        } else {
            EXPECT_FALSE(log.empty());
        }
    }
}

// The log names the mode that ran: the verb with the option its qualifier
// chose ("INTEGRATE /CHI"), not the verb alone; a verb that chose no
// option, or another verb than the one that chose last, is logged bare.
TEST_F(ParamsTest, TheLogNamesTheVerbWithTheOptionThatRan) {
    const std::array<OptionMenuRow, 3> rows{{
        {"", "Exit", "Return"}, {"/CHI", "Chi", "Chi"}, {"/2THETA", "2-Theta", "Two-theta"}}};
    const struct {
        const char* line;
        bool chooses;   // the line goes through the option menu first
        const char* logged;
    } cases[] = {
        {"INTEGRATE /CHI 5 /FILE=a", true, "INTEGRATE /CHI"},
        {"INTEGRATE 5 /FILE=a /2THETA", true, "INTEGRATE /2THETA"},
        {"LOGFILE 5 /FILE=a", false, "LOGFILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.clear();
        command(c.line);
        if (c.chooses) {
            const OptionMenu menu = option_menu_make("INTEGRATE", rows);
            EXPECT_GE(option_menu_qualifier(menu), 2);
        }
        Block3 b;
        ParamBlock block = b.t.block();
        StatusCode status = 99;
        CMD_GET_PARAMS(1, block, status);
        ASSERT_EQ(status, 0);
        ASSERT_GE(log.size(), 3U);
        EXPECT_EQ(log[2], c.logged);
    }
}

TEST_F(ParamsTest, QualifierMessagesNameTheQualifier) {
    ParamTable<1> t = real_qualifier("/TIME", "Time", 0.0F, 1.0e-6F);
    command("WAIT /TIME=xyz");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pending_error_text().str(), "Time (/TIME): \"xyz\" is not a number");

    command("WAIT /TIME=5");
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pending_error_text().str(), "Time (/TIME): 5 given, allowed range is 0 to 1e-06");
}

// A remembered number outside the limits in force (a settings file's
// timeout of 99 where 30 is the most) is brought to the nearer limit and
// written as people write it, as the form, the settings file and the
// recording then show it; a limit named in a refusal likewise.
TEST_F(ParamsTest, NumbersBroughtToALimitAreWrittenAsPeopleWriteThem) {
    struct Case {
        float lo, hi;
        const char* remembered;
        const char* taken;
    };
    const Case cases[] = {
        {0.0F, 30.0F, "99", "30"},          {0.0F, 100.0F, "500", "100"},
        {1.0F, 1.0e6F, "2e6", "1000000"},   {0.05F, 65535.0F, "0.001", "0.05"},
        {-360.0F, 360.0F, "-400", "-360"},  {0.0F, 255255255.0F, "3e8", "255255248"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        ParamTable<1> t = real_qualifier("/X", "X", c.lo, c.hi);
        t.values[0].set(c.remembered);
        command("WAIT");
        ParamBlock block = t.block();
        StatusCode status = 99;
        CMD_GET_PARAMS(1, block, status);
        ASSERT_EQ(status, 0) << pending_error_text().str();
        EXPECT_EQ(t.values[0].str(), c.taken);
    }
    ParamTable<1> t = real_qualifier("/MINCPS", "Minimum cps", 0.0F, 1.0e6F);
    command("WAIT /MINCPS=2000000");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(pending_error_text().str(), "Minimum cps (/MINCPS): 2000000 given, allowed range is 0 to 1000000");
}

// A form's list entry of a number and its meaning, as a recorded script
// writes the entry picked, gives the number; a text that does not begin
// with a number and a blank is still refused.
TEST_F(ParamsTest, AListEntryAsARecordedScriptWritesItGivesItsNumber) {
    struct Case {
        const char* line;
        StatusCode status;
        float number;
    };
    const Case cases[] = {
        {"INTEGRATE /NORMAL=\"5 - Bin normalized\"", 0, 5.0F},
        {"INTEGRATE /NORMAL=\"3 = Upper Left\"", 0, 3.0F},
        {"INTEGRATE /NORMAL=\"4 Upper right\"", 0, 4.0F},
        {"INTEGRATE /NORMAL=2", 0, 2.0F},
        {"INTEGRATE /NORMAL=\"five - x\"", -1, 0.0F},
        {"INTEGRATE /NORMAL=\"5-x\"", -1, 0.0F},
        {"INTEGRATE /NORMAL=\"9 - out of range\"", -1, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParamTable<1> t = real_qualifier("/NORMAL", "Normalize", 0.0F, 6.0F);
        command(c.line);
        ParamBlock block = t.block();
        StatusCode status = 99;
        CMD_GET_PARAMS(1, block, status);
        EXPECT_EQ(status, c.status) << pending_error_text().str();
        if (c.status == 0) {
            EXPECT_EQ(t.numbers[0], c.number);
        }
    }
}

TEST_F(ParamsTest, GeneralNumberFormat) {
    EXPECT_EQ(detail::param_general_number(3600.0F), "3600.000    ");
    EXPECT_EQ(detail::param_general_number(-1.0F), "-1.000000    ");
    EXPECT_EQ(detail::param_general_number(0.1F), "0.1000000    ");
    EXPECT_EQ(detail::param_general_number(1.0e-6F), "0.1000000E-05");
    EXPECT_EQ(detail::param_general_number(1.0e8F), "0.1000000E+09");
    EXPECT_EQ(detail::param_general_number(9999999.0F), "9999999.    ");
}

TEST_F(ParamsTest, ValuesSwitchesAndLogWithoutDialog) {
    command("LOGFILE 20 /FILE=new._lg /APPEND");
    Block3 b;
    ParamBlock block = b.t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(b.t.values[0].str(), "20");
    EXPECT_FLOAT_EQ(b.t.numbers[0], 20.0F);
    EXPECT_EQ(b.t.given[0], 2);
    EXPECT_EQ(b.t.values[1].str(), "new._lg");
    EXPECT_EQ(b.t.given[1], 1);
    EXPECT_EQ(b.t.values[2].str(), "Y");
    EXPECT_FLOAT_EQ(b.t.numbers[2], 1.0F);
    const std::vector<std::string> expected = {
        "!" + std::string(52, '='), "[date]", "LOGFILE", "      $1=20", "      /FILE=new._lg",
        "      /APPEND=Y"};
    EXPECT_EQ(log, expected);

    command("LOGFILE 20 /FILE=new._lg");
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(b.t.values[2].str(), "N");
    EXPECT_FLOAT_EQ(b.t.numbers[2], 0.0F);
}

// A switch given with a value means what the value says; a value that is
// neither yes nor no is a parameter error naming the qualifier (command
// mode) or opens the dialog (menu mode).  The log records the decision, and
// the recording writes the switch back as a replayable command.
TEST_F(ParamsTest, SwitchValuesMeanYesOrNo) {
    struct Case {
        const char* qualifier;  // as typed after "/APPEND"
        const char* value;      // "Y", "N", or "" for an error
    };
    const Case cases[] = {
        {"", "Y"},        {"=Y", "Y"},      {"=yes", "Y"},  {"=1", "Y"},     {"=True", "Y"},
        {"=", "Y"},       {"=N", "N"},      {"=no", "N"},   {"=0", "N"},     {"=FALSE", "N"},
        {"=n", "N"},      {"=MAYBE", ""},   {"=2", ""},     {"=YESS", ""},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("LOGFILE 20 /FILE=a /APPEND") + c.qualifier;
        for (std::int32_t mode : {1, 0}) {
            SCOPED_TRACE(line + " mode " + std::to_string(mode));
            SetUp();
            command(line);
            Block3 b;
            b.t.values[2].set(std::string_view(c.value) == "Y" ? "N" : "Y");
            ParamBlock block = b.t.block();
            StatusCode status = 99;
            CMD_GET_PARAMS(mode, block, status);
            if (*c.value == '\0') {
                if (mode != 0) {
                    EXPECT_EQ(status, -1);
                    EXPECT_EQ(pending_error_text().str(),
                              "/APPEND" + std::string(c.qualifier) + ": value must be Y or N.");
                    EXPECT_EQ(dialogs, 0);
                } else {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(dialogs, 1);
                }
                continue;
            }
            ASSERT_EQ(status, 0);
            EXPECT_EQ(dialogs, 0);
            EXPECT_EQ(b.t.values[2].str(), c.value);
            EXPECT_FLOAT_EQ(b.t.numbers[2], *c.value == 'Y' ? 1.0F : 0.0F);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), std::string("      /APPEND=") + c.value);
        }
    }
}

TEST_F(ParamsTest, EmptyBlockLogsTheHeadingOnly) {
    command("ABOUT");
    ParamBlock block;
    StatusCode status = 5;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[2], "ABOUT");
}

TEST_F(ParamsTest, DialogGetsStagedValuesAndCancelKeepsTheBlock) {
    command("LOGFILE /FILE=staged._lg /APPEND");
    Block3 b;
    ParamBlock block = b.t.block();
    dialog_answer = -1;
    dialog_edit = [](ParamDialogCall& call) { call.values[0].set("99"); };
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, kParamCancelled);
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[1], "staged._lg");
    EXPECT_EQ(shown[2], "Y");  // the switch as typed
    EXPECT_EQ(b.t.values[0].str(), "10");
    EXPECT_EQ(b.t.values[1].str(), "old._lg");
    EXPECT_FALSE(log.empty());  // still logged
    EXPECT_EQ(titles[0], "LOGFILE Options");

    // Confirmed: the dialog's values are taken.
    dialog_answer = -2;
    CMD_SET_DIALOG_TITLE("Log file");
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(b.t.values[0].str(), "99");
    EXPECT_EQ(b.t.values[1].str(), "staged._lg");
    EXPECT_EQ(titles[1], "Log file");
    // The title lasts for one call.
    EXPECT_TRUE(param_routine_state().dialog_title.str().empty());
}

// A switch typed on a command whose dialog opens sets its box before the
// dialog shows; absent, the box shows the value used last.  What the dialog
// holds when confirmed is taken, a cancel keeps the block; a box that a form
// shows disabled keeps the value its command gave it.
TEST_F(ParamsTest, ATypedSwitchOpensTheDialogAsTyped) {
    struct Case {
        const char* line;  // "$1" missing: the dialog opens
        const char* kept;  // the value used last
        std::int32_t style;  // of the switch in a form; -1 a prompt list
        const char* shown;
    };
    const Case cases[] = {
        {"LOGFILE /FILE=a /APPEND", "N", -1, "Y"},
        {"LOGFILE /FILE=a /APPEND=Y", "N", -1, "Y"},
        {"LOGFILE /FILE=a /APPEND=no", "Y", -1, "N"},
        {"LOGFILE /FILE=a", "Y", -1, "Y"},
        {"LOGFILE /FILE=a", "N", -1, "N"},
        {"LOGFILE /FILE=a /APPEND", "N", kFormCheckBox, "Y"},
        {"LOGFILE /FILE=a /APPEND=N", "Y", kFormCheckBox, "N"},
        {"LOGFILE /FILE=a", "Y", kFormCheckBox, "Y"},
        {"LOGFILE /FILE=a /APPEND=N", "Y", kFormCheckBox + 32, "Y"},
        {"LOGFILE /FILE=a /APPEND", "N", kFormCheckBox + 32, "N"},
    };
    for (const Case& c : cases) {
        for (const std::int32_t answer : {-1, -2}) {
            SCOPED_TRACE(std::string(c.line) + " style " + std::to_string(c.style) + " answer " +
                         std::to_string(answer));
            SetUp();
            dialog_answer = answer;
            float opened_with = -1.0F;
            dialog_edit = [&](ParamDialogCall& call) { opened_with = call.numbers[2]; };
            command(c.line);
            Block3 b;
            b.t.values[2].set(c.kept);
            b.t.numbers[2] = *c.kept == 'Y' ? 1.0F : 0.0F;
            ParamBlock block = b.t.block();
            StatusCode status = 99;
            const std::array<std::int32_t, 3> rows{0, 1, 2};
            const std::array<std::int32_t, 3> styles{kFormEdit, kFormEdit, c.style};
            const std::array<std::int32_t, 3> widths{};
            const ParamLayout layout{rows, styles, widths, {}};
            if (c.style < 0) {
                CMD_GET_PARAMS(1, block, status);
            } else {
                CMD_GET_PARAMS_FORM(1, block, layout, 60, nullptr, status);
            }
            ASSERT_EQ(dialogs, 1);
            ASSERT_EQ(shown.size(), 3U);
            EXPECT_EQ(shown[2], c.shown);
            EXPECT_FLOAT_EQ(opened_with, *c.shown == 'Y' ? 1.0F : 0.0F);
            EXPECT_EQ(b.t.values[2].str(), answer == -1 ? c.kept : c.shown);
            EXPECT_EQ(status, answer == -1 ? kParamCancelled : 0);
        }
    }
    // The dialog's value wins over the typed one.
    SetUp();
    command("LOGFILE /FILE=a /APPEND");
    dialog_edit = [](ParamDialogCall& call) {
        call.values[2].set("N");
        call.numbers[2] = 0.0F;
    };
    Block3 b;
    ParamBlock block = b.t.block();
    StatusCode status = 99;
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown[2], "Y");
    EXPECT_EQ(b.t.values[2].str(), "N");
    EXPECT_FLOAT_EQ(b.t.numbers[2], 0.0F);
}

TEST_F(ParamsTest, DialogFailureIsReturnedNotSuccess) {
    dialog_answer = kNotAvailableYet;
    command("LOGFILE /FILE=a");
    Block3 b;
    ParamBlock block = b.t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(status, kNotAvailableYet);
    EXPECT_EQ(b.t.values[1].str(), "old._lg");
}

TEST_F(ParamsTest, AtCodesInParameters) {
    cmd_services().read_angles = [](AtAxisPositions& a, StatusCode& st) {
        a = {10.5F, 5.25F, 0, 0, 1.0F, 2.0F, 3.0F, 0};
        st = 0;
    };
    cmd_services().get_distance = [](float&, StatusCode& st) { st = 42; };
    system_config().distance_cm = 15.5F;
    CRYST_SET_PROJNAME("proj01");
    ParamTable<4> t;
    t.names = {FixedText<16>("$1"), FixedText<16>("$2"), FixedText<16>("$3"), FixedText<16>("$4")};
    t.types = {kParamReal, kParamReal, kParamText, kParamText};
    t.flags = {kParamAsk, kParamAsk, kParamAsk, kParamAsk};
    t.minima = {-100, -100, 0, 0};
    t.maxima = {100, 100, 0, 0};
    command("X @1 @9 @p @z");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(t.values[0].str(), "10.500");
    EXPECT_FLOAT_EQ(t.numbers[0], 10.5F);
    EXPECT_EQ(t.values[1].str(), "15.500");  // the configured distance
    EXPECT_FLOAT_EQ(t.numbers[1], 15.5F);
    EXPECT_EQ(t.values[2].str(), "proj01");  // no frame displayed: the project
    EXPECT_EQ(t.values[3].str(), "@z");      // unknown codes stay
    EXPECT_EQ(t.given[0], 2);
    EXPECT_EQ(t.given[2], 2);
}

TEST_F(ParamsTest, HeaderTextCodeWithoutFrameReturnsTheHeaderStatus) {
    ParamTable<1> t;
    t.names[0].set("$1");
    t.flags[0] = kParamAsk;
    command("X @A");
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(1, block, status);
    FixedText<80> text;
    StatusCode header = 0;
    HDR_GET_TEXT(FrameHeader, kHdrTarget, text.span(), 0, header);
    EXPECT_NE(header, 0);  // a blank header has no TARGET item
    EXPECT_EQ(status, header);
}

// One input file entry, asked, that remembers "old_1_001.mfrm".
ParamTable<1> frame_entry() {
    ParamTable<1> t;
    t.names[0].set("$1");
    t.labels[0].set("Frame");
    t.types[0] = kParamInputFile;
    t.flags[0] = kParamAsk;
    t.values[0].set("old_1_001.mfrm");
    return t;
}

TEST_F(ParamsTest, FileChooserAfterTheDialog) {
    system_config().frames_directory.set("C:\\frames\\");
    std::vector<std::string> starts;
    int calls = 0;
    cmd_services().file_dialog = [&](TextOut start, TextIn, TextIn, int mode, TextOut file,
                                     StatusCode& st) {
        starts.push_back(std::string(text_trim(TextIn(start.data(), start.size()))));
        EXPECT_EQ(mode, 1);
        ++calls;
        st = 0;
        if (calls == 1) return -1;  // cancelled: back to the dialog
        text_set(file, "C:\\frames\\run_01.mfrm");
        return 0;
    };
    ParamTable<1> t = frame_entry();
    t.values[0].set("*.mfrm");
    command("LOAD");
    ParamBlock block = t.block();
    int shown_dialogs = 0;
    dialog_edit = [&](ParamDialogCall&) { ++shown_dialogs; };
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(shown_dialogs, 3);  // first, after the cancelled chooser, after the choice
    // Chosen in the frames directory: stored without it.
    EXPECT_EQ(t.values[0].str(), "run_01.mfrm");
}

// The form's file button puts "*" in the field; a chooser cancelled then
// gives the field back what it held.  A path chosen longer than the field is
// taken whole only where the caller keeps whole names.
TEST_F(ParamsTest, ACancelledChooserKeepsTheField) {
    int calls = 0;
    cmd_services().file_dialog = [&](TextOut, TextIn, TextIn, int, TextOut, StatusCode& st) {
        ++calls;
        st = 0;
        return -1;
    };
    ParamTable<1> t = frame_entry();
    command("LOAD");
    ParamBlock block = t.block();
    std::vector<std::string> fields;
    dialog_edit = [&](ParamDialogCall& call) {
        fields.push_back(call.values[0].str());
        if (fields.size() == 1) call.values[0].set("*");  // the file button
    };
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.values[0].str(), "old_1_001.mfrm");
    EXPECT_EQ(fields, (std::vector<std::string>{"old_1_001.mfrm", "old_1_001.mfrm"}));

    // A path chosen that the field cannot hold is not taken cut: the field
    // keeps what it held.
    const std::string long_path = "/data/" + std::string(100, 'a') + "/t_1_001.mfrm";
    cmd_services().file_dialog = [&](TextOut, TextIn, TextIn, int, TextOut file, StatusCode& st) {
        ++calls;
        st = 0;
        text_set(file, long_path);
        return 0;
    };
    fields.clear();
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(t.values[0].str(), "old_1_001.mfrm");

    // Where the caller keeps whole names it is taken whole; the form shows
    // it shortened.
    block = t.block_with_whole_names();
    fields.clear();
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fields, (std::vector<std::string>{"old_1_001.mfrm", "t_1_001.mfrm"}));
    EXPECT_EQ(param_text(t, 0), long_path);

    // A name pasted into the form's field comes back whole from the dialog.
    const std::string pasted = "/other/" + std::string(150, 'b') + "/p_1_001.mfrm";
    dialog_edit = [&](ParamDialogCall& call) {
        ASSERT_EQ(call.whole.size(), 1U);
        call.whole[0] = pasted;
        call.values[0].set("p_1_001.mfrm");
    };
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(param_text(t, 0), pasted);
}

// A file name typed (on the command line, in a script) longer than the 80
// characters of the value arrives whole where the caller keeps whole names;
// elsewhere, and for a value that is no file name, it is refused with the
// limit named.  Never cut.
TEST_F(ParamsTest, ALongFileNameArrivesWholeOrIsRefused) {
    struct Row {
        std::size_t length;
        bool fits_value;
    };
    const std::vector<Row> rows = {{79, true}, {80, true}, {81, false}, {120, false},
                                   {255, false}, {256, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        std::string path = "/data/";
        while (path.size() + 11 < r.length) path += 'd';
        path += "/t_1_1.mfrm";
        ASSERT_EQ(path.size(), r.length);
        auto table = [] {
            ParamTable<3> t;
            t.names = {FixedText<16>("$1"), FixedText<16>("/TITLE"), FixedText<16>("/OUT")};
            t.labels = {FixedText<32>("Frame"), FixedText<32>("Title"), FixedText<32>("Output")};
            t.types = {kParamInputFile, kParamText, kParamTextYesNo};
            t.flags = {kParamAsk, kParamRequired, kParamRequired | kParamFileName};
            t.values = {FixedText<80>("old_1_001.mfrm"), FixedText<80>("old title"),
                        FixedText<80>("$SCREEN")};
            return t;
        };

        // Kept whole by a caller that reads whole names: a file entry, and a
        // text entry that names a file.
        const struct {
            std::string line;
            std::size_t entry;
        } keeping[] = {{"LOAD \"" + path + "\"", 0}, {"LOAD x /OUT=\"" + path + "\"", 2}};
        ParamTable<3> t;
        ParamBlock block;
        StatusCode status = 0;
        for (const auto& c : keeping) {
            SCOPED_TRACE(c.line);
            t = table();
            command(c.line);
            block = t.block_with_whole_names();
            CMD_GET_PARAMS(1, block, status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(param_text(t, c.entry), path);
            EXPECT_EQ(t.values[c.entry].str(), r.fits_value ? path : "t_1_1.mfrm");
            EXPECT_EQ(t.whole[c.entry], r.fits_value ? "" : path);
            // The value shown is typed over by another: the whole name no longer counts.
            t.values[c.entry].set("other_1_001.mfrm");
            EXPECT_EQ(param_text(t, c.entry), "other_1_001.mfrm");
        }

        // Refused by a caller that reads the values alone, and, for a text
        // that is no file name, by either.
        const struct {
            std::string line;
            bool whole_names;
            std::size_t entry;
            const char* old;
            const char* refusal;
        } refusing[] = {
            {"LOAD \"" + path + "\"", false, 0, "old_1_001.mfrm",
             "Frame ($1): longer than the 80 characters it may hold"},
            {"LOAD x /TITLE=\"" + path + "\"", true, 1, "old title",
             "Title (/TITLE): longer than the 80 characters it may hold"},
            {"LOAD x /OUT=\"" + path + "\"", false, 2, "$SCREEN",
             "Output (/OUT): longer than the 80 characters it may hold"},
        };
        for (const auto& c : refusing) {
            SCOPED_TRACE(c.line);
            t = table();
            command(c.line);
            block = c.whole_names ? t.block_with_whole_names() : t.block();
            pending_error_text_reset();
            CMD_GET_PARAMS(1, block, status);
            EXPECT_EQ(status, r.fits_value ? 0 : -1);
            EXPECT_EQ(t.values[c.entry].str(), r.fits_value ? path : c.old);
            if (!r.fits_value) {
                EXPECT_EQ(pending_error_text().str(), c.refusal);
            }
        }
    }
}

TEST_F(ParamsTest, EmptyOptionalFileStaysEmpty) {
    int calls = 0;
    cmd_services().file_dialog = [&](TextOut, TextIn, TextIn, int, TextOut, StatusCode&) {
        ++calls;
        return -1;
    };
    ParamTable<1> t;
    t.names[0].set("$1");
    t.types[0] = kParamInputFile;
    t.flags[0] = kParamOptional;
    t.flags[0] |= 0;
    command("LOAD");
    ParamBlock block = t.block();
    param_dialog_hook() = [&](ParamDialogCall&) { return -2; };
    // flags 4 alone never asks; force a dialog through a second asking entry
    ParamTable<2> t2;
    t2.names = {FixedText<16>("$1"), FixedText<16>("$2")};
    t2.types = {kParamInputFile, kParamText};
    t2.flags = {kParamOptional, kParamAsk};
    block = t2.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(t2.values[0].str(), "");
}

// ---- Command support ---------------------------------------------------------------

// The detail holds the whole of the longest file name and what is said of
// it; beyond its field it is cut.
TEST_F(ParamsTest, SetErrorKeepsItsField) {
    CMD_SET_ERROR(std::string(300, 'x'));
    EXPECT_EQ(pending_error_text().str(), std::string(300, 'x'));
    CMD_SET_ERROR(std::string(kPendingDetailLength + 100, 'x'));
    EXPECT_EQ(pending_error_text().str(), std::string(kPendingDetailLength, 'x'));
    CMD_STORE_ERROR("short");
    EXPECT_EQ(pending_error_text().str(), "short");
}

TEST_F(ParamsTest, FramePatternAndLattice) {
    CMD_FRAME_PATTERN("*._lg");
    EXPECT_EQ(param_routine_state().file_pattern.str(), "*._lg");
    CMD_SET_LATTICE("c", 3);
    FixedText<1> letter;
    std::int32_t number = 0;
    CMD_GET_LATTICE(letter.span(), number);
    EXPECT_EQ(letter.str(), "C");
    EXPECT_EQ(number, 3);
}

TEST_F(ParamsTest, ConfirmOverwriteInCommandModeAsksNothing) {
    StatusCode status = 7;
    CMD_CONFIRM_OVERWRITE(1, "/nonexistent/dir/x.mfrm", "", status);
    EXPECT_EQ(status, 0);
    CMD_CONFIRM_OVERWRITE_ALL(0, "nothing_here_9.mfrm", "", 0, status);
    EXPECT_EQ(status, 0);
}

// An output named in a form (in the window) is asked about before a file
// of that name is replaced (in command mode the question times out as
// no); a typed name, and every name of an unattended run, replaces the file
// and is said once the command has succeeded.  An unattended run opens no
// form: a name left for one is refused.  What a form confirmed belongs to
// its command only.
TEST_F(ParamsTest, OutputsNamedInAFormAreAskedAboutBeforeTheyAreReplaced) {
    drav::testing::TempDir dir;
    dir.write("smp.mfrm", "raw sample");
    msg_services().get_timeout = [](float& seconds) {
        seconds = 0.01F;
        return StatusCode{0};
    };
    const std::string typed = "OUT \"" + dir / "smp" + "\"";
    const struct {
        const char* what;
        std::string line;
        std::int32_t mode;
        bool unattended;
        bool asked;
        bool refused = false;  // no form to name it
    } cases[] = {
        {"typed, command mode", typed, 1, false, false},
        {"from the form, command mode", "OUT", 1, false, true},
        {"typed, unattended", typed, 1, true, false},
        {"from the form, unattended", "OUT", 1, true, false, true},
        {"menu mode, unattended", "OUT", 0, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParamTable<1> t;
        t.names[0].set("$1");
        t.labels[0].set("Output frame");
        t.types[0] = kParamText;
        t.flags[0] = kParamAsk;
        t.values[0].set(dir / "smp");
        command(c.line);
        run_mode_flags().command_mode = c.mode;
        ui_set_unattended(c.unattended);
        ParamBlock block = t.block();
        StatusCode status = -1;
        CMD_GET_PARAMS(c.mode, block, status);
        if (c.refused) {
            ui_set_unattended(false);
            EXPECT_NE(status, 0);
            EXPECT_NE(std::string(pending_error_text().view()).find("no one to answer"), std::string::npos)
                << pending_error_text().str();
            continue;
        }
        ASSERT_EQ(status, 0);
        // The verb adds the frame extension to the name it was given.
        CMD_CONFIRM_OVERWRITE(c.mode, dir / "smp.mfrm", " ", status);
        ui_set_unattended(false);
        EXPECT_EQ(status, c.asked ? kInterruptedByUser : 0);
        EXPECT_EQ(cmd_take_replaced(), c.asked ? std::vector<std::string>{} : std::vector<std::string>{dir / "smp.mfrm"});
        EXPECT_EQ(dir.read("smp.mfrm"), "raw sample");
    }
    // The next command typed the name: nothing is asked.
    command(typed);
    StatusCode status = -1;
    CMD_CONFIRM_OVERWRITE(1, dir / "smp.mfrm", " ", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cmd_take_replaced().size(), 1U);
    msg_services_reset();
}

TEST_F(ParamsTest, ShowMessageGoesToTheRemoteClient) {
    std::vector<std::string> sent;
    cmd_services().net_send_line = [&](std::int32_t length, TextIn text) {
        sent.push_back(std::string(text.substr(0, static_cast<std::size_t>(length))));
        return 0;
    };
    CMD_SHOW_MESSAGE("Finding files...   ");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0], "Finding files...");
}

struct DirCase {
    const char* spec;
    const char* added;
};

TEST_F(ParamsTest, DefaultDirectoriesByExtension) {
    setenv("DRAV_SYSDATA", "/opt/drav/sysdata/", 1);
    cmd_services().logical_name = [](TextIn name, TextOut result, StatusCode& st) {
        text_set(result, "DRAV$" + std::string(text_trim(name)));
        st = 0;
    };
    system_config().frames_directory.set("DRAV$FRAMES:");
    system_config().calibration_directory.set("DRAV$CALIB:");
    const DirCase cases[] = {
        {"normal._fl", "DRAV$CALIB:normal._fl"},
        {"SPAT._BR", "DRAV$CALIB:SPAT._BR"},
        {"bb.lut", "/opt/drav/sysdata/bb.lut"},
        {"run_01.mfrm", "DRAV$FRAMES:run_01.mfrm"},
        {"noext", "DRAV$FRAMES:noext"},
        // A name that says where it is stays as it is.
        {"C:\\data\\a.mfrm", "C:\\data\\a.mfrm"},
        {"/data/elsewhere/x_1_001.mfrm", "/data/elsewhere/x_1_001.mfrm"},
        {"sub/x_1_001", "sub/x_1_001"},
        {"DRAV$CALIB:normal._fl", "DRAV$CALIB:normal._fl"},
        {"/opt/other/normal._fl", "/opt/other/normal._fl"},
        {"/opt/other/bb.lut", "/opt/other/bb.lut"},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.spec);
        FixedText<256> added;
        CMD_ADD_DEFAULT_DIR(c.spec, added.span());
        EXPECT_EQ(added.str(), c.added);
    }
    const DirCase strips[] = {
        {"DRAV$FRAMES:run_01.mfrm", "run_01.mfrm"},
        {"drav$frames:run_01.mfrm", "run_01.mfrm"},
        {"C:\\other\\run_01.mfrm", "C:\\other\\run_01.mfrm"},
        {"DRAV$CALIB:normal._fl", "normal._fl"},
        {"DRAV$FRAMES:normal._fl", "DRAV$FRAMES:normal._fl"},
    };
    for (const DirCase& c : strips) {
        SCOPED_TRACE(c.spec);
        FixedText<256> stripped;
        CMD_STRIP_DEFAULT_DIR(c.spec, stripped.span());
        EXPECT_EQ(stripped.str(), c.added);
    }
    unsetenv("DRAV_SYSDATA");
}

// A name the program fills in (from the frame shown, from the chooser) is
// offered relative to the project it lies in, so that a replay in another
// project writes there: for a writer that takes names in the working
// directory (the project's folder), relative to it; from the chooser, bare
// in the default directory of its extension (its own spelling, another one,
// or through the link a project directory may be), relative below the
// working directory; as it is elsewhere.
TEST_F(ParamsTest, NamesTheProgramFillsInAreRelativeToTheProject) {
    testing::TempDir root;
    root.mkdir("data/sub");
    root.mkdir("elsewhere");
    root.mkdir("frames/2025/Dec");
    std::filesystem::create_directory_symlink(root / "data", root / "frames/2025/Dec/alpha1");
    const std::string project = root / "frames/2025/Dec/alpha1";
    system_config().frames_directory.set(project + "\\");
    system_config().calibration_directory.set(root / "calib/");
    const testing::CwdGuard cwd(root / "data");
    const struct {
        std::string spec;
        std::string picked;   // cmd_name_offered
        std::string written;  // cmd_name_in_working_directory
    } cases[] = {
        {project + "\\polysub_1_001.mfrm", "polysub_1_001.mfrm", "polysub_1_001.mfrm"},
        {project + "/polysub.raw", "polysub.raw", "polysub.raw"},
        {root / "data/polysub.raw", "polysub.raw", "polysub.raw"},
        {root / "data/sub/x.plt", "sub/x.plt", "sub/x.plt"},
        {project + "/sub/x.plt", "sub/x.plt", "sub/x.plt"},
        {root / "elsewhere/x.raw", root / "elsewhere/x.raw", root / "elsewhere/x.raw"},
        // A bare one is in the calibration directory.
        {root / "data/normal._fl", "./normal._fl", "normal._fl"},
        {root / "calib/normal._fl", "normal._fl", root / "calib/normal._fl"},
        {"polysub.raw", "polysub.raw", "polysub.raw"},
        {"$NULL", "$NULL", "$NULL"},
        {"$BASENAME", "$BASENAME", "$BASENAME"},
        {"*.raw", "*.raw", "*.raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(cmd_name_offered(c.spec), c.picked);
        EXPECT_EQ(cmd_name_in_working_directory(c.spec), c.written);
    }
}

struct AtCase {
    const char* code;
    StatusCode status;
    const char* value;
};

TEST_F(ParamsTest, SubstituteAtCodes) {
    cmd_services().read_angles = [](AtAxisPositions& a, StatusCode& st) {
        a = {1, 2, 3, 4, 5, 6, 7, 8.125F};
        st = 0;
    };
    cmd_services().get_distance = [](float& d, StatusCode& st) {
        d = 6.0F;
        st = 0;
    };
    CRYST_SET_PROJNAME("myproj");
    system_config().frames_directory.set("DRAV$FRAMES:");
    display_state().current_slot = 1;
    display_slots().slot[0].frame_name.set("C:\\data\\run1\\sam_01_0005.mfrm");
    const AtCase cases[] = {
        {"@8", 0, "8.125"},
        {"@9", 0, "6.000"},
        {"@p", 0, "myproj"},
        {"@Q", 0, "C:\\data\\run1"},
        {"@F", 0, "sam_01_0005.mfrm"},
        {"@j", 0, "sam"},
        {"@R", 0, "01"},
        {"@N", 0, "0005"},
        {"@C", 0, "0"},
        {"@Z", 0, "keep"},
        {"x1", -1, "keep"},
    };
    for (const AtCase& c : cases) {
        SCOPED_TRACE(c.code);
        FixedText<32> value("keep");
        StatusCode status = 99;
        CMD_SUBSTITUTE_AT(c.code, value.span(), status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value.str(), c.value);
    }
    FixedText<32> blank;
    StatusCode blank_status = 0;
    CMD_SUBSTITUTE_AT("@Z", blank.span(), blank_status);
    EXPECT_EQ(blank_status, -1);
    // "@Q" without a directory: the frames directory.
    display_slots().slot[0].frame_name.set("sam_01_0005.mfrm");
    FixedText<32> value;
    StatusCode status = 0;
    CMD_SUBSTITUTE_AT("@Q", value.span(), status);
    EXPECT_EQ(value.str(), "DRAV$FRAMES:");
    // The parameter routine's "@P" is the frame's directory.
    display_slots().slot[0].frame_name.set("C:\\data\\run1\\sam_01_0005.mfrm");
    ParamTable<1> t;
    t.names[0].set("$1");
    t.flags[0] = kParamAsk;
    command("X @P");
    ParamBlock block = t.block();
    CMD_GET_PARAMS(1, block, status);
    EXPECT_EQ(t.values[0].str(), "data\\run1");
}

// ---- Recording ------------------------------------------------------------------------

std::vector<std::string> record(const std::string& verb, const std::vector<std::string>& names,
                                const std::vector<std::string>& values,
                                const std::vector<std::string>& whole = {},
                                const std::vector<std::int32_t>& flags = {}) {
    std::vector<FixedText<16>> n(names.begin(), names.end());
    std::vector<FixedText<80>> v(values.begin(), values.end());
    std::vector<std::string> lines;
    detail::cmd_record_lines(verb, static_cast<std::int32_t>(n.size()), n, v,
                             [&](TextIn line) { lines.emplace_back(line); }, whole, flags);
    return lines;
}

TEST_F(ParamsTest, RecordingFormsTheCommandLine) {
    EXPECT_EQ(record("LOGFILE /NEW", {"$1", "/APPEND"}, {"frame._lg", "Y"}),
              std::vector<std::string>{"LOGFILE /NEW frame._lg /APPEND"});
    EXPECT_EQ(record("X", {"$1", "/OFF", "/EMPTY", "", "/VAL"}, {"a b", "n", "", "zz", "3"}),
              std::vector<std::string>{"X \"a b\" /VAL=3"});
    // Long commands continue with " &", continuation lines begin with a blank.
    const std::vector<std::string> lines =
        record("ECHO", {"$1", "$2", "$3"}, {std::string(40, 'a'), std::string(40, 'b'), "c"});
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "ECHO " + std::string(40, 'a') + " &");
    EXPECT_EQ(lines[1], " " + std::string(40, 'b') + " c");
    // A file name kept whole is recorded whole, while its value still shows it.
    const std::string path = "/data/" + std::string(100, 'd') + "/t_1_1.mfrm";
    EXPECT_EQ(record("LOAD", {"$1", "$2"}, {"t_1_1.mfrm", "b_1_1.mfrm"}, {path, ""}),
              (std::vector<std::string>{"LOAD &", " \"" + path + "\" &", " b_1_1.mfrm"}));
    EXPECT_EQ(record("LOAD", {"$1"}, {"other_1_1.mfrm"}, {path}),
              std::vector<std::string>{"LOAD other_1_1.mfrm"});
}

// A block recorded with its flags reads back to the same values in a
// program that remembers others: a Y/N answer or a text carried by a
// qualifier with flags is written with its value, Y and N alike (given
// without a value it would read as blank, left out it would keep the value
// remembered); a switch (no flags) stays written bare or left out.
TEST_F(ParamsTest, AnswersRecordedWithTheirFlagsReadBackAsRecorded) {
    struct Case {
        std::vector<std::string> values;  // /ANSWER, /TITLE, /SWITCH
        const char* line;
    };
    const Case cases[] = {
        {{"Y", "T", "Y"}, "X /ANSWER=Y /TITLE=T /SWITCH"},
        {{"N", "N", "N"}, "X /ANSWER=N /TITLE=N"},
        {{"Y", "Y", "N"}, "X /ANSWER=Y /TITLE=Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParamTable<3> t;
        const char* names[] = {"/ANSWER", "/TITLE", "/SWITCH"};
        const std::int32_t flags[] = {kParamRequired, kParamOptional, 0};
        for (std::size_t i = 0; i < 3; ++i) {
            t.names[i].set(names[i]);
            t.types[i] = kParamTextYesNo;
            t.flags[i] = flags[i];
            t.values[i].set(c.values[i]);
        }
        std::vector<std::string> lines;
        detail::cmd_record_lines("X", 3, t.names, t.values,
                                 [&](TextIn line) { lines.emplace_back(line); }, {}, t.flags);
        ASSERT_EQ(lines, std::vector<std::string>{c.line});
        // Read back where the opposite values are remembered.
        for (std::size_t i = 0; i < 3; ++i)
            t.values[i].set(c.values[i] == "N" ? "Y" : "N");
        command(lines[0]);
        ParamBlock block = t.block();
        StatusCode status = 0;
        CMD_GET_PARAMS(1, block, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(dialogs, 0);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.values[i].str(), c.values[i]) << names[i];
    }
}

// Every verb of the grammar with its qualifiers: a recorded line reads back,
// through the command reader and the grammar, as the same verb, qualifiers
// and values, whatever the values hold and whichever the qualifier
// character.  The positional values include a blank one before others.
TEST_F(ParamsTest, RecordedLinesOfEveryVerbReadBackToTheSameItems) {
    struct Verb {
        std::string name;
        int row;
        std::vector<std::string> qualifiers;  // as the grammar writes them ("/X=" takes a value)
    };
    std::vector<Verb> verbs;
    for (int r = 1; r <= kGrammarRowCount; ++r) {
        const std::string row(text_trim(grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, r)));
        std::istringstream words(row);
        std::string word;
        words >> word;
        if (word != "&") verbs.push_back({word, r, {}});
        while (words >> word) verbs.back().qualifiers.push_back(word);
    }
    ASSERT_GT(verbs.size(), 40U);

    const std::vector<std::string> values = {
        "has blank", "1,2\t3", "wow!", "tail&", "a/b", "-5", "-x", "x-y", "a=b", "%",
        "&lead", std::string(80, 'w'), "a b, c / d ! e", "He said \"hi\"", "it's", "'PATH'",
        "\"", "x;1", "y", "n", "'%A'"};
    char old = ' ';
    std::size_t next_value = 0;
    for (char sw : {'/', '-'}) {
        SLAM_SET_SWITCH_CHAR(old, sw);
        for (const Verb& verb : verbs) {
            // A few qualifiers at a time, so that one command stays short.
            for (std::size_t first = 0; first == 0 || first < verb.qualifiers.size(); first += 4) {
                std::vector<std::string> names = {"$1", "$2", "$3"};
                std::vector<std::string> given = {values[next_value++ % values.size()], "",
                                                  values[next_value++ % values.size()]};
                // A qualifier that takes a value is a value entry (flags),
                // one that does not a switch.
                std::vector<std::int32_t> flags = {kParamAsk, kParamAsk, kParamAsk};
                for (std::size_t k = first; k < std::min(first + 4, verb.qualifiers.size()); ++k) {
                    std::string q = verb.qualifiers[k];
                    const bool takes_value = q.back() == '=';
                    if (takes_value) q.pop_back();
                    if (q.size() > 16) q.resize(16);  // a parameter block's name field
                    // "/MOVIE-" cannot be typed while "-" is the qualifier character.
                    if (q.find(sw, 1) != std::string::npos) continue;
                    names.push_back(q);
                    given.push_back(takes_value ? values[next_value++ % values.size()] : "Y");
                    flags.push_back(takes_value ? kParamOptional : 0);
                }
                SCOPED_TRACE(std::string(1, sw) + " " + verb.name + " " + names.back() + "=" +
                             given.back());
                const std::vector<std::string> lines = record(verb.name, names, given, {}, flags);
                ASSERT_FALSE(lines.empty());
                for (const std::string& l : lines) ASSERT_NE(l[0], '!') << l;  // nothing lost
                src.console_lines.assign(lines.begin(), lines.end());
                int kind = 0;
                StatusCode st = 0;
                FixedText<80> item;
                const int row = SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength,
                                                  kGrammarRowCount, -1, kind, item.span(), st);
                ASSERT_EQ(st, 0) << lines[0];
                ASSERT_EQ(row, verb.row) << lines[0];
                for (std::size_t i = 0; i < names.size(); ++i) {
                    SCOPED_TRACE(names[i]);
                    FixedText<80> read;
                    float number = 0.0F;
                    const int present = SLAM_GET_ITEM(names[i], read.span(), number);
                    EXPECT_NE(present, 0);
                    if (flags[i] != 0) {
                        EXPECT_EQ(read.str(), given[i]);
                    }
                }
            }
        }
        SLAM_SET_SWITCH_CHAR(old, ' ');
    }
}

// A qualifier the verb does not accept is left out with a comment, so that
// the rest of the command still reads back.
TEST_F(ParamsTest, RecordingLeavesOutQualifiersTheVerbDoesNotAccept) {
    const std::vector<std::string> lines =
        record("DISPLAY /NEW", {"$1", "/QUADRANT", "/OVERLAY", "/BOGUS"}, {"f.mfrm", "2", "Y", "7"});
    EXPECT_EQ(lines, (std::vector<std::string>{"! /OVERLAY is left out: DISPLAY does not accept it.",
                                               "! /BOGUS=7 is left out: DISPLAY does not accept it.",
                                               "DISPLAY /NEW f.mfrm /QUADRANT=2"}));
}

// A command longer than the reader's line is announced.
TEST_F(ParamsTest, RecordingAnnouncesACommandTooLongToReadBack) {
    std::vector<std::string> names, values;
    for (int i = 1; i <= 9; ++i) {
        names.push_back("$" + std::to_string(i));
        values.push_back(std::string(70, static_cast<char>('a' + i)));
    }
    const std::vector<std::string> lines = record("ECHO", names, values);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "! This command is longer than 511 characters and will not read back as recorded.");
}

// Quotes are written twice inside double quotes and read back; only a
// whole script code ("%1") or instrument code ("@A"), which no quoting
// keeps from being replaced, is announced.
TEST_F(ParamsTest, RecordingWarnsAboutValuesThatDoNotReplay) {
    const std::vector<std::string> lines =
        record("ECHO", {"$1", "$2", "$3", "$4"}, {"say \"hi\"", "%1", "it's", "@A"});
    EXPECT_EQ(lines, (std::vector<std::string>{"! The value of $2 will not read back as recorded.",
                                               "! The value of $4 will not read back as recorded.",
                                               "ECHO \"say \"\"hi\"\"\" %1 \"it''s\" @A"}));
}

}  // namespace
}  // namespace drav::test

namespace drav::test {
namespace {

// The services start as the program's own routines: the logical-name choice
// and the angles come from their modules, not from stand-ins.
TEST(CmdServicesDefaults, LogicalNamesAndAnglesComeFromTheirModules) {
    cmd_services_reset();
    testing::EnvGuard env;
    env.set("DRAV_FRAMES", "/data/frames/");
    FixedText<80> name;
    StatusCode status = -1;
    cmd_services().logical_name("FRAMES:", name.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name.str(), "DRAV$FRAMES:");
    AtAxisPositions angles{};
    status = 0;
    cmd_services().read_angles(angles, status);
    EXPECT_NE(status, kNotAvailableYet);
    cmd_services_reset();
}

// Built-in tables give each value its number as the dialog would: a yes is 1
// whatever padding the fixed-length value carries.
TEST(ParamTableFill, NumbersFollowTheValueTexts) {
    constexpr std::array<ParamRow, 5> rows{{
        {"/A", "A", "", "Y", kParamTextYesNo, 0, 0.0F, 0.0F},
        {"/B", "B", "", "y", kParamTextYesNo, 0, 0.0F, 0.0F},
        {"/C", "C", "", "N", kParamTextYesNo, 0, 0.0F, 0.0F},
        {"/D", "D", "", "12.5", kParamReal, 0, 0.0F, 100.0F},
        {"/E", "E", "", "Yes", kParamText, 0, 0.0F, 0.0F},
    }};
    ParamTable<5> table;
    param_table_fill(table, rows);
    const float expected[] = {1.0F, 1.0F, 0.0F, 12.5F, 0.0F};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(table.numbers[i], expected[i]) << i;
}

}  // namespace
}  // namespace drav::test
