// The parameter routine's own dialogs, worked through the scripted dialog
// host: the prompt list, the field routine of the caller and the forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/dlg_form.h"
#include "ui/dlg_layout.h"
#include "ui/operator_fixture.h"
#include "ui/winprm.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// Runs the parameter routine against its own dialogs, with a script playing the operator. Each
// test queues a command line and reads it as the current command, then queues a dialog script, and
// only then calls a CMD_GET_PARAMS variant, which runs that script while it waits for an answer.
// What the script typed is checked afterwards in the caller's value texts and numbers. The
// routine, the dialog layer and the command reader keep state outside the fixture, so it is reset
// both before and after each test.
class ParamsDialogTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        slam_reset();
        slam_set_sources(&src);
        param_dialog_hook_reset();
        param_routine_state_reset();
        dlg_layer_reset();
        winprm_reset();
        // Log lines are swallowed here; these tests check dialogs and values only.
        cmd_services().log_write = [](TextIn, std::int32_t) { return 0; };
    }
    void TearDown() override {
        EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors[0]);
        // A script still queued means an expected dialog never opened, which fails the test even
        // when its other checks passed.
        EXPECT_EQ(dialogs.remaining(), 0U);
        slam_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        dlg_layer_reset();
        winprm_reset();
        OperatorTest::TearDown();
    }

    // Makes the line the current command, the one the next CMD_GET_PARAMS call takes its items
    // from. A failed assertion here leaves only this helper, and the calling test goes on.
    void command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        int position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        ASSERT_EQ(st, 0);
    }

    MemorySlamSources src;
};

// "$1" a real 0..3600 (ask), "/FILE" a required text, "/APPEND" a switch.
struct LogBlock {
    // Each entry holds a value as text and as a number, so the starting pair must agree: "10" with
    // 10.0, and "N" with 0.
    ParamTable<3> t;
    LogBlock() {
        t.names = {FixedText<16>("$1"), FixedText<16>("/FILE"), FixedText<16>("/APPEND")};
        t.labels = {FixedText<32>("Seconds"), FixedText<32>("File"), FixedText<32>("Append")};
        t.prompts = {FixedText<80>("Seconds between entries"), FixedText<80>("Log file name"),
                     FixedText<80>("Append to the file")};
        t.types = {kParamReal, kParamText, kParamTextYesNo};
        t.flags = {kParamAsk, kParamRequired, 0};
        t.minima = {0.0F, 0.0F, 0.0F};
        t.maxima = {3600.0F, 0.0F, 0.0F};
        t.values = {FixedText<80>("10"), FixedText<80>("old._lg"), FixedText<80>("N")};
        t.numbers = {10.0F, 0.0F, 0.0F};
    }
};

// The line gives /FILE but not "$1", and "$1" carries kParamAsk, so the dialog must open. It
// starts from staged values: the remembered "10" for "$1" and the typed "new._lg" for /FILE.
TEST_F(ParamsDialogTest, MissingAskEntryOpensThePromptList) {
    LogBlock b;
    ParamBlock block = b.t.block();

    command("LOGFILE /FILE=new._lg");
    dialogs.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "LOGFILE Options");
        // A prompt list: the switch is a check box, the others edit fields
        // holding the staged values.
        ASSERT_NE(d.tmpl().find(dlg_value_id(2)), nullptr);
        EXPECT_EQ(d.tmpl().find(dlg_value_id(2))->kind, DialogControlKind::check_box);
        EXPECT_EQ(d.text(dlg_value_id(0)), "10");
        EXPECT_EQ(d.text(dlg_value_id(1)), "new._lg");
        d.type(dlg_value_id(0), "20");
        d.press_enter();
    });
    // 99 is neither success nor kParamCancelled, so a call that never sets the status is noticed.
    StatusCode status = 99;
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(b.t.values[0].str(), "20");
    EXPECT_FLOAT_EQ(b.t.numbers[0], 20.0F);
    EXPECT_EQ(b.t.values[1].str(), "new._lg");

    // ESC: the remembered values stay.
    command("LOGFILE /FILE=other._lg");
    dialogs.expect_dialog([](ScriptedDialog& d) {
        // The "20" confirmed in the first dialog is now the remembered value. After ESC neither
        // the typed "30" nor other._lg from the command line may reach the block.
        EXPECT_EQ(d.text(dlg_value_id(0)), "20");
        d.type(dlg_value_id(0), "30");
        d.press_escape();
    });
    CMD_GET_PARAMS(0, block, status);
    EXPECT_EQ(status, kParamCancelled);
    EXPECT_EQ(b.t.values[0].str(), "20");
    EXPECT_FLOAT_EQ(b.t.numbers[0], 20.0F);
    EXPECT_EQ(b.t.values[1].str(), "new._lg");
    EXPECT_EQ(dialogs.shown.size(), 2U);
}

// What the field routine saw of the second value text, and how often it ran.
std::string g_seen_second;
// The field routine is a free function with no access to the fixture, so it reports through these
// globals, and the test using them clears them first.
int g_field_calls = 0;

// On leaving field 1: the second value text (the second 80-character field
// of the flat text) is read and replaced.
void fill_file_name(TextOut field_text, TextOut values, std::span<float> /*numbers*/,
                    std::int32_t n, std::int32_t field, std::int32_t& refresh) {
    ++g_field_calls;
    refresh = 0;
    // Fields count from 1 here, while dlg_value_id counts from 0. The size check guarantees two
    // whole 80-character values before the second is touched at offset 80.
    if (field != 1 || n < 2 || values.size() < 160) return;
    g_seen_second = std::string(text_trim(TextIn(values.data() + 80, 80)));
    const std::string seconds(text_trim(TextIn(field_text.data(), field_text.size())));
    text_set(values.subspan(80, 80), "run_" + seconds + "._lg");
    // Reports that a value text was changed, so the dialog shows it: leaving field 1 with "45"
    // puts "run_45._lg" into the second field.
    refresh = 1;
}

TEST_F(ParamsDialogTest, FieldRoutineSeesTheValueTextsAsOneFlatText) {
    g_seen_second.clear();
    g_field_calls = 0;
    LogBlock b;
    ParamBlock block = b.t.block();
    command("LOGFILE /FILE=new._lg");
    dialogs.expect_dialog([](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "45");
        d.tab();  // leaving the field runs the routine
        EXPECT_EQ(d.text(dlg_value_id(1)), "run_45._lg");
        d.press_enter();
    });
    StatusCode status = 99;
    CMD_GET_PARAMS_CB(0, block, &fill_file_name, status);
    EXPECT_EQ(status, 0);
    EXPECT_GE(g_field_calls, 1);
    // Still the text from the command line: calls for other fields return before recording, and a
    // second call for field 1 would have recorded "run_45._lg" instead.
    EXPECT_EQ(g_seen_second, "new._lg");
    EXPECT_EQ(b.t.values[0].str(), "45");
    EXPECT_EQ(b.t.values[1].str(), "run_45._lg");
}

// Fills the choice list of parameter 1, which is the control dlg_value_id(0).
std::int32_t add_modes() {
    WINPRM_ADD_CHOICE(1, "Fast");
    WINPRM_ADD_CHOICE(1, "Slow");
    return 0;
}

struct FormCase {
    const char* name;
    bool extended;           // CMD_GET_PARAMS_FORM_EX with the order {1, 0}
    const char* label;         // the label as the template holds it ("&&" shows "&")
    std::int32_t first_field;  // the value control laid out first
};

// Both forms get the same layout, including the order {1, 0}. The plain form is expected to ignore
// that order and to double the "&" of the label, while the extended one follows the order and
// passes the label through unchanged.
TEST_F(ParamsDialogTest, FormsTakeTheLayoutAndTheChoiceList) {
    const FormCase cases[] = {
        {"form", false, "&&Mode", 0},
        {"form_ex", true, "&Mode", 1},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamTable<2> t;
        t.names = {FixedText<16>("$1"), FixedText<16>("/FILE")};
        t.labels = {FixedText<32>("&Mode"), FixedText<32>("File")};
        t.types = {kParamText, kParamText};
        t.flags = {kParamAsk, kParamAsk};
        t.values = {FixedText<80>("Fast"), FixedText<80>("a._lg")};
        const std::vector<std::int32_t> rows = {0, 1};
        const std::vector<std::int32_t> styles = {kFormDropList, kFormEdit};
        const std::vector<std::int32_t> widths = {0, 0};
        const std::vector<std::int32_t> order = {1, 0};
        const ParamLayout layout{rows, styles, widths, order};
        ParamBlock block = t.block();
        command("SCAN");
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            EXPECT_EQ(d.tmpl().title, "SCAN Options");
            EXPECT_EQ(d.items(dlg_value_id(0)), (std::vector<std::string>{"Fast", "Slow"}));
            const DialogControl* label = d.tmpl().find(dlg_label_id(2, 0));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text, c.label);
            const auto& controls = d.tmpl().controls;
            // Finds whichever value control comes first in the template, skipping labels and
            // buttons, so the check is on layout order and not on ids.
            const auto first = std::find_if(controls.begin(), controls.end(), [](const auto& k) {
                return k.id == dlg_value_id(0) || k.id == dlg_value_id(1);
            });
            ASSERT_NE(first, controls.end());
            EXPECT_EQ(first->id, dlg_value_id(c.first_field));
            // Choices count from 0, so 1 picks "Slow". The second entry is left alone and must
            // come back as "a._lg".
            d.choose(dlg_value_id(0), 1);
            d.press_enter();
        });
        StatusCode status = 99;
        if (c.extended) {
            CMD_GET_PARAMS_FORM_EX(0, block, layout, 60, &add_modes, &CMD_NO_CHECK, status);
        } else {
            CMD_GET_PARAMS_FORM(0, block, layout, 60, &add_modes, status);
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(t.values[0].str(), "Slow");
        EXPECT_EQ(t.values[1].str(), "a._lg");
    }
}

}  // namespace
}  // namespace drav
