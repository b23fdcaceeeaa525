// The command-line editor: key scripts, the recall ring, the one-shot
// time-out and the plain-keys flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_fixture.h"
#include "ui/console.h"
#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

using Keys = std::function<void(TestWindowHost&)>;

// What one edit hands back, gathered from the return value and the reference arguments of the
// editor call.
struct EditResult {
    // The code that ended the edit. The cases pin -2 for ENTER or the left button, -1 for ESC, -3
    // for F1 and -12 for Ctrl-P; Page Up, which has no binding, comes back as its raw code.
    std::int32_t key = 0;
    std::string text;  // the whole field
    // Counts bytes from 0, not characters: after "5" and a three-byte euro sign it is 4.
    std::int32_t cursor = 0;
    // 1 once a key or a recalled line altered the text; cursor moves and ignored keys leave it 0.
    std::int32_t changed = 0;
};

class EditorTest : public OperatorTest {
protected:
    // The editor calls name no window, so the command line has to be the selected one before an
    // edit draws at x = 0.
    void SetUp() override {
        OperatorTest::SetUp();
        StatusCode status = 0;
        WIN_SELECT(kWinCommandLine, status);
        ASSERT_EQ(status, 0);
    }

    // Edit a field of `field` characters that starts as `initial` (blank
    // padded) in the command line at x = 0.
    EditResult edit(const std::string& initial, std::size_t field, std::int32_t max_chars,
                    std::int32_t flags, std::int32_t cursor, const Keys& keys,
                    bool recall = true) {
        EditResult r;
        r.text = initial;
        // resize also cuts: an initial text longer than field loses its end, so the editor gets
        // exactly field bytes.
        r.text.resize(field, ' ');
        r.cursor = cursor;
        // The script is queued first because the call below blocks until a key ends the edit. A
        // script without an ending key such as ENTER or ESC would leave the editor waiting.
        keys(host);
        // Both calls take the same arguments. They differ in Up and Down, which walk the recall
        // ring in the first and end the edit with kRawUp or kRawDown in the second.
        r.key = recall ? CON_READ_LINE_WINDOW(0, 0, 1, r.text, max_chars, flags, r.cursor,
                                              r.changed)
                       : CON_EDIT_LINE_WINDOW(0, 0, 1, r.text, max_chars, flags, r.cursor,
                                              r.changed);
        return r;
    }
    // Type line and ENTER.
    void enter_line(const std::string& line) {
        // Flags 0 start from a blank field, and a line that is not blank enters the recall ring
        // when the edit ends; the recall tests call this for that effect and drop the result.
        // Beyond 30 bytes a line would lose its end.
        edit("", 40, 30, 0, 0, [line](TestWindowHost& h) {
            h.type(line);
            h.key(kVkReturn, 13);
        });
    }
};

// ---- Key scripts ----------------------------------------------------------------------

struct ScriptCase {
    // Becomes the GoogleTest parameter name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string initial;
    std::size_t field;
    // Bounds the edited part to the first m = min(field - 1, max_chars) bytes. The cursor may come
    // to rest at m, behind the last character, but a character typed there is ignored: with 3,
    // "ab" and cursor 2, typing "xy" gives "abx" and cursor 3.
    std::int32_t max_chars;
    // Bits, as the tests use them: 1 keeps the initial text, 2 starts in insert mode, 4 stops the
    // first key from clearing kept text, 8 leaves the message line alone, 16 keeps leading blanks.
    // On "old", typing "x" gives "x" with 1, "xld" with 5 and "xold" with 7.
    std::int32_t flags;
    std::int32_t cursor;
    Keys keys;
    std::int32_t key;
    std::string text;  // meaningful part of the field afterwards
    std::int32_t cursor_out;
    std::int32_t changed;
};

class EditorScript : public EditorTest, public ::testing::WithParamInterface<ScriptCase> {};

// Checks the returned values first and then the screen, so a row also fails when the text is right
// but the drawing is stale.
TEST_P(EditorScript, Edits) {
    const ScriptCase& c = GetParam();
    const EditResult r = edit(c.initial, c.field, c.max_chars, c.flags, c.cursor, c.keys);
    EXPECT_EQ(r.key, c.key);
    // text_trim drops trailing blanks but not leading ones; the row that expects "  ab" depends on
    // that.
    EXPECT_EQ(text_trim(r.text), c.text);
    // Inserting and deleting shift text inside the field; the length of the string itself must not
    // change.
    EXPECT_EQ(r.text.size(), c.field);
    EXPECT_EQ(r.cursor, c.cursor_out);
    EXPECT_EQ(r.changed, c.changed);
    // The command line shows the edited text, blanks drawn over what went.
    const std::int32_t m = std::min<std::int32_t>(static_cast<std::int32_t>(c.field) - 1,
                                                  c.max_chars);
    // Only the edited part is compared. With a field of 8 and max_chars 3, m is min(7, 3) = 3, so
    // "xbc" is expected on the screen although the field holds "xbcdefgh".
    EXPECT_EQ(area_text(kWinCommandLine, 0, 0, m), v_text_cells(text_trim(r.text.substr(0, m))));
}

// s is captured by value because the script runs after the argument is gone; typed("") is a bare
// ENTER. The characters are single ANSI or control codes, so "\xFC" is one key though it becomes
// two bytes of the line.
Keys typed(std::string s) {
    return [s](TestWindowHost& h) {
        h.type(s);
        h.key(kVkReturn, 13);
    };
}
// For keys that have no character to type, such as the arrows; it adds the ENTER that ends the
// edit.
Keys then_enter(std::function<void(TestWindowHost&)> k) {
    return [k](TestWindowHost& h) {
        k(h);
        h.key(kVkReturn, 13);
    };
}

// Rows with like keys but another cursor or flag belong together: Right as the first key stays at
// 0 in a blank field, yet moves from 1 to 2 in "abc". Limits count bytes, so with max_chars 3 the
// two-byte letter after "ab" is ignored whole, because 2 + 2 is more than 3.
INSTANTIATE_TEST_SUITE_P(
    ConEditor, EditorScript,
    ::testing::Values(
        ScriptCase{"TypeAndEnter", "", 40, 30, 0, 0, typed("dir"), -2, "dir", 3, 1},
        ScriptCase{"BlankFieldWithoutKeepFlag", "old", 40, 30, 0, 0, typed(""), -2, "", 0, 0},
        ScriptCase{"KeptTextClearedByFirstKey", "old", 40, 30, 1, 0, typed("x"), -2, "x", 1, 1},
        ScriptCase{"KeepNoClearOverwrite", "old", 40, 30, 5, 0, typed("x"), -2, "xld", 1, 1},
        ScriptCase{"KeepNoClearInsert", "old", 40, 30, 7, 0, typed("x"), -2, "xold", 1, 1},
        ScriptCase{"KeptTextLeftJustified", "  ab", 40, 30, 1, 0, typed(""), -2, "ab", 0, 0},
        ScriptCase{"LeadingBlanksKept", "  ab", 40, 30, 17, 0, typed(""), -2, "  ab", 0, 0},
        ScriptCase{"RightAsFirstKeyStays", "", 40, 30, 0, 0,
                   then_enter([](TestWindowHost& h) { h.key(kVkRight); }), -2, "", 0, 0},
        ScriptCase{"SecondRightMoves", "", 40, 30, 0, 0,
                   then_enter([](TestWindowHost& h) {
                       // The first Right is swallowed at 0, as in the row above; the second moves
                       // the cursor to 1. Nothing is typed, so changed stays 0.
                       h.key(kVkRight);
                       h.key(kVkRight);
                   }),
                   -2, "", 1, 0},
        ScriptCase{"RightAsFirstKeyMovesFromLaterCursor", "abc", 40, 30, 5, 1,
                   then_enter([](TestWindowHost& h) { h.key(kVkRight); }), -2, "abc", 2, 0},
        ScriptCase{"InsertIgnoredWhenFull", "abc", 40, 3, 7, 0, typed("x"), -2, "abc", 0, 0},
        ScriptCase{"OverwriteAtEndThenIgnored", "ab", 40, 3, 5, 2, typed("xy"), -2, "abx", 3, 1},
        ScriptCase{"BackspaceAtStartDoesNothing", "abc", 40, 30, 5, 0,
                   then_enter([](TestWindowHost& h) { h.key(kVkBack, 8); }), -2, "abc", 0, 0},
        ScriptCase{"BackspaceDeletesBefore", "abc", 40, 30, 5, 2,
                   then_enter([](TestWindowHost& h) { h.key(kVkBack, 8); }), -2, "ac", 1, 1},
        ScriptCase{"DelAtEndDoesNothing", "abc", 40, 3, 5, 0,
                   then_enter([](TestWindowHost& h) {
                       // End puts the cursor at 3, behind the "c", where there is no character for
                       // Del to take.
                       h.key(kVkEnd);
                       h.key(kVkDelete);
                   }),
                   -2, "abc", 3, 0},
        ScriptCase{"DelDeletesAtCursor", "abc", 40, 30, 5, 1,
                   then_enter([](TestWindowHost& h) { h.key(kVkDelete); }), -2, "ac", 1, 1},
        ScriptCase{"CtrlKCutsToTheEnd", "abcdef", 40, 30, 5, 2, typed("\x0b"), -2, "ab", 2, 1},
        ScriptCase{"CtrlUDeletesToTheStart", "abcdef", 40, 30, 5, 2, typed("\x15"), -2, "cdef", 0,
                   1},
        ScriptCase{"CtrlUAtTheStartDoesNothing", "abc", 40, 30, 5, 0, typed("\x15"), -2, "abc", 0,
                   0},
        ScriptCase{"EndThenHome", "abc", 40, 30, 5, 1,
                   then_enter([](TestWindowHost& h) {
                       // End goes from 1 to 3 and "d" makes "abcd". Home returns to 0, where "x"
                       // replaces the "a" because flags 5 lack the insert bit: "xbcd" with the
                       // cursor at 1.
                       h.key(kVkEnd);
                       h.type("d");
                       h.key(kVkHome);
                       h.type("x");
                   }),
                   -2, "xbcd", 1, 1},
        ScriptCase{"LeftStopsAtTheStart", "abc", 40, 30, 5, 1,
                   then_enter([](TestWindowHost& h) {
                       // The first Left goes from 1 to 0; the second finds the start and neither
                       // moves nor ends the edit.
                       h.key(kVkLeft);
                       h.key(kVkLeft);
                   }),
                   -2, "abc", 0, 0},
        ScriptCase{"InsTogglesInsertMode", "abc", 40, 30, 5, 0, typed("\x01x"), -2, "xabc", 1, 1},
        ScriptCase{"CharacterBeyondTheEditedPartKept", "abcdefgh", 8, 3, 5, 0, typed("x"), -2,
                   "xbcdefgh", 1, 1},
        ScriptCase{"EscEnds", "abc", 40, 30, 5, 1,
                   [](TestWindowHost& h) { h.key(kVkEscape, 27); }, -1, "abc", 1, 0},
        ScriptCase{"F1Ends", "abc", 40, 30, 5, 0, [](TestWindowHost& h) { h.key(kVkF1); }, -3,
                   "abc", 0, 0},
        ScriptCase{"CtrlPEnds", "", 40, 30, 0, 0, [](TestWindowHost& h) { h.type("\x10"); }, -12,
                   "", 0, 0},
        ScriptCase{"UnboundSpecialKeyEnds", "", 40, 30, 0, 0,
                   [](TestWindowHost& h) { h.key(kVkPrior); }, kRawPageUp, "", 0, 0},
        ScriptCase{"LeftButtonIsEnter", "", 40, 30, 0, 0,
                   [](TestWindowHost& h) { h.click(kButtonLeft, 3, 3); }, -2, "", 0, 0},
        // Keys beyond ASCII (the window gives the ANSI character) go into
        // the line as UTF-8 and are edited as whole characters.
        ScriptCase{"LettersBeyondAsciiTyped", "", 40, 30, 0, 0, typed("LOAD M\xFCller_\xFC"), -2,
                   "LOAD M\xC3\xBCller_\xC3\xBC", 15, 1},
        ScriptCase{"EuroSignTyped", "", 40, 30, 0, 0, typed("5\x80"), -2, "5\xE2\x82\xAC", 4, 1},
        ScriptCase{"BackspaceTakesAWholeCharacter", "", 40, 30, 0, 0, typed("a\xFC\x08"), -2, "a",
                   1, 1},
        ScriptCase{"LeftAndRightStepOverWholeCharacters", "a\xC3\xBC\xE2\x82\xAC" "b", 40, 30, 7, 0,
                   then_enter([](TestWindowHost& h) {
                       // The characters start at bytes 0, 1, 3 and 6, and the text ends at 7. End
                       // and two Lefts go 7, 6, 3; "x" is inserted there and the cursor is at 4.
                       // Two Lefts go 3, 1; "y" goes in at 1. Right crosses the two-byte letter
                       // from 2 to 4, and "z" leaves the cursor at 5.
                       h.key(kVkEnd);
                       h.key(kVkLeft);
                       h.key(kVkLeft);
                       h.type("x");
                       h.key(kVkLeft);
                       h.key(kVkLeft);
                       h.type("y");
                       h.key(kVkRight);
                       h.type("z");
                   }),
                   -2, "ay\xC3\xBCzx\xE2\x82\xAC" "b", 5, 1},
        ScriptCase{"DelTakesAWholeCharacter", "\xC3\xBC" "b", 40, 30, 5, 0,
                   then_enter([](TestWindowHost& h) { h.key(kVkDelete); }), -2, "b", 0, 1},
        ScriptCase{"OverwriteReplacesAWholeCharacter", "\xC3\xBC\xC3\xBC", 40, 30, 5, 0, typed("x\xE9"),
                   -2, "x\xC3\xA9", 3, 1},
        ScriptCase{"CharacterThatDoesNotFitWholeIgnored", "", 40, 3, 0, 0, typed("ab\xFC"), -2, "ab",
                   2, 1},
        ScriptCase{"ControlCodeBeyondAsciiStillEnds", "ab", 40, 30, 5, 2,
                   [](TestWindowHost& h) { h.type("\x81"); }, 0x81, "ab", 2, 0}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// A printable key the full field ignores is remembered: the text edited is
// not all that was typed.  An edit that starts afresh, or a recalled line,
// forgets it; an edit that keeps its text (the reader's resumption) keeps it.
TEST_F(EditorTest, KeysTypedPastTheFieldAreNoted) {
    // The fourth key finds the 3 bytes full and is dropped, which sets the flag.
    EXPECT_EQ(text_trim(edit("", 40, 3, 0, 0, typed("abcd")).text), "abc");
    EXPECT_TRUE(line_editor_state().keys_dropped);
    // Flag bit 1 keeps the text, so this counts as going on with the same line and must not forget
    // the lost key.
    edit("abc", 40, 3, 5, 3, typed(""));
    EXPECT_TRUE(line_editor_state().keys_dropped);
    // Without bit 1 the edit starts afresh and forgets the earlier key; the flag is set again by
    // "d", which insert mode refuses as well.
    edit("", 40, 3, 2, 0, typed("abcd"));  // insert mode, full
    EXPECT_TRUE(line_editor_state().keys_dropped);
    edit("", 40, 3, 0, 0, typed("abc"));
    EXPECT_FALSE(line_editor_state().keys_dropped);
    edit("", 40, 3, 0, 0, typed("wxyz"));
    edit("", 40, 30, 0, 0, then_enter([](TestWindowHost& h) {
        // 26 letters and 7 digits are 33 keys for 30 places, so keys are lost within this very
        // edit, and it is Up that has to clear the flag.
        h.type("abcdefghijklmnopqrstuvwxyz0123456");
        h.key(kVkUp);
    }));
    EXPECT_FALSE(line_editor_state().keys_dropped);
}

// A line longer than the command line scrolls so that the cursor stays in
// view: after typing, the cells show the line's end; Home shows its
// beginning again.  Letters beyond ASCII take two bytes of the line and one
// cell each.
TEST_F(EditorTest, ALongLineScrollsToKeepTheCursorInView) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinCommandLine, x, y, w, h, status);
    const auto cells = static_cast<std::size_t>(w / display_device().fonts[0].width);
    // Guards the unsigned subtractions below, which would wrap round in a window of one cell.
    ASSERT_GT(cells, 10U);
    for (const bool beyond_ascii : {false, true}) {
        SCOPED_TRACE(beyond_ascii ? "letters beyond ASCII" : "ASCII letters");
        // The keys (ANSI characters, which are also the cells drawn) and
        // the line they make.
        std::string keys;
        std::string line;
        for (std::size_t i = 0; i < cells + 20; ++i) {
            // In the second pass the odd places get ANSI letters from 0xE1 to 0xF9 and the even
            // ones stay ASCII, so one-byte and two-byte characters alternate and a scroll that
            // counted bytes as cells would show.
            const auto key = static_cast<unsigned char>(beyond_ascii && i % 2 == 1 ? 0xE0 + i % 26 : 'a' + i % 26);
            keys += static_cast<char>(key);
            line += glyph_utf8(key);
        }
        // The line has to stay within max_chars, or its last keys would be dropped and the
        // comparisons would fail for a reason other than scrolling.
        ASSERT_LT(line.size(), 255U);

        std::vector<std::string> seen;
        const EditResult r = edit("", 300, 255, 0, 0, [&](TestWindowHost& h) {
            h.type(keys);
            // Each key read takes a little virtual time: look once all are in.
            h.schedule(1000, [&] { seen.push_back(area_text(kWinCommandLine)); });
            // Home falls between the looks at 1000 and 1200, and ENTER comes last because it ends
            // the edit.
            h.key(kVkHome, 0, 1100);
            h.schedule(1200, [&] { seen.push_back(area_text(kWinCommandLine)); });
            h.key(kVkReturn, 13, 1300);
        });
        // Scrolling affects the drawing alone; the whole line comes back.
        EXPECT_EQ(text_trim(r.text), line);
        // Stops here if a look did not run, since the checks below index both entries.
        ASSERT_EQ(seen.size(), 2U);
        // The end, with the cursor cell after it.
        EXPECT_GE(seen[0].size(), cells - 2);
        // What is seen must be exactly the tail of the keys; the comparison works cell by cell
        // because the screen gives ANSI characters, not UTF-8.
        EXPECT_EQ(keys.substr(keys.size() - seen[0].size()), seen[0]);
        EXPECT_GE(seen[1].size(), cells - 1);
        EXPECT_EQ(keys.substr(0, seen[1].size()), seen[1]);
    }
}

// With m = min(39, 5) = 5, a cursor of 17 is brought to index 4, the last place where a character
// still fits. "x" lands there behind the blank at index 3, and the cursor steps to 5. A cursor of
// -4 is brought to 0.
TEST_F(EditorTest, CursorGivenIsHeldToTheField) {
    EditResult r = edit("abc", 40, 5, 5, 17, typed("x"));
    EXPECT_EQ(text_trim(r.text), "abc x");  // at position m = 5
    EXPECT_EQ(r.cursor, 5);
    r = edit("abc", 40, 5, 5, -4, typed("x"));
    EXPECT_EQ(text_trim(r.text), "xbc");
}

TEST_F(EditorTest, UpAndDownEndTheEditorWithoutRecall) {
    // Puts a line in the ring first, so that a wrongly recalled one would show up in the field.
    enter_line("previous");
    EditResult r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) { h.key(kVkUp); }, false);
    EXPECT_EQ(r.key, kRawUp);
    EXPECT_EQ(text_trim(r.text), "");
    r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) { h.key(kVkDown); }, false);
    EXPECT_EQ(r.key, kRawDown);
}

// ---- The recall ring -------------------------------------------------------------------

TEST_F(EditorTest, RecallWalksBackThroughTheLastFiveLines) {
    // One line more than the ring holds, so "l0" is overwritten and five Ups reach "l1" as the
    // oldest.
    const std::vector<std::string> lines = {"l0", "l1", "l2", "l3", "l4", "l5"};
    // Ups, then Downs: the line the field then holds.
    const struct {
        int ups;
        int downs;
        const char* expected;
    } cases[] = {
        {1, 0, "l5"}, {2, 0, "l4"}, {3, 0, "l3"}, {4, 0, "l2"}, {5, 0, "l1"}, {6, 0, ""},
        {7, 0, ""},   {6, 1, "l1"}, {6, 2, "l2"}, {6, 5, "l5"}, {6, 6, ""},   {0, 1, ""},
        {2, 1, "l5"}, {1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ups) + " up, " + std::to_string(c.downs) + " down");
        // The edit under test also ends with a line that may enter the ring, so each case has to
        // begin with an empty one.
        line_editor_reset();
        for (const std::string& line : lines) enter_line(line);
        // The sixth line wraps round to slot 0, which leaves slot 1 as the next to write: 6 modulo
        // 5.
        EXPECT_EQ(line_editor_state().write, 1);
        // One step past either end of the ring gives a blank field, and "typed" does not return.
        // Six Ups pass the oldest line; from there one Down gives "l1" and five give "l5", and a
        // sixth blanks the field again.
        const EditResult r = edit("typed", 40, 30, 1, 0, [&](TestWindowHost& h) {
            for (int i = 0; i < c.ups; ++i) h.key(kVkUp);
            for (int i = 0; i < c.downs; ++i) h.key(kVkDown);
            h.key(kVkEscape, 27);
        });
        EXPECT_EQ(r.key, -1);
        EXPECT_EQ(text_trim(r.text), c.expected);
        EXPECT_EQ(r.cursor, static_cast<std::int32_t>(std::string(c.expected).size()));
        if (c.ups + c.downs > 0) {
            EXPECT_EQ(r.changed, 1);
        }
        EXPECT_EQ(area_text(kWinCommandLine, 0, 0, 30), c.expected);
    }
}

TEST_F(EditorTest, RecallTakesOnlyLinesThatAreNotBlank) {
    enter_line("first");
    enter_line("");
    edit("", 40, 30, 0, 0, [](TestWindowHost& h) {
        h.type("second");
        h.key(kVkEscape, 27);  // kept whatever key ends it
    });
    // The blank line took no slot, so two writes have been counted, not three.
    EXPECT_EQ(line_editor_state().write, 2);
    EXPECT_EQ(line_editor_state().recall[0].str(), "first");
    EXPECT_EQ(line_editor_state().recall[1].str(), "second");
    const EditResult r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) {
        h.key(kVkUp);
        h.key(kVkUp);
        h.key(kVkReturn, 13);
    });
    EXPECT_EQ(text_trim(r.text), "first");
}

// The field of 10 has m = min(9, 4) = 4: the recalled ten characters are cut to "abcd", the rest
// of the field stays blank and the cursor goes behind the "d".
TEST_F(EditorTest, RecalledLineIsCutToTheEditedPart) {
    enter_line("abcdefghij");
    const EditResult r = edit("", 10, 4, 0, 0, [](TestWindowHost& h) {
        h.key(kVkUp);
        h.key(kVkReturn, 13);
    });
    EXPECT_EQ(r.text, "abcd      ");
    EXPECT_EQ(r.cursor, 4);
}

// ---- Message line, time-out and plain keys ------------------------------------------------

TEST_F(EditorTest, FirstKeyClearsTheMessageLineUnlessFlagged) {
    set_command_mode(true);
    MSG_REPORT_ERROR(1029, "X");
    // Without a message to begin with, the last check would pass even if nothing were cleared.
    ASSERT_NE(area_text(kWinMessageLine), "");
    StatusCode status = 0;
    // Selected again so that the edits draw in the command line whatever window reporting the
    // message left selected.
    WIN_SELECT(kWinCommandLine, status);
    edit("", 40, 30, 8, 0, typed("a"));
    EXPECT_NE(area_text(kWinMessageLine), "");
    edit("", 40, 30, 0, 0, typed("a"));
    EXPECT_EQ(area_text(kWinMessageLine), "");
}

TEST_F(EditorTest, KeyTimeOutIsUsedOnceAndDoesNotEndTheEditing) {
    // The time-out is one second and the first key comes after three, so it runs out while the
    // editor waits; the edit has to go on and still take the "a".
    CON_SET_KEY_TIMEOUT(1.0F);
    const std::int64_t t0 = env.clock.steady_us();
    const EditResult r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) {
        h.type("a", 3000);
        h.key(kVkReturn, 13, 3000);
    });
    EXPECT_EQ(r.key, -2);
    EXPECT_EQ(text_trim(r.text), "a");
    EXPECT_GE(elapsed_ms(t0), 3000);
    // Back to 0, so the next edit waits without a limit unless the time-out is set again.
    EXPECT_EQ(line_editor_state().next_timeout, 0.0F);
}

TEST_F(EditorTest, PlainKeysLastForOneEdit) {
    CON_SET_PLAIN_KEYS(1);
    EditResult r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) {
        h.click(kButtonLeft, 3, 3);  // not a key with plain keys: ignored
        h.type("a");
        h.key(kVkReturn, 13);
    });
    EXPECT_EQ(r.key, -2);
    // The key alone proves little, because a click taken as ENTER would also give -2; the text
    // shows that the edit went on past the click.
    EXPECT_EQ(text_trim(r.text), "a");
    EXPECT_EQ(line_editor_state().plain_keys, 0);
    r = edit("", 40, 30, 0, 0, [](TestWindowHost& h) { h.click(kButtonLeft, 3, 3); });
    EXPECT_EQ(r.key, -2);
}

TEST_F(EditorTest, ColoursAreKeptAndTheCursorCellRedrawnPlain) {
    // Known colours before the edit, so that a change left behind by drawing the cursor would be
    // noticed.
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    edit("ab", 40, 30, 5, 1, typed(""));
    EXPECT_EQ(V_GET_COLOR(), V_COLOR_WINFG());
    EXPECT_EQ(V_GET_BACKGROUND(), V_COLOR_WINBG());
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinCommandLine, x, y, w, h, status);
    const GlyphCell cell = display_device().fonts[0];
    // The cell of "b" (the cursor's) has the window background as paper.
    EXPECT_EQ(display_device().surface.at(x + cell.width + 1, y + 2), v_pixel_value(V_COLOR_WINBG()));
}

// No key is queued: a field with no room has to return without waiting. changed starts at 1 so
// that its being set to 0 can be seen.
TEST_F(EditorTest, EmptyFieldEndsAtOnce) {
    std::string empty;
    std::int32_t cursor = 0, changed = 1;
    EXPECT_EQ(CON_READ_LINE_WINDOW(0, 0, 1, empty, 10, 0, cursor, changed), -1);
    EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace drav
