// Error texts, the standard prompts and error reports.
#include "ui/errtext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <string>

#include "corrections/spa_lib.h"
#include "frames/fra_status.h"
#include "frames/hdr.h"
#include "operator_fixture.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/mth.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

std::string trimmed(TextIn t) { return std::string(text_trim(t)); }

template <std::size_t N>
std::string error_text(StatusCode status) {
    FixedText<N> text;
    MSG_ERROR_TEXT(status, text);
    return text.str();
}

// ---- A file name too long to open -------------------------------------------------

// The refusal names the whole path (its middle given up beyond 80
// characters), its length and the limit, and the report is that refusal
// alone, without the status's code.
TEST(FileNameTooLong, TheReportNamesThePathItsLengthAndTheLimit) {
    const std::string folder = "/tmp/" + std::string(243, 'y');
    const struct {
        const char* name;
        std::string path;
        std::string expected;  // "" fits
    } cases[] = {
        {"fits", folder.substr(0, 240) + "/sc_1_001.mfrm", ""},
        {"folder too long", folder + "/sc_1_001.mfrm",
         "/tmp/" + std::string(33, 'y') + "..." + std::string(25, 'y') + "/sc_1_001.mfrm: 262 characters, "
         "longer than the 256 a file name may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pending_error_text_reset();
        const StatusCode st = file_name_refuse_long(c.path);
        EXPECT_EQ(file_name_refusal(c.path), c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(st, 0);
            continue;
        }
        EXPECT_EQ(st, kFileNameTooLong);
        EXPECT_EQ(error_text<600>(st), c.expected);
    }
    pending_error_text_reset();
}

// ---- Composition: detail text, separator, "%1" ------------------------------------

struct CompositionCase {
    const char* name;
    const char* detail;
    StatusCode status;
    const char* status_text;  // what the registry gives for the status
    std::size_t field;
    const char* expected;
};

class Composition : public ::testing::TestWithParam<CompositionCase> {
protected:
    void SetUp() override { pending_error_text_reset(); }
    void TearDown() override { pending_error_text_reset(); }
};

TEST_P(Composition, BuildsTheText) {
    const CompositionCase& c = GetParam();
    pending_error_text().set(c.detail);
    std::string field(c.field, '#');
    const std::string status_text = c.status_text;
    detail::msg_error_text(c.status, field, [&](StatusCode, TextOut part) {
        text_set(part, status_text);
    });
    EXPECT_EQ(trimmed(field), c.expected);
    EXPECT_EQ(field.size(), c.field);
}

const std::string kLongStatus = "Tail %1" + std::string(100, 'x');
const std::string kLongTailExpected = "Tail name" + std::string(80, 'x');

INSTANTIATE_TEST_SUITE_P(
    MsgErrorText, Composition,
    ::testing::Values(
        CompositionCase{"StatusZeroNoDetail", "", 0, "never", 80, ""},
        CompositionCase{"StatusZeroKeepsDetail", "Bad value", 0, "never", 80, "Bad value"},
        CompositionCase{"MinusOneGivesDetailAlone", "Bad value", -1, "never", 80, "Bad value"},
        CompositionCase{"BelowMinusOneGivesDetailAlone", "Can't set up PDC.  It's set to MANUAL.",
                        -2, "Unknown Error Message #", 80,
                        "Can't set up PDC.  It's set to MANUAL."},
        CompositionCase{"BelowMinusOneWithoutDetailKeepsStatusText", "", -2,
                        "Unknown Error Message #", 80, "Unknown Error Message #"},
        CompositionCase{"NoDetail", "", 1029, "Interrupted by user", 80, "Interrupted by user"},
        CompositionCase{"DetailEndingInLetter", "File abc", 1029, "Interrupted by user", 80,
                        "File abc--Interrupted by user"},
        // One mark between the detail and the status text, never two blanks.
        CompositionCase{"DetailEndingInColon", "Count:", 1029, "Interrupted by user", 80,
                        "Count: Interrupted by user"},
        CompositionCase{"DetailEndingInDigit", "Count 5", 1029, "Interrupted by user", 80,
                        "Count 5: Interrupted by user"},
        CompositionCase{"DetailEndingInFullStop", "Count 5.", 1029, "Interrupted by user", 80,
                        "Count 5. Interrupted by user"},
        CompositionCase{"PercentOneTakesDetail", "frame.mfrm", 7, "File %1 not found", 80,
                        "File frame.mfrm not found"},
        CompositionCase{"PercentOneWithoutDetailStays", "", 7, "File %1 not found", 80,
                        "File %1 not found"},
        CompositionCase{"PercentOneInDetailIsNotReplaced", "a%1b.raw", 1029,
                        "Interrupted by user", 80, "a%1b.raw--Interrupted by user"},
        CompositionCase{"PercentOneTailCutAt80", "name", 7, kLongStatus.c_str(), 200,
                        kLongTailExpected.c_str()},
        CompositionCase{"DetailFillsFieldStatusAtLastPosition", "ABCDEFGHIJ", 1029,
                        "Interrupted by user", 11, "ABCDEFGHIJI"},
        CompositionCase{"StatusTextCutAtFieldEnd", "", 1029, "Interrupted by user", 11,
                        "Interrupted"},
        // A file's status after its name: what is wrong in words.
        CompositionCase{"FileNotFoundInWords", "/tmp/job.7", 2, "002 ERROR_FILE_NOT_FOUND", 80,
                        "/tmp/job.7: not found"},
        CompositionCase{"MissingFolderInWords", "/nosuch_drav_folder/job.7", 3, "003 ERROR_PATH_NOT_FOUND", 80,
                        "/nosuch_drav_folder/job.7: folder nosuch_drav_folder does not exist"},
        CompositionCase{"PathNotFoundInWords", "@nosuch: SCRIPTS:nosuch.slm", 3,
                        "003 ERROR_PATH_NOT_FOUND", 80,
                        "@nosuch: SCRIPTS:nosuch.slm: directory not found"},
        CompositionCase{"EndsEarlyInWords", "cut._fl", 599, "File ends early (truncated)", 80,
                        "cut._fl: truncated"},
        // Words already said need no code after them; after other words the
        // status is said in words too, never by its code.
        CompositionCase{"DirectorySaidAlready", "dir.lut is a directory", 5,
                        "005 ERROR_ACCESS_DENIED", 80, "dir.lut is a directory"},
        CompositionCase{"WordsSaidAlready", "nodir/c._sc: directory not found", 3,
                        "003 ERROR_PATH_NOT_FOUND", 80, "nodir/c._sc: directory not found"},
        CompositionCase{"DamageSaidAlready", "bad._sc is damaged (truncated at byte 28): no setting changed",
                        38, "038 ERROR_HANDLE_EOF", 120,
                        "bad._sc is damaged (truncated at byte 28): no setting changed"},
        CompositionCase{"OtherWordsTakeTheStatusWords", "Value too large", 5,
                        "005 ERROR_ACCESS_DENIED", 80, "Value too large: access denied"},
        CompositionCase{"NameWithoutExtension", "polymer_A_first_day_30mm", 2,
                        "002 ERROR_FILE_NOT_FOUND", 80, "polymer_A_first_day_30mm: not found"},
        CompositionCase{"OtherStatusKeepsItsText", "Value too large", 1029,
                        "Interrupted by user", 80, "Value too large--Interrupted by user"}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return info.param.name; });

// ---- The registry: own list, module chain, support library ---------------------------

class Registry : public OperatorTest {};

TEST_F(Registry, OwnListModulesAndSupportLibrary) {
    auto module_text = [](void (*routine)(StatusCode, TextOut), StatusCode status) {
        FixedText<80> t;
        routine(status, t);
        return t.str();
    };
    const StatusCode hdr = ERR_STATUS(1, kFacHdr);
    const StatusCode mth = ERR_STATUS(1, kFacMth);
    const StatusCode fra = ERR_STATUS(3, kFacFra);
    const StatusCode spa = ERR_STATUS(2, kFacSpa);
    const struct {
        StatusCode status;
        std::string expected;
    } cases[] = {
        {1024, "Bad DRAV window ID"},
        {1029, "Interrupted by user"},
        {1030, "A frame must be displayed first"},
        {1051, "Config file is for a different detector type"},
        {1200, "This feature is not yet implemented"},
        {kCommandNotBuilt, "Command not available in this build"},
        {kNotAvailableYet, "Not available yet"},
        {1031, module_text(ERR_TEXT, 1031)},
        {1049, module_text(ERR_TEXT, 1049)},
        {2, module_text(ERR_TEXT, 2)},
        {2064, module_text(ERR_TEXT, 2064)},
        {hdr, module_text(HDR_ERROR_TEXT, hdr)},
        {mth, module_text(MTH_ERR_TEXT, mth)},
        {fra, module_text(FRA_ERROR_TEXT, fra)},
        {spa, module_text(SPA_ERROR_TEXT, spa)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_FALSE(c.expected.empty());
        EXPECT_EQ(error_text<80>(c.status), c.expected);
    }
    EXPECT_EQ(error_text<80>(1031).find("WNT"), 0U);
}

TEST_F(Registry, NoXraysShowsTheMinimumCountRate) {
    min_cps = 50.0F;
    EXPECT_EQ(error_text<80>(1032), "No x-rays (frame < 50 counts/second)");
    min_cps = 2.5F;
    EXPECT_EQ(error_text<80>(1032), "No x-rays (frame < 2.5 counts/second)");
}

// A failure whose detail text is the whole message: the report holds the
// detail text, not the support library's number for an unknown status.
TEST_F(Registry, DetailAloneForAStatusBelowMinusOne) {
    pending_error_text().set("Can't set up PDC.  It's set to MANUAL.");
    EXPECT_EQ(error_text<80>(-2), "Can't set up PDC.  It's set to MANUAL.");
    pending_error_text_reset();
    FixedText<80> unknown;
    ERR_TEXT(-2, unknown);
    EXPECT_EQ(error_text<80>(-2), unknown.str());
}

TEST_F(Registry, DetailStandsInFrontOfAModuleText) {
    pending_error_text().set("Header of x.mfrm");
    const StatusCode hdr = ERR_STATUS(2, kFacHdr);
    FixedText<80> module;
    HDR_ERROR_TEXT(hdr, module);
    EXPECT_EQ(error_text<80>(hdr), "Header of x.mfrm--" + module.str());
}

// A reader that said what the status means for its file: its words stand
// after the file's name in place of the run-time text, for that status only
// and until the detail is blanked between commands.
TEST_F(Registry, NotedWordsStandInPlaceOfTheStatusText) {
    pending_error_text().set("x.mfrm");
    err_note_status_words(2010, "item NROWS unreadable");
    EXPECT_EQ(error_text<80>(2010), "x.mfrm: item NROWS unreadable");
    FixedText<80> other;
    ERR_TEXT(2064, other);
    EXPECT_EQ(error_text<80>(2064), "x.mfrm--" + other.str());
    pending_error_text_reset();
    EXPECT_EQ(error_text<80>(2010).find("NROWS"), std::string::npos);
}

// ---- Prompts in command mode --------------------------------------------------------

enum class Prompt { press_enter, yes_no, press_enter_no_timeout, yes_no_safe };

// Ask with the prompt routine: message for the ENTER prompts, question for
// the yes/no one.
void ask(Prompt prompt, TextIn message, TextIn question, StatusCode& status) {
    if (prompt == Prompt::press_enter)
        MSG_PRESS_ENTER(message, status);
    else if (prompt == Prompt::press_enter_no_timeout)
        MSG_PRESS_ENTER_NO_TIMEOUT(message, status);
    else if (prompt == Prompt::yes_no_safe)
        MSG_ASK_YES_NO_SAFE(question, status);
    else
        MSG_ASK_YES_NO(question, status);
}

// The answer a prompt's time-out gives, as its countdown names it.
std::string timeout_answer(Prompt prompt) {
    switch (prompt) {
        case Prompt::press_enter: return "ENTER";
        case Prompt::press_enter_no_timeout: return "ESC";
        case Prompt::yes_no: return "YES";
        case Prompt::yes_no_safe: return "NO";
    }
    return {};
}

struct PromptCase {
    const char* name;
    Prompt prompt;
    void (*input)(TestWindowHost&);
    bool break_set;
    StatusCode expected;
    std::int64_t elapsed_ms;  // -1: not checked
};

class CommandPrompt : public OperatorTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(CommandPrompt, AnswersFromKeysMouseAndTimeOut) {
    const PromptCase& c = GetParam();
    set_command_mode(true);
    c.input(host);
    if (c.break_set) BRK_SET(1);
    const std::int64_t t0 = env.clock.steady_us();
    StatusCode status = -7;
    ask(c.prompt, "Mount the sample", "Overwrite it?", status);
    EXPECT_EQ(status, c.expected);
    if (c.elapsed_ms >= 0) {
        EXPECT_NEAR(elapsed_ms(t0), c.elapsed_ms, 5);
    }
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_EQ(shown_messages.back(), "");  // the status line cleared with a blank
    // The line counts down, naming what the time-out answers.
    const bool question = c.prompt == Prompt::yes_no || c.prompt == Prompt::yes_no_safe;
    const std::string line =
        (question ? "Overwrite it? (Y or ENTER=YES; N or ESC=NO)"
                  : "Mount the sample--Press ENTER to continue, ESC to quit") +
        std::string("  ") + timeout_answer(c.prompt) + " in ";
    EXPECT_EQ(area_text(kWinMessageLine).rfind(line, 0), 0U) << area_text(kWinMessageLine);
}

void nothing(TestWindowHost&) {}
void enter(TestWindowHost& h) { h.key(kVkReturn, 13); }
void escape(TestWindowHost& h) { h.key(kVkEscape, 27); }
void ctrl_c(TestWindowHost& h) { h.type("\x03"); }
void other_key(TestWindowHost& h) { h.type("x"); }
void left_click(TestWindowHost& h) { h.click(kButtonLeft, 5, 5); }
void right_click(TestWindowHost& h) { h.click(kButtonRight, 5, 5); }
void small_y(TestWindowHost& h) { h.type("y"); }
void capital_y(TestWindowHost& h) { h.type("Y"); }
void small_n(TestWindowHost& h) { h.type("n"); }
void capital_n(TestWindowHost& h) { h.type("N"); }
void late_enter(TestWindowHost& h) { h.key(kVkReturn, 13, 4000); }

INSTANTIATE_TEST_SUITE_P(
    Msg, CommandPrompt,
    ::testing::Values(
        PromptCase{"EnterTimeOutGoesOn", Prompt::press_enter, nothing, false, 0, 10000},
        PromptCase{"EnterEnter", Prompt::press_enter, enter, false, 0, -1},
        PromptCase{"EnterLateEnter", Prompt::press_enter, late_enter, false, 0, 4000},
        PromptCase{"EnterEsc", Prompt::press_enter, escape, false, 1029, -1},
        PromptCase{"EnterCtrlC", Prompt::press_enter, ctrl_c, false, 1029, -1},
        PromptCase{"EnterLeftButton", Prompt::press_enter, left_click, false, 0, -1},
        PromptCase{"EnterRightButton", Prompt::press_enter, right_click, false, 1029, -1},
        PromptCase{"EnterOtherKeyThenTimeOut", Prompt::press_enter, other_key, false, 0, 10000},
        PromptCase{"EnterOtherKeyWithBreak", Prompt::press_enter, other_key, true, 1029, -1},
        PromptCase{"AskTimeOutIsYes", Prompt::yes_no, nothing, false, 0, 10000},
        PromptCase{"AskSmallY", Prompt::yes_no, small_y, false, 0, -1},
        PromptCase{"AskCapitalY", Prompt::yes_no, capital_y, false, 0, -1},
        PromptCase{"AskEnter", Prompt::yes_no, enter, false, 0, -1},
        PromptCase{"AskSmallN", Prompt::yes_no, small_n, false, 1029, -1},
        PromptCase{"AskCapitalN", Prompt::yes_no, capital_n, false, 1029, -1},
        PromptCase{"AskEsc", Prompt::yes_no, escape, false, 1029, -1},
        PromptCase{"AskCtrlC", Prompt::yes_no, ctrl_c, false, 1029, -1},
        PromptCase{"AskOtherKeyWithBreak", Prompt::yes_no, other_key, true, 1029, -1},
        PromptCase{"AskOtherKeyThenTimeOut", Prompt::yes_no, other_key, false, 0, 10000},
        // A question whose yes deletes or replaces: the time-out says no.
        PromptCase{"SafeAskTimeOutIsNo", Prompt::yes_no_safe, nothing, false, 1029, 10000},
        PromptCase{"SafeAskSmallY", Prompt::yes_no_safe, small_y, false, 0, -1},
        PromptCase{"SafeAskEnter", Prompt::yes_no_safe, enter, false, 0, -1},
        PromptCase{"SafeAskEsc", Prompt::yes_no_safe, escape, false, 1029, -1},
        // A confirmation nobody gives: the time-out declines.
        PromptCase{"ConfirmTimeOutDeclines", Prompt::press_enter_no_timeout, nothing, false, 1029, 10000},
        PromptCase{"ConfirmEnter", Prompt::press_enter_no_timeout, enter, false, 0, -1},
        PromptCase{"ConfirmEsc", Prompt::press_enter_no_timeout, escape, false, 1029, -1},
        PromptCase{"ConfirmOtherKeyThenTimeOut", Prompt::press_enter_no_timeout, other_key, false, 1029,
                   10000}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

TEST_F(OperatorTest, PromptUsesTheConfiguredTimeOutAndKeepsTheDrawingState) {
    set_command_mode(true);
    timeout_s = 2.5F;
    V_SET_COLOR(3);
    V_SET_BACKGROUND(4);
    StatusCode vstatus = 0;
    WIN_SELECT(kWinImage, vstatus);
    const std::int32_t viewport = V_GET_VIEWPORT();
    const std::int64_t t0 = env.clock.steady_us();
    StatusCode status = -7;
    MSG_ASK_YES_NO("Go?", status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(elapsed_ms(t0), 2500, 5);
    EXPECT_EQ(V_GET_COLOR(), 3);
    EXPECT_EQ(V_GET_BACKGROUND(), 4);
    EXPECT_EQ(V_GET_VIEWPORT(), viewport);
    // The line is drawn in the window background colour on the highlight.
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(kWinMessageLine, x, y, w, h, vstatus);
    EXPECT_EQ(display_device().surface.at(x + w - 2, y + h - 1), v_pixel_value(V_COLOR_HIGHLIGHT()));
}

// While it waits, the line shows the whole seconds left and the answer the
// time-out will give.
TEST_F(OperatorTest, PromptCountsDownTheSecondsLeft) {
    set_command_mode(true);
    timeout_s = 3.0F;
    std::vector<std::string> seen;
    for (const std::int64_t ms : {500, 1500, 2500})
        host.schedule(ms, [&] { seen.push_back(area_text(kWinMessageLine)); });
    StatusCode status = -7;
    MSG_ASK_YES_NO_SAFE("Replace it?", status);
    EXPECT_EQ(status, 1029);
    const std::string q = "Replace it? (Y or ENTER=YES; N or ESC=NO)";
    EXPECT_EQ(seen, (std::vector<std::string>{q + "  NO in 3 s", q + "  NO in 2 s",
                                              q + "  NO in 1 s"}));
}

// An error on the message line stays readable whatever the configured
// colours: its text stands out from the highlight it is drawn on (a dark
// red window background on a red highlight once made it unreadable).
TEST_F(OperatorTest, AnErrorReadsOnTheHighlightWhateverItsColours) {
    set_command_mode(true);
    struct Case {
        const char* name;
        std::int32_t highlight[3];
        std::int32_t window[3];
    } cases[] = {
        {"dark red on red", {255, 0, 0}, {128, 0, 0}},
        {"red on dark red", {128, 0, 0}, {255, 0, 0}},
        {"navy on yellow", {255, 255, 0}, {0, 0, 80}},
        {"white on white", {255, 255, 255}, {255, 255, 255}},
        {"black on black", {0, 0, 0}, {0, 0, 0}},
    };
    auto brightness = [](std::int32_t colour) {
        std::int32_t r = 0, g = 0, b = 0;
        v_get_table_rgb(r, g, b, colour, {});
        return 0.299 * r + 0.587 * g + 0.114 * b;
    };
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode vstatus = 0;
    WIN_AREA_RECT(kWinMessageLine, x, y, w, h, vstatus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_SET_HIGHLIGHT_RGB(c.highlight[0], c.highlight[1], c.highlight[2]);
        V_SET_WINBG_RGB(c.window[0], c.window[1], c.window[2]);
        MSG_REPORT_ERROR(-1, "Configuration file x._sc cannot be saved: disk full");
        const std::uint8_t background = v_pixel_value(V_COLOR_HIGHLIGHT());
        std::set<std::uint8_t> text;
        for (std::int32_t py = y; py < y + h; ++py)
            for (std::int32_t px = x; px < x + w; ++px)
                if (display_device().surface.at(px, py) != background)
                    text.insert(display_device().surface.at(px, py));
        ASSERT_FALSE(text.empty());
        for (const std::uint8_t pixel : text)
            EXPECT_GE(std::abs(brightness(pixel - kPixelOffset) - brightness(V_COLOR_HIGHLIGHT())),
                      100.0)
                << int(pixel);
    }
}

// A question longer than the message line loses its beginning, never what
// it asks or the answers.
TEST(MsgPromptLine, FitsTheQuestionAndKeepsTheHintWhole) {
    const std::string hint = " (Y or ENTER=YES; N or ESC=NO)";
    const struct {
        std::string question;
        std::size_t columns;
        std::string line;
    } cases[] = {
        {"Go?", 80, "Go?" + hint},
        {"Go?   ", 80, "Go?" + hint},  // trailing blanks are not part of it
        {std::string(50, 'q'), 80, std::string(50, 'q') + hint},        // exactly fits
        // Too long with the long hint: the short one keeps the question whole.
        {std::string(52, 'q') + "Create it?", 80, std::string(52, 'q') + "Create it? (Y/N)"},
        // Too long with the short hint and no path to shorten: the
        // beginning goes.
        {std::string(70, 'q') + "Create it?", 80, "..." + std::string(61, 'q') + "Create it? (Y/N)"},
        {std::string(300, 'q'), 0, std::string(300, 'q') + hint},       // no screen
        // A path gives up its middle: the name before it and its last name
        // stay whole.
        {"poly13 is already a project (/data/frames/2026/Dec/" + std::string(30, 'd') +
             "/poly13/drav._sc). Replace it?",
         80, "poly13 is already a project (/data/fra...ddd/poly13/drav._sc). Replace it? (Y/N)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        const std::string line = msg_prompt_line(c.question, hint, c.columns);
        EXPECT_EQ(line, c.line);
        if (c.columns != 0) {
            EXPECT_LE(line.size(), c.columns);
        }
    }
}

// The countdown questions at the program's own window size: the whole
// question, then the answers and the seconds left.
TEST_F(OperatorTest, CountdownQuestionsShowWhole) {
    set_command_mode(true);
    timeout_s = 0.01F;
    for (const std::string question : {"Save the current configuration before changing projects?",
                                       "Suspend DRAV while spawning another task?  [No] will abort."}) {
        StatusCode status = -7;
        MSG_ASK_YES_NO(question, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(area_text(kWinMessageLine), question + " (Y/N)  YES in 1 s");
    }
    StatusCode status = -7;
    const std::string wait = "Closing last project's logfile before switching";
    MSG_PRESS_ENTER(wait, status);
    EXPECT_EQ(area_text(kWinMessageLine), wait + " (ENTER or ESC)  ENTER in 1 s");
    // The question after an EXIT that could not save.
    MSG_PRESS_ENTER("The configuration was not saved.  Quit without saving?  ", status);
    EXPECT_EQ(area_text(kWinMessageLine),
              "The configuration was not saved.  Quit without saving? (ENTER or ESC)  ENTER in 1 s");
}

// A notice that waits for a key says so, with the seconds left; a command
// typed meanwhile ends the wait and reaches the command line whole, while
// the keys that answer a wait are taken by it.
TEST_F(OperatorTest, ANoticeSaysItWaitsAndKeepsWhatIsTyped) {
    set_command_mode(true);
    const std::string notice = "Tube power limit: generator set to 60 kV 33 mA";
    const struct {
        const char* name;
        std::string typed;  // "" none: the time-out
        std::string kept;   // what the next reader gets
        std::int64_t ms;    // how long the wait took
    } cases[] = {
        {"a command", "ECHO quick\r", "ECHO quick\r", 500},
        {"ENTER", "\r", "", 500},
        {"nothing", "", "", 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        host.schedule(400, [&] { shown = area_text(kWinMessageLine); });
        if (!c.typed.empty()) host.type(c.typed, 500);
        const std::int64_t t0 = env.clock.steady_us();
        EXPECT_EQ(msg_wait_notice(notice, 3.0F), 0);
        EXPECT_NEAR(elapsed_ms(t0), c.ms, 20);
        EXPECT_EQ(shown, notice + "--Press a key to go on  ENTER in 3 s");
        // The command loop empties the input between commands: what was
        // typed stays all the same.
        EXPECT_EQ(test_command_line_keys(), c.kept);
    }
}

// ---- Prompts in menu mode -----------------------------------------------------------

TEST_F(OperatorTest, MenuModePromptsAskThroughBoxes) {
    const struct {
        Prompt prompt;
        MessageBoxType type;
        int answer;
        StatusCode expected;
    } cases[] = {
        {Prompt::press_enter, MessageBoxType::ok_cancel, kDlgOk, 0},
        {Prompt::press_enter, MessageBoxType::ok_cancel, kDlgCancel, 1029},
        {Prompt::press_enter, MessageBoxType::ok_cancel, kDlgFailed, 1029},
        {Prompt::yes_no, MessageBoxType::yes_no, kDlgYes, 0},
        {Prompt::yes_no, MessageBoxType::yes_no, kDlgNo, 1029},
        {Prompt::yes_no, MessageBoxType::yes_no, kDlgFailed, 1029},
    };
    for (const auto& c : cases) {
        dialogs.expect_message_box(c.type, c.answer);
        StatusCode status = -7;
        FixedText<40> message("Insert the filter");
        if (c.prompt == Prompt::press_enter)
            MSG_PRESS_ENTER(message, status);
        else
            MSG_ASK_YES_NO(message, status);
        EXPECT_EQ(status, c.expected);
        ASSERT_FALSE(dialogs.message_boxes.empty());
        EXPECT_EQ(dialogs.message_boxes.back().message, "Insert the filter");
        EXPECT_EQ(dialogs.message_boxes.back().caption, "DRAV for WNT V4.1.16");
        EXPECT_EQ(shown_messages.back(), "");
    }
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(dialogs.remaining(), 0U);
    EXPECT_EQ(area_text(kWinMessageLine), "");
}

// ---- Unattended runs --------------------------------------------------------------------

// Nobody can answer: every prompt takes its time-out's answer at once, in
// either mode, draws and shows no box, and notes its text with the answer on
// the standard error.
TEST_F(OperatorTest, UnattendedPromptsAnswerAtOnceOnTheStandardError) {
    const struct {
        Prompt prompt;
        StatusCode expected;
        const char* note;
    } cases[] = {
        {Prompt::press_enter, 0, "Mount the sample--Press ENTER to continue, ESC to quit  [ENTER]"},
        {Prompt::press_enter_no_timeout, 1029,
         "Mount the sample--Press ENTER to continue, ESC to quit  [ESC]"},
        {Prompt::yes_no, 0, "Mount the sample (Y or ENTER=YES; N or ESC=NO)  [YES]"},
        {Prompt::yes_no_safe, 1029, "Mount the sample (Y or ENTER=YES; N or ESC=NO)  [NO]"},
    };
    ui_set_unattended(true);
    timeout_s = 10.0F;
    for (bool command : {true, false}) {
        set_command_mode(command);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.note) + (command ? " command" : " menu"));
            const std::int64_t t0 = env.clock.steady_us();
            StatusCode status = -7;
            ::testing::internal::CaptureStderr();
            ask(c.prompt, "Mount the sample", "Mount the sample", status);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.note) + "\n");
            EXPECT_EQ(status, c.expected);
            EXPECT_EQ(elapsed_ms(t0), 0);
            EXPECT_EQ(shown_messages.back(), "");
        }
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(area_text(kWinMessageLine), "");
}

// A report's text also goes to the standard error, so that the error of a
// script run from a terminal stays readable; unattended, the menu mode's
// warning box is not shown.
TEST_F(OperatorTest, ReportsAreWrittenToTheStandardError) {
    set_command_mode(true);
    ::testing::internal::CaptureStderr();
    MSG_REPORT_ERROR(1029, "SCAN");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Interrupted by user SCAN\n");
    EXPECT_EQ(area_text(kWinMessageLine),
              "Interrupted by user SCAN -- Press ENTER or mouse to return.");

    set_command_mode(false);
    ui_set_unattended(true);
    ::testing::internal::CaptureStderr();
    MSG_REPORT_ERROR(-1, "Can't interpret menu selection");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't interpret menu selection\n");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(log_lines.back(), "!!Can't interpret menu selection");

    // Control characters of a file name reach a terminal escaped, never raw.
    ::testing::internal::CaptureStderr();
    err_set_pending_detail("a\x1B[2Jb\x07" "c\x08" "d\x7F\xC3\xA9.mfrm");
    MSG_REPORT_ERROR(-1, "LOAD");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\\x1B[2Jb\\x07c\\x08d\\x7F\xC3\xA9.mfrm LOAD\n");
}

// A context that goes on with its own colon (": VERB", ": script @ line")
// takes the place of the full stop or colon the text ends with: one mark
// between them, never ". :" or ": :".  An ellipsis stays.
TEST_F(OperatorTest, OneMarkBetweenTheTextAndItsContext) {
    set_command_mode(true);
    ui_set_unattended(true);
    const struct {
        const char* detail;
        const char* context;
        const char* said;
    } cases[] = {
        {"Maximum seconds: missing numeric parameter.", ": t1 @ line   1",
         "Maximum seconds: missing numeric parameter : t1 @ line   1"},
        {"Profile-fitting program karven not found: looked in KARV$SYSTEM:", ": SPAWN",
         "Profile-fitting program karven not found: looked in KARV$SYSTEM : SPAWN"},
        {"Waiting...", ": WAIT", "Waiting... : WAIT"},
        {"Nothing to end it.", "SCAN", "Nothing to end it. SCAN"},
        {"No mark", ": ADD", "No mark : ADD"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        err_set_pending_detail(c.detail);
        MSG_REPORT_ERROR(-1, c.context);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.said) + "\n");
    }
}

// ---- Error reports --------------------------------------------------------------------

// A message holds its own text only: the detail of a failure reported
// before it (a command's, a file's) is spent by that report and never
// stands in front of the next message, whatever its status.
TEST_F(OperatorTest, AMessageAfterAnotherHoldsItsOwnTextOnly) {
    struct Report {
        const char* detail;  // set just before the report; nullptr: none set
        StatusCode status;
        const char* context;
        const char* said;
    };
    const struct {
        const char* what;
        std::vector<Report> reports;
    } cases[] = {
        {"a replace failure after a command's failure",
         {{"No curve in memory", -1, "PLOTS", "No curve in memory PLOTS"},
          {nullptr, -1, "/d/s_1_001.mfrm: not replaced: Device or resource busy",
           "/d/s_1_001.mfrm: not replaced: Device or resource busy"}}},
        {"a service note after a file's failure",
         {{"1024_006._fl", 2, "FLOOD", "1024_006._fl: not found FLOOD"},
          {nullptr, -1, "Connection to service \"Audit\" is down (it took nothing for 5 s); going on without it",
           "Connection to service \"Audit\" is down (it took nothing for 5 s); going on without it"}}},
        {"a status after a refusal",
         {{"Bad value", -1, "ECHO", "Bad value ECHO"},
          {nullptr, 1029, "SCAN", "Interrupted by user SCAN"}}},
        {"each failure with its own detail",
         {{"a.mfrm", 2, "LOAD", "a.mfrm: not found LOAD"},
          {"b.mfrm", 2, "LOAD", "b.mfrm: not found LOAD"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        for (const Report& r : c.reports) {
            if (r.detail != nullptr) pending_error_text().set(r.detail);
            MSG_REPORT_ERROR(r.status, r.context);
            ASSERT_FALSE(sent.empty());
            // A text said alone keeps the blank before it; nothing else stands there.
            const std::string& said = sent.back().second;
            EXPECT_EQ(said.substr(said.find_first_not_of(' ')), r.said);
        }
    }
}

TEST_F(OperatorTest, ReportOfStatusZeroDoesNothing) {
    MSG_REPORT_ERROR(0, "LOAD");
    set_command_mode(true);
    MSG_REPORT_ERROR(0, "LOAD");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log_lines.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(area_text(kWinMessageLine), "");
}

TEST_F(OperatorTest, ReportInMenuModeShowsAWarningBox) {
    dialogs.expect_message_box(MessageBoxType::warning, kDlgOk);
    FixedText<16> verb("LOAD");
    MSG_REPORT_ERROR(1030, verb);
    ASSERT_EQ(dialogs.message_boxes.size(), 1U);
    EXPECT_EQ(dialogs.message_boxes[0].message, "A frame must be displayed first LOAD");
    EXPECT_EQ(dialogs.message_boxes[0].caption, "DRAV for WNT V4.1.16");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].first, "SM");
    EXPECT_EQ(sent[0].second, "A frame must be displayed first LOAD");
    ASSERT_EQ(log_lines.size(), 2U);
    EXPECT_EQ(log_lines[0], "!" + std::string(52, '*'));
    EXPECT_EQ(log_lines[1], "!!A frame must be displayed first LOAD");
    EXPECT_EQ(log_dated, (std::vector<std::int32_t>{0, 0}));
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(OperatorTest, ReportInCommandModeDrawsTheLineWithoutWaiting) {
    set_command_mode(true);
    const std::int64_t t0 = env.clock.steady_us();
    MSG_REPORT_ERROR(1029, "SCAN");
    EXPECT_EQ(elapsed_ms(t0), 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(area_text(kWinMessageLine),
              "Interrupted by user SCAN -- Press ENTER or mouse to return.");
    EXPECT_EQ(log_lines.back(), "!!Interrupted by user SCAN");
}

TEST_F(OperatorTest, LongReportIsDrawnCutButSentAndLoggedWhole) {
    set_command_mode(true);
    pending_error_text().set(std::string(120, 'a'));
    const std::string context(80, 'c');
    MSG_REPORT_ERROR(1029, context);
    const std::string whole = std::string(120, 'a') + "--Interrupted by user " + context;
    ASSERT_GT(whole.size(), 200U);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].second, whole);
    EXPECT_EQ(log_lines.back(), "!!" + whole);
    // What is drawn fits the message line: the text's start and end (the
    // hint gives way first; the box says all).
    const std::string drawn = area_text(kWinMessageLine);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.substr(0, 10), whole.substr(0, 10));
    EXPECT_NE(drawn.find("..."), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with(std::string(20, 'c'))) << drawn;
}

// The longest reports of the program, at its own window size: each shows
// whole, on the message line or, where the line cannot hold it, in a box.
TEST_F(OperatorTest, LongReportsShowWhole) {
    set_command_mode(true);
    const struct {
        std::string detail;
        std::string context;
    } cases[] = {
        {"X 40.000 asked; its software limits are 5.000 to 25.000--Drive refused: outside the "
         "software limits",
         "DRIVE"},
        {"Normalize intensity (/NORMAL): allowed range is 0 to 6", "INTEGRATE"},
        {"***** No regions found ***** try changing BKGDSIG", "PEAKS"},
        {"Configuration file /data/frames/2026/Dec/project7/drav._sc cannot be saved: disk full",
         "EXIT"},
        {"CONFIGURE frame size doesn't match flood table size", "SCAN"},
        {"flood._fl: error in table file at line 7 (index 16384 outside 0..16383)", "FLOOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        dialogs.message_boxes.clear();
        pending_error_text().set(c.detail);
        MSG_REPORT_ERROR(-1, c.context);
        const std::string whole = c.detail + " " + c.context;
        bool in_box = false;
        for (const auto& box : dialogs.message_boxes) in_box = in_box || box.message.find(whole) == 0;
        EXPECT_TRUE(area_text(kWinMessageLine).starts_with(whole) || in_box)
            << area_text(kWinMessageLine);
    }
    // Short enough for the line: no box.
    dialogs.message_boxes.clear();
    pending_error_text().set("Bad value");
    MSG_REPORT_ERROR(-1, "ECHO");
    EXPECT_TRUE(dialogs.message_boxes.empty());
    EXPECT_EQ(area_text(kWinMessageLine), "Bad value ECHO -- Press ENTER or mouse to return.");
}

// Reports of files with long names at the program's own window size: the
// path gives up its middle, the file's own name and the cause in words stay,
// and no system code name shows.
TEST_F(OperatorTest, FileReportsKeepTheirCauseInWords) {
    set_command_mode(true);
    // A folder that is there: the frames in it are what is missing.
    const std::filesystem::path top =
        std::filesystem::temp_directory_path() / ("drav_reports_" + std::to_string(::getpid()));
    const std::string dir = (top / "instrument/frames/2026/Dec/polymer_A_first_day").string() + "/";
    std::filesystem::create_directories(dir);
    struct Removed {
        std::filesystem::path p;
        ~Removed() { std::filesystem::remove_all(p); }
    } removed{top};
    const struct {
        const char* what;
        std::string detail;
        StatusCode status;
        std::string context;
        std::string name;   // the file's own name, shown whole
        std::string cause;  // what is said of it, shown whole
    } cases[] = {
        {"damaged settings", dir + "bad._sc is damaged (truncated at byte 28): no setting changed", 38,
         "CONFIGURE", "bad._sc", " is damaged (truncated at byte 28): no setting changed CONFIGURE"},
        {"missing frame", dir + "polymer_A_first_day_sample_position_30mm_001.mfrm", 2, "LOAD",
         "polymer_A_first_day_sample_position_30mm_001.mfrm", ": not found LOAD"},
        {"missing frame, name without extension", dir + "polymer_A_first_day_sample_position_30mm", 2,
         "LOAD", "polymer_A_first_day_sample_position_30mm", ": not found LOAD"},
        {"unreadable flood table", dir + "flood_table_of_the_morning_run._fl", 5, "FLOOD",
         "flood_table_of_the_morning_run._fl", ": access denied FLOOD"},
        {"missing script", "", -1,
         "@nosuch: " + dir + "scripts/nosuch.slm: not found (looked in " + dir + ")", "nosuch.slm",
         ": not found (looked in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.message_boxes.clear();
        pending_error_text().set(c.detail);
        MSG_REPORT_ERROR(c.status, c.context);
        // What the line holds: the text read back from its pixels.
        const std::string drawn = area_text(kWinMessageLine);
        EXPECT_NE(drawn.find(c.name + c.cause), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("ERROR_"), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("--0"), std::string::npos) << drawn;
    }
}

// Paths give up their middle, the longest first, so that they end up alike;
// each keeps its start and its last name (punctuation after it aside).
TEST(MsgShortenPaths, TheLongestGivesFirstAndEachKeepsItsLastName) {
    const std::string places =
        "@nosuch: DRAV$SCRIPTS:nosuch.slm: not found (looked in /tmp/i130a/x/frames/2026/Dec/unknown0/, "
        "/tmp/i130a/x/, /work/wt/i130a/data/sysdata/)";
    const struct {
        std::string text;
        std::size_t width;
        std::string shortened;
    } cases[] = {
        {"Short /a/b.slm", 80, "Short /a/b.slm"},
        {places, 120,
         "@nosuch: DRAV$SCRIPTS:nosuch.slm: not found (looked in /tmp/...6/Dec/unknown0/, /tmp/i130a/x/, "
         "/work/...a/data/sysdata/)"},
        {places, 100,
         "@nosuch: DRAV$SCRIPTS:nosuch.slm: not found (looked in /.../unknown0/, /tmp/i130a/x/, "
         "/.../sysdata/)"},
        // Not enough: every path as short as it goes.
        {places, 90,
         "@nosuch: DRAV$SCRIPTS:nosuch.slm: not found (looked in /.../unknown0/, /.../x/, /.../sysdata/)"},
        {std::string(100, 'w') + " no path", 80, std::string(100, 'w') + " no path"},
        // Whole UTF-8 characters on either side of the dots.
        {"In /d\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC/\xC3\xA9\xC3\xA9\xC3\xA9/a.mfrm", 22, "In /d\xC3\xBC...\xC3\xA9\xC3\xA9/a.mfrm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width));
        EXPECT_EQ(msg_shorten_paths(c.text, c.width), c.shortened);
    }
}

// A report longer than the message line keeps its start (the status) and
// its end (the cause and the verb); the hint and then the middle give way,
// in whole words.
TEST(MsgReportLine, FitsTheColumnsAndKeepsBothEndsAndTheHint) {
    const std::string hint = " -- Press ENTER or mouse to return.";
    const std::string path = "/data/frames/2026/Dec/project/" + std::string(20, 'p') + "_001.mfrm";
    const std::string report = path + ": truncated at byte 13384 : LOAD";
    const std::string flood = "Too few flood counts for the table: 104857600 needed in the frame above its "
                              "baseline, 40008638 seen : w5 @ line   1";
    const std::string padding_gone = "Too few flood counts for the table: 104857600 needed in the frame above its "
                                     "baseline, 40008638 seen : w5 @ line 1";
    const std::string quoted = "\"a   b\" is no file : LOAD @ line  2";
    const struct {
        std::string text;
        std::size_t columns;
        std::string line;
    } cases[] = {
        {"Short : LOAD", 93, "Short : LOAD" + hint},
        {report, 0, report + hint},  // no screen: whole up to 131 characters
        {report, 93, report},  // the text whole, without the hint
        {report, 111, report + " -- ENTER to return."},
        // Too long even then: the path gives up its middle, never the
        // file's name or what is said of it.
        {report, 89, "/d...ct/" + std::string(20, 'p') + "_001.mfrm: truncated at byte 13384 : LOAD" +
                         " -- ENTER to return."},
        // One word wider than the line: it alone is cut, at both ends.
        {std::string(200, 'x'), 0, std::string(63, 'x') + "..." + std::string(65, 'x')},
        // No room even then: the end gives way after the shortest path.
        {report, 40, "/.../" + std::string(12, 'p') + "... -- ENTER to return."},
        {std::string(200, 'x'), 40, std::string(17, 'x') + "..." + std::string(20, 'x')},
        // The padding goes before any word: the figures stay whole.
        {flood, flood.size() - 2, padding_gone},
        // Blanks inside quotes are the value's own.
        {quoted, quoted.size() - 1, "\"a   b\" is no file : LOAD @ line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.columns));
        const std::string line = msg_report_line(FixedText<256>(c.text), c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), c.columns == 0 ? 131U : c.columns);
    }
}

TEST_F(OperatorTest, ReportContextIsCutAtTheTextField) {
    pending_error_text().set(std::string(100, 'd'));
    dialogs.expect_message_box(MessageBoxType::warning, kDlgOk);
    MSG_REPORT_ERROR(1029, std::string(300, 'c'));
    ASSERT_EQ(sent.size(), 1U);
    // The context is cut at 255 characters after the detail and status.
    EXPECT_EQ(sent[0].second.size(), 100U + 22U + 255U);
    EXPECT_EQ(sent[0].second.substr(0, 122), std::string(100, 'd') + "--Interrupted by user ");
}

TEST_F(OperatorTest, ReportTracesOnTheConsoleAtDebugLevelOne) {
    testing::EnvGuard env_level;
    env_level.set("TEKO$DBGLEVEL", "1");
    err_reset();
    testing::ConsoleCapture console;
    dialogs.expect_message_box(MessageBoxType::warning, kDlgOk);
    MSG_REPORT_ERROR(1030, "ZOOM");
    err_reset();
    EXPECT_NE(console.text().find("A frame must be displayed first ZOOM"), std::string::npos);
}

}  // namespace
}  // namespace drav
