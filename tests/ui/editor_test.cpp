// The text editor driven through the scripted dialog host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/dlg_form.h"
#include "ui/editor.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

constexpr std::int32_t kW = 8;

class TextEditorTest : public ::testing::Test {
protected:
    void SetUp() override { editor_files_reset(); }
    void TearDown() override {
        for (const std::string& e : host.errors) ADD_FAILURE() << e;
        EXPECT_EQ(host.remaining(), 0U);
        editor_files_reset();
    }

    // An array of m lines of kW characters: header lines "HEAD", then texts.
    void make(std::int32_t m, std::int32_t header, const std::vector<std::string>& texts) {
        lines.assign(static_cast<std::size_t>(m) * kW, ' ');
        for (std::int32_t i = 0; i < header; ++i) put(i, "HEAD");
        for (std::size_t i = 0; i < texts.size(); ++i) put(header + static_cast<std::int32_t>(i), texts[i]);
        m_ = m;
        h_ = header;
        count = static_cast<std::int32_t>(texts.size());
    }
    void put(std::int32_t i, const std::string& s) {
        std::string p = s;
        p.resize(kW, ' ');
        std::copy(p.begin(), p.end(), lines.begin() + i * kW);
    }
    std::string line(std::int32_t i) const { return std::string(lines.data() + i * kW, kW); }
    // The caller's lines after the edit are `after`, each blank-padded.
    void expect_lines(const std::vector<std::string>& after) const {
        ASSERT_EQ(count, static_cast<std::int32_t>(after.size()));
        for (std::size_t i = 0; i < after.size(); ++i) {
            std::string want = after[i];
            want.resize(kW, ' ');
            EXPECT_EQ(line(static_cast<std::int32_t>(i)), want);
        }
    }

    std::int32_t run(std::int32_t flags, std::int32_t protect = 0, EditLineCheck check = nullptr,
                     std::int32_t timeout = 0, EditLineFormat format = nullptr) {
        return DLG_EDIT_TEXT("Runs", lines, m_, kW, count, 10, h_ + 1, current, protect,
                             timeout, flags, check, format);
    }

    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    std::vector<char> lines;
    std::int32_t m_ = 0, h_ = 0, count = 0, current = 0;
};

// Refuses any line that holds "BAD"; upper-cases the others.
void check_bad(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut message,
               std::int32_t& reject) {
    std::string e(edited);
    if (e.find("BAD") != std::string::npos) {
        reject = 1;
        text_set(message, "bad line");
        return;
    }
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text_set(keep, e);
}

TEST_F(TextEditorTest, OkKeepsTheEditedLinesAndBlanksTheRest) {
    make(6, 1, {"aaa", "bbb", "ccc"});
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.header_text(), "HEAD    ");
        EXPECT_EQ(e.text(), "aaa     \r\nbbb     \r\nccc     \r\n");
        // Delete the second line (selected with the mouse) and type on the first.
        e.select(e.line_start(1) + 2, e.line_start(1) + 3);
        EXPECT_EQ(e.selection_start(), e.line_start(1));
        EXPECT_EQ(e.selection_end(), e.line_end(1));
        e.key(EdKey::del);
        e.click(e.line_start(0) + 3);
        e.type('X');
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(line(0), "HEAD    ");
    EXPECT_EQ(line(1), "aaaX    ");
    EXPECT_EQ(line(2), "ccc     ");
    for (int i = 3; i < 6; ++i) EXPECT_EQ(line(i), "        ");
    EXPECT_EQ(host.clipboard, "bbb     \r\n");
}

TEST_F(TextEditorTest, OkWithMoreLinesThanTheArrayKeepsTheFirstAndWarns) {
    make(3, 1, {"a", "b"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(e.line_start(2));
        e.key(EdKey::enter);  // no routine: a new line; the field holds 3 lines
        e.press(kEdButtonOk);
    });
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Current number of lines exceeds maximum length.");
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(line(1), "a       ");
    EXPECT_EQ(line(2), "b       ");
}

TEST_F(TextEditorTest, CancelLeavesTheArrayButUpdatesTheCurrentLine) {
    make(4, 0, {"one", "two", "three"});
    host.expect_edit_text([](TextEditor& e) {
        e.type('Z');
        e.key(EdKey::down);
        e.key(EdKey::down);
        e.press(kEdButtonCancel);
    });
    const std::vector<char> before = lines;
    EXPECT_EQ(run(0), -1);
    EXPECT_EQ(lines, before);
    EXPECT_EQ(current, 2);
}

TEST_F(TextEditorTest, ProtectedColumnsCannotBeChanged) {
    make(3, 0, {"1234abcd"});
    host.expect_edit_text([](TextEditor& e) {
        for (std::size_t col : {0U, 2U, 3U}) {
            e.click(col);
            e.type('x');
            e.key(EdKey::del);
        }
        e.click(4);
        e.key(EdKey::backspace);  // within the first p + 1 columns
        e.click(5);
        e.key(EdKey::del);        // column 6 may change
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(0, 4), 0);
    EXPECT_EQ(line(0), "1234acd ");
}

TEST_F(TextEditorTest, TypingStopsAtTheLineWidth) {
    struct Case {
        const char* line;
        std::size_t column;
        const char* typed;
        const char* after;
    };
    const Case cases[] = {
        {"abcd", 1, "XY", "aXYbcd  "},      // the padding makes room
        {"abcdefg", 0, "XYZ", "Xabcdefg"},  // one blank left: then typing stops
        {"abcdefgh", 3, "X", "abcdefgh"},   // a full line takes nothing
        {"ab", 8, "X", "ab      "},         // nothing is typed at the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        make(3, 0, {c.line, "next"});
        host.expect_edit_text([&c](TextEditor& e) {
            e.click(c.column);
            for (const char* t = c.typed; *t != '\0'; ++t) e.type(*t);
            EXPECT_EQ(e.line_text(0), c.after);
            EXPECT_EQ(e.line_text(1), "next    ");
            e.press(kEdButtonOk);
        });
        EXPECT_EQ(run(0), 0);
        EXPECT_EQ(line(0), c.after);
    }
}

// The text is UTF-8 ("\xC3\xBC" is ü, "\xE2\x82\xAC" the euro sign): a
// character beyond ASCII is typed as its bytes, and the caret keys,
// Backspace, Delete and clicks go by whole characters (a byte that is no
// part of one, as the Latin-1 0xFC here, counts alone).  The width stays in
// bytes: a character that does not fit whole is not taken.
TEST_F(TextEditorTest, CharactersBeyondAsciiAreEditedWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        void (*edit)(TextEditor&);
        std::vector<std::string> after;  // the lines, blanks to the width left off
        std::size_t caret;               // in the field's bytes
    };
    const std::vector<Case> cases = {
        {"typed", {"ab"}, [](TextEditor& e) {
             e.click(1);
             e.type("\xC3\xBC");
             e.type("\xE2\x82\xAC");
         }, {"a\xC3\xBC\xE2\x82\xAC" "b"}, 6},
        {"left and right", {"a\xC3\xBC\xE2\x82\xAC" "b"}, [](TextEditor& e) {
             e.click(0);
             for (EdKey k : {EdKey::right, EdKey::right, EdKey::right, EdKey::left}) e.key(k);
             e.type('x');
         }, {"a\xC3\xBCx\xE2\x82\xAC" "b"}, 4},
        {"backspace", {"a\xC3\xBC\xE2\x82\xAC" "b"}, [](TextEditor& e) {
             e.click(6);
             e.key(EdKey::backspace);
             e.key(EdKey::backspace);
         }, {"ab"}, 1},
        {"delete", {"a\xC3\xBC\xE2\x82\xAC" "b"}, [](TextEditor& e) {
             e.click(1);
             e.key(EdKey::del);
             e.key(EdKey::del);
         }, {"ab"}, 1},
        {"a byte that is no character", {"\xC3\xBC\xFC" "b"}, [](TextEditor& e) {
             e.click(0);
             e.key(EdKey::right);
             e.key(EdKey::right);
             e.key(EdKey::del);
         }, {"\xC3\xBC\xFC"}, 3},
        {"bytes of a character cut short", {"a\xE2\x82" "b"}, [](TextEditor& e) {
             e.click(0);
             for (EdKey k : {EdKey::right, EdKey::right, EdKey::right, EdKey::del}) e.key(k);
         }, {"a\xE2\x82"}, 3},
        {"a click inside a character", {"a\xC3\xBC"}, [](TextEditor& e) {
             e.click(2);
             e.type('x');
         }, {"ax\xC3\xBC"}, 2},
        {"down keeps the column in characters", {"\xC3\xBC\xC3\xBC\xC3\xBC", "abc"}, [](TextEditor& e) {
             e.click(4);
             e.key(EdKey::down);
             e.type('x');
         }, {"\xC3\xBC\xC3\xBC\xC3\xBC", "abxc"}, kW + 2 + 3},
        {"a full line refuses two bytes", {"abcdefg"}, [](TextEditor& e) {
             e.click(0);
             e.type("\xC3\xBC");
             EXPECT_EQ(e.line_text(0), "abcdefg ");
             e.type('x');
         }, {"xabcdefg"}, 1},
        {"three bytes at the width", {"abcdef"}, [](TextEditor& e) {
             e.click(6);
             e.type("\xE2\x82\xAC");
             e.type("\xC3\xBC");
         }, {"abcdef\xC3\xBC"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(4, 0, c.texts);
        host.expect_edit_text([&c](TextEditor& e) {
            c.edit(e);
            EXPECT_EQ(e.selection_start(), c.caret);
            EXPECT_EQ(e.selection_end(), c.caret);
            e.press(kEdButtonOk);
        });
        EXPECT_EQ(run(0), 0);
        expect_lines(c.after);
    }
}

// A line cut to the width (a file's line read into the editor, a line as
// the line check keeps it) loses the character that does not fit whole,
// never a part of it.
TEST_F(TextEditorTest, LinesCutToTheWidthKeepWholeCharacters) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("editor_cut_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    {
        std::ofstream f(path, std::ios::binary);
        f << "abcdefg\xC3\xBC\r\n";
    }
    // Keeps every line with a euro sign at its end.
    auto euro_at_end = [](std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut, std::int32_t&) {
        text_set(keep, std::string(text_trim(edited)) + "\xE2\x82\xAC");
    };
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        EditLineCheck check;
        void (*edit)(TextEditor&);
        bool read;
        std::string line;
    };
    const Case cases[] = {
        {"read", {}, nullptr, [](TextEditor& e) { e.press(kEdButtonRead); }, true, "abcdefg "},
        {"kept by the check", {"123456"}, euro_at_end, [](TextEditor& e) {
             e.click(0);
             e.key(EdKey::del);
             e.type('x');
         }, false, "x23456  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(4, 0, c.texts);
        host.expect_edit_text([&c](TextEditor& e) {
            c.edit(e);
            e.press(kEdButtonOk);
        });
        if (c.read) host.expect_file_dialog(path.string());
        EXPECT_EQ(run(0, 0, c.check), 0);
        EXPECT_EQ(line(0), c.line);
    }
    std::filesystem::remove(path);
}

TEST_F(TextEditorTest, TypingInTheTwinStopsWhenTheRawLineIsFull) {
    make(3, 0, {"abcdefgh"});
    auto format = [](TextIn raw, TextOut display) { text_set(display, text_trim(raw).substr(0, 2)); };
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.line_text(0), "ab      ");  // room in the display form only
        e.click(1);
        e.type('X');
        EXPECT_EQ(e.line_text(0), "ab      ");
        EXPECT_EQ(e.twin_text(), "abcdefgh\r\n");
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(kEdTwin, 0, nullptr, 0, format), 0);
    EXPECT_EQ(line(0), "abcdefgh");
}

TEST_F(TextEditorTest, PasteDropsTheRejectedLineAndSaysIt) {
    make(6, 0, {"zero"});
    host.clipboard = "one\r\nBAD\r\nthree";
    host.expect_edit_text([](TextEditor& e) {
        e.key(EdKey::paste);  // the current line is selected: replaced by the paste
        EXPECT_EQ(e.text(), "ONE     \r\nTHREE   \r\n");
        EXPECT_EQ(e.selection_start(), 0U);
        e.press(kEdButtonOk);
    });
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "1 line of the clipboard not taken:\nline 2: bad line");
    EXPECT_EQ(run(0, 0, check_bad), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(line(0), "ONE     ");
    EXPECT_EQ(line(1), "THREE   ");
}

// A row needs two words: fewer is a row still being typed; "BAD" is refused.
void check_row(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut message,
               std::int32_t& reject) {
    check_bad(0, {}, edited, keep, message, reject);
    const std::string e(edited);
    const std::size_t first = e.find_first_not_of(' ');
    if (reject == 0 && first != std::string::npos &&
        e.find_first_not_of(' ', e.find(' ', first)) == std::string::npos) {
        reject = kEdLineIncomplete;
        text_set(message, "second word missing");
    }
}

// A new row is checked once it is complete: the caret may leave it while it
// is still being typed, but Enter or OK refuses it as it stands.
TEST_F(TextEditorTest, ARowBeingTypedIsCheckedWhenComplete) {
    struct Case {
        const char* name;
        const char* typed;      // into the new second row, then Up
        void (*then)(TextEditor&);
        const char* refused;    // the message of the box, "" for none
        std::int32_t result;
        const char* row;        // the second row afterwards
    };
    const Case cases[] = {
        {"completed later", "C", [](TextEditor& e) {
             e.click(kW + 2);
             e.key(EdKey::end);
             e.type(' ');
             e.type('d');
             e.key(EdKey::up);  // complete now: checked and kept
             e.press(kEdButtonOk);
         }, "", 0, "C D     "},
        {"left incomplete, then OK", "C", [](TextEditor& e) {
             e.press(kEdButtonOk);  // refused: the dialog stays
             EXPECT_TRUE(e.line_check_failed());
             e.press(kEdButtonCancel);
         }, "second word missing", -1, "        "},
        {"refused at once when complete", "C BAD", [](TextEditor& e) {
             e.press(kEdButtonCancel);
         }, "bad line", -1, "        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(4, 0, {"A B"});
        const Case* now = &c;
        host.expect_edit_text([now](TextEditor& e) {
            e.click(kW + 2);
            for (const char* p = now->typed; *p != '\0'; ++p) e.type(*p);
            e.key(EdKey::up);
            EXPECT_EQ(e.line_of(e.selection_end()), std::string(now->refused) == "bad line" ? 1 : 0);
            now->then(e);
        });
        if (*c.refused != '\0')
            host.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry, c.refused);
        EXPECT_EQ(run(0, 0, check_row), c.result);
        EXPECT_EQ(line(0), "A B     ");
        EXPECT_EQ(line(1), c.row);
        EXPECT_EQ(host.remaining(), 0U);
    }
}

TEST_F(TextEditorTest, RejectedLineRetryKeepsItCancelRestoresIt) {
    make(4, 0, {"abc", "def"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(0);
        e.type('B');
        e.type('A');
        e.type('D');
        e.key(EdKey::down);  // rejected: Retry, the caret stays
        EXPECT_TRUE(e.line_check_failed());
        EXPECT_EQ(e.line_of(e.selection_end()), 0);
        e.key(EdKey::down);  // rejected again: Cancel puts the line back
        EXPECT_EQ(e.line_text(0), "abc     ");
        e.key(EdKey::down);  // nothing changed now: the caret moves
        EXPECT_EQ(e.line_of(e.selection_end()), 1);
        e.press(kEdButtonOk);
    });
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry, "bad line");
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel, "bad line");
    EXPECT_EQ(run(0, 0, check_bad), 0);
    EXPECT_EQ(line(0), "ABC     ");
    EXPECT_EQ(host.message_boxes[0].caption, "Input not valid");
}

// A line the check refuses never goes back as edited, whichever way the user
// tries to leave it: typing then OK, paste, cut of another line, Ctrl+A, the
// arrows.  Each time the box's Cancel puts the line back and OK then ends.
TEST_F(TextEditorTest, RefusedLineNeverGoesBackWhateverPathLeavesIt) {
    struct Case {
        const char* name;
        void (*after_typing)(TextEditor&);
    };
    const Case cases[] = {
        {"OK", [](TextEditor& e) { e.press(kEdButtonOk); }},
        {"Enter", [](TextEditor& e) { e.key(EdKey::enter); }},
        {"paste", [](TextEditor& e) { e.key(EdKey::paste); }},
        {"select another line, cut",
         [](TextEditor& e) {
             e.select(e.line_start(2), e.line_end(2));
             e.key(EdKey::cut);
         }},
        {"Ctrl+A, OK",
         [](TextEditor& e) {
             e.key(EdKey::select_all);
             e.press(kEdButtonOk);
         }},
        {"down", [](TextEditor& e) { e.key(EdKey::down); }},
        {"page down", [](TextEditor& e) { e.key(EdKey::page_down); }},
        {"right at the line end",
         [](TextEditor& e) {
             e.key(EdKey::end);
             e.key(EdKey::right);
         }},
        {"click on another line", [](TextEditor& e) { e.click(e.line_start(2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(6, 0, {"abc", "def", "ghi"});
        host.clipboard = "new";
        host.expect_edit_text([&c](TextEditor& e) {
            e.click(0);
            for (char ch : std::string("BAD")) e.type(ch);
            c.after_typing(e);
            EXPECT_TRUE(e.line_check_failed());
            EXPECT_EQ(e.text().find("BAD"), std::string::npos);  // Cancel put it back
            if (!e.ended()) e.press(kEdButtonOk);
        });
        host.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel, "bad line");
        EXPECT_EQ(run(0, 0, check_bad), 0);
        EXPECT_EQ(line(0), "ABC     ");
        for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(line(i).find("BAD"), std::string::npos);
    }
}

// Refuses "Z..." as the first line only.
void check_first_not_z(std::int32_t line, TextIn, TextIn edited, TextOut keep, TextOut message,
                       std::int32_t& reject) {
    if (line == 1 && !edited.empty() && edited[0] == 'Z') {
        reject = 1;
        text_set(message, "no Z first");
        return;
    }
    text_set(keep, edited);
}

// A line that moves to a place where the check refuses it (the line above
// it was cut) holds the dialog at OK; the caller's lines stay as they were.
TEST_F(TextEditorTest, OkChecksLinesThatMovedUnderTheCheck) {
    make(6, 0, {"abc", "Zed"});
    host.expect_edit_text([](TextEditor& e) {
        e.select(0, e.line_end(0));
        e.key(EdKey::cut);
        e.press(kEdButtonOk);  // "Zed" would be the first line: refused
        EXPECT_FALSE(e.ended());
        EXPECT_EQ(e.selection_start(), 0U);
        e.press(kEdButtonCancel);
    });
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry, "no Z first");
    EXPECT_EQ(run(0, 0, check_first_not_z), -1);
    EXPECT_EQ(line(0), "abc     ");
    EXPECT_EQ(line(1), "Zed     ");
}

// Backspace at a line start and Delete at a line end join two lines only
// when no text would pass the line width, so OK never cuts a joined line.
TEST_F(TextEditorTest, JoiningLinesNeverPushesTextPastTheWidth) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::size_t caret;
        EdKey key;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"backspace joins a blank line", {"ab", "", "cd"}, 10, EdKey::backspace, {"ab", "cd"}},
        {"backspace refused", {"ab", "cd"}, 10, EdKey::backspace, {"ab", "cd"}},
        {"delete joins a blank line", {"ab", "", "cd"}, 8, EdKey::del, {"ab", "cd"}},
        {"delete refused", {"ab", "cd"}, 8, EdKey::del, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(6, 0, c.texts);
        host.expect_edit_text([&c](TextEditor& e) {
            e.click(c.caret);
            e.key(c.key);
            e.press(kEdButtonOk);
        });
        EXPECT_EQ(run(0), 0);
        expect_lines(c.after);
    }
}

// Refuses a blank line.
void check_not_blank(std::int32_t, TextIn, TextIn edited, TextOut keep, TextOut message,
                     std::int32_t& reject) {
    if (text_trim(edited).empty()) {
        reject = 1;
        text_set(message, "blank line");
        return;
    }
    text_set(keep, edited);
}

// Backspace at the start of a changed line leaves it: it is checked first,
// and Cancel in the box restores it instead of joining it to the line above.
TEST_F(TextEditorTest, BackspaceJoinChecksTheLineItLeaves) {
    make(6, 0, {"one", "x", "three"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(10);
        e.key(EdKey::del);        // line 2 is now blank
        e.key(EdKey::backspace);  // rejected: Cancel restores the line, no join
        EXPECT_TRUE(e.line_check_failed());
        EXPECT_EQ(e.line_text(0), "one     ");
        EXPECT_EQ(e.line_text(1), "x       ");
        e.press(kEdButtonOk);
    });
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel, "blank line");
    EXPECT_EQ(run(0, 0, check_not_blank), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(line(1), "x       ");
    EXPECT_EQ(line(2), "three   ");
}

TEST_F(TextEditorTest, TimeOutIsHeldToWhatATimerTakes) {
    struct Case {
        std::int32_t seconds;
        std::int32_t ms;
    };
    for (const Case& c : {Case{0, 0}, Case{10, 10000}, Case{3000000, INT32_MAX}}) {
        make(3, 0, {"a"});
        host.expect_edit_text([&c](TextEditor& e) {
            EXPECT_EQ(e.timeout_ms(), c.ms);
            e.press(kEdButtonCancel);
        });
        run(0, 0, nullptr, c.seconds);
    }
}

TEST_F(TextEditorTest, TimeOutCountsOnlyBeforeAnyUserAction) {
    make(3, 0, {"a"});
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.timeout_seconds(), 10);
        e.type('q');
        e.time_out();  // the user acted: no time-out
        EXPECT_FALSE(e.ended());
        e.press(kEdButtonCancel);
    });
    EXPECT_EQ(run(0, 0, nullptr, 10), -1);
    host.expect_edit_text([](TextEditor& e) { e.time_out(); });
    const std::vector<char> before = lines;
    EXPECT_EQ(run(0, 0, nullptr, 10), 0);
    EXPECT_EQ(lines, before);
}

TEST_F(TextEditorTest, ListModeDoubleClickPicksTheLine) {
    make(5, 0, {"a", "b", "c", "d"});
    current = 1;
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_FALSE(e.editable());
        EXPECT_FALSE(e.has_print_write());
        EXPECT_EQ(e.selection_start(), e.line_start(1));
        e.select(0, 3);  // the current line stays selected
        EXPECT_EQ(e.selection_start(), e.line_start(1));
        e.type('x');
        e.double_click(e.line_start(3) + 2);
    });
    EXPECT_EQ(run(kEdList), 0);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(line(0), "a       ");
}

TEST_F(TextEditorTest, ReadOnlyKeys) {
    struct Case {
        std::int32_t flags;
        EdKey key;
        bool ended;
        std::int32_t result;
        EdFocus focus;
    };
    const Case cases[] = {
        {kEdList, EdKey::escape, true, -1, EdFocus::field},
        {kEdViewOnly, EdKey::escape, true, 0, EdFocus::field},
        {kEdList, EdKey::enter, true, 0, EdFocus::field},
        {kEdList, EdKey::left, false, 0, EdFocus::cancel},
        {kEdViewOnly, EdKey::shift_tab, false, 0, EdFocus::write},
        {kEdViewOnly, EdKey::tab, false, 0, EdFocus::ok},
    };
    for (const Case& c : cases) {
        make(3, 0, {"a"});
        TextEditor e("t", lines, 3, kW, 1, 5, 0, 0, 0, 0, c.flags, nullptr, nullptr);
        e.key(c.key);
        EXPECT_EQ(e.ended(), c.ended);
        if (c.ended) {
            EXPECT_EQ(e.result(), c.result);
        } else {
            EXPECT_EQ(e.focus(), c.focus);
        }
    }
}

TEST_F(TextEditorTest, TwinKeepsRawLinesAndShowsTheDisplayForm) {
    make(4, 0, {"ab"});
    auto format = [](TextIn raw, TextOut display) {
        text_set(display, "<" + std::string(text_trim(raw)) + ">");
    };
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.text(), "<ab>    \r\n");
        EXPECT_EQ(e.twin_text(), "ab      \r\n");
        e.click(2);
        e.type('c');  // applied to both at the same place
        EXPECT_EQ(e.twin_text().substr(0, 3), "abc");
        e.key(EdKey::home);
        e.key(EdKey::down);  // processed: display form made again
        EXPECT_EQ(e.line_text(0), "<abc>   ");
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(run(kEdTwin, 0, nullptr, 0, format), 0);
    EXPECT_EQ(line(0), "abc     ");
}

TEST_F(TextEditorTest, WritePartialSelectionAsksAndWritesOnlyTheSelectedLines) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("editor_write_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    make(4, 0, {"one", "two", "three"});
    host.expect_edit_text([](TextEditor& e) {
        e.select(e.line_start(1), e.line_start(1) + 1);
        e.press(kEdButtonWrite);
        e.press(kEdButtonCancel);
    });
    host.expect_file_dialog(path.string());
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Switch to use all text?");
    run(0);
    std::ifstream f(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "two     \r\n");
    EXPECT_EQ(editor_files().write_read, path.string());
    EXPECT_EQ(host.file_dialogs.at(0).offered_name, "edit.txt");
    std::filesystem::remove(path);
}

// What Read takes from a file Write gives back byte for byte: UTF-8
// characters and a byte that is no part of one alike.
TEST_F(TextEditorTest, WriteGivesBackTheBytesReadFromAFile) {
    const std::string stem = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const auto in = std::filesystem::temp_directory_path() / ("editor_in_" + stem + ".txt");
    const auto out = std::filesystem::temp_directory_path() / ("editor_out_" + stem + ".txt");
    const std::string bytes = "M\xC3\xBCller \r\n\xE2\x82\xAC" "12345\r\nx\xFCy     \r\n";
    {
        std::ofstream f(in, std::ios::binary);
        f << bytes;
    }
    make(6, 0, {});
    host.expect_edit_text([](TextEditor& e) {
        e.press(kEdButtonRead);
        e.key(EdKey::select_all);
        e.press(kEdButtonWrite);
        e.press(kEdButtonCancel);
    });
    host.expect_file_dialog(in.string());
    host.expect_file_dialog(out.string());
    run(0);
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), bytes);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

TEST_F(TextEditorTest, WriteAndReadReportFilesThatCannotBeUsed) {
    make(4, 0, {"one"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(0);  // no selection: no question
        e.press(kEdButtonWrite);
        e.press(kEdButtonRead);
        e.press(kEdButtonRead);
        e.press(kEdButtonRead);
        e.press(kEdButtonCancel);
    });
    host.expect_file_dialog("/nonexistent-dir/x.txt");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "could not be written");
    host.expect_file_dialog("/nonexistent-dir/y.txt");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "could not be opened");
    // A device that never ends and a directory are refused before any read.
    host.expect_file_dialog("/dev/zero");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "/dev/zero: not a regular file");
    host.expect_file_dialog("/tmp");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "/tmp is a directory");
    run(0);
}

TEST_F(TextEditorTest, ReadInsertsCheckedLinesAndReportsAFileTooLong) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("editor_read_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    {
        std::ofstream f(path, std::ios::binary);
        for (int i = 0; i < 20; ++i) f << (i == 1 ? "BAD" : "r" + std::to_string(i)) << "\r\n";
    }
    make(4, 0, {"one"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(0);
        e.press(kEdButtonRead);
        // (w + 2) 4 + 1 = 41 bytes: lines r0, BAD, r2 ... r9; BAD left out.
        std::string expected;
        for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9}) expected += "R" + std::to_string(i) + "      \r\n";
        EXPECT_EQ(e.text(), expected + "one     \r\n");
        EXPECT_EQ(e.selection_start(), 0U);
        e.press(kEdButtonCancel);
    });
    host.expect_file_dialog(path.string());
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "longer than the editor holds");
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Replace the lines of the list");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "exceeds maximum length");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "not taken:\nline 2: bad line");
    run(0, 0, check_bad);
    std::filesystem::remove(path);
}

// A list read from a file says every line it leaves out (refused by the
// line check, or longer than the line holds: never cut), and a file that is
// no text is named as such and changes nothing.
TEST_F(TextEditorTest, ReadSaysTheLinesItLeavesOutAndRefusesABinaryFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("editor_lines_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    struct Case {
        const char* label;
        std::string file;
        std::string text;  // the list afterwards
        std::string said;  // the warning after the read ("" none)
    };
    const Case cases[] = {
        {"a refused line", "r1\nBAD\nr3\n", "R1      \r\nR3      \r\n", "1 line of " + path.string() + " not taken:\nline 2: bad line"},
        {"a line too long", "r1\n123456789\nr3\n", "R1      \r\nR3      \r\n",
         "1 line of " + path.string() + " not taken:\nline 2: longer than 8 characters"},
        {"a full line and trailing blanks", "12345678   \n", "12345678\r\n", ""},
        {"binary bytes", std::string("r1\nr2\x01\0\xff\n", 9), "one     \r\n",
         "The file is not a text file (line 2 holds binary bytes); nothing was read:\n" + path.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            std::ofstream f(path, std::ios::binary);
            f << c.file;
        }
        make(10, 0, {"one"});
        const std::string expected = c.text;
        host.expect_edit_text([expected](TextEditor& e) {
            e.click(0);
            e.press(kEdButtonRead);
            EXPECT_EQ(e.text(), expected);
            e.press(kEdButtonCancel);
        });
        host.expect_file_dialog(path.string());
        const bool binary = c.file.find('\x01') != std::string::npos;
        if (!binary) host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Replace the lines of the list");
        if (!c.said.empty()) host.expect_message_box(MessageBoxType::warning, kDlgOk, c.said);
        run(0, 0, check_bad);
        EXPECT_EQ(host.remaining(), 0U);
    }
    std::filesystem::remove(path);
}

// In a list (an editor with a line check) Read replaces the lines when the
// user says so.  Wiping every line with Delete asks nothing where the user
// types on; OK asks before a list that held lines goes back empty.
TEST_F(TextEditorTest, ReadReplacesAListAndWipingItAsks) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("editor_replace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    {
        std::ofstream f(path, std::ios::binary);
        f << "r1\r\nr2\r\n";
    }
    make(10, 0, {"one", "two"});
    host.expect_edit_text([](TextEditor& e) {
        e.click(0);
        e.press(kEdButtonRead);
        EXPECT_EQ(e.text(), "R1      \r\nR2      \r\n");
        e.key(EdKey::select_all);
        e.key(EdKey::del);
        EXPECT_EQ(e.text(), "");
        e.press(kEdButtonOk);  // answered no: the list stays open
        EXPECT_FALSE(e.ended());
        e.press(kEdButtonOk);  // answered yes
        EXPECT_TRUE(e.ended());
    });
    host.expect_file_dialog(path.string());
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Replace the lines of the list");
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Every line of the list is deleted");
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Every line of the list is deleted");
    EXPECT_EQ(run(0, 0, check_bad), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(line(0), std::string(kW, ' '));
    std::filesystem::remove(path);
}

TEST_F(TextEditorTest, EditorRequestOffersTheLastNameAndKeepsTheAnswer) {
    FixedText<40> name;
    StatusCode status = 1;
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(dlg_value_id(0)), "edit.txt");
        d.type(dlg_value_id(0), "   runs.log");
        d.press_enter();
    });
    UI_EDITOR_REQUEST(FixedText<32>("Output file"), name, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name.str(), "runs.log");
    ASSERT_EQ(host.dialogs.size(), 1U);
    EXPECT_EQ(host.dialogs[0].title, "Editor request");
    ASSERT_NE(host.dialogs[0].find(dlg_label_id(1, 0)), nullptr);
    EXPECT_EQ(host.dialogs[0].find(dlg_label_id(1, 0))->text, "Output file");

    // Cancelled: a blank name, status -2; the name offered stays.
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(dlg_value_id(0)), "runs.log");
        d.type(dlg_value_id(0), "other");
        d.press_escape();
    });
    UI_EDITOR_REQUEST(FixedText<32>("Output file"), name, status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(name.str(), "");
    EXPECT_EQ(editor_files().request.str(), "runs.log");
}

TEST_F(TextEditorTest, HeadlessHostCannotShowTheEditor) {
    DialogHost* before = dialog_host_install(nullptr);
    make(3, 0, {"a"});
    EXPECT_EQ(run(0), -1);
    dialog_host_install(before);
}

}  // namespace
}  // namespace drav
