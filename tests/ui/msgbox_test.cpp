// Message boxes, their placement, and the file and colour choosers through
// the scripted dialog host.
#include "ui/msgbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "ui/editor.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

// ---- Placement ------------------------------------------------------------------------

TEST(DlgCentreBox, CentresOnTheClientAreaAndKeepsTheBoxOnTheScreen) {
    // Each axis works out as client origin + (client size - box size + 1) / 2, then is held
    // between 0 and screen size - box size. The first case gives x = 100 + 501 / 2 = 350. At the
    // right edge 1000 + 101 / 2 = 1050 is pulled back to 1280 - 300 = 980. For a box larger than
    // the screen the upper bound is negative, so the bound of 0 must win.
    const struct {
        const char* name;
        PixelRect client;
        int box_w, box_h;
        int x, y;
    } cases[] = {
        {"centred", {100, 50, 800, 600}, 300, 200, 350, 250},
        {"odd difference rounds up", {0, 0, 101, 51}, 50, 20, 26, 16},
        {"client at the right edge", {1000, 0, 400, 300}, 300, 100, 980, 100},
        {"client at the bottom edge", {0, 900, 400, 300}, 100, 200, 150, 824},
        {"box larger than the screen", {0, 0, 800, 600}, 1500, 1200, 0, 0},
        {"client left of the screen", {-500, -400, 300, 200}, 100, 100, 0, 0},
        // (100 - 300 + 1) / 2 truncates to -99; 10 - 99 is off the screen.
        {"box wider than the client", {10, 10, 100, 100}, 300, 50, 0, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start at -1, which no case expects, so a coordinate left unwritten fails the
        // test.
        int x = -1, y = -1;
        dlg_centre_box(c.client, c.box_w, c.box_h, 1280, 1024, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// ---- Boxes ------------------------------------------------------------------------------

class MsgBoxTest : public ::testing::Test {
protected:
    // The window library and the colour chooser hold state outside the fixture, so both are reset
    // before the palette and the window are made. The window gives V_GET_HWND the owner that the
    // tests compare with.
    void SetUp() override {
        vlib_reset();
        colour_chooser_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(v_create_window(0, 0, 64, 48, "t"), 0);
    }
    // Each test on this fixture, and on those derived from it, must use up its whole script: a
    // dialog that was expected but never shown fails here through remaining(), even if the test
    // body checks nothing about it.
    void TearDown() override {
        EXPECT_TRUE(host.errors.empty()) << (host.errors.empty() ? "" : host.errors[0]);
        EXPECT_EQ(host.remaining(), 0U);
        vlib_reset();
        colour_chooser_reset();
    }

    // The host is declared before the scope that installs it. Members are destroyed in reverse
    // order, so the scope ends while the host it refers to still exists.
    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    testing::EnvGuard env;
};

TEST_F(MsgBoxTest, TheFourBoxesAndTheirAnswers) {
    // The warning and information boxes hand back the host's own answer. The two question boxes
    // turn it into 0 for OK or Yes and 1 for anything else, so a box that could not be shown
    // (kDlgFailed) counts as a refusal.
    const struct {
        int (*box)(TextIn, TextIn);
        MessageBoxType type;
        int answer;
        int expected;
    } cases[] = {
        {WINPRM_WARNING_BOX, MessageBoxType::warning, kDlgOk, kDlgOk},
        {WINPRM_INFO_BOX, MessageBoxType::information, kDlgOk, kDlgOk},
        {WINPRM_OK_CANCEL, MessageBoxType::ok_cancel, kDlgOk, 0},
        {WINPRM_OK_CANCEL, MessageBoxType::ok_cancel, kDlgCancel, 1},
        {WINPRM_OK_CANCEL, MessageBoxType::ok_cancel, kDlgFailed, 1},
        {WINPRM_YES_NO, MessageBoxType::yes_no, kDlgYes, 0},
        {WINPRM_YES_NO, MessageBoxType::yes_no, kDlgNo, 1},
        {WINPRM_YES_NO, MessageBoxType::yes_no, kDlgFailed, 1},
    };
    for (const auto& c : cases) {
        host.expect_message_box(c.type, c.answer);
        // Both texts are shorter than the fixed fields that carry them, 16 of 64 characters for
        // the message, yet the host must receive them without any filling.
        EXPECT_EQ(c.box(FixedText<64>("Detector is cold"), FixedText<132>("DRAV")), c.expected);
        ASSERT_FALSE(host.message_boxes.empty());
        // The host keeps its records across the loop, so the box just shown is the last one.
        const auto& shown = host.message_boxes.back();
        EXPECT_EQ(shown.type, c.type);
        EXPECT_EQ(shown.message, "Detector is cold");
        EXPECT_EQ(shown.caption, "DRAV");
        EXPECT_EQ(shown.owner, V_GET_HWND());
    }
}

// The message is held to 1023 characters and the caption to 131. The caption passed in has 200
// letters and 3 blanks, so the cut falls inside the letters and the blanks never reach the host.
TEST_F(MsgBoxTest, WorkFieldsCutMessageAndCaption) {
    host.expect_message_box(MessageBoxType::warning, kDlgOk);
    WINPRM_WARNING_BOX(std::string(2000, 'm'), std::string(200, 'c') + "   ");
    ASSERT_EQ(host.message_boxes.size(), 1U);
    EXPECT_EQ(host.message_boxes[0].message, std::string(1023, 'm'));
    EXPECT_EQ(host.message_boxes[0].caption, std::string(131, 'c'));
}

// A null caption is accepted and arrives at the host as an empty text.
TEST_F(MsgBoxTest, DialogLayerTextsEndAtTheirNul) {
    host.expect_message_box(MessageBoxType::information, kDlgOk);
    EXPECT_EQ(DLG_INFO("Saved", nullptr), kDlgOk);
    EXPECT_EQ(host.message_boxes[0].message, "Saved");
    EXPECT_EQ(host.message_boxes[0].caption, "");
}

// This is a plain TEST without the fixture, so no dialog host is installed. The question boxes
// then report 1, the same as a refusal, and the colour chooser returns -1 and leaves the caller's
// colour alone.
TEST(MsgBoxHeadless, WithoutAHostEveryBoxFails) {
    EXPECT_EQ(DLG_WARNING("a", "b"), kDlgFailed);
    EXPECT_EQ(DLG_OK_CANCEL("a", "b"), 1);
    EXPECT_EQ(DLG_YES_NO("a", "b"), 1);
    std::int32_t colour = 5;
    EXPECT_EQ(DLG_CHOOSE_COLOR("t", colour), -1);
    EXPECT_EQ(colour, 5);
}

// The host of an unattended run: every dialog ends at once as a time-out or
// a person leaving it would end it, its text on the standard error; nothing
// reaches the toolkit's host behind it.
TEST(UnattendedDialogs, EveryDialogEndsAtOnce) {
    ScriptedDialogHost toolkit;  // expects nothing: any dialog shown is an error
    // The unattended host wraps the scripted one and is itself the host installed. Because the
    // scripted host has an empty script and records what it is shown, any call passed through
    // would be visible at the end of the test.
    UnattendedDialogHost unattended(toolkit);
    ScopedDialogHost scope(unattended);

    // Retry/Cancel is the one type here answered with Cancel; the others get OK or Yes. The note
    // has the form caption, colon, message, two blanks and the answer in brackets.
    const struct {
        MessageBoxType type;
        int answer;
        const char* note;
    } boxes[] = {
        {MessageBoxType::warning, kDlgOk, "DRAV: Disk full  [OK]"},
        {MessageBoxType::information, kDlgOk, "DRAV: Disk full  [OK]"},
        {MessageBoxType::ok_cancel, kDlgOk, "DRAV: Disk full  [OK]"},
        {MessageBoxType::yes_no, kDlgYes, "DRAV: Disk full  [Yes]"},
        {MessageBoxType::retry_cancel, kDlgCancel, "DRAV: Disk full  [Cancel]"},
    };
    for (const auto& b : boxes) {
        ::testing::internal::CaptureStderr();
        // The line break inside the message comes out as a blank, so each box takes exactly one
        // line on the standard error.
        EXPECT_EQ(dlg_message_box(0, "Disk\nfull", "DRAV", b.type), b.answer);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(b.note) + "\n");
    }

    ::testing::internal::CaptureStderr();
    std::array<char, 64> buffer{};
    // At this layer a file dialog that ends without a choice returns 1, whereas the colour chooser
    // and the template dialog return -1. Callers cannot test them all for the same value.
    EXPECT_EQ(DLG_FILE_DIALOG("*.raw", "Select file", buffer, 64, 0), 1);
    std::int32_t colour = 5;
    EXPECT_EQ(DLG_CHOOSE_COLOR("Pick", colour), -1);
    ButtonMenuRequest menu;
    menu.title = "POSTER";
    EXPECT_EQ(dialog_host().button_menu(menu), kDlgIdCancel);
    DialogTemplate form;
    form.title = "LOGFILE Options";
    EXPECT_EQ(dialog_host().template_dialog(form, {}), -1);
    // The capture covers all four dialogs, so this checks their order as well as their wording.
    // The button menu is noted as Exit although its answer is kDlgIdCancel.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Select file  [Cancel]\nPick  [Cancel]\nPOSTER  [Exit]\nLOGFILE Options  [Cancel]\n");

    // The text editor: its lines on the standard error under its title and
    // the answer taken; with a time-out it ends as the time-out ends it,
    // without one it is cancelled.
    for (std::int32_t timeout : {10, 0}) {
        // The editor's text is one block of 3 rows of 8 characters filled with blanks, without
        // terminators, so row k starts at offset k * 8 and the second text goes in at 8.
        std::vector<char> lines(3 * 8, ' ');
        std::copy_n("peak 1", 6, lines.begin());
        std::copy_n("peak 2", 6, lines.begin() + 8);
        // Only two of the three rows are in use; the expected output has no line for the third,
        // and the blanks after each text are dropped.
        std::int32_t count = 2;
        std::int32_t current = 0;
        ::testing::internal::CaptureStderr();
        const std::int32_t r = DLG_EDIT_TEXT("PEAKS output", lines, 3, 8, count, 10, 1, current, 0,
                                             timeout, kEdViewOnly, nullptr, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("PEAKS output  [") + (timeout > 0 ? "time-out" : "Cancel") +
                      "]\npeak 1\npeak 2\n");
        // An editor with a time-out ends with 0, as if accepted, while one with a time-out of 0
        // ends with -1.
        EXPECT_EQ(r, timeout > 0 ? 0 : -1) << timeout;
    }
    EXPECT_TRUE(toolkit.shown.empty());
    EXPECT_TRUE(toolkit.errors.empty());
}

// ---- File chooser --------------------------------------------------------------------------

class FileChooserTest : public MsgBoxTest {
protected:
    // The process id in the directory name keeps test programs running at the same time apart.
    // DRAV$FRAMES is set with a closing slash and D without one, so the tests cover both ways of
    // reaching the frames directory.
    void SetUp() override {
        MsgBoxTest::SetUp();
        dir = fs::temp_directory_path() / ("drav_msgbox_" + std::to_string(::getpid()));
        fs::create_directories(dir / "frames");
        env.set("DRAV$FRAMES", (dir / "frames").string() + "/");
        env.set("D", dir.string());
    }
    // The files go first, then the base class checks that the script was used up.
    void TearDown() override {
        fs::remove_all(dir);
        MsgBoxTest::TearDown();
    }
    fs::path dir;
};

TEST_F(FileChooserTest, RequestFromAStartSpec) {
    const std::string frames = (dir / "frames").string() + "/";
    // The all-files filter is present in every case. A filter for the pattern itself comes before
    // it unless the pattern is empty, * or *.*. A name is offered only when the spec has no
    // wildcard, as with out.raw. An unknown logical name gives an empty directory but keeps its
    // pattern.
    const struct {
        const char* start;
        std::string directory;
        std::vector<FileFilter> filters;
        const char* offered;
    } cases[] = {
        {"DRAV$FRAMES:*.mfrm", frames,
         {{"files in (*.mfrm)", "*.mfrm"}, {"all files (*.*)", "*.*"}}, ""},
        {"DRAV$FRAMES:*.*", frames, {{"all files (*.*)", "*.*"}}, ""},
        {"D:\\frames\\run1_*.raw", frames,
         {{"files in (run1_*.raw)", "run1_*.raw"}, {"all files (*.*)", "*.*"}}, ""},
        {"*", "", {{"all files (*.*)", "*.*"}}, ""},
        {"*.lut", "", {{"files in (*.lut)", "*.lut"}, {"all files (*.*)", "*.*"}}, ""},
        {"DRAV$FRAMES:", frames, {{"all files (*.*)", "*.*"}}, ""},
        {"NOSUCHNAME:*.x", "", {{"files in (*.x)", "*.x"}, {"all files (*.*)", "*.*"}}, ""},
        {"DRAV$FRAMES:out.raw", frames,
         {{"files in (out.raw)", "out.raw"}, {"all files (*.*)", "*.*"}}, "out.raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        FileDialogRequest r;
        dlg_file_request(c.start, c.start, "Pick", true, r);
        EXPECT_EQ(r.directory, c.directory);
        EXPECT_EQ(r.filters, c.filters);
        EXPECT_EQ(r.offered_name, c.offered);
        EXPECT_EQ(r.title, "Pick");
        EXPECT_TRUE(r.save);
    }
}

TEST_F(FileChooserTest, ChosenFileComesBackWhole) {
    host.expect_file_dialog("/data/a.mfrm");
    FixedText<40> start("DRAV$FRAMES:*.mfrm");
    FixedText<80> name("old");
    std::array<char, 512> scratch{};
    // The status starts at a value the call does not return here, so the later check proves that
    // it was written.
    StatusCode status = -9;
    // Mode 1 opens a file and mode 3, used in the next test, saves one; the save flag of the
    // recorded request shows which was asked for.
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "Select file", scratch, 512, 1, name, status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name.str(), "/data/a.mfrm");
    ASSERT_EQ(host.file_dialogs.size(), 1U);
    EXPECT_FALSE(host.file_dialogs[0].save);
    EXPECT_EQ(host.file_dialogs[0].title, "Select file");
    EXPECT_EQ(host.file_dialogs[0].owner, V_GET_HWND());
}

TEST_F(FileChooserTest, SaveModeAndWideningOfAStar) {
    host.expect_file_dialog(std::nullopt);
    FixedText<10> start("*");
    FixedText<80> name;
    std::array<char, 256> scratch{};
    StatusCode status = -9;
    // The start field is changed in place: * becomes *.* before the request is built, and on a
    // cancel the widened text is what the name field receives.
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "Out", scratch, 256, 3, name, status), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(start.str(), "*.*");
    EXPECT_EQ(name.str(), "*.*");  // cancelled: the start spec back
    ASSERT_EQ(host.file_dialogs.size(), 1U);
    EXPECT_TRUE(host.file_dialogs[0].save);
    EXPECT_EQ(host.file_dialogs[0].filters, (std::vector<FileFilter>{{"all files (*.*)", "*.*"}}));
}

TEST_F(FileChooserTest, CancelGivesBackTheStartSpec) {
    host.expect_file_dialog(std::nullopt);
    FixedText<40> start("DRAV$FRAMES:*.mfrm");
    FixedText<80> name("previous");
    std::array<char, 256> scratch{};
    StatusCode status = -9;
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "t", scratch, 256, 1, name, status), -1);
    EXPECT_EQ(status, 1);
    // The former content of the name field is lost on a cancel; it is replaced by the start spec,
    // not kept.
    EXPECT_EQ(name.str(), "DRAV$FRAMES:*.mfrm");
}

TEST_F(FileChooserTest, SizeNotAboveZeroFailsWithoutAChooser) {
    FixedText<40> start("*.raw");
    FixedText<20> name("previous");
    std::array<char, 16> scratch{};
    StatusCode status = 0;
    // A work area of size 0 is refused before any dialog. Status -2 tells this from a cancel,
    // which gives 1, and the name is blanked instead of receiving the start spec.
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "t", scratch, 0, 1, name, status), -1);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(name.str(), "");
    EXPECT_TRUE(host.file_dialogs.empty());
}

TEST_F(FileChooserTest, APathThatDoesNotFitIsNotCut) {
    // Longer than the caller's field: a cut path would name another file.
    // The user is told so, with the limit.
    host.expect_file_dialog("/data/" + std::string(40, 'n') + ".mfrm");
    // The third argument is a text the message must contain. The path has 6 + 40 + 5 = 51
    // characters against a field of 30, so the user is warned and the call then ends just like a
    // cancel.
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "The path is longer than the 30 characters this field holds");
    FixedText<20> start("*.mfrm");
    FixedText<30> name;
    std::array<char, 512> scratch{};
    StatusCode status = 0;
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "t", scratch, 512, 1, name, status), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(name.str(), "*.mfrm");
    // Longer than the work area given.
    host.expect_file_dialog("/data/abcdefghij.mfrm");
    // The path has 21 characters and would fit the field of 80, but the work area is given as 10.
    // One place is kept for the closing NUL, which leaves the limit of 9 named in the message.
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "The path is longer than the 9 characters this field holds");
    FixedText<80> wide;
    EXPECT_EQ(UI_FILE_DIALOG(start, "", "t", scratch, 10, 1, wide, status), -1);
    EXPECT_EQ(status, 1);
}

TEST_F(FileChooserTest, DialogLayerWritesTheChosenPathIntoItsBuffer) {
    host.expect_file_dialog("/x/y.raw");
    std::array<char, 32> buffer{};
    // The buffer serves both ways: its content on entry becomes the offered name, and the chosen
    // path replaces it. The directory comes from the separate spec, with D replaced and the
    // backslashes turned into slashes.
    std::snprintf(buffer.data(), buffer.size(), "%s", "start.raw");
    EXPECT_EQ(DLG_FILE_DIALOG("D:\\frames\\*.raw", "t", buffer, 32, 0), 0);
    EXPECT_STREQ(buffer.data(), "/x/y.raw");
    ASSERT_EQ(host.file_dialogs.size(), 1U);
    EXPECT_EQ(host.file_dialogs[0].offered_name, "start.raw");
    EXPECT_EQ(host.file_dialogs[0].directory, (dir / "frames").string() + "/");
}

// ---- Colour chooser ------------------------------------------------------------------------

TEST_F(MsgBoxTest, ColourChosenAndCustomColoursKeptForTheRun) {
    // The callback stands for a user who edits custom colour 3 while the chooser is open. The
    // second expectation, without a colour, is a cancel; the two are used in this order.
    host.expect_colour(system_colour(10, 20, 30),
                       [](CustomColours& custom) { custom[3] = system_colour(1, 2, 3); });
    host.expect_colour(std::nullopt);
    std::int32_t colour = static_cast<std::int32_t>(system_colour(255, 0, 0));
    EXPECT_EQ(DLG_CHOOSE_COLOR("Graph colour", colour), 0);
    EXPECT_EQ(colour, static_cast<std::int32_t>(system_colour(10, 20, 30)));
    ASSERT_EQ(host.colour_dialogs.size(), 1U);
    EXPECT_EQ(host.colour_dialogs[0].title, "Graph colour");
    EXPECT_EQ(host.colour_dialogs[0].colour, system_colour(255, 0, 0));
    // These are two of the custom colours offered before anything has changed them, which relies
    // on the reset in SetUp.
    EXPECT_EQ(host.colour_dialogs[0].custom[1], system_colour(128, 0, 0));
    EXPECT_EQ(host.colour_dialogs[0].custom[15], system_colour(255, 255, 255));

    // The next chooser offers the changed custom colours; cancelling it leaves
    // the colour as it was.
    EXPECT_EQ(DLG_CHOOSE_COLOR("Again", colour), -1);
    EXPECT_EQ(colour, static_cast<std::int32_t>(system_colour(10, 20, 30)));
    ASSERT_EQ(host.colour_dialogs.size(), 2U);
    // The edit made in the first dialog is offered by the second, because the custom colours live
    // in the chooser's shared state and not with the caller.
    EXPECT_EQ(host.colour_dialogs[1].custom[3], system_colour(1, 2, 3));
    EXPECT_EQ(colour_chooser_state().custom[3], system_colour(1, 2, 3));
}

TEST_F(MsgBoxTest, LongColourTitleIsCut) {
    host.expect_colour(std::nullopt);
    std::int32_t colour = 0;
    DLG_CHOOSE_COLOR(std::string(100, 't').c_str(), colour);
    ASSERT_EQ(host.colour_dialogs.size(), 1U);
    // Of the 100 characters passed, the host receives the first 67.
    EXPECT_EQ(host.colour_dialogs[0].title, std::string(67, 't'));
}

// ---- The scripted host itself ---------------------------------------------------------------

TEST(ScriptedDialogHost, NotesDialogsTheScriptDoesNotExpect) {
    ScriptedDialogHost host;
    host.expect_file_dialog("/a");
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "overwrite");
    // The script expects a file dialog next, so this box is answered with kDlgFailed and noted as
    // one error. The expectation stays in place, as the file dialog that follows still gets its
    // answer.
    EXPECT_EQ(host.message_box(0, MessageBoxType::warning, "x", "c"), kDlgFailed);
    EXPECT_EQ(host.errors.size(), 1U);
    std::string chosen;
    EXPECT_EQ(host.file_dialog(FileDialogRequest{}, chosen), 0);
    EXPECT_EQ(chosen, "/a");
    // The kind of dialog matches here but the box type and the text do not. That adds two errors,
    // yet the scripted answer is still given and the expectation used up.
    EXPECT_EQ(host.message_box(0, MessageBoxType::ok_cancel, "replace it?", "c"), kDlgYes);
    EXPECT_EQ(host.errors.size(), 3U);  // wrong type, missing text
    SystemColour c = 0;
    CustomColours custom{};
    // The script is empty by now, so the chooser is refused and a fourth error noted. The list of
    // shown dialogs holds each call, expected or not.
    EXPECT_FALSE(host.choose_colour(0, "t", c, custom));
    EXPECT_EQ(host.errors.size(), 4U);
    EXPECT_EQ(host.shown, (std::vector<std::string>{"message_box", "file_dialog", "message_box",
                                                    "colour"}));
}

}  // namespace
}  // namespace drav
