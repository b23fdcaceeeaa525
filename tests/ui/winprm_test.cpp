// Prompt lists and forms worked through the scripted dialog host: the
// scratch check, the field checks and their messages, the "..." buttons,
// the time-out, Cancel, the failure box, the field and choice routines.
#include "ui/winprm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/iopen.h"
#include "support/test_files.h"
#include "ui/dlg_form.h"
#include "ui/operator_fixture.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// The fields of one dialog, in the arrays the calling layer takes.
struct Block {
    // Parallel arrays: entry i of each belongs to field i. They must keep the same length, because
    // the calling layer gets them as separate spans with one count. Numbers are 0-based here, but
    // the choice and field routines count fields from 1.
    std::vector<FixedText<32>> labels;
    std::vector<FixedText<80>> helps;
    std::vector<FixedText<80>> texts;
    std::vector<std::int32_t> kinds, flags, rows, styles, widths;
    std::vector<float> minima, maxima, values;

    // Add a field; returns its 0-based number.
    std::int32_t add(std::string label, std::int32_t kind, std::string text, float value = 0.0F,
                     std::int32_t style = kFormEdit, std::int32_t flags = 1, float min = 0.0F,
                     float max = 0.0F) {
        // Taken before the labels grow, so it is the number of the new field. It is also used as
        // the row, which puts each field on a row of its own.
        const auto i = static_cast<std::int32_t>(labels.size());
        labels.emplace_back(label);
        helps.emplace_back("Help for " + label);
        texts.emplace_back(text);
        kinds.push_back(kind);
        // The parameter of the same name hides the member, hence the this->.
        this->flags.push_back(flags);
        rows.push_back(i);
        styles.push_back(style);
        widths.push_back(0);
        minima.push_back(min);
        maxima.push_back(max);
        values.push_back(value);
        return i;
    }
    std::int32_t n() const { return static_cast<std::int32_t>(labels.size()); }
    std::string text(std::int32_t i) const { return texts[static_cast<std::size_t>(i)].str(); }
    float value(std::int32_t i) const { return values[static_cast<std::size_t>(i)]; }
};

// Fixture for one dialog block. A test first queues what the scripted host is to do, a dialog
// script and the answers to message boxes or the colour chooser, and then makes the call, which
// plays the script before it returns. The checks inside a script therefore run in the middle of
// the call.
class WinprmTest : public OperatorTest {
protected:
    // The base fixture comes first. The language names are unset so that the check messages are
    // the English ones unless a test sets a language, and the message line's viewport is fetched
    // last for use as the help viewport.
    void SetUp() override {
        OperatorTest::SetUp();
        for (const char* name : {"TEKO$LANGUAGE", "TEKO_LANGUAGE"}) lang_env.unset(name);
        dlg_layer_reset();
        winprm_reset();
        StatusCode status = 0;
        WIN_VIEWPORT(kWinMessageLine, help_viewport, status);
    }
    // Also a check: a script step that went wrong or a queued answer that was never used fails the
    // test here. Both are looked at before the layers are reset and the base fixture is torn down.
    void TearDown() override {
        EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors[0]);
        EXPECT_EQ(dialogs.remaining(), 0U);
        dlg_layer_reset();
        winprm_reset();
        OperatorTest::TearDown();
    }

    // Shows block b as a plain list. The result is -2 when confirmed and -1 when cancelled or
    // refused; the error text is left in the member.
    std::int32_t prompt_list(WinprmFieldRoutine routine = {}, std::int32_t width = 60) {
        return WINPRM_PROMPT_LIST(help_viewport, "LOAD Options", b.labels, b.helps, b.n(), scratch,
                                  static_cast<std::int32_t>(scratch.size()), width, b.kinds,
                                  b.flags, b.minima, b.maxima, b.texts, b.values, routine, error);
    }
    std::int32_t form(WinprmChoiceRoutine choices = {}, WinprmFieldRoutine routine = {}) {
        return WINPRM_FORM(help_viewport, "ADD Options", b.labels, b.rows, b.styles, b.widths,
                           b.helps, b.n(), scratch, static_cast<std::int32_t>(scratch.size()), 60,
                           b.kinds, b.flags, b.minima, b.maxima, b.texts, b.values, choices,
                           routine, error);
    }
    // The order lists 0-based field numbers. A list that does not name each field once, such as
    // {-1}, gives the natural order. With keep set to 1 the ampersands in labels are left as they
    // are.
    std::int32_t form_ex(std::vector<std::int32_t> order, std::int32_t keep) {
        const std::vector<std::int32_t> refs = {-1};
        return WINPRM_FORM_EX(help_viewport, "Form", b.labels, b.rows, b.styles, b.widths, refs,
                              order, keep, b.helps, b.n(), scratch,
                              static_cast<std::int32_t>(scratch.size()), 60, b.kinds, b.flags,
                              b.minima, b.maxima, b.texts, b.values, {}, {}, error);
    }
    // The template shown last. At least one dialog must have been shown before this is called.
    const DialogTemplate& shown() const { return dialogs.dialogs.back(); }

    Block b;
    std::vector<char> scratch = std::vector<char>(1 << 16);
    FixedText<70> error;
    std::int32_t help_viewport = 0;
    testing::EnvGuard lang_env;
};

// ---- The scratch array --------------------------------------------------------------------

TEST_F(WinprmTest, ScratchArrayMustHoldTheTemplateEstimateAndTheSlots) {
    b.add("First", kDlgText, "a");
    b.add("Second", kDlgText, "b");
    // (2 * 60 + 22) * 3 * 2 + 2 * 12 ("LOAD Options") + 132 * 2 + 22
    const std::int32_t need = 142 * 6 + 24 + 264 + 22;
    error.set("old text");
    EXPECT_EQ(WINPRM_PROMPT_LIST(help_viewport, "LOAD Options", b.labels, b.helps, 2, scratch,
                                 need - 1, 60, b.kinds, b.flags, b.minima, b.maxima, b.texts,
                                 b.values, {}, error),
              -1);
    EXPECT_EQ(error.str(), "Not enough space in scratch array");
    EXPECT_TRUE(dialogs.shown.empty());

    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    EXPECT_EQ(WINPRM_PROMPT_LIST(help_viewport, "LOAD Options", b.labels, b.helps, 2, scratch,
                                 need, 60, b.kinds, b.flags, b.minima, b.maxima, b.texts, b.values,
                                 {}, error),
              -1);
    // The message of the refused call before is cleared once a dialog runs. Cancel and a refused
    // call both return -1, so the error text is what tells them apart.
    EXPECT_EQ(error.str(), "");
    EXPECT_EQ(dialogs.shown.size(), 1U);

    // A narrow list: the estimate is met, but not the 3 x 132 bytes per field.
    EXPECT_EQ(WINPRM_PROMPT_LIST(help_viewport, "LOAD Options", b.labels, b.helps, 2, scratch,
                                 700, 0, b.kinds, b.flags, b.minima, b.maxima, b.texts, b.values,
                                 {}, error),
              -1);
    // With width 0 the estimate is only 22 * 6 + 24 + 264 + 22 = 442 bytes, well within 700. The
    // two fields however take 2 * 3 * 132 = 792 bytes, and that second limit refuses the call.
    EXPECT_EQ(error.str(), "Not enough space in scratch array");
    // A size beyond the array counts as the array.
    std::vector<char> small(100);
    EXPECT_EQ(WINPRM_PROMPT_LIST(help_viewport, "LOAD Options", b.labels, b.helps, 2, small,
                                 1 << 20, 60, b.kinds, b.flags, b.minima, b.maxima, b.texts,
                                 b.values, {}, error),
              -1);
    EXPECT_EQ(dialogs.shown.size(), 1U);
}

// ---- The checks ------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    std::int32_t kind;
    std::int32_t style;  // edit 2, drop-down list 3, combo 4
    // Bit 1 (value 2) makes the field required: the cases with 2 or 3 refuse an empty text, those
    // with 1 accept it.
    std::int32_t flags;
    float min, max;
    const char* text;  // typed, or the entry chosen in a list
    const char* message;  // nullptr: valid
    float value = 0.0F;
    // Colours are kept as integers inside the float value array. A case with a colour is therefore
    // compared through dlg_cell_int, since comparing the cells as floats would mean nothing.
    std::optional<std::int32_t> colour = std::nullopt;  // the cell as an integer
    const char* stored = nullptr;  // the value text; nullptr: the text typed
};

// Lengths: 6 characters for "/data/", 67 for the filler and 7 for "/x.mfrm" make 80, the most a
// value text holds. The second path has one more.
const std::string kPath80 = "/data/" + std::string(67, 'p') + "/x.mfrm";
const std::string kPath81 = "/data/" + std::string(68, 'p') + "/x.mfrm";

// Each case shows a form with one field, enters the text and presses Enter. A valid text ends the
// form with -2 and the new value. A refused one brings up the message box, whose Cancel ends the
// form with -1 and leaves the old text and value in place.
TEST_F(WinprmTest, CheckFieldByKindTextFlagsAndRange) {
    // Some results worked out: the time 1:30:15 is 1 * 3600 + 30 * 60 + 15 = 5415 seconds. An
    // empty number counts as 0, so it passes in the range -5 to 5 and fails in 1 to 10. A number
    // followed by a unit is taken in lists and combos, where choices look like that, but not in an
    // edit field.
    const std::vector<CheckCase> cases = {
        {"real", kDlgReal, 2, 1, 1, 10, "5", nullptr, 5.0F},
        // The limits hold as a typed command holds them: no margin.
        {"real at max", kDlgReal, 2, 1, 1, 10, "10", nullptr, 10.0F},
        {"real at min", kDlgReal, 2, 1, 1, 10, "1", nullptr, 1.0F},
        {"real at max + 0.000005", kDlgReal, 2, 1, 1, 10, "10.000005",
         "Value = 10.000005: Value must be no more than 10; please re-enter."},
        {"real at max + 0.0001", kDlgReal, 2, 1, 1, 10, "10.0001",
         "Value = 10.0001: Value must be no more than 10; please re-enter."},
        {"real at min - 0.00001", kDlgReal, 2, 1, 1, 10, "0.99999",
         "Value = 0.99999: Value must be at least 1; please re-enter."},
        {"real at min - 0.0001", kDlgReal, 2, 1, 1, 10, "0.9999",
         "Value = 0.9999: Value must be at least 1; please re-enter."},
        {"0 below a limit of 1e-6", kDlgReal, 2, 3, 1e-6F, 1, "0",
         "Value = 0: Value must be at least 1e-06; please re-enter."},
        {"a limit of 0.1 as typed", kDlgReal, 2, 1, 0.1F, 1, "0.1", nullptr, 0.1F},
        {"limit in %g", kDlgReal, 2, 1, 0.5F, 1e6F, "0.25",
         "Value = 0.25: Value must be at least 0.5; please re-enter."},
        {"empty real", kDlgReal, 2, 1, -5, 5, "", nullptr, 0.0F},
        {"empty real outside the range", kDlgReal, 2, 1, 1, 10, "",
         "Value: Value must be at least 1; please re-enter."},
        {"required empty real", kDlgReal, 2, 3, -5, 5, "  ", "Value: Value required"},
        {"required empty text", kDlgText, 2, 2, 0, 0, "", "Value: Value required"},
        {"number and unit in an edit field", kDlgReal, 2, 1, 0, 100, "12 mm",
         "Value = 12 mm: Numeric value required, from 0 to 100"},
        {"number and unit in a combo", kDlgReal, 4, 1, 0, 100, "12 mm", nullptr, 12.0F},
        {"number and unit in a list", kDlgReal, 3, 1, 0, 100, "12 mm", nullptr, 12.0F},
        {"word in a combo", kDlgReal, 4, 1, 0, 100, "abc", "Value = abc: Numeric value required, from 0 to 100"},
        {"exponent", kDlgReal, 2, 1, 0, 1e4F, "-1.5e2", "Value = -1.5e2: Value must be at least 0; please re-enter."},
        {"exponent in range", kDlgReal, 2, 1, -1e4F, 1e4F, "1e3", nullptr, 1000.0F},
        {"blanks around", kDlgReal, 2, 1, 0, 10, " \t2.5  ", nullptr, 2.5F, std::nullopt, "2.5"},
        {"time", kDlgTime, 2, 1, 0, 1e5F, "1:30:15", nullptr, 5415.0F},
        {"seconds", kDlgTime, 2, 1, 0, 1e5F, "90", nullptr, 90.0F},
        {"bad time", kDlgTime, 2, 1, 0, 1e5F, "1:xx", "Value = 1:xx: Time string value required, from 0 to 100000"},
        {"time above max", kDlgTime, 2, 1, 0, 100, "2:00",
         "Value = 2:00: Value must be no more than 100; please re-enter."},
        {"colour", kDlgColour, 2, 1, 0, 0, "255000128", nullptr, 0, 255000128},
        {"colour pattern keeps the old colour", kDlgColour, 2, 1, 0, 0, "*", nullptr, 0,
         123456789},
        {"colour that is no number", kDlgColour, 2, 1, 0, 0, "abc",
         "Value = abc: Allowed colours are RRRGGGBBB with red, green and blue each 0 to 255"},
        {"colour above 255255255", kDlgColour, 2, 1, 0, 0, "999999999",
         "Value = 999999999: Allowed colours are RRRGGGBBB with red, green and blue each 0 to 255"},
        {"colour with green above 255", kDlgColour, 2, 1, 0, 0, "000300000",
         "Value = 000300000: Allowed colours are RRRGGGBBB with red, green and blue each 0 to 255"},
        {"short colour", kDlgColour, 2, 1, 0, 0, "12", nullptr, 0, 12},
        {"yes", kDlgText, 2, 1, 0, 0, " yes", nullptr, 1.0F, std::nullopt, "yes"},
        {"no", kDlgTextOrYesNo, 2, 1, 0, 0, "No", nullptr, 0.0F},
        {"text", kDlgOutputFile, 2, 1, 0, 0, "out.raw", nullptr, 0.0F},
        // A pasted path longer than the 80 characters a value holds is
        // refused, never taken cut; 80 exactly (and blanks after) fit.
        {"path of 81 characters", kDlgInputFile, 2, 1, 0, 0, kPath81.c_str(),
         "Longer than the 80 characters this field holds"},
        {"path of 80 characters", kDlgInputFile, 2, 1, 0, 0, kPath80.c_str(), nullptr, 0.0F},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        b = Block{};
        // The value before the dialog. For a colour it is an integer put into the float cell, and
        // the "*" case expects to find just that number again. 7 differs from the results expected
        // of the other kinds.
        const float old = c.kind == kDlgColour ? dlg_int_cell(123456789) : 7.0F;
        b.add("Value", c.kind, "old", old, c.style, c.flags, c.min, c.max);
        const std::string text = c.text;
        // A drop-down list takes no typing, so its text is offered as a choice and picked instead.
        const bool list = c.style == kFormDropList;
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            if (list) {
                d.choose(dlg_value_id(0), 1);
            } else {
                d.type(dlg_value_id(0), text);
            }
            d.press_enter();
        });
        // Queued only for cases that must fail. If a valid text brought up a box, or a bad one did
        // not, the script would not match and the test would fail.
        if (c.message != nullptr) {
            dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel);
        }
        // Runs while the form is being built. Fields count from 1 here, entries from 0 in the
        // script, so choose(..., 1) picks the second entry, which is the text of the case.
        const auto choices = [&]() {
            WINPRM_ADD_CHOICE(1, "1 mm");
            WINPRM_ADD_CHOICE(1, text);
        };
        // The host keeps its record of boxes over all cases, so only the growth since this point
        // belongs to the present one.
        const std::size_t boxes = dialogs.message_boxes.size();
        const std::int32_t result = form(choices);
        if (c.message != nullptr) {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(dialogs.message_boxes.size(), boxes + 1);
            EXPECT_EQ(dialogs.message_boxes.back().message, c.message);
            EXPECT_EQ(dialogs.message_boxes.back().caption, "Input not valid");
            EXPECT_EQ(b.text(0), "old");
            // Compared as integers, which tests the bits of the cell and so suits numbers and
            // colours alike.
            EXPECT_EQ(dlg_cell_int(b.value(0)), dlg_cell_int(old));
            continue;
        }
        EXPECT_EQ(result, -2);
        EXPECT_EQ(dialogs.message_boxes.size(), boxes);
        // The value text is stored without the blanks around it: " yes" becomes "yes". Cases where
        // that matters give the stored text separately.
        EXPECT_EQ(b.text(0), c.stored != nullptr ? c.stored : c.text);
        if (c.colour) {
            EXPECT_EQ(dlg_cell_int(b.value(0)), *c.colour);
        } else {
            EXPECT_FLOAT_EQ(b.value(0), c.value);
        }
    }
}

// While the caller keeps whole names (the parameter routine does), a file
// field takes a pasted path up to a file spec's length: the value text shows
// it shortened, the whole is kept; longer is refused with the limit named.
TEST_F(WinprmTest, AFileFieldKeepsAPathLongerThanItsValueWhole) {
    struct Row {
        std::size_t length;
        const char* message;  // nullptr: taken
    };
    // The lengths sit on the borders: 80 still fits the value text, 81 is the first that must be
    // kept elsewhere, 256 is the longest file name and 257 is refused.
    const std::vector<Row> rows = {
        {80, nullptr}, {81, nullptr}, {120, nullptr}, {255, nullptr}, {256, nullptr},
        {257, "Longer than the 256 characters of a file name"},
    };
    // A file field, and a text field that names a file (beside other words).
    const struct {
        std::int32_t kind;
        std::int32_t flags;
    } fields[] = {{kDlgInputFile, 1}, {kDlgTextOrYesNo, 1 | kDlgFileName}};
    for (const auto& field : fields)
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        SCOPED_TRACE(field.kind);
        std::string path = "/data/";
        while (path.size() + 9 < r.length) path += 'p';
        path += "/x_1.mfrm";
        ASSERT_EQ(path.size(), r.length);
        // The preset shows whether the form wrote a whole name. It must stay "stale" when the path
        // fits the value text.
        std::vector<std::string> whole(1, "stale");
        dlg_whole_names() = whole;
        b = Block{};
        b.add("Frame", field.kind, "old", 0.0F, 2, field.flags, 0, 0);
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            d.type(dlg_value_id(0), path);
            d.press_enter();
        });
        if (r.message != nullptr) dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel);
        const std::size_t boxes = dialogs.message_boxes.size();
        const std::int32_t result = form([] {});
        // The names are reached through a view of the local vector, which is why the result can be
        // read from it afterwards. The view is emptied right after the call, before an assertion
        // can leave the test and take the vector with it.
        dlg_whole_names() = {};
        if (r.message != nullptr) {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(dialogs.message_boxes.size(), boxes + 1);
            EXPECT_EQ(dialogs.message_boxes.back().message, r.message);
            EXPECT_EQ(b.text(0), "old");
            continue;
        }
        EXPECT_EQ(result, -2);
        if (r.length <= 80) {
            // Left to the caller, who compares it with the value.
            EXPECT_EQ(b.text(0), path);
            EXPECT_EQ(whole[0], "stale");
        } else {
            // Only the file name part is shown when the path is too long for the value text; the
            // full path goes to the caller's list.
            EXPECT_EQ(b.text(0), "x_1.mfrm");
            EXPECT_EQ(whole[0], path);
            // Shown again and confirmed as it is shown: the whole name stays.
            dlg_whole_names() = whole;
            dialogs.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
            EXPECT_EQ(form([] {}), -2);
            dlg_whole_names() = {};
            EXPECT_EQ(b.text(0), "x_1.mfrm");
            EXPECT_EQ(whole[0], path);
        }
    }
}

// Codes 1 to 6 have a text of their own. Any other code is printed as a number right-aligned in 10
// places, negative ones included. The %g in the range messages is still open here; the limit is
// put in when the box is shown.
TEST_F(WinprmTest, CheckMessages) {
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {1, "Input not valid"},
        {2, "Value required"},
        {3, "Numeric value required"},
        {4, "Time string value required"},
        {5, "Value must be at least %g; please re-enter."},
        {6, "Value must be no more than %g; please re-enter."},
        {0, "WINPRM_N error #         0"},
        {42, "WINPRM_N error #        42"},
        {-3, "WINPRM_N error #        -3"},
    };
    for (const auto& c : cases) EXPECT_EQ(WINPRM_CHECK_VALUE(c.code), c.text) << c.code;
}

TEST_F(WinprmTest, CheckMessagesComeFromTheLanguageFile) {
    testing::TempDir dir;
    // One language name, then pairs of English text and translation. The pair for code 2 has an
    // empty translation, so the English text is used. The fifth key has two blanks after the
    // semicolon and its translation is still found, so a key need not match the program's text to
    // the letter.
    dir.write("winprm_n.err",
              "GERMAN\n"
              "\"Input not valid\" \"Eingabe ungueltig\"\n"
              "\"Value required\" \"\"\n"
              "\"Numeric value required\" \"Zahl erforderlich\"\n"
              "\"Time string value required\" \"Zeit erforderlich\"\n"
              "\"Value must be at least %g;  please re-enter.\" \"Mindestens %g; %s %n\"\n"
              "\"x\" \"Hoechstens %g\"\n");
    lang_env.set("ZUBR$SYSTEM", dir.path() + "/");
    lang_env.set("TEKO$LANGUAGE", "GERMAN");
    iopen_reset();
    EXPECT_EQ(WINPRM_CHECK_VALUE(1), "Eingabe ungueltig");
    EXPECT_EQ(WINPRM_CHECK_VALUE(2), "Value required");
    EXPECT_EQ(WINPRM_CHECK_VALUE(3), "Zahl erforderlich");

    // The translated range message takes the limit and nothing else.
    b.add("Value", kDlgReal, "old", 7.0F, kFormEdit, 1, 1, 10);
    dialogs.expect_dialog([](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "0");
        d.press_enter();
    });
    dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel);
    EXPECT_EQ(form(), -1);
    // Only the limit is put in for %g. The %s and %n of the file stay as plain characters, since a
    // text from a file must not act as a format that asks for arguments nobody passes.
    EXPECT_EQ(dialogs.message_boxes.back().message, "Value = 0: Mindestens 1; %s %n");
    EXPECT_EQ(dialogs.message_boxes.back().caption, "Eingabe ungueltig");
    iopen_reset();
}

// ---- The "..." buttons -----------------------------------------------------------------------

TEST_F(WinprmTest, FileButtonPutsAPatternAndConfirms) {
    const struct {
        std::int32_t kind;
        const char* text;
        const char* result;
    } cases[] = {
        {kDlgInputFile, "C:\\data\\", "C:\\data\\*"},
        {kDlgInputFile, "DRAV$FRAMES:", "DRAV$FRAMES:*"},
        {kDlgInputFile, "a.raw", "*"},
        {kDlgOutputFile, "C:\\data\\a.raw", "*"},
        {kDlgInputFile, "", "*"},
        {kDlgInputFile, "x*.raw", "x*.raw"},
        {kDlgOutputFile, "f?.raw", "f?.raw"},
    };
    // A text that already holds * or ? is left alone. One that ends in a directory or device gets
    // a * added, and a text with a file name is replaced by a plain *, its directory included. The
    // button also confirms: the script never presses Enter and the list still returns -2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        b = Block{};
        // Puts the file field second, so that the button of field 1 is clicked and a mix-up of
        // field numbers would show.
        b.add("Other", kDlgText, "t");
        b.add("Frame", c.kind, c.text, 0.0F, kFormEdit, 1);
        std::string shown_text;
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            d.click(dlg_extra_id(2, 1));
            shown_text = d.text(dlg_value_id(1));
        });
        EXPECT_EQ(prompt_list(), -2);
        EXPECT_EQ(b.text(1), c.result);
        EXPECT_EQ(shown_text, c.result);
    }
}

TEST(DlgColours, RrrgggbbbAndSystemColours) {
    const struct {
        std::int32_t rgb;
        std::int32_t system;
    } cases[] = {
        {255000128, 255 + 128 * 65536},
        {255000, 255 * 256},
        {0, 0},
        {255255255, 0xFFFFFF},
        {1002003, 1 + 2 * 256 + 3 * 65536},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dlg_rgb_to_system(c.rgb), c.system) << c.rgb;
        EXPECT_EQ(dlg_system_to_rgb(c.system), c.rgb) << c.rgb;
    }
    // Components beyond 255 are held there instead of running into the next.
    EXPECT_EQ(dlg_rgb_to_system(999000300), 255 + 255 * 65536);
    // A negative number has no components to split and gives black.
    EXPECT_EQ(dlg_rgb_to_system(-5), 0);
}

// The chooser starts with the field's present colour. Its answer is written as nine digits,
// 000255000, while the cell holds the number 255000. Unlike the file button this one does not
// confirm: the focus and the selection go back to the field, and Enter is still needed.
TEST_F(WinprmTest, ColourButtonRunsTheChooserAndStaysOpen) {
    b.add("Frame colour", kDlgColour, "255000128", dlg_int_cell(255000128));
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.click(dlg_extra_id(1, 0));
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.text(dlg_value_id(0)), "000255000");
        EXPECT_EQ(d.focused(), dlg_value_id(0));
        EXPECT_EQ(d.text_selected(), dlg_value_id(0));
        d.press_enter();
    });
    dialogs.expect_colour(system_colour(0, 255, 0));
    EXPECT_EQ(prompt_list(), -2);
    ASSERT_EQ(dialogs.colour_dialogs.size(), 1U);
    EXPECT_EQ(dialogs.colour_dialogs[0].colour, system_colour(255, 0, 128));
    EXPECT_EQ(dialogs.colour_dialogs[0].title, "Frame colour");
    EXPECT_EQ(b.text(0), "000255000");
    EXPECT_EQ(dlg_cell_int(b.value(0)), 255000);
}

// An empty answer means that the chooser was cancelled. That ends only the chooser; the list stays
// open, and Enter confirms it with the old colour.
TEST_F(WinprmTest, CancelledColourChooserChangesNothing) {
    b.add("Frame colour", kDlgColour, "255000128", dlg_int_cell(255000128));
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.click(dlg_extra_id(1, 0));
        EXPECT_EQ(d.text(dlg_value_id(0)), "255000128");
        d.press_enter();
    });
    dialogs.expect_colour(std::nullopt);
    EXPECT_EQ(prompt_list(), -2);
    EXPECT_EQ(b.text(0), "255000128");
    EXPECT_EQ(dlg_cell_int(b.value(0)), 255000128);
}

// ---- Time-out -------------------------------------------------------------------------------

TEST_F(WinprmTest, TimeOutConfirmsWithTheValuesLastChecked) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    b.add("Title", kDlgText, "old title");
    UI_SET_PROMPT_TIMEOUT(5.0F);
    // Leaving a field is what checks it and takes it over. Field 0 is left with the tab, so 20
    // counts; the title is still being typed when the time runs out, so the old one stays. The
    // result is -2 as for OK, and the 5 seconds reach the host as 5000 milliseconds.
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.timer(), 5000);
        d.type(dlg_value_id(0), "20");
        d.tab();  // checked: taken over
        d.type(dlg_value_id(1), "new title");
        d.time_out();  // not checked: not taken over
    });
    EXPECT_EQ(UI_PROMPT_LIST(help_viewport, "T", b.labels, b.helps, b.n(), scratch,
                             static_cast<std::int32_t>(scratch.size()), 60, b.kinds, b.flags,
                             b.minima, b.maxima, b.texts, b.values),
              -2);
    EXPECT_EQ(b.text(0), "20");
    EXPECT_FLOAT_EQ(b.value(0), 20.0F);
    EXPECT_EQ(b.text(1), "old title");
    EXPECT_EQ(winprm_state().pending_timeout, 0.0F);

    // The time-out was for that dialog only.
    std::vector<std::int32_t> timers;
    // Notes the timer the dialog was given, -1 for none. The first two dialogs follow a time-out
    // that is already used up; the third gets 2.5 seconds as 2500.
    const auto record = [&](ScriptedDialog& d) {
        timers.push_back(d.timer());
        d.press_escape();
    };
    dialogs.expect_dialog(record);
    dialogs.expect_dialog(record);
    UI_PROMPT_LIST(help_viewport, "T", b.labels, b.helps, b.n(), scratch,
                   static_cast<std::int32_t>(scratch.size()), 60, b.kinds, b.flags, b.minima,
                   b.maxima, b.texts, b.values);
    form();
    // A time-out set for the dialog layer lasts for the dialogs called directly.
    DLG_SET_TIMEOUT(2.5F);
    dialogs.expect_dialog(record);
    prompt_list();
    EXPECT_EQ(timers, (std::vector<std::int32_t>{-1, -1, 2500}));
}

// ---- Cancel and the failure box ----------------------------------------------------------

TEST_F(WinprmTest, CancelRestoresTheValuesTheDialogStartedWith) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    b.add("Title", kDlgText, "old title", 0.0F);
    b.add("Count", kDlgReal, "3", 3.0F, kFormEdit, 1, 0, 100);
    // Changes another field while field 1 is being left. The field number counts from 1 but the
    // spans from 0, so texts[2] is "Count". Setting refresh makes the dialog show the new text,
    // which the script sees as "99".
    const auto routine = [](TextOut, std::span<FixedText<80>> texts, std::span<float> values,
                            std::int32_t, std::int32_t field, std::int32_t& refresh) {
        if (field != 1) return;
        texts[2].set("99");
        values[2] = 99.0F;
        refresh = 1;
    };
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "20");
        d.tab();
        EXPECT_EQ(d.text(dlg_value_id(2)), "99");
        d.type(dlg_value_id(1), "yes");
        d.press_escape();
    });
    // Cancel undoes more than the typing: the 20 already checked and taken over for field 0 goes,
    // and so does the 99 that the routine put into field 2.
    EXPECT_EQ(prompt_list(routine), -1);
    EXPECT_EQ(b.text(0), "10");
    EXPECT_EQ(b.text(1), "old title");
    EXPECT_EQ(b.text(2), "3");
    EXPECT_EQ(b.values, (std::vector<float>{10.0F, 0.0F, 3.0F}));
}

TEST_F(WinprmTest, RetryPutsTheFocusBackWithoutCheckingTheNextField) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    // Empty and required: refused if its leave check ran while the focus
    // is put back on field 0.
    b.add("Count", kDlgReal, "", 3.0F, kFormEdit, 3, 0, 100);
    WindowHandle window = 0;
    // Leaving field 0 with "abc" brings up the box. Retry then moves the focus back, which makes
    // field 1 lose it; that loss must not be checked, or its empty required text would bring up a
    // second box. Only one box is queued, so a second one would fail the test.
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        window = d.window();
        d.type(dlg_value_id(0), "abc");
        d.focus(dlg_value_id(1));  // focus leaves field 0: the box, Retry
        EXPECT_EQ(d.focused(), dlg_value_id(0));
        EXPECT_EQ(d.text_selected(), dlg_value_id(0));
        EXPECT_EQ(dlg_layer_state().focused, 0);
        d.type(dlg_value_id(0), "50");
        d.press_enter();
    });
    dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry, "Numeric value required");
    EXPECT_EQ(prompt_list(), -2);
    ASSERT_EQ(dialogs.message_boxes.size(), 1U);
    EXPECT_EQ(dialogs.message_boxes[0].owner, window);
    EXPECT_EQ(dialogs.message_boxes[0].caption, "Input not valid");
    EXPECT_FLOAT_EQ(b.value(0), 50.0F);
    // The list was confirmed with this required field still empty. Enter checks the field that has
    // the focus, here field 0, and not all the others.
    EXPECT_EQ(b.text(1), "");
}

// The bad value is refused when the tab leaves the field. Cancel in the box ends the whole dialog
// there and then, which the script sees at once, and the old text stays.
TEST_F(WinprmTest, CancelInTheFailureBoxCancelsTheDialog) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    b.add("Title", kDlgText, "t");
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "500");
        d.tab();
        EXPECT_TRUE(d.ended());
    });
    dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel,
                               "Value must be no more than 100; please re-enter.");
    EXPECT_EQ(prompt_list(), -1);
    EXPECT_EQ(b.text(0), "10");
}

// Enter does not close the dialog over a bad value. After Retry the dialog is still open with the
// focus on the same field, and once the text is valid the OK button goes through the same check
// and confirms.
TEST_F(WinprmTest, OkChecksTheFocusedFieldFirst) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "x");
        d.press_enter();
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.focused(), dlg_value_id(0));
        d.type(dlg_value_id(0), "4");
        d.click(kDlgIdOk);
    });
    dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgRetry);
    EXPECT_EQ(prompt_list(), -2);
    EXPECT_FLOAT_EQ(b.value(0), 4.0F);
}

TEST_F(WinprmTest, HelpTextOfTheFocusedFieldInTheMessageLine) {
    b.add("Exposure", kDlgReal, "10", 10.0F, kFormEdit, 1, 0, 100);
    b.add("Title", kDlgText, "t");
    // Collected while the dialog is open, because the message line has to follow the focus. The
    // first line is there before any key is pressed, so the first focus counts too.
    std::vector<std::string> lines;
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        lines.push_back(area_text(kWinMessageLine));
        d.tab();
        lines.push_back(area_text(kWinMessageLine));
        d.press_escape();
    });
    prompt_list();
    EXPECT_EQ(lines, (std::vector<std::string>{"Help for Exposure", "Help for Title"}));
}

// ---- Field and choice routines -----------------------------------------------------------

TEST_F(WinprmTest, FieldRoutineSeesEveryFieldAndRefreshesTheControls) {
    // Enough fields to show that the routine gets the full arrays. At 3 * 132 bytes each, 120
    // fields alone take 47520 bytes of scratch space, so the array is enlarged.
    for (int i = 0; i < 120; ++i) b.add("F" + std::to_string(i), kDlgText, "v" + std::to_string(i));
    scratch.resize(1 << 17);
    std::vector<std::string> seen;
    // Records what it was given, then writes to the field just left and to the last field. It does
    // so at each call whatever the field, so only the first record is compared. That record has
    // field number 1 and the newly typed text, while the last field still shows its old value.
    const auto routine = [&](TextOut field_text, std::span<FixedText<80>> texts,
                             std::span<float> values, std::int32_t n, std::int32_t field,
                             std::int32_t& refresh) {
        seen.push_back(std::to_string(field) + " " + std::string(text_trim(
                           TextIn(field_text.data(), field_text.size()))) +
                       " " + std::to_string(n) + " " + std::to_string(texts.size()) + " " +
                       texts[119].str());
        text_set(field_text, "HELLO");
        texts[119].set("changed");
        values[119] = 42.0F;
        refresh = 1;
    };
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "hello");
        d.tab();
        EXPECT_EQ(d.text(dlg_value_id(0)), "HELLO");
        EXPECT_EQ(d.text(dlg_value_id(119)), "changed");
        // A field the routine did not touch keeps its text through the refresh.
        EXPECT_EQ(d.text(dlg_value_id(5)), "v5");
        d.click(kDlgIdOk);
    });
    EXPECT_EQ(prompt_list(routine), -2);
    ASSERT_GE(seen.size(), 1U);
    EXPECT_EQ(seen[0], "1 hello 120 120 v119");
    EXPECT_EQ(b.text(0), "HELLO");
    EXPECT_EQ(b.text(119), "changed");
    EXPECT_FLOAT_EQ(b.value(119), 42.0F);
}

TEST_F(WinprmTest, ChoiceRoutineFillsTheListsBeforeTheValues) {
    b.add("Mode", kDlgText, "b", 0.0F, kFormDropList);
    b.add("Axis", kDlgText, "typed", 0.0F, kFormDropCombo);
    b.add("Name", kDlgText, "n", 0.0F, kFormEdit);
    b.add("None", kDlgText, "zzz", 0.0F, kFormDropList);
    const std::string long_choice(70, 'c');
    // Choices for the edit field 3 and for field 9, which does not exist, are ignored without an
    // error. The 70 characters offered for field 2 are cut to 63 in the list.
    const auto choices = [&]() {
        for (const char* s : {"apple", "Banana", "cherry"}) WINPRM_ADD_CHOICE(1, s);
        WINPRM_ADD_CHOICE(2, "X");
        WINPRM_ADD_CHOICE(2, FixedText<80>(long_choice));
        WINPRM_ADD_CHOICE(3, "ignored");
        WINPRM_ADD_CHOICE(4, "a");
        WINPRM_ADD_CHOICE(9, "outside");
    };
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.items(dlg_value_id(0)),
                  (std::vector<std::string>{"apple", "Banana", "cherry"}));
        // The lists are filled before the values are set, so "b" finds "Banana" by its beginning,
        // whatever the case. A combo also shows a value that is not in its list, but a drop-down
        // list with no match for "zzz" stays empty.
        EXPECT_EQ(d.text(dlg_value_id(0)), "Banana");
        EXPECT_EQ(d.items(dlg_value_id(1)),
                  (std::vector<std::string>{"X", std::string(63, 'c')}));
        EXPECT_EQ(d.text(dlg_value_id(1)), "typed");
        EXPECT_TRUE(d.items(dlg_value_id(2)).empty());
        EXPECT_EQ(d.text(dlg_value_id(3)), "");
        EXPECT_EQ(d.focused(), dlg_value_id(0));
        d.choose(dlg_value_id(1), 0);
        d.press_enter();
    });
    EXPECT_EQ(form(choices), -2);
    EXPECT_EQ(b.text(0), "Banana");  // checked when the focus left it
    EXPECT_EQ(b.text(1), "X");
}

// ---- Buttons ----------------------------------------------------------------------------------

TEST_F(WinprmTest, PushButtonConfirmsWithValueTwo) {
    // No Enter is needed: a click on the button ends the form with -2. The value 2 in the button's
    // own cell tells the caller that it was the one pressed.
    b.add("Name", kDlgText, "n");
    b.add("Start", kDlgText, "", 0.0F, kFormPushButton);
    dialogs.expect_dialog([](ScriptedDialog& d) { d.click(dlg_value_id(1)); });
    EXPECT_EQ(form(), -2);
    EXPECT_FLOAT_EQ(b.value(1), 2.0F);
}

TEST_F(WinprmTest, RadioButtonSwitchesTheOthersOfItsRunOff) {
    // The three radio buttons in a row form one run, and the check box after them ends it.
    // Clicking "Second" switches "First" off, while clicking the check box leaves the radio
    // buttons alone. The texts Y and N follow the values 1 and 0.
    b.add("First", kDlgTextOrYesNo, "Y", 1.0F, kFormRadio, 0);
    b.add("Second", kDlgTextOrYesNo, "N", 0.0F, kFormRadio, 0);
    b.add("Third", kDlgTextOrYesNo, "N", 0.0F, kFormRadio, 0);
    b.add("Check", kDlgTextOrYesNo, "N", 0.0F, kFormCheckBox, 0);
    dialogs.expect_dialog([](ScriptedDialog& d) {
        EXPECT_TRUE(d.checked(dlg_value_id(0)));
        EXPECT_FALSE(d.checked(dlg_value_id(1)));
        d.click(dlg_value_id(1));
        d.click(dlg_value_id(3));
        d.press_enter();
    });
    EXPECT_EQ(form(), -2);
    EXPECT_EQ(b.values, (std::vector<float>{0.0F, 1.0F, 0.0F, 1.0F}));
    EXPECT_EQ(b.text(0), "N");
    EXPECT_EQ(b.text(1), "Y");
    EXPECT_EQ(b.text(3), "Y");
}

// ---- Labels, units, first focus, order ------------------------------------------------------

TEST_F(WinprmTest, AmpersandsAndUnitsInLabels) {
    b.add("R&D", kDlgText, "a");
    b.add("Timeout^sec", kDlgReal, "5", 5.0F, kFormEdit, 1, 0, 100);
    b.add("Wide^sec", kDlgText, "w", 0.0F, 18);
    b.add("Go^now", kDlgText, "", 0.0F, kFormPushButton);
    const auto cancel = [](ScriptedDialog& d) { d.press_escape(); };
    // The ids of labels and extra controls are worked out from the number of fields, so this must
    // match the fields added above.
    const std::int32_t n = 4;

    dialogs.expect_dialog(cancel);
    prompt_list();
    // An ampersand is doubled because a single one in a control's text marks a shortcut letter and
    // would not be shown.
    EXPECT_EQ(shown().find(dlg_label_id(n, 0))->text, "R&&D");
    EXPECT_EQ(shown().find(dlg_label_id(n, 1))->text, "Timeout^sec");

    dialogs.expect_dialog(cancel);
    form();
    EXPECT_EQ(shown().find(dlg_label_id(n, 0))->text, "R&&D");
    // Only the form splits a label at the ^, and of these fields only the edit field: the unit
    // becomes a control of its own. Style 18 and the push button keep the whole text, as the plain
    // list does.
    EXPECT_EQ(shown().find(dlg_label_id(n, 1))->text, "Timeout");
    ASSERT_NE(shown().find(dlg_extra_id(n, 1)), nullptr);
    EXPECT_EQ(shown().find(dlg_extra_id(n, 1))->text, "sec");
    EXPECT_EQ(shown().find(dlg_label_id(n, 2))->text, "Wide^sec");
    EXPECT_EQ(shown().find(dlg_extra_id(n, 2)), nullptr);
    EXPECT_EQ(shown().find(dlg_value_id(3))->text, "Go^now");

    dialogs.expect_dialog(cancel);
    form_ex({-1}, 1);
    EXPECT_EQ(shown().find(dlg_label_id(n, 0))->text, "R&D");
}

TEST_F(WinprmTest, FirstFocusAndOrder) {
    b.add("Shown", kDlgText, "s", 0.0F, kFormReadOnly);
    b.add("Off", kDlgText, "o", 0.0F, 34);
    b.add("Wide", kDlgText, "w", 0.0F, 18);
    b.add("Edit", kDlgText, "e", 0.0F, kFormEdit);
    std::vector<std::pair<std::int32_t, std::int32_t>> focus;
    // Records the focused control together with the one whose text is selected, 0 for none. In the
    // natural order the read-only field and style 34 are passed over, so field 2 gets the focus,
    // without a selection. The given order starts at the edit field 3, whose text is selected. The
    // plain list does not look at the styles and starts at field 0.
    const auto record = [&](ScriptedDialog& d) {
        focus.emplace_back(d.focused(), d.text_selected());
        d.press_escape();
    };
    dialogs.expect_dialog(record);
    form();
    dialogs.expect_dialog(record);
    form_ex({3, 2, 1, 0}, 0);
    dialogs.expect_dialog(record);
    form_ex({3, 3, 1, 0}, 0);  // not every field once: the natural order
    dialogs.expect_dialog(record);
    prompt_list();
    EXPECT_EQ(focus, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {dlg_value_id(2), 0},
                         {dlg_value_id(3), dlg_value_id(3)},
                         {dlg_value_id(2), 0},
                         {dlg_value_id(0), dlg_value_id(0)}}));
}

// ---- One dialog at a time; no host ---------------------------------------------------------

TEST_F(WinprmTest, NoSecondDialogWhileOneIsOpen) {
    b.add("Name", kDlgText, "n");
    std::int32_t inner = 0;
    // Tries to open a list from inside the field routine of another. It uses arrays of its own, so
    // the outer dialog's data is not involved. The inner call returns -1 without showing anything,
    // and the outer dialog goes on and confirms.
    const auto routine = [&](TextOut, std::span<FixedText<80>>, std::span<float>, std::int32_t,
                             std::int32_t, std::int32_t&) {
        Block other;
        other.add("X", kDlgText, "x");
        std::vector<char> work(1 << 14);
        FixedText<70> err;
        inner = WINPRM_PROMPT_LIST(0, "Inner", other.labels, other.helps, 1, work, 1 << 14, 60,
                                   other.kinds, other.flags, other.minima, other.maxima,
                                   other.texts, other.values, {}, err);
    };
    dialogs.expect_dialog([](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "m");
        d.press_enter();
    });
    EXPECT_EQ(prompt_list(routine), -2);
    EXPECT_EQ(inner, -1);
    EXPECT_EQ(dialogs.dialogs.size(), 1U);
}

TEST(WinprmHeadless, WithoutAHostTheDialogIsCancelled) {
    // A plain test without the fixture, so no scripted host is installed. The call then ends like
    // a Cancel: it returns -1 at once and leaves the text and value as they were.
    dlg_layer_reset();
    std::vector<FixedText<32>> labels = {FixedText<32>("A")};
    std::vector<FixedText<80>> helps(1), texts = {FixedText<80>("keep")};
    std::vector<std::int32_t> kinds = {kDlgReal}, flags = {1};
    std::vector<float> minima = {0}, maxima = {1}, values = {0.5F};
    std::vector<char> scratch(4096);
    FixedText<70> error;
    EXPECT_EQ(WINPRM_PROMPT_LIST(0, "T", labels, helps, 1, scratch, 4096, 60, kinds, flags, minima,
                                 maxima, texts, values, {}, error),
              -1);
    EXPECT_EQ(texts[0].str(), "keep");
    EXPECT_EQ(values[0], 0.5F);
    // The field arrays must hold n fields.
    EXPECT_EQ(WINPRM_PROMPT_LIST(0, "T", labels, helps, 2, scratch, 4096, 60, kinds, flags, minima,
                                 maxima, texts, values, {}, error),
              -1);
    dlg_layer_reset();
}

}  // namespace
}  // namespace drav
