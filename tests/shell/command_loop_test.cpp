// The command loop and the verb dispatch: every grammar verb reaches a
// handler on the right screen, EXIT, QUIT, MENUMODE and LEVEL, the reports
// after a handler and after a failed read, menu picks, queued and remote
// lines, and the option-dialog title.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "main_fixture.h"
#include "os/file_replace.h"
#include "shell/cmd_support.h"
#include "shell/command_loop.h"
#include "ui/menubar.h"
#include "shell/dispatch.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "support/str.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "settings/run_modes.h"
#include "shell/menu_table.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "ui/errtext.h"
#include "ui/keys.h"
#include "ui/test_host.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

// ---- The verb list against the grammar -------------------------------------------

Strings grammar_verbs() {
    Strings verbs;
    for (int r = 1; r <= kGrammarRowCount; ++r) {
        TextIn row = grammar_row(CommandGrammar, kGrammarRowLength, kGrammarRowCount, r);
        if (row.empty() || row[0] == '&') continue;
        const std::string_view t = text_trim(row);
        verbs.emplace_back(t.substr(0, t.find(' ')));
    }
    return verbs;
}

TEST(DispatchTable, EveryGrammarVerbHasARowAndEveryRowAVerb) {
    const Strings verbs = grammar_verbs();
    std::set<std::string_view> used_rows;
    for (const std::string& verb : verbs) {
        FixedText<80> v(verb);
        const DispatchRow* found = nullptr;
        for (const DispatchRow& row : dispatch_table()) {
            if (dispatch_row_matches(row, v.view())) {
                found = &row;
                break;
            }
        }
        ASSERT_NE(found, nullptr) << verb << " has no dispatch row";
        used_rows.insert(found->verb);
    }
    for (const DispatchRow& row : dispatch_table()) {
        EXPECT_TRUE(used_rows.count(row.verb) != 0) << row.verb << " is no grammar verb";
        if (row.action == VerbAction::kHandler) {
            EXPECT_NE(row.handler, nullptr) << row.verb;
        }
    }
    EXPECT_EQ(dispatch_table().size(), 44U);
}

// The verbs whose handlers are built; each has its own tests.
const std::set<std::string> kBuiltVerbs = {
    "BACKGROUND", "TRANSMISSION", "LPA", "CALIBRATE",
    "ECHO", "WAIT", "LOGFILE", "SYSTEM", "SPAWN", "PRINT", "HELP", "ABOUT", "USER",
    "CONTRAST", "CLEAR", "ZOOM", "FRAME_INFO", "LOAD", "SAVE", "DISPLAY", "CONFIGURE", "CURSORS",
    "MASK", "PROJECT", "GONIOMETER", "SHUTTER",
    "VIDEO",
    "SMOOTH", "SURFACE",
    "ADD",
    "RATEMETER", "DETECTOR",
    "GRAPH",
    "SPATIAL",
    "FLOOD",
    "PEAKS",
    "SCAN",
    "INTEGRATE",
    "PLOTS",
};

TEST(DispatchTable, UnbuiltCommandsSayTheyAreNotInThisBuild) {
    std::int32_t mode = 1;
    for (const DispatchRow& row : dispatch_table()) {
        if (row.action != VerbAction::kHandler) continue;
        if (kBuiltVerbs.count(std::string(row.verb)) != 0) continue;
        const StatusCode status = row.handler(mode);
        EXPECT_EQ(status, kCommandNotBuilt) << row.verb;
        EXPECT_EQ(mode, 1) << row.verb;
    }
}

// Recording handlers: handler I records its row index and the screen mode
// in force when it runs.
struct HandlerCall {
    std::size_t row;
    std::int32_t screen;
};
std::vector<HandlerCall> g_calls;
std::int32_t* g_screen = nullptr;

template <std::size_t I>
StatusCode recorder(std::int32_t& /*mode*/) {
    g_calls.push_back({I, g_screen != nullptr ? *g_screen : -1});
    return 0;
}

template <std::size_t... I>
std::array<VerbHandler, sizeof...(I)> recorders(std::index_sequence<I...>) {
    return {recorder<I>...};
}

class DispatchTest : public MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        g_calls.clear();
        g_screen = &screen;
        const auto handlers = recorders(std::make_index_sequence<64>());
        auto rows = dispatch_table();
        table.assign(rows.begin(), rows.end());
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].action == VerbAction::kHandler) table[i].handler = handlers[i];
    }
    void TearDown() override {
        g_screen = nullptr;
        MainTest::TearDown();
    }

    DispatchResult dispatch(const std::string& verb, std::int32_t mode = 1) {
        FixedText<80> v(verb);
        return dispatch_verb(v.view(), mode, table);
    }

    std::vector<DispatchRow> table;
};

TEST_F(DispatchTest, ScreenModePerVerb) {
    for (const std::string& verb : grammar_verbs()) {
        if (verb == "EXIT" || verb == "QUIT" || verb == "MENUMODE" || verb.rfind("LEVEL", 0) == 0)
            continue;
        g_calls.clear();
        screen_modes.clear();
        screen = 9;  // neither screen: shows whether the dispatch set one
        const DispatchResult r = dispatch(verb);
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_FALSE(r.end) << verb;
        std::size_t index = table.size();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].verb == verb) index = i;
        ASSERT_LT(index, table.size()) << verb;
        if (verb == "REDRAW") {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1U) << verb;
        EXPECT_EQ(g_calls[0].row, index) << verb;
        std::int32_t expected = 0;
        if (table[index].general) expected = 9;
        if (verb == "GRAPH") expected = 9;  // its options switch for themselves
        if (verb == "PEAKS") expected = 1;
        if (verb == "PLOTS") expected = 2;
        EXPECT_EQ(g_calls[0].screen, expected) << verb;
        if (verb == "PEAKS" || verb == "PLOTS") {
            EXPECT_EQ(screen_modes.size(), 1U) << verb;
        }
    }
}

// A PEAKS or PLOTS command cancelled (its form, say) gives the screen back
// as it was; one that ran keeps its own screen.
TEST_F(DispatchTest, ACancelledCommandLeavesTheScreenAsItWas) {
    struct Case {
        const char* verb;
        StatusCode status;
        std::vector<std::int32_t> modes;
    };
    const Case cases[] = {
        {"PLOTS", 1029, {2, 0}},
        {"PEAKS", 1029, {1, 0}},
        {"PLOTS", 0, {2}},
        {"PLOTS", -1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.status));
        for (DispatchRow& row : table)
            if (row.verb == c.verb)
                row.handler = c.status == 1029 ? [](std::int32_t&) { return StatusCode{1029}; }
                              : c.status == 0  ? [](std::int32_t&) { return StatusCode{0}; }
                                               : [](std::int32_t&) { return StatusCode{-1}; };
        screen = 0;
        screen_modes.clear();
        dispatch(c.verb, 0);
        EXPECT_EQ(screen_modes, c.modes);
    }
}

TEST_F(DispatchTest, UnknownAndBlankVerbsOnlySwitchToImageMode) {
    screen = 2;
    EXPECT_EQ(dispatch("NOSUCH").status, 0);
    EXPECT_EQ(dispatch(" ").status, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(screen_modes, (std::vector<std::int32_t>{0, 0}));
}

TEST_F(DispatchTest, ExitAndQuit) {
    struct Case {
        const char* verb;
        std::int32_t mode;
        std::vector<StatusCode> answers;
        bool end;
        StatusCode status;
        Strings questions;
        Strings saves;
    };
    const Case cases[] = {
        {"EXIT", 1, {}, true, 0, {}, {"drav._sc"}},
        {"EXIT", 0, {0, 0}, true, 0, {std::string(kSaveQuestion), std::string(kExitQuestion)},
         {"drav._sc"}},
        {"EXIT", 0, {1029, 0}, true, 0, {std::string(kSaveQuestion), std::string(kExitQuestion)},
         {}},
        {"EXIT", 0, {0, 1029}, false, 1029,
         {std::string(kSaveQuestion), std::string(kExitQuestion)}, {"drav._sc"}},
        {"QUIT", 1, {}, true, 0, {}, {}},
        {"QUIT", 0, {0}, true, 0, {std::string(kQuitQuestion)}, {}},
        {"QUIT", 0, {1029}, false, 1029, {std::string(kQuitQuestion)}, {}},
    };
    for (const Case& c : cases) {
        questions.clear();
        saves.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        const DispatchResult r = dispatch(c.verb, c.mode);
        SCOPED_TRACE(std::string(c.verb) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(saves, c.saves);
    }
}

// A save that fails is said in plain words with the file's path; the
// window asks whether to quit without saving, saying why: yes exits with
// status 1; no, and the time-out (nobody there), stay (status as it was).
TEST_F(DispatchTest, FailedSaveIsSaidAndAsksBeforeQuitting) {
    const std::string path = (std::filesystem::current_path() / "drav._sc").string();
    struct Case {
        const char* name;
        StatusCode save;
        std::deque<StatusCode> answer;  // none: the time-out
        const char* words;
        bool quits;
    };
    const Case cases[] = {
        {"disk full, yes", 112, {0}, "disk full", true},
        {"read-only, yes", 19, {0}, "read-only", true},
        {"disk full, no", 112, {kInterruptedByUser}, "disk full", false},
        {"disk full, the time-out", 112, {}, "disk full", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        questions.clear();
        safe_questions.clear();
        main_program_state().exit_status = 0;
        save_status = c.save;
        answers = c.answer;
        const DispatchResult r = dispatch("EXIT", 1);
        const std::string said = "Configuration file " + path + " cannot be saved: " + c.words;
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0], std::make_pair(StatusCode{-1}, said));
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(safe_questions, Strings{said + ".  " + std::string(kQuitUnsavedQuestion)});
        EXPECT_EQ(r.end, c.quits);
        EXPECT_EQ(main_program_state().exit_status, c.quits ? 1 : 0);
    }
    main_program_state().exit_status = 0;
}

TEST_F(DispatchTest, ExitSavesToTheOfflineName) {
    main_program_state().config_file.set("drav_offline._sc");
    dispatch("EXIT", 1);
    EXPECT_EQ(saves, (Strings{"drav_offline._sc"}));
}

TEST_F(DispatchTest, MenuModeSwitchesAndAppliesTheErrorAction) {
    std::int32_t mode = 1;
    FixedText<80> v("MENUMODE");
    EXPECT_EQ(dispatch_verb(v.view(), mode, table).status, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(error_actions, 1);
    EXPECT_EQ(dispatch_verb(v.view(), mode, table).status, 0);
    EXPECT_EQ(mode, 1);

    // An unattended run refuses it: nothing changes.
    ui_set_unattended(true);
    EXPECT_EQ(dispatch_verb(v.view(), mode, table).status, -1);
    ui_set_unattended(false);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(error_actions, 2);
}

TEST_F(DispatchTest, LevelsSetTheUserLevelAndRebuildTheMenuBar) {
    MenuTable& m = menu_table();
    m.labels[0].set("...&Level 1");
    m.commands[0].set("LEVEL1");
    m.labels[1].set(".+.Level &2");
    m.commands[1].set("LEVEL2");
    EXPECT_EQ(dispatch("LEVEL1").status, 0);
    EXPECT_EQ(APP_GET_USER_LEVEL(), 1);
    EXPECT_EQ(m.labels[0].str(), ".+.&Level 1");
    EXPECT_EQ(m.labels[1].str(), "...Level &2");
    EXPECT_EQ(dispatch("LEVEL3").status, 0);
    EXPECT_EQ(APP_GET_USER_LEVEL(), 3);
    EXPECT_EQ(menu_bars, 2);
    EXPECT_TRUE(reports.empty());

    menu_bar_status = -2;
    menu_bar_text = "Can't create menu bar";
    EXPECT_EQ(dispatch("LEVEL2").status, -2);
    EXPECT_EQ(APP_GET_USER_LEVEL(), 2);
    EXPECT_EQ(errors.back(), "Can't create menu bar");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], std::make_pair(StatusCode{-2}, std::string("can't create menubar")));
}

TEST_F(DispatchTest, PrintOnAPlotScreen) {
    screen = 1;
    EXPECT_EQ(dispatch("PRINT").status, 0);
    ASSERT_EQ(g_calls.size(), 1U);
    EXPECT_TRUE(screen_modes.empty());  // PRINT is a general verb
}

TEST_F(DispatchTest, ProjectLogfileAndScanRebuildTheMenuBar) {
    dispatch("PROJECT");
    dispatch("LOGFILE");
    dispatch("SCAN");
    dispatch("ECHO");
    EXPECT_EQ(menu_bars, 3);
}

// ---- After the handler and after a failed read -------------------------------------

struct AfterCase {
    std::int32_t mode;
    StatusCode status;
    bool script;
    bool teko_on;
    bool reported;
    std::string context;
    int error_actions;
};

class AfterHandler : public MainTest, public ::testing::WithParamInterface<AfterCase> {};

TEST_P(AfterHandler, ReportAndErrorAction) {
    const AfterCase& c = GetParam();
    if (c.script) {
        SlamState& s = slam_state();
        s.level = 1;
        s.levels[0].verb.set("@demo");
        s.levels[1].lines_read = 7;
    }
    main_program_state().script_error_override = c.teko_on ? 1.0F : 0.0F;
    command_loop_after_handler(c.status, c.mode, "SCAN");
    if (c.reported) {
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].first, c.status);
        EXPECT_EQ(reports[0].second, c.context);
        EXPECT_TRUE(messages.empty());
    } else {
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(messages, (Strings{""}));  // the status line is cleared
    }
    EXPECT_EQ(error_actions, c.error_actions);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, AfterHandler,
    ::testing::Values(AfterCase{0, 0, false, false, false, "", 0},
                      AfterCase{0, 1029, false, false, false, "", 0},
                      AfterCase{1, 1029, false, false, true, ": SCAN", 1},
                      AfterCase{0, 2029, false, false, true, ": SCAN", 0},
                      AfterCase{0, 2029, true, false, true, ": SCAN", 0},
                      AfterCase{1, 2029, false, false, true, ": SCAN", 1},
                      AfterCase{1, 2029, true, false, true, ": demo @ line   7", 1},
                      AfterCase{1, 2029, true, true, true, ": demo @ line   7", 0},
                      AfterCase{1, -1, false, true, true, ": SCAN", 0}));

TEST_F(MainTest, EchoKeepsTheStatusLine) {
    command_loop_after_handler(0, 1, "ECHO");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainTest, ACommandsNoticeStaysOnTheStatusLineOnce) {
    cmd_services().status_line = [](TextIn) {};
    cmd_services().log_write = [](TextIn, std::int32_t) { return 0; };
    CMD_SHOW_NOTICE("Plotted the first 500 of 640 points");
    command_loop_after_handler(0, 1, "PLOTS");
    EXPECT_TRUE(messages.empty());
    // The next command's end clears it again.
    command_loop_after_handler(0, 1, "PLOTS");
    EXPECT_EQ(messages, (Strings{""}));
    cmd_services_reset();
}

// A hint longer than the status line is written short, so that all of it,
// to its last item, shows; one that fits stays as it is.
TEST(StatusLineFit, LongHintsAreWrittenShortToTheirEnd) {
    constexpr std::size_t kColumns = 91;  // 828 pixels of 9-pixel characters
    const char* const hints[] = {
        "Move crosshair w/ mouse; ENTER or L button=quit; ESC or other button=dump pixels; "
        "CTRL-P=print screen",
        "Move w/ mouse; ENTER,L button=select; F1,R button=size; ESC,O buttons=quit; "
        "CTRL-P=Print screen",
        "Move box w/ mouse; ENTER,L button=quit; ESC,other button=change size; CTRL-P=Print screen",
        "Change size w/ mouse; ENTER,L button=quit; ESC,other button=move box; CTRL-P=Print screen",
        "Pick center of region w/ mouse; Press ENTER or L button for options; CTRL-P=Print screen",
    };
    for (const char* hint : hints) {
        SCOPED_TRACE(hint);
        const std::string fit = msg_line_fit(hint, kColumns);
        EXPECT_LE(fit.size(), kColumns);
        EXPECT_EQ(fit.substr(fit.size() - 12), std::string(hint).substr(std::strlen(hint) - 12));
    }
    EXPECT_EQ(msg_line_fit("Graphing...   ", kColumns), "Graphing...");
    // A word wider than the line is the only one cut, and says so.
    EXPECT_EQ(msg_line_fit(std::string(100, 'x'), kColumns), std::string(kColumns - 3, 'x') + "...");
    // Paths give up their middle, never their names or what is said.
    const std::string dir = "/home/scientist/instrument/frames/2026/Dec/polymer_A_first_day/";
    const std::string fit = msg_line_fit(
        "Loading " + dir + "polymer_sample_001.mfrm subtracting " + dir + "background_001.mfrm", kColumns);
    EXPECT_LE(fit.size(), kColumns);
    EXPECT_EQ(fit.rfind("Loading /h", 0), 0U) << fit;
    EXPECT_NE(fit.find("/polymer_sample_001.mfrm subtracting /h"), std::string::npos) << fit;
    EXPECT_TRUE(fit.ends_with("/background_001.mfrm")) << fit;
}

TEST_F(MainTest, ReaderErrorReport) {
    command_loop_reader_error("FOO", -258);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].first, -1);
    EXPECT_EQ(reports[0].second.rfind("FOO: ", 0), 0U) << reports[0].second;
    EXPECT_EQ(error_actions, 1);

    reports.clear();
    SlamState& s = slam_state();
    s.level = 1;
    s.levels[0].verb.set("@demo");
    s.levels[1].lines_read = 12;
    main_program_state().script_error_override = 2.0F;
    command_loop_reader_error(" ", -263);
    ASSERT_EQ(reports.size(), 1U);
    const std::string& text = reports[0].second;
    EXPECT_EQ(text.substr(0, 9), "Item too ");  // no item: the text begins with the status's
    EXPECT_EQ(text.substr(text.size() - 18), " : demo @ line  12");  // as a failed command's
    EXPECT_EQ(error_actions, 1);  // TEKO$ON: no error action this time
}

// An item of control characters and stray bytes is shown escaped, with the
// script line it came from; characters of UTF-8 stay as they are.
TEST_F(MainTest, ReaderErrorShowsControlCharactersEscaped) {
    SlamState& s = slam_state();
    s.level = 1;
    s.levels[0].verb.set("@junk");
    s.levels[1].lines_read = 3;
    s.error_item.set("a\x07\x1b[2Jb\xff\xc3\xa9");
    command_loop_reader_error("a\x07\x1b[2Jb\xff\xc3\xa9", -263);
    ASSERT_EQ(reports.size(), 1U);
    const std::string& text = reports[0].second;
    EXPECT_EQ(text.rfind("a\\x07\\x1B[2Jb\\xFF\xc3\xa9: Item too long: a\\x07\\x1B[2Jb\\xFF\xc3\xa9", 0),
              0U)
        << text;
    EXPECT_EQ(text.substr(text.size() - 18), " : junk @ line   3");
    s.level = 0;
}

// A failed command whose line left a quote open says so: the item it names
// holds the rest of the line.
TEST_F(MainTest, AFailureSaysWhichQuoteWasLeftOpen) {
    slam_state().open_quote = "the ' at column 12 is not closed, so the rest of the line belongs to its item";
    command_loop_after_handler(2, 1, "LOAD");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].second, "(" + slam_state().open_quote + ") : LOAD");
    reports.clear();
    slam_state().open_quote.clear();
    command_loop_after_handler(2, 1, "LOAD");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].second, ": LOAD");
}

// An unattended command that ended as cancelled because a wait of it had
// nobody to answer (a dialog cancelled, a list left, a question answered
// no) fails saying what it waited for; never "Interrupted by user".  A
// wait answered (yes, OK) is no cause, nor one noted by an earlier command;
// a break in the run keeps its own status, and so does a run with a person.
TEST_F(MainTest, AnUnattendedCancelIsSaidAsTheAnswerNobodyGave) {
    struct Case {
        bool unattended;
        const char* declined;  // noted by the command ("" none)
        bool answered;         // a wait answered yes was noted too
        bool broken;           // the break flag is set
        StatusCode status;
        StatusCode reported;
        const char* error;     // the pending text the report shows
    };
    const std::string said = "Replace /data/x.mfrm?  [NO]: " + std::string(kNoOneToAnswer);
    const Case cases[] = {
        {true, "Replace /data/x.mfrm?", false, false, 1029, -1, said.c_str()},
        {true, "Replace /data/x.mfrm?", true, false, 1029, -1, said.c_str()},
        {true, "", true, false, 1029, 1029, ""},
        {true, "Replace /data/x.mfrm?", false, true, 1029, 1029, ""},
        {false, "Replace /data/x.mfrm?", false, false, 1029, 1029, ""},
        {true, "Replace /data/x.mfrm?", false, false, 2029, 2029, ""},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declined) + (c.unattended ? "" : " attended"));
        reports.clear();
        errors.clear();
        ui_set_unattended(c.unattended);
        (void)ui_take_declined();
        if (c.answered) ui_note_answer("Continue?", "YES");
        if (*c.declined != '\0') ui_note_declined(std::string(c.declined) + "(Y or N)", "NO", c.declined);
        BRK_SET(c.broken ? 1 : 0);
        command_loop_after_handler(c.status, 1, "SAVE");
        BRK_SET(0);
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0].first, c.reported);
        if (*c.error != '\0') {
            EXPECT_EQ(errors, (Strings{c.error}));
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_EQ(ui_take_declined(), "");  // taken by the command's end
    }
    ::testing::internal::GetCapturedStderr();
    ui_set_unattended(false);
}

// The words of a wait nobody answered fit an error report whole: a long
// text gives up its middle, never a part of a character, and the reason
// stays at the end.
TEST(NoOneToAnswer, LongTextsGiveUpTheirMiddle) {
    const std::string path = "/home/scientist/" + std::string(60, 'x') + "/экран_" + std::string(60, 'y');
    for (const std::string& what : {std::string("WAIT needs its delay seconds (parameter 1)"),
                                    "Replace " + path + "?  [NO]"}) {
        SCOPED_TRACE(what);
        const std::string text = ui_no_one_to_answer(what);
        EXPECT_LE(text.size(), kNoOneToAnswerWords);
        EXPECT_TRUE(text.ends_with(": " + std::string(kNoOneToAnswer))) << text;
        EXPECT_EQ(text.substr(0, 8), what.substr(0, 8));
        if (what.size() + 2 + kNoOneToAnswer.size() <= kNoOneToAnswerWords) {
            EXPECT_EQ(text, what + ": " + std::string(kNoOneToAnswer));
        } else {
            EXPECT_NE(text.find("...y"), std::string::npos) << text;
            EXPECT_NE(text.find("?  [NO]: "), std::string::npos) << text;
        }
        EXPECT_EQ(str_escape_controls(text), text);  // whole UTF-8 characters only
    }
}

// A script call that could not open its file: the file's name (the detail
// text the opening left) stands between the item and the status text.
TEST_F(MainTest, ReaderErrorNamesTheFileOfAFailedCall) {
    pending_error_text().set("SCRIPTS:nosuch.slm");
    command_loop_reader_error("@nosuch", 3);
    pending_error_text().set("/nosuch_drav_folder/job.7");
    command_loop_reader_error("@job.7", 2);
    pending_error_text().set("/data/job.8");
    command_loop_reader_error("@job.8", -258);
    // A file's status in words, without its code; another status keeps its text.
    EXPECT_EQ(report_texts(), (Strings{"@nosuch: SCRIPTS:nosuch.slm: directory not found",
                                       "@job.7: /nosuch_drav_folder/job.7: folder nosuch_drav_folder does not exist",
                                       "@job.8: /data/job.8: Unrecognized command"}));
    EXPECT_EQ(errors, (Strings{"", "", ""}));  // taken out of the detail text
}

// ---- Turns of the loop -----------------------------------------------------------------

class LoopTest : public MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        MenuTable& m = menu_table();
        menu_table_set_ids(m);
        m.labels[0].set("&File");
        m.labels[1].set("...&Display");
        m.labels[2].set("......&Open...\\tCtrl+D");
        m.commands[2].set("REDRAW");
    }
    LoopTurn turn() { return command_loop_turn(dispatch_table()); }
};

TEST_F(LoopTest, QueuedLinesAreReadBeforeTheNextPick) {
    SLAM_QUEUE_LINE("REDRAW");
    SLAM_QUEUE_LINE("REDRAW");
    picks.push_back([] { return std::int32_t{3}; });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(picks_asked, 0);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(picks_asked, 1);
    EXPECT_EQ(redraws, 3);
    EXPECT_EQ(titles, (Strings{"Options for File Display Open"}));
    EXPECT_EQ(run_mode_flags().command_mode, 0);
    EXPECT_EQ(src.console_reads, 0);
}

// At the command prompt no menu pick is read: the bar is shown greyed (and
// without accelerators), so that no entry looks as if it could act.
TEST_F(LoopTest, TheCommandPromptShowsTheMenuBarGreyed) {
    // Two slots of 16 bytes, each text ended by NULs.
    std::string labels = "&Help";
    labels.resize(16, '\0');
    labels += "...&About";
    labels.resize(32, '\0');
    const std::vector<std::int32_t> ids = {100, 101};
    ASSERT_EQ(DLG_BUILD_MENU_BAR(0, std::span(reinterpret_cast<const std::uint8_t*>(labels.data()),
                                              labels.size()),
                                 ids, 2,
                                 std::span(reinterpret_cast<const std::uint8_t*>(labels.data()),
                                           labels.size()),
                                 16, 3),
              0);
    ASSERT_FALSE(dlg_menu_busy());
    run_mode_flags().command_mode = 1;
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_TRUE(dlg_menu_busy());
    EXPECT_EQ(dlg_accelerators(), nullptr);
    menu_bar_reset();
}

// A command's notice stays on the status line while the next menu pick
// waits, as it does until the next typed command.
TEST_F(LoopTest, ANoticeStaysOnTheStatusLineForTheNextMenuPick) {
    cmd_services().status_line = [](TextIn) {};
    cmd_services().log_write = [](TextIn, std::int32_t) { return 0; };
    CMD_SHOW_NOTICE("Plotted the first 500 of 640 points");
    command_loop_after_handler(0, 0, "PLOTS");
    Strings at_pick{"not asked"};
    picks.push_back([&] {
        at_pick = messages;
        return std::int32_t{3};
    });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_TRUE(at_pick.empty()) << at_pick.size();
    // Only once: the next pick comes with a clear status line.
    picks.push_back([&] {
        at_pick = messages;
        return std::int32_t{3};
    });
    messages.clear();
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(at_pick, (Strings{""}));
    cmd_services_reset();
}

TEST_F(LoopTest, AMenuPickThatCannotBeResolvedRunsNothing) {
    picks.push_back([] { return std::int32_t{0}; });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(report_texts(), (Strings{"Can't interpret menu selection"}));
    EXPECT_EQ(src.console_reads, 0);
    EXPECT_EQ(src.waits, 0);
}

TEST_F(LoopTest, RemoteCommandDuringAPickRunsInCommandMode) {
    EV_SET_ONLINE(1);
    picks.push_back([] {
        ev_queue_remote_command("REDRAW", 6);
        return std::int32_t{-1};
    });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(run_mode_flags().command_mode, 1);
    // The next turn stays in command mode: no pick, the remote client is told.
    ev_queue_remote_command("QUIT", 4);
    EXPECT_EQ(turn(), LoopTurn::kEnd);
    EXPECT_EQ(picks_asked, 1);
    EXPECT_EQ(sent, (Strings{"Waiting for next command..."}));
}

TEST_F(LoopTest, RemoteCommandWaitingSwitchesToCommandMode) {
    EV_SET_ONLINE(1);
    ev_queue_remote_command("EXIT", 4);
    EXPECT_EQ(turn(), LoopTurn::kEnd);
    EXPECT_EQ(picks_asked, 0);
    EXPECT_TRUE(questions.empty());  // command mode: EXIT asks nothing
    EXPECT_EQ(saves, (Strings{"drav._sc"}));
}

// What the remote side did inside the pump (a refused text, the service
// link taken down) is reported before the next command, once each, and
// leaves the running script alone.
TEST_F(LoopTest, RemoteNotesAreReportedBetweenCommands) {
    ev_take_remote_notes();
    run_mode_flags().command_mode = 1;
    ev_remote_note("Remote text line longer than 1024 characters refused.");
    ev_remote_note("Connection to service \"PelkService\" is down (it closed the connection); going on without it");
    ev_remote_note("Remote text line longer than 1024 characters refused.");
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(report_texts(),
              (Strings{"Remote text line longer than 1024 characters refused.",
                       "Connection to service \"PelkService\" is down (it closed the connection); going on "
                       "without it"}));
    EXPECT_EQ(reports[0].first, -1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(error_actions, 0);
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(reports.size(), 2U);
}

// What the remote side does while the loop waits for a menu pick is said
// at once, on the message line (and the standard error and the log), and
// not again after the next command; while a command runs it waits for the
// loop.
TEST_F(LoopTest, NotesArrivingWhileTheLoopWaitsAreSaidAtOnce) {
    ev_take_remote_notes();
    const std::string note = "Instrument service tcp:4000: Remote text line that is no command ignored.";
    // Not waiting for a command: kept for the loop.
    ev_remote_note("while a command runs");
    command_loop_say_notes_while_waiting();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(ev_remote_notes_waiting());
    Strings at_pick{"not asked"};
    picks.push_back([&] {
        messages.clear();
        ev_remote_note(note);
        command_loop_say_notes_while_waiting();  // the wait check of the pick's wait
        at_pick = messages;
        return std::int32_t{3};
    });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(report_texts(), Strings{"while a command runs"});  // said at the turn's start
    EXPECT_EQ(at_pick, Strings{note});
    EXPECT_FALSE(ev_remote_notes_waiting());
    picks.push_back([] { return std::int32_t{3}; });
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(report_texts(), Strings{"while a command runs"});  // not again
}

TEST_F(LoopTest, ReaderErrorsAndCommandFailures) {
    run_mode_flags().command_mode = 1;
    SLAM_QUEUE_LINE("NOSUCHVERB");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].second.rfind("NOSUCHVERB: ", 0), 0U);
    SLAM_QUEUE_LINE("CALIBRATE");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    ASSERT_EQ(reports.size(), 2U);
    // Without a frame in memory the verb fails; the failure names the verb.
    EXPECT_NE(reports[1].first, 0);
    EXPECT_EQ(reports[1].second, ": CALIBRATE");
    EXPECT_EQ(error_actions, 2);
}

TEST_F(LoopTest, BreakBeforeATurnResetsTheController) {
    run_mode_flags().command_mode = 1;
    run_mode_flags().no_goniometer = 0;
    sim_instrument().controller_open = true;
    BRK_SET(1);
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_EQ(sim_instrument().resets, 1);
    EXPECT_EQ(error_actions, 1);
    EXPECT_EQ(break_flag().value.load(), 0);
    EXPECT_EQ(redraws, 1);
}

// Files a command replaced without a question (command mode) are named once
// it has succeeded: on the status line, where the notice stays, and in the
// log; a failed command names none, and none is left for the next.
TEST_F(LoopTest, FilesReplacedWithoutAQuestionAreNamedAfterSuccess) {
    testing::TempDir dir;
    dir.write("old.dat", "x");
    Strings shown;
    Strings logged;
    cmd_services().status_line = [&](TextIn text) { shown.push_back(trimmed(text)); };
    cmd_services().log_write = [&](TextIn text, std::int32_t) {
        logged.push_back(trimmed(text));
        return 0;
    };
    for (const StatusCode status : {0, 2}) {
        SCOPED_TRACE(status);
        shown.clear();
        logged.clear();
        messages.clear();
        StatusCode asked = -1;
        CMD_CONFIRM_OVERWRITE(1, dir / "old.dat", " ", asked);
        EXPECT_EQ(asked, 0);
        CMD_CONFIRM_OVERWRITE(1, dir / "new.dat", " ", asked);
        command_loop_after_handler(status, 1, "SAVE");
        const Strings named = status == 0 ? Strings{"Replaced " + dir / "old.dat"} : Strings{};
        EXPECT_EQ(shown, named);
        EXPECT_EQ(logged, named);
        // The notice is not cleared away.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), ""), 0);
        EXPECT_TRUE(cmd_take_replaced().empty());
    }
    cmd_services_reset();
}

// ---- The break key in a running script --------------------------------------------

// The key a user presses while a script runs: pressed at the first message
// pump that finds a script running (the socket poll runs in every pump), or
// at the pump `at_pump` of those; the window delivers it at the next pump.
struct PressedKey {
    TestWindowHost* host = nullptr;
    bool ctrl_c = false;
    bool pressed = false;
    int at_pump = 1;
};
PressedKey g_pressed;

void press_while_a_script_runs() {
    int level = 0;
    FixedText<80> name;
    int line = 0;
    SLAM_WHERE(level, name.span(), line);
    if (g_pressed.pressed || level == 0 || g_pressed.host == nullptr) return;
    if (--g_pressed.at_pump > 0) return;
    g_pressed.pressed = true;
    if (g_pressed.ctrl_c) {
        g_pressed.host->key_down(kVkControl);
        g_pressed.host->key('C', 3);
        g_pressed.host->key_up(kVkControl);
    } else {
        g_pressed.host->key(kVkEscape, 27);
    }
}

// A handler that queues a script call to be read in command mode, as USER
// (the Demo loop) and ADD's script do.
StatusCode queue_demo(std::int32_t& mode) {
    SLAM_QUEUE_LINE("@demo");
    mode = 1;
    return 0;
}

// The Demo loop started from the menus (or any line a pick queues to run
// in command mode) ends in menu mode: the next turn waits for a pick, not
// at the prompt.  Started in command mode it stays there.
TEST_F(LoopTest, LinesQueuedByACommandEndInTheModeItWasStartedFrom) {
    testing::TempDir dir;
    const testing::CwdGuard cwd(dir.path());
    dir.write("demo.slm", "ECHO one /OUT=one.txt\nECHO two /OUT=two.txt\n");
    std::vector<DispatchRow> table(dispatch_table().begin(), dispatch_table().end());
    for (DispatchRow& row : table)
        if (row.verb == "USER") row.handler = queue_demo;
    MenuTable& m = menu_table();
    m.labels[3].set("......&Demo loop \\tCtrl+F1");
    m.commands[3].set("USER 1");
    for (const std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "menu mode" : "command mode");
        std::filesystem::remove(dir / "one.txt");
        std::filesystem::remove(dir / "two.txt");
        run_mode_flags().command_mode = mode;
        if (mode == 0)
            picks.push_back([] { return std::int32_t{4}; });
        else
            SLAM_QUEUE_LINE("USER 1");
        for (int turns = 0;
             turns < 8 && (turns == 0 || slam_state().level > 0 || slam_queue_pending()); ++turns)
            EXPECT_EQ(command_loop_turn(table), LoopTurn::kNext);
        EXPECT_TRUE(std::filesystem::exists(dir / "one.txt"));
        EXPECT_TRUE(std::filesystem::exists(dir / "two.txt"));
        const int asked = picks_asked;
        const int reads = src.console_reads;
        command_loop_turn(table);  // the turn after the script
        EXPECT_EQ(run_mode_flags().command_mode, mode);
        EXPECT_EQ(picks_asked - asked, mode == 0 ? 1 : 0);
        EXPECT_EQ(src.console_reads - reads, mode == 0 ? 0 : 1);
        picks.clear();
    }
}

// While a script runs the status line says how to stop it; once the
// script is over the line no longer says it runs, unless a command's own
// words stand there (an ECHO, a failure).
TEST_F(LoopTest, TheStopHintGoesWhenTheScriptIsOver) {
    testing::TempDir dir;
    const testing::CwdGuard cwd(dir.path());
    struct Case {
        const char* last;       // the script's last line
        const char* after;      // what the status line says after the script
    };
    const Case cases[] = {
        {"REDRAW", ""},
        {"ECHO done", "done"},
        {"ECHO done /OUT=echo.txt", ""},  // written to a file: nothing on the line
    };
    // ECHO writes the status line itself.
    cmd_services().status_line = [this](TextIn text) { messages.push_back(trimmed(text)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        dir.write("show.slm", std::string("REDRAW\n") + c.last + "\n");
        messages.clear();
        run_mode_flags().command_mode = 1;
        SLAM_QUEUE_LINE("@show");
        for (int turns = 0; turns < 8 && (turns == 0 || slam_state().level > 0 || slam_queue_pending()); ++turns)
            EXPECT_EQ(command_loop_turn(dispatch_table()), LoopTurn::kNext);
        ASSERT_EQ(slam_state().level, 0);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(std::find(messages.begin(), messages.end(), "Script show" + std::string(kScriptStopHint)),
                  messages.end());
        EXPECT_EQ(messages.back(), c.after);
    }
    cmd_services_reset();
}

// A command of a script runs where it stands, before the script's next
// line: a user task (USER) is no exception, whatever follows it (another
// command, QUIT, the script's end).
TEST_F(LoopTest, ALineACommandOfAScriptHandsOnRunsWhereItStands) {
    testing::TempDir dir;
    const testing::CwdGuard cwd(dir.path());
    testing::EnvGuard env;
    env.set("DRAV_SYSDATA", dir.path() + "/");
    env.unset("TEKO_SYSDATA");
    dir.write("usertask.ini", "[3]\nslam \"ECHO task /OUT=order.txt /APPEND\"\n");
    struct Case {
        const char* name;
        const char* script;
        std::string order;  // order.txt after the script
    };
    const Case cases[] = {
        {"a command after", "USER 3\nECHO after /OUT=order.txt /APPEND\n", "task\nafter\n"},
        {"QUIT after", "USER 3\nQUIT\n", "task\n"},
        {"the script's end", "ECHO before /OUT=order.txt /APPEND\nUSER 3\n", "before\ntask\n"},
        {"a nested script", "@inner\nECHO after /OUT=order.txt /APPEND\n", "task\nafter\n"},
    };
    dir.write("inner.slm", "USER 3\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "order.txt");
        dir.write("tasks.slm", c.script);
        run_mode_flags().command_mode = 1;
        SLAM_QUEUE_LINE("@tasks");
        bool ended = false;
        for (int turns = 0; !ended && turns < 10 && (turns == 0 || slam_state().level > 0 || slam_queue_pending());
             ++turns)
            ended = turn() == LoopTurn::kEnd;
        EXPECT_EQ(ended, std::string(c.script).find("QUIT") != std::string::npos);
        if (!ended) {
            EXPECT_EQ(slam_state().level, 0);
        }
        EXPECT_FALSE(slam_queue_pending());
        EXPECT_EQ(dir.read("order.txt"), c.order);
        slam_leave_scripts();
    }
}

// Keys typed after the key that stopped a loop (a drive, a movie) are
// dropped before the prompt, and the status line says so.
TEST_F(LoopTest, KeysDroppedAfterAStoppingKeyAreSaid) {
    ScopedTestHost host;
    run_mode_flags().command_mode = 1;
    host.host.type("xECHO hi");
    EXPECT_TRUE(ev_stop_key(false));
    messages.clear();
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(turn(), LoopTurn::kNext);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Stopped by a key: the 7 keys typed after it were dropped");
    EXPECT_EQ(command_loop_dropped_keys_text(1), "Stopped by a key: the key typed after it was dropped");
}

// Ctrl+K (the accelerator of the command-line entry) pressed while the
// program is busy in menu mode, as it is while it starts: the command line
// opens once the program is ready and the keys typed after the Ctrl+K are
// its line.  What was typed or picked before it is dropped, as menu mode
// drops every key and pick that comes while a command runs.
TEST_F(LoopTest, ACtrlKWhileBusyOpensTheCommandLineWithTheKeysTypedAfterIt) {
    struct Case {
        const char* name;
        const char* before;      // typed before the Ctrl+K ("^R": the REDRAW entry picked)
        bool ctrl_k;
        const char* after;       // typed after it ("^K": a second Ctrl+K)
        bool taken_in;           // the window handed them over before the turn
        std::int32_t mode;       // after the turn
        const char* line;        // what the command line reads then
        int redraws;
    };
    const Case cases[] = {
        {"the keys after it", "", true, "ECHO hi\r", false, 1, "ECHO hi\r", 0},
        {"already in the ring", "", true, "ECHO hi\r", true, 1, "ECHO hi\r", 0},
        {"a line before it", "REDRAW\r", true, "ECHO hi\r", true, 1, "ECHO hi\r", 0},
        {"a pick before it", "^R", true, "ECHO hi\r", false, 1, "ECHO hi\r", 0},
        {"pressed twice", "", true, "ECHO^K hi\r", true, 1, "ECHO hi\r", 0},
        {"no Ctrl+K", "ECHO hi\r", false, "", true, 0, "", 1},
    };
    const std::int32_t redraw_id = menu_table().ids[2];
    const std::int32_t command_line_id = menu_table_command_line_id(menu_table());
    ASSERT_NE(command_line_id, 0);
    main_services().menu_pick = WINPRM_MENU_PICK;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTestHost host;
        MenuTable& m = menu_table();
        std::vector<std::uint8_t> scratch(2 * kMenuEntries * kMenuHelpWidth);
        FixedText<80> error_text;
        StatusCode status = 0;
        WINPRM_MENU_BAR(0, m.labels, m.ids, kMenuEntries, m.help, scratch, 0, error_text.span(), status);
        ASSERT_EQ(status, 0);
        run_mode_flags().command_mode = 0;
        redraws = 0;
        auto type = [&](std::string_view keys) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (keys.substr(i, 2) == "^R" || keys.substr(i, 2) == "^K") {
                    const bool ctrl_k = keys[i + 1] == 'K';
                    host.host.menu_command(ctrl_k ? command_line_id : redraw_id, ctrl_k);
                    ++i;
                } else {
                    host.host.type(keys.substr(i, 1));
                }
            }
        };
        type(c.before);
        if (c.ctrl_k) host.host.menu_command(command_line_id, true);
        type(c.after);
        if (c.taken_in) EV_PUMP_MESSAGES();
        // A pick long after, so that the wait for one ends whatever happened.
        host.host.menu_command(redraw_id, false, 60'000);
        EXPECT_EQ(turn(), LoopTurn::kNext);
        EXPECT_EQ(run_mode_flags().command_mode, c.mode);
        EXPECT_EQ(redraws, c.redraws);
        EXPECT_EQ(test_command_line_keys(), c.line);
        menu_bar_reset();
    }
}

// A handler that replaces out.txt with a megabyte of the next letter.
char g_replaced_with = 'a';
StatusCode replace_out(std::int32_t&) {
    ++g_replaced_with;
    std::ofstream("out.txt~1", std::ios::binary) << std::string(1 << 20, g_replaced_with);
    return os_replace_file("out.txt~1", "out.txt");
}

// The program's verb table with USER's handler given.
std::vector<DispatchRow> table_with_user(decltype(DispatchRow::handler) handler) {
    std::vector<DispatchRow> table(dispatch_table().begin(), dispatch_table().end());
    for (DispatchRow& row : table)
        if (row.verb == "USER") row.handler = handler;
    return table;
}

// A handler that fails as a command with nothing to work on does.
StatusCode fail_with_detail(std::int32_t&) {
    CMD_SET_ERROR("No curve in memory");
    return -1;
}

// A note said between commands holds its own text: the detail the command
// before it left never stands in front of it.
TEST_F(LoopTest, ANoteAfterAFailedCommandHoldsItsOwnText) {
    std::vector<std::string> details;  // the detail in front of each report
    main_services().report_error = [this, &details](StatusCode status, TextIn context) {
        details.emplace_back(text_trim(err_pending_detail().view()));
        reports.emplace_back(status, std::string(text_trim(context)));
    };
    run_mode_flags().command_mode = 1;
    const std::vector<DispatchRow> table = table_with_user(fail_with_detail);
    SLAM_QUEUE_LINE("USER");
    EXPECT_EQ(command_loop_turn(table), LoopTurn::kNext);
    ev_remote_note("Connection to service \"Audit\" is down (it took nothing for 5 s); going on without it");
    SLAM_QUEUE_LINE("REDRAW");
    EXPECT_EQ(command_loop_turn(table), LoopTurn::kNext);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(details, (Strings{"No curve in memory", ""}));
    EXPECT_EQ(reports[1].second.rfind("Connection to service", 0), 0U);
}

// Replaces behind the caller, as the program makes them: a line typed or
// sent finds every file the commands before it replaced in place.
TEST_F(LoopTest, ALineTypedFindsTheFilesReplacedInPlace) {
    testing::TempDir dir;
    const testing::CwdGuard cwd(dir.path());
    dir.write("out.txt", "old");
    const std::vector<DispatchRow> table = table_with_user(replace_out);
    os_replace_set_behind(true);
    for (int line = 0; line < 3; ++line) {
        SLAM_QUEUE_LINE("USER");
        EXPECT_EQ(command_loop_turn(table), LoopTurn::kNext);
        EXPECT_EQ(dir.read("out.txt"), std::string(1 << 20, g_replaced_with));
    }
    os_replace_set_behind(false);
    EXPECT_TRUE(os_replace_take_failures().empty());
}

// A handler whose new copy of out.txt is gone before it takes the file's
// place.
StatusCode replace_vanished(std::int32_t&) {
    std::ofstream("out.txt~1", std::ios::binary) << "new";
    std::remove("out.txt~1");
    return os_replace_file("out.txt~1", "out.txt");
}

// A replace that fails is said of its file, in words, never by a system
// code alone; the file stays as it was.
TEST_F(LoopTest, AReplaceThatFailsIsSaidOfItsFile) {
    testing::TempDir dir;
    const testing::CwdGuard cwd(dir.path());
    dir.write("out.txt", "old");
    SLAM_QUEUE_LINE("USER");
    EXPECT_EQ(command_loop_turn(table_with_user(replace_vanished)), LoopTurn::kNext);
    ASSERT_EQ(reports.size(), 1U);
    FixedText<256> text;
    MSG_ERROR_TEXT(reports[0].first, text.span());
    // Named whole: the path it has from the working directory.
    EXPECT_EQ(text.str(), dir / "out.txt" + ": not replaced: its new copy out.txt~1 was removed meanwhile");
    EXPECT_EQ(dir.read("out.txt"), "old");
}

// ESC or Ctrl+C stops a script, also one that runs a loop of flow commands
// only: the error action of a break applies, except that a break never goes
// on with the loop ("next") or ignores itself ("continue"); "break" leaves
// the loop, and the script goes on after it.
TEST_F(LoopTest, TheBreakKeyStopsARunningScript) {
    struct Case {
        const char* action;  // the script's error action line
        bool ctrl_c;
        bool goes_on;  // the line after the loop runs
        int at_pump = 8;  // pressed once the loop runs (the reader looks before every line)
    };
    // "break" leaves the loop whichever line the key comes before, also the
    // #WHILE that a #WEND goes back to.
    const Case cases[] = {
        {"", false, false},
        {"", true, false},
        {"#ON ERR NEXT", false, false},
        {"#ON ERR CONTINUE", true, false},
        {"#ON ERR BREAK", false, true},
        {"#ON ERR BREAK", false, true, 9},
        {"#ON ERR BREAK", false, true, 10},
        {"#ON ERR BREAK", false, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.ctrl_c ? " Ctrl+C" : " ESC") + " at pump " +
                     std::to_string(c.at_pump));
        SetUp();
        ScopedTestHost env;
        testing::TempDir dir;
        const testing::CwdGuard cwd(dir.path());
        dir.write("loop.slm", std::string(c.action) +
                                  "\n#LET %I = 00000\n#WHILE (%I < 20000)\n#INC %I\n#WEND\n"
                                  "ECHO after /OUT=after.txt\n");
        main_services().slam_on_error = SLAM_ON_ERROR;
        run_mode_flags().command_mode = 1;
        g_pressed = {&env.host, c.ctrl_c, false, c.at_pump};
        const SocketPoll previous = ev_set_socket_poll(press_while_a_script_runs);
        SLAM_QUEUE_LINE("@loop");
        for (int turns = 0; turns < 6 && (turns == 0 || slam_state().level > 0); ++turns) turn();
        ev_set_socket_poll(previous);
        EXPECT_TRUE(g_pressed.pressed);
        EXPECT_EQ(slam_state().level, 0);
        EXPECT_EQ(std::filesystem::exists(dir.path() + "/after.txt"), c.goes_on);
        EXPECT_EQ(break_flag().value.load(), 0);
        g_pressed = {};
    }
}

// ESC stops a script whose loop writes a file line by line, whichever
// message pump takes the key in: also one whose ring is emptied before the
// next break check looks (the flush between commands), and one that the
// window delivers while a command of the loop runs.
TEST_F(LoopTest, TheBreakKeyStopsAFileWritingLoopWhicheverPumpTakesItIn) {
    constexpr int kTurns = 200;
    for (int at_pump = 1; at_pump <= 12; ++at_pump) {
        SCOPED_TRACE("ESC at pump " + std::to_string(at_pump));
        SetUp();
        ScopedTestHost env;
        testing::TempDir dir;
        const testing::CwdGuard cwd(dir.path());
        dir.write("grow.slm", "#LET %I = 000\n#WHILE (%I < " + std::to_string(kTurns) +
                                  ")\n#INC %I\nECHO x /OUT=x.txt /APPEND\n#WEND\n"
                                  "ECHO after /OUT=after.txt\n");
        main_services().slam_on_error = SLAM_ON_ERROR;
        run_mode_flags().command_mode = 1;
        g_pressed = {&env.host, false, false, at_pump};
        const SocketPoll previous = ev_set_socket_poll(press_while_a_script_runs);
        SLAM_QUEUE_LINE("@grow");
        for (int turns = 0; turns < 2 * kTurns && (turns == 0 || slam_state().level > 0); ++turns)
            turn();
        ev_set_socket_poll(previous);
        EXPECT_TRUE(g_pressed.pressed);
        EXPECT_EQ(slam_state().level, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/after.txt"));
        const std::string written = std::filesystem::exists(dir.path() + "/x.txt") ? dir.read("x.txt") : "";
        EXPECT_LT(std::count(written.begin(), written.end(), '\n'), 20) << "the loop ran on";
        EXPECT_EQ(break_flag().value.load(), 0);
        g_pressed = {};
    }
}

TEST_F(LoopTest, TheCommandLineMustBeSelectable) {
    run_mode_flags().command_mode = 1;
    select_status = -1;
    SLAM_QUEUE_LINE("REDRAW");
    testing::ConsoleCapture console;
    EXPECT_EQ(turn(), LoopTurn::kFail);
    EXPECT_NE(console.text().find(" -- selecting DRAV display window"), std::string::npos);
    EXPECT_EQ(redraws, 0);
}

// ---- Unattended runs ---------------------------------------------------------------------

// Nobody at the screen: once the program's command line is over (its script
// ended by running out of lines or by its error action, or its one command
// done), the run ends instead of waiting at the prompt, with exit status 1
// when a failure ended it.  With somebody at the screen the prompt comes
// back as before.  The script named on the command line is found in the
// directory the program started in, whatever directory is current.
TEST_F(LoopTest, AnUnattendedRunEndsWithItsCommandLine) {
    struct Case {
        const char* line;    // the command line
        const char* script;  // job.slm
        bool unattended;
        int redraws;
        int exit_status;  // -1: the run does not end
    };
    const Case cases[] = {
        {"@job", "REDRAW\nNOSUCHVERB\nREDRAW\n", true, 1, 1},
        {"@job", "REDRAW\nREDRAW\n", true, 2, 0},
        {"@job", "#ON ERR CONTINUE\nNOSUCHVERB\nREDRAW\n", true, 1, 0},
        {"@job", "@inner\nREDRAW\n", true, 0, 1},  // inner.slm fails in its first line
        {"@nosuch", "", true, 0, 1},
        {"NOSUCHVERB", "", true, 0, 1},
        {"REDRAW", "", true, 1, 0},
        {"@job", "REDRAW\nNOSUCHVERB\nREDRAW\n", false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " | " + c.script + (c.unattended ? "" : " attended"));
        SetUp();
        redraws = 0;
        testing::TempDir start;
        testing::TempDir elsewhere;
        start.write("job.slm", c.script);
        start.write("inner.slm", "NOSUCHVERB\n");
        testing::CwdGuard cwd(elsewhere.path());
        main_services().slam_on_error = SLAM_ON_ERROR;
        ui_set_unattended(c.unattended);
        run_mode_flags().command_mode = 1;
        slam_queue_line_in(c.line, start.path());
        main_program_state().command_line_input = true;
        LoopTurn last = LoopTurn::kNext;
        int turns = 0;
        for (; turns < 8 && last == LoopTurn::kNext; ++turns) last = turn();
        ui_set_unattended(false);
        EXPECT_EQ(redraws, c.redraws);
        if (c.exit_status < 0) {
            EXPECT_EQ(last, LoopTurn::kNext);
            EXPECT_EQ(main_program_state().exit_status, 0);
        } else {
            EXPECT_EQ(last, LoopTurn::kEnd);
            EXPECT_LT(turns, 8);
            EXPECT_EQ(main_program_state().exit_status, c.exit_status);
        }
    }
}

// g_signal (SIGINT or SIGTERM) at the pump `g_signal_at` of those that
// find a script running.
int g_signal_at = 0;
int g_signal = SIGINT;
void signal_while_a_script_runs() {
    if (slam_state().level == 0 || g_signal_at <= 0) return;
    if (--g_signal_at == 0) std::raise(g_signal);
}

// A break (SIGINT) ends an unattended run at the line it stopped, whatever
// the line does and whatever the script's error action: "Interrupted" with
// the script and its line on the standard error, exit status 130, no later
// line run.  SIGTERM alike: "Terminated", exit status 143; SIGHUP "Hung
// up", 129; SIGQUIT "Quit", 131.
TEST_F(LoopTest, ABreakOrSigtermEndsAnUnattendedRunSayingWhere) {
    struct Signal {
        int number;
        const char* said;
        int exit_status;
    };
    const Signal signals[] = {{SIGINT, "Interrupted : ", 130},
                              {SIGTERM, "Terminated : ", 143},
                              {SIGHUP, "Hung up : ", 129},
                              {SIGQUIT, "Quit : ", 131}};
    struct Case {
        const char* name;
        const char* script;  // job.slm; inner.slm waits
        int at_pump;
    };
    const Case cases[] = {
        {"flow loop", "#LET %I = 0\n#WHILE (%I < 100000)\n#INC %I\n#WEND\nECHO after /OUT=after.txt\n", 40},
        {"wait", "WAIT 3\nECHO after /OUT=after.txt\n", 6},
        {"loop of waits", "#LET %I = 0\n#WHILE (%I < 1000)\n#INC %I\nWAIT 0.01\n#WEND\nECHO after /OUT=after.txt\n", 30},
        {"file-writing loop", "#LET %I = 0\n#WHILE (%I < 1000)\n#INC %I\nECHO x /OUT=x.txt /APPEND\n#WEND\n"
                              "ECHO after /OUT=after.txt\n", 30},
        {"error action", "#ON ERR CONTINUE\n#LET %I = 0\n#WHILE (%I < 1000)\n#INC %I\nECHO x /OUT=x.txt /APPEND\n#WEND\n"
                         "ECHO after /OUT=after.txt\n", 30},
        {"nested script", "@inner\nECHO after /OUT=after.txt\n", 6},
    };
    for (const Signal& sig : signals)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + sig.said);
        SetUp();
        testing::TempDir dir;
        const testing::CwdGuard cwd(dir.path());
        dir.write("job.slm", c.script);
        dir.write("inner.slm", "WAIT 3\nECHO inner /OUT=after.txt\n");
        main_services().slam_on_error = SLAM_ON_ERROR;
        ui_set_unattended(true);
        BRK_INSTALL_HANDLER();
        brk_install_term_handler();
        g_signal = sig.number;
        run_mode_flags().command_mode = 1;
        slam_queue_line_in("@job", dir.path());
        main_program_state().command_line_input = true;
        g_signal_at = c.at_pump;
        const SocketPoll previous = ev_set_socket_poll(signal_while_a_script_runs);
        ::testing::internal::CaptureStderr();
        LoopTurn last = LoopTurn::kNext;
        for (int turns = 0; turns < 5000 && last == LoopTurn::kNext; ++turns) last = turn();
        const std::string err = ::testing::internal::GetCapturedStderr();
        ev_set_socket_poll(previous);
        BRK_REMOVE_HANDLER();
        ui_set_unattended(false);
        EXPECT_EQ(g_signal_at, 0) << "no signal was sent";
        EXPECT_EQ(last, LoopTurn::kEnd);
        EXPECT_EQ(main_program_state().exit_status, sig.exit_status);
        EXPECT_NE(err.find(sig.said + std::string(c.name == std::string("nested script") ? "inner" : "job") +
                           " @ line"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/after.txt"));
        EXPECT_EQ(slam_state().level, 0);
        EXPECT_EQ(break_flag().value.load(), 0);
        EXPECT_EQ(break_flag().terminate.load(), 0);
    }
}

// The log and the script recording hold each command once its turn has
// returned, while they stay open (a log read during the run, or after the
// program was killed, is complete up to the last command).
TEST_F(LoopTest, WhatACommandLoggedIsOnDiskWhenItsTurnReturns) {
    testing::TempDir dir;
    run_mode_flags().command_mode = 1;
    SLAM_QUEUE_LINE("LOGFILE /NEW \"" + dir / "run._lg\"");
    SLAM_QUEUE_LINE("LOGFILE /SCRNEW \"" + dir / "rec.slm\"");
    SLAM_QUEUE_LINE("ECHO hello");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(turn(), LoopTurn::kNext);
    EXPECT_TRUE(reports.empty()) << report_texts().front();
    EXPECT_TRUE(LOG_IS_ON());
    EXPECT_TRUE(LOG_SCRIPT_IS_ON());
    const std::string log = dir.read("run._lg");
    EXPECT_NE(log.find("\nECHO\n      $1=hello\n"), std::string::npos) << log;
    EXPECT_EQ(dir.read("rec.slm"), "ECHO hello /OUT=$SCREEN\n");
    log_reset();
}

// ---- Option-dialog titles ---------------------------------------------------------------

TEST(OptionsTitle, FromTheLabels) {
    std::array<FixedText<40>, 8> labels{
        FixedText<40>("&File"),        FixedText<40>("...&Display"),
        FixedText<40>("......&Open...\\tCtrl+D"), FixedText<40>("Pro&ject"),
        FixedText<40>("...&Switch"),   FixedText<40>("E&xit"),
        FixedText<40>("......Orphan"), FixedText<40>("...Lone")};
    std::array<FixedText<24>, 8> commands{};
    struct Case {
        std::int32_t index;
        std::string title;
    };
    const Case cases[] = {
        {3, "Options for File Display Open"},
        {5, "Options for Project Switch"},
        {6, "Options for Exit"},
        {2, "Options for File Display"},
        {7, "Options for Project Switch Orphan"},
        {0, "Options for"},
    };
    for (const Case& c : cases) {
        FixedText<80> title;
        APP_OPTIONS_TITLE(labels, commands, c.index, title.span());
        EXPECT_EQ(title.str(), c.title) << c.index;
    }
}

}  // namespace
}  // namespace drav::test
