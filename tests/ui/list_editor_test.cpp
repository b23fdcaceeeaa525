// The list editor driven through the scripted dialog host.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/dlg_form.h"
#include "ui/editor.h"
#include "ui/list_editor.h"
#include "ui/print_native.h"
#include "ui/scripted_dialog_host.h"
#include "ui/winprm.h"

namespace drav {
namespace {

// Columns: Angle (edit, real 0..100, required), Use (check box), Mode (drop
// list: Fast, Slow), Name (edit, text).
constexpr std::int32_t kC = 4;
// These indices count from zero, while the add-choice call and the field routine number their
// columns and cells from one, hence the + 1 at those places.
constexpr std::int32_t kAngle = 0, kUse = 1, kMode = 2, kName = 3;

// Binary mode keeps the \r\n pairs as they are on disk, so a test can compare line endings. The
// stream-buffer iterators do not skip white space, which keeps the tabs; a file that cannot be
// opened yields an empty string.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The process id keeps test processes running at the same time off each other's files, and the
// stem keeps the tests inside one process apart.
std::filesystem::path temp_file(const std::string& stem) {
    return std::filesystem::temp_directory_path() /
           (stem + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(::getpid()) + ".txt");
}

// Fixture owning the arrays that the list editor reads and fills. A test calls make(), queues the
// dialogs, file dialogs and message boxes it expects on host, then calls run(), during which the
// queued scripts play. The script lambdas therefore execute inside run(), not where they are
// written.
class ListEditorTest : public ::testing::Test {
protected:
    // The remembered file names, the dialog layer and the winprm settings are reached through free
    // functions and outlive a fixture object, so each test has to start by clearing them.
    void SetUp() override {
        editor_files_reset();
        dlg_layer_reset();
        winprm_reset();
    }
    // Turns errors the host recorded into test failures, and also fails when a queued step was
    // never used or a dialog view is still registered. A test that expects a dialog which never
    // opens is caught here even if its own checks pass.
    void TearDown() override {
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
        EXPECT_EQ(host.remaining(), 0U);
        EXPECT_EQ(dlg_layer_state().view, nullptr);
        editor_files_reset();
        editor_set_print(nullptr);
    }

    // A table of m rows; rows given as {angle, use, mode, name}.
    void make(std::int32_t m, const std::vector<std::array<const char*, 4>>& rows) {
        // m is the capacity of the table, not the number of filled rows: rows beyond those given
        // stay blank with value 0. The list of rows must not be longer than m, because the loop
        // below writes without checking.
        m_ = m;
        // Cells are stored row by row, column k of row r at r * kC + k. With m = 5 there are 20
        // cells, and the name in row 2 is cell 2 * 4 + 3 = 11.
        texts.assign(static_cast<std::size_t>(m * kC), FixedText<80>());
        values.assign(static_cast<std::size_t>(m * kC), 0.0F);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < 4; ++k) texts[r * kC + k].set(rows[r][k]);
            // Only Angle and Use get a number; the values of Mode and Name stay 0. An empty angle
            // text also gives 0, since atof returns 0 when it finds no number.
            values[r * kC + kAngle] = static_cast<float>(std::atof(rows[r][0]));
            values[r * kC + kUse] = rows[r][1][0] == 'Y' ? 1.0F : 0.0F;
        }
    }
    std::string cell(std::int32_t row, std::int32_t col) const {
        return texts[static_cast<std::size_t>(row * kC + col)].str();
    }
    float value(std::int32_t row, std::int32_t col) const {
        return values[static_cast<std::size_t>(row * kC + col)];
    }

    // Gives 0 when the dialog was confirmed and -1 when it was cancelled or could not be shown.
    // The edited cells come back in texts and values, and the row in current. The default flag
    // adds the Read, Write and Print buttons to OK and Cancel.
    std::int32_t run(std::int32_t flags = kElFiles, WinprmFieldRoutine field = {}) {
        return WINPRM_EDIT_LIST(0, "Scan table", headings, helps, kC, controls, widths, kinds,
                                flag_bits, minima, maxima, texts, values, m_, 4, 1, current,
                                flags, choices, std::move(field));
    }

    const std::array<FixedText<32>, kC> headings{FixedText<32>("Angle"), FixedText<32>("Use"),
                                                 FixedText<32>("Mode"), FixedText<32>("Name")};
    const std::array<FixedText<80>, kC> helps{FixedText<80>("Angle in degrees"),
                                              FixedText<80>("Use this row"),
                                              FixedText<80>("Scan mode"),
                                              FixedText<80>("Name of the row")};
    // This array and the ones after it run parallel to headings: entry k of each describes column
    // k, so a new column needs an entry in all of them and a larger kC.
    const std::array<std::int32_t, kC> controls{kFormEdit, kFormCheckBox, kFormDropList, kFormEdit};
    const std::array<std::int32_t, kC> widths{6, 1, 6, 10};
    const std::array<std::int32_t, kC> kinds{kDlgReal, kDlgTextOrYesNo, kDlgText, kDlgText};
    // The required flag makes an emptied angle fail its check with "Value required"; the other
    // columns may be left blank.
    const std::array<std::int32_t, kC> flag_bits{kDlgRequired, 0, 0, 0};
    const std::array<float, kC> minima{0.0F, 0.0F, 0.0F, 0.0F};
    // The 100 for Angle is the limit quoted in the "no more than 100" message when a test types
    // 250.
    const std::array<float, kC> maxima{100.0F, 0.0F, 0.0F, 0.0F};
    // The order of these calls fixes the indices that choose() takes: 0 selects Fast and 1 selects
    // Slow.
    WinprmChoiceRoutine choices = []() {
        WINPRM_ADD_CHOICE(kMode + 1, FixedText<8>("Fast"));
        WINPRM_ADD_CHOICE(kMode + 1, FixedText<8>("Slow"));
    };

    // host has to be declared before scope: members are destroyed in reverse order, so the scope
    // that refers to the host goes first.
    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    std::vector<FixedText<80>> texts;
    std::vector<float> values;
    // current is a zero-based row in both directions: it goes in as the row that gets the focus
    // and comes back as the row that had it when the dialog was confirmed.
    std::int32_t m_ = 0, current = 0;
};

TEST_F(ListEditorTest, OkTakesTheCheckedCellsOver) {
    make(5, {{"10", "Y", "Fast", "first"}, {"20", "N", "Slow", "second"}});
    current = 1;
    host.expect_edit_list([](ListEditor& e) {
        EXPECT_EQ(e.title(), "Scan table");
        EXPECT_EQ(e.focus_row(), 1);
        EXPECT_EQ(e.focus_column(), kAngle);
        EXPECT_EQ(e.items(kMode), (std::vector<std::string>{"Fast", "Slow"}));
        EXPECT_EQ(e.cell_text(0, kMode), "Fast");
        EXPECT_TRUE(e.cell_checked(0, kUse));
        // The leading blank checks trimming: the cell comes back as "42.5" and its value as 42.5.
        e.type(1, kAngle, " 42.5");
        e.click(1, kUse);
        e.choose(1, kMode, 0);
        // Row 2 was blank until now; typing into it is all it takes to add a row.
        e.type(2, kAngle, "7");
        e.type(2, kName, "third");
        e.press(kElButtonOk);
    });
    EXPECT_EQ(run(), 0);
    // The last cell typed into was in row 2, so that row is handed back, not the row 1 that was
    // passed in.
    EXPECT_EQ(current, 2);
    EXPECT_EQ(cell(0, kName), "first");
    EXPECT_EQ(cell(1, kAngle), "42.5");
    EXPECT_FLOAT_EQ(value(1, kAngle), 42.5F);
    EXPECT_EQ(cell(1, kUse), "Y");
    EXPECT_EQ(value(1, kUse), 1.0F);
    EXPECT_EQ(cell(1, kMode), "Fast");
    EXPECT_EQ(cell(2, kAngle), "7");
    EXPECT_EQ(cell(2, kName), "third");
    EXPECT_EQ(cell(3, kName), "");
}

TEST_F(ListEditorTest, RejectedCellKeepsTheFocusOrCancelsTheDialog) {
    make(5, {{"10", "N", "Fast", "a"}, {"20", "N", "Slow", "b"}});
    // A copy to prove that a cancelled dialog leaves the caller's texts alone, even though the 55
    // typed below passes its check.
    const std::vector<FixedText<80>> before = texts;
    host.expect_edit_list([](ListEditor& e) {
        e.type(0, kAngle, "abc");
        // Leaving a cell checks it first. "abc" is no number, the scripted answer is Retry, and so
        // the move to row 1 is refused.
        EXPECT_FALSE(e.focus_cell(1, kName));  // Retry: the focus stays
        EXPECT_EQ(e.focus_row(), 0);
        EXPECT_EQ(e.focus_column(), kAngle);
        e.type(0, kAngle, "250");
        e.press(kElButtonOk);  // checked first: Retry, still open
        EXPECT_FALSE(e.ended());
        e.type(0, kAngle, "55");
        // Typing in another row moves the focus there, which checks the 55 in row 0; it lies
        // within 0 to 100, so no box appears for it.
        e.type(1, kAngle, "");  // required
        e.press(kElButtonOk);   // Cancel in the box ends the dialog
        EXPECT_TRUE(e.ended());
    });
    // The three boxes are used up in this order by the failed checks of "abc", "250" and the empty
    // angle. Swapping them would break the script, as each carries its own message and answer.
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry, "Numeric value required");
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry,
                            "Value must be no more than 100; please re-enter.");
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel, "Value required");
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(texts, before);
    EXPECT_EQ(host.message_boxes[0].caption, "Input not valid");
}

TEST_F(ListEditorTest, WriteThenReadRoundTrip) {
    const auto path = temp_file("list_write_");
    make(5, {{"10", "Y", "Fast", "first row"}, {"20", "N", "Slow", "second"}});
    host.expect_edit_list([](ListEditor& e) {
        e.type(1, kName, "changed");
        // Write saves the cells as they stand in the dialog, not the caller's arrays: "changed"
        // reaches the file although the dialog is cancelled next.
        e.press(kElButtonWrite);
        e.press(kElButtonCancel);
    });
    host.expect_file_dialog(path.string());
    EXPECT_EQ(run(), -1);
    // One line per row, columns split by tabs and closed by \r\n. The table holds five rows, but
    // the three blank ones after the data are not written.
    EXPECT_EQ(read_all(path), "10\tY\tFast\tfirst row\r\n20\tN\tSlow\tchanged\r\n");
    EXPECT_EQ(editor_files().write_read, path.string());

    // Read into a table that holds one row: the rows go in before it.
    make(5, {{"99", "N", "Fast", "kept"}});
    // Reading inserts at the focused row, so the focus must start at row 0 for the file's rows to
    // land before "kept".
    current = 0;
    host.expect_edit_list([](ListEditor& e) {
        EXPECT_EQ(e.focus_row(), 0);
        e.press(kElButtonRead);
        EXPECT_EQ(e.focus_row(), 0);
        e.press(kElButtonOk);
    });
    host.expect_file_dialog(path.string());
    EXPECT_EQ(run(), 0);
    // The name used for writing was remembered across the two dialogs and is now offered as the
    // default for reading.
    EXPECT_EQ(host.file_dialogs.back().offered_name, path.string());
    EXPECT_EQ(cell(0, kName), "first row");
    EXPECT_EQ(value(0, kUse), 1.0F);
    EXPECT_EQ(cell(0, kMode), "Fast");
    EXPECT_FLOAT_EQ(value(1, kAngle), 20.0F);
    EXPECT_EQ(cell(1, kName), "changed");
    EXPECT_EQ(cell(2, kName), "kept");
    // Two rows read plus the one kept fill rows 0 to 2, so row 3 is still blank.
    EXPECT_EQ(cell(3, kAngle), "");
    std::filesystem::remove(path);
}

TEST_F(ListEditorTest, WriteAndReadReportFilesThatCannotBeUsed) {
    make(3, {{"1", "N", "Fast", "x"}});
    host.expect_edit_list([](ListEditor& e) {
        e.press(kElButtonWrite);
        e.press(kElButtonRead);
        EXPECT_EQ(e.cell_text(0, kName), "x");
        e.press(kElButtonOk);
    });
    // The directory does not exist, so opening fails for writing as well as for reading. Each
    // failure brings one warning and leaves the dialog open with its cells untouched.
    host.expect_file_dialog("/nonexistent-dir/x.txt");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "could not be written");
    host.expect_file_dialog("/nonexistent-dir/y.txt");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "could not be opened");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cell(0, kName), "x");
    EXPECT_EQ(cell(1, kName), "");
}

TEST_F(ListEditorTest, ReadReportsAFileLongerThanTheTableHolds) {
    const auto path = temp_file("list_read_");
    {
        std::ofstream f(path, std::ios::binary);
        // Five rows for a table with two free places. The second has an angle that is no number
        // and does not use up a place, so r1 and r3 go in and r4 is the first that finds no room.
        f << "1\tY\tSlow\tr1\r\nBAD\tN\tFast\tr2\r\n3\tN\tFast\tr3\r\n4\tN\tFast\tr4\n5\tN\tFast\tr5\r\n";
    }
    make(4, {{"10", "N", "Fast", "a"}, {"20", "N", "Fast", "b"}});
    host.expect_edit_list([](ListEditor& e) {
        // The focus in row 1 sets the place of insertion: "b" moves down behind the new rows,
        // giving a, r1, r3, b.
        e.focus_cell(1, kName);
        e.press(kElButtonRead);
        e.press(kElButtonOk);
    });
    host.expect_file_dialog(path.string());
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "longer than the list holds");
    EXPECT_EQ(run(), 0);
    // Room for two rows; the row with a bad angle is left out.  No row is lost.
    const char* names[] = {"a", "r1", "r3", "b"};
    for (std::int32_t r = 0; r < 4; ++r) EXPECT_EQ(cell(r, kName), names[r]) << r;
    EXPECT_EQ(value(1, kUse), 1.0F);
    EXPECT_EQ(cell(1, kMode), "Slow");
    std::filesystem::remove(path);
}

TEST_F(ListEditorTest, PrintGoesThroughTheInstalledRoutine) {
    // Static storage lets the print lambda fill these without a capture. They keep their contents
    // when the test is repeated in one process, hence the clearing.
    static std::vector<std::string> header, lines;
    header.clear();
    lines.clear();
    editor_set_print([](const std::vector<std::string>& h, const std::vector<std::string>& l) {
        header = h;
        lines = l;
        return StatusCode{0};
    });
    // The nearly blank row 1 is still printed because a filled row follows it, whereas the blank
    // row 3 at the end is not.
    make(4, {{"10", "Y", "Fast", "first"}, {"", "N", "", ""}, {"3", "N", "Slow", "third"}});
    host.expect_edit_list([](ListEditor& e) {
        e.press(kElButtonPrint);
        e.press(kElButtonOk);
    });
    EXPECT_EQ(run(), 0);
    // The columns start at positions 0, 7, 11 and 18, each as wide as its field plus one blank.
    // Use has width 1 but takes 3 from its heading, which puts Mode at 7 + 3 + 1 = 11.
    EXPECT_EQ(header, (std::vector<std::string>{"Angle  Use Mode   Name"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"10     Y   Fast   first", "       N",
                                               "3      N   Slow   third"}));

    // Without a printer layer the placeholder's answer is shown.
    editor_set_print(nullptr);
    host.expect_edit_list([](ListEditor& e) {
        e.press(kElButtonPrint);
        e.press(kElButtonCancel);
    });
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Not available yet");
    EXPECT_EQ(run(), -1);

    // A job the printer did not finish is reported.
    editor_set_print([](const std::vector<std::string>&, const std::vector<std::string>&) {
        return kPrintFailed;
    });
    // A failed print job only brings up the warning; the dialog stays open, so the script still
    // has to press Cancel.
    host.expect_edit_list([](ListEditor& e) {
        e.press(kElButtonPrint);
        e.press(kElButtonCancel);
    });
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Printer error: the page was not printed");
    EXPECT_EQ(run(), -1);
    editor_set_print(nullptr);
}

TEST_F(ListEditorTest, LayoutButtonsAndScrolling) {
    make(8, {{"1", "N", "Fast", "a"}});
    // Without the file buttons the columns set the width: 4 + 120 + 10 + 4 = 138, or 158 when row
    // numbers move the first column from 4 to 24. With them the row of buttons is wider and
    // decides, at 228 for five buttons and 181 for the four left when view-only drops Read.
    struct Case {
        std::int32_t flags;
        std::int32_t x0;
        std::int32_t buttons;
        std::int32_t width;
    };
    // Columns 26 + 15 + 37 + 42 = 120 units, a scroll bar (8 rows, 3 shown).
    const Case cases[] = {
        {0, 4, 2, 4 + 120 + 10 + 4},
        {kElNumbers, 24, 2, 24 + 120 + 10 + 4},
        {kElFiles, 4, 5, 228},
        {kElFiles | kElViewOnly, 4, 4, 181},
    };
    for (const Case& c : cases) {
        host.expect_edit_list([&c](ListEditor& e) {
            EXPECT_EQ(e.column_x(0), c.x0);
            EXPECT_EQ(e.column_x(kMode), c.x0 + 26 + 15);
            EXPECT_EQ(e.cell_height(kMode), 61);
            EXPECT_EQ(e.row_y(0), 15);
            EXPECT_EQ(e.height(), 11 * 4 + 28);
            EXPECT_TRUE(e.has_scroll_bar());
            EXPECT_EQ(static_cast<std::int32_t>(e.buttons().size()), c.buttons);
            EXPECT_EQ(e.width(), c.width);
            // Scrolling stops at the last full page: with 8 rows and 3 shown the first row can be
            // at most 8 - 3 = 5. Its number counts from one and is padded to four places, hence "
            // 6".
            e.scroll_to(100);
            EXPECT_EQ(e.first_row(), 5);
            EXPECT_EQ(e.row_number(0), "   6");
            e.press(kElButtonCancel);
        });
        EXPECT_EQ(run(c.flags), -1);
    }
}

TEST_F(ListEditorTest, TimeOutConfirmsWithoutTheUncheckedCell) {
    make(3, {{"1", "N", "Fast", "a"}});
    host.expect_edit_list([](ListEditor& e) {
        EXPECT_EQ(e.timeout_ms(), 2500);
        e.type(0, kName, "checked");
        // Moving to row 1 checks and accepts the name in row 0. The text typed here has not been
        // checked when the time runs out, so it is dropped while the dialog still ends with 0.
        e.type(1, kName, "not checked");
        e.time_out();
        EXPECT_TRUE(e.ended());
    });
    // The time-out is given in seconds, and the 2.5 shows up in the editor as 2500 ms. It has to
    // be set before run(), and back to 0 afterwards so that the second dialog opens without one.
    DLG_SET_TIMEOUT(2.5F);
    EXPECT_EQ(run(), 0);
    DLG_SET_TIMEOUT(0.0F);
    EXPECT_EQ(cell(0, kName), "checked");
    EXPECT_EQ(cell(1, kName), "");
    EXPECT_EQ(current, 1);

    current = 0;
    host.expect_edit_list([](ListEditor& e) {
        EXPECT_EQ(e.timeout_ms(), 0);
        e.time_out();  // no time-out armed
        EXPECT_FALSE(e.ended());
        e.press(kElButtonCancel);
    });
    EXPECT_EQ(run(), -1);
}

TEST_F(ListEditorTest, ViewOnlyCellsCannotChange) {
    make(3, {{"1", "N", "Fast", "a"}});
    host.expect_edit_list([](ListEditor& e) {
        e.type(0, kName, "changed");
        e.click(0, kUse);
        e.choose(0, kMode, 1);
        // The button is absent in view-only mode, so the press does nothing. No file dialog is
        // queued, so one opening here would not match the script.
        e.press(kElButtonRead);  // no Read
        e.press(kElButtonOk);
    });
    EXPECT_EQ(run(kElFiles | kElViewOnly), 0);
    EXPECT_EQ(cell(0, kName), "a");
    EXPECT_EQ(value(0, kUse), 0.0F);
    EXPECT_EQ(cell(0, kMode), "Fast");
}

TEST_F(ListEditorTest, FieldRoutineSeesTheCellNumberAndMayReformat) {
    make(3, {{"1", "N", "Fast", "a"}});
    std::vector<std::int32_t> seen;
    // Stands in for a program's own cell check: it notes which cell it was called for and rewrites
    // the text in capitals, and the rewritten text is what the editor stores.
    auto routine = [&seen](TextOut text, std::span<FixedText<80>>, std::span<float>, std::int32_t n,
                           std::int32_t field, std::int32_t&) {
        EXPECT_EQ(n, 3 * kC);
        // The field number counts cells from one across all rows: row * 4 + column + 1. The name
        // in row 1 is therefore 1 * 4 + 3 + 1 = 8.
        seen.push_back(field);
        // The text arrives as a fixed-width buffer, so it is trimmed before it is changed and
        // written back.
        std::string t(text_trim(std::string_view(text.data(), text.size())));
        for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        text_set(text, t);
    };
    host.expect_edit_list([](ListEditor& e) {
        e.type(1, kName, "low");
        e.press(kElButtonOk);
    });
    EXPECT_EQ(run(0, routine), 0);
    // The first cell, left when the focus moved, then the name of row 1.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 1 * kC + kName + 1}));
    EXPECT_EQ(cell(1, kName), "LOW");
}

TEST_F(ListEditorTest, RadioRunInARowAndPushButton) {
    const std::array<std::int32_t, 3> ctl{kFormRadio, kFormRadio, kFormPushButton};
    const std::array<std::int32_t, 3> w{2, 2, 4}, k{kDlgTextOrYesNo, kDlgTextOrYesNo, kDlgText}, fl{0, 0, 0};
    const std::array<float, 3> lo{0, 0, 0}, hi{0, 0, 0};
    const std::array<FixedText<32>, 3> heads{FixedText<32>("A"), FixedText<32>("B"), FixedText<32>("Go")};
    const std::array<FixedText<80>, 3> hl{};
    // Two rows of three columns; the fixture's own arrays are not used here because they describe
    // four columns.
    std::vector<FixedText<80>> t(6, FixedText<80>("N"));
    std::vector<float> v(6, 0.0F);
    t[0].set("Y");
    v[0] = 1.0F;
    host.expect_edit_list([](ListEditor& e) {
        EXPECT_TRUE(e.cell_checked(0, 0));
        // Neighbouring radio columns form one group per row: choosing B in row 0 clears A in row 0
        // and does not touch row 1.
        e.click(0, 1);
        EXPECT_FALSE(e.cell_checked(0, 0));
        EXPECT_TRUE(e.cell_checked(1, 0) == false);
        e.click(1, 2);  // a push button ends the dialog with OK
        EXPECT_TRUE(e.ended());
    });
    std::int32_t cur = 0;
    EXPECT_EQ(WINPRM_EDIT_LIST(0, "Radio", heads, hl, 3, ctl, w, k, fl, lo, hi, t, v, 2, 3, 1, cur,
                               0, {}, {}),
              0);
    EXPECT_EQ(t[0].str(), "N");
    EXPECT_EQ(v[0], 0.0F);
    EXPECT_EQ(t[1].str(), "Y");
    EXPECT_EQ(v[1], 1.0F);
    // Index 5 is the clicked button: row 1, column 2, or 1 * 3 + 2.
    EXPECT_EQ(v[5], 2.0F);
    EXPECT_EQ(cur, 1);
}

TEST_F(ListEditorTest, NotShownWhenAnotherDialogIsOpenOrWithoutAHost) {
    make(3, {{"1", "N", "Fast", "a"}});
    // Makes the layer look as if a form were running; the list then refuses to open and gives -1.
    dlg_layer_state().ended = false;  // a form is open
    EXPECT_EQ(run(), -1);
    // Needed before the second half, where the -1 has to come from the missing host and not from
    // the form faked above.
    dlg_layer_reset();
    DialogHost* before = dialog_host_install(nullptr);
    EXPECT_EQ(run(), -1);
    dialog_host_install(before);
    // Neither refusal got as far as showing a dialog.
    EXPECT_TRUE(host.shown.empty());
}

}  // namespace
}  // namespace drav
