// Every form entry with a list: an entry picked from the list, the settings
// saved, the program started again (the module's record back at its
// built-in values, then read from the saved file as a start reads it) and
// the form confirmed untouched: the form shows the entry picked, and the
// number the command then runs is the one the entry stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corrections/flood_cmd.h"
#include "corrections/spatial_cmd.h"
#include "display/clear_cmd.h"
#include "display/display_cmd.h"
#include "frames/frame_cmds.h"
#include "instrument/add_cmd.h"
#include "integration/integrate_conic.h"
#include "patterns/curve_write.h"
#include "patterns/peaks_baseline.h"
#include "patterns/plots_cmd.h"
#include "settings/cfgstore.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "support/test_files.h"
#include "ui/dlg_layout.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

struct ListCase {
    const char* form;
    std::function<ParamBlock()> block;  // the module's own entries, as its command passes them
    ParamChoiceRoutine choices;         // the module's own list routine
    StatusCode (*save)();
    StatusCode (*load)();
    void (*reset)();
    std::int32_t field;  // 1-based, as the list routine numbers it
    std::int32_t item;   // the entry picked, 0-based
    const char* shown;   // what the list shows for it
    float number;        // what the entry stands for
};

template <std::size_t N>
std::function<ParamBlock()> whole_table(ParamTable<N>& (*table)()) {
    return [table] { return table().block(); };
}

class FormLists : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_store_reset();
        slam_reset();
        param_dialog_hook_reset();
    }
    void TearDown() override {
        StatusCode st = 0;
        CFG_CLOSE(st);
        cfg_store_reset();
        slam_reset();
        param_dialog_hook_reset();
    }

    // The module's form with the list entry as a drop-down list and another
    // entry as an edit field, which has the focus when the form opens (as
    // the first field of a form has: OK checks it, not the list); the other
    // entries are shown only.  Asked for in menu mode; act works it.
    StatusCode form(const ListCase& c, std::function<void(ScriptedDialog&)> act) {
        ParamBlock b = c.block();
        const auto n = static_cast<std::size_t>(b.n);
        rows.assign(n, 0);
        styles.assign(n, kFormReadOnly);
        widths.assign(n, 0);
        flags.assign(b.flags.begin(), b.flags.begin() + static_cast<std::ptrdiff_t>(n));
        const auto k = static_cast<std::size_t>(c.field - 1);
        const std::size_t edit = k == 0 ? 1 : 0;
        // The edit field on the first row, the list on the second.
        for (std::size_t i = 0; i < n; ++i) rows[i] = static_cast<std::int32_t>(i + 2);
        rows[edit] = 0;
        rows[k] = 1;
        styles[k] = kFormDropList;
        styles[edit] = kFormEdit;
        flags[k] |= kParamAsk;  // the form is shown
        b.flags = flags;
        const ParamLayout layout{rows, styles, widths, {}};
        dialogs.expect_dialog(std::move(act));
        StatusCode status = 0;
        CMD_GET_PARAMS_FORM(0, b, layout, 60, c.choices, status);
        return status;
    }
    void record(const char* mode) {
        StatusCode st = 0;
        CFG_OPEN(dir / "drav._sc", " ", mode, st);
        ASSERT_EQ(st, 0);
    }
    static void close() {
        StatusCode st = 0;
        CFG_CLOSE(st);
    }

    testing::TempDir dir;
    ScriptedDialogHost dialogs;
    std::vector<std::int32_t> rows, styles, widths, flags;
};

TEST_F(FormLists, PickedEntryRunsAsShownAfterARestart) {
    const auto integrate = [] {
        ParamBlock b = integrate_conic_params().table.block();
        b.n = 8;  // the Chi block
        return b;
    };
    const ListCase cases[] = {
        {"INTEGRATE /CHI /NORMAL", integrate, INTEGRATE_CONIC_CHOICES, INTEGRATE_CONIC_SAVE_DEFAULTS,
         INTEGRATE_CONIC_LOAD_DEFAULTS, integrate_conic_reset, 7, 5, "5 - Bin normalized", 5.0F},
        {"INTEGRATE /CHI /NORMAL", integrate, INTEGRATE_CONIC_CHOICES, INTEGRATE_CONIC_SAVE_DEFAULTS,
         INTEGRATE_CONIC_LOAD_DEFAULTS, integrate_conic_reset, 7, 2, "2 - Normalized by arc length",
         2.0F},
        {"INTEGRATE /CHI /STEPSIZE", integrate, INTEGRATE_CONIC_CHOICES, INTEGRATE_CONIC_SAVE_DEFAULTS,
         INTEGRATE_CONIC_LOAD_DEFAULTS, integrate_conic_reset, 8, 3, "0.2", 0.2F},
        {"PLOTS /PLOT /QUADRANT", whole_table(plots_plot_params), PLOTS_PLOT_CHOICES,
         PLOTS_PLOT_SAVE_DEFAULTS, PLOTS_PLOT_LOAD_DEFAULTS, plots_cmd_reset, 3, 3, "3 = Upper Left", 3.0F},
        {"PLOTS /PLOT /XSCALE", whole_table(plots_plot_params), PLOTS_PLOT_CHOICES,
         PLOTS_PLOT_SAVE_DEFAULTS, PLOTS_PLOT_LOAD_DEFAULTS, plots_cmd_reset, 4, 2, "2 = k^4", 2.0F},
        {"PLOTS /PLOT /YSCALE", whole_table(plots_plot_params), PLOTS_PLOT_CHOICES,
         PLOTS_PLOT_SAVE_DEFAULTS, PLOTS_PLOT_LOAD_DEFAULTS, plots_cmd_reset, 5, 8, "8 = k^b I^g", 8.0F},
        {"PLOTS /PLOT /SYMBOL", whole_table(plots_plot_params), PLOTS_PLOT_CHOICES,
         PLOTS_PLOT_SAVE_DEFAULTS, PLOTS_PLOT_LOAD_DEFAULTS, plots_cmd_reset, 6, 3, "3 = q", 3.0F},
        {"PEAKS /BASELINE", whole_table(peaks_baseline_params), PEAKS_BASELINE_CHOICES,
         PEAKS_BASELINE_SAVE_DEFAULTS, PEAKS_BASELINE_LOAD_DEFAULTS, peaks_baseline_reset, 2, 1,
         "1 = spline", 1.0F},
        {"CLEAR /QUADRANT", [] { return clear_params().table.block(); }, CLEAR_CHOICES,
         CLEAR_SAVE_DEFAULTS, CLEAR_LOAD_DEFAULTS, clear_params_reset, 2, 4, "4 Upper right", 4.0F},
        {"DISPLAY /QUADRANT", whole_table(display_settings), DISPLAY_CHOICES, DISPLAY_SAVE_DEFAULTS,
         DISPLAY_LOAD_DEFAULTS, display_cmd_reset, 2, 3, "3 Upper Left", 3.0F},
        {"DISPLAY /MAG", whole_table(display_settings), DISPLAY_CHOICES, DISPLAY_SAVE_DEFAULTS,
         DISPLAY_LOAD_DEFAULTS, display_cmd_reset, 7, 2, "4", 4.0F},
        {"LOAD /MAXIMUM", whole_table(load_settings), LOAD_CHOICES, LOAD_SAVE_DEFAULTS,
         LOAD_LOAD_DEFAULTS, frame_cmds_reset, 2, 4, "127", 127.0F},
        {"ADD maximum", [] { return add_settings().table.block(); }, ADD_CHOICES, ADD_SAVE_DEFAULTS,
         ADD_LOAD_DEFAULTS, add_settings_reset, 5, 3, "63", 63.0F},
        {"FLOOD /NEW maximum", [] { return flood_params().new_form.block(); }, FLOOD_NEW_CHOICES,
         FLOOD_NEW_SAVE_DEFAULTS, FLOOD_NEW_LOAD_DEFAULTS, flood_cmd_reset, 3, 4, "127", 127.0F},
        {"SPATIAL /NEW threshold", [] { return spatial_params().make.block(); }, SPATIAL_NEW_CHOICES,
         SPATIAL_NEW_SAVE_DEFAULTS, SPATIAL_NEW_LOAD_DEFAULTS, spatial_cmd_reset, 7, 1, "8.0", 8.0F},
        {"INTEGRATE /WRITE /SCALE", whole_table(integrate_write_params), INTEGRATE_WRITE_CHOICES,
         INTEGRATE_WRITE_SAVE_DEFAULTS, INTEGRATE_WRITE_LOAD_DEFAULTS, integrate_write_reset, 5, 0,
         "1.0", 1.0F},
    };
    ScopedDialogHost scoped{dialogs};
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.form) + ": " + c.shown);
        const std::int32_t list = dlg_value_id(c.field - 1);
        const auto entry = static_cast<std::size_t>(c.field - 1);
        c.reset();
        ASSERT_EQ(form(c, [&](ScriptedDialog& d) {
                      d.choose(list, c.item);
                      d.press_enter();
                  }),
                  0);
        ASSERT_EQ(c.block().numbers[entry], c.number);

        // Recorded as a script records the command after the form, and read
        // back as that script's line: the entry stands for its number again.
        {
            const ParamBlock b = c.block();
            std::string line;
            detail::cmd_record_lines("VERB", b.n, b.names, b.values, [&line](TextIn l) {
                const std::string_view t = text_trim(l);
                if (!t.empty() && t[0] != '!') line += std::string(t.substr(0, t.size() - (t.back() == '&')));
            });
            const std::vector<FixedText<80>> values(b.values.begin(), b.values.begin() + b.n);
            const std::vector<float> numbers(b.numbers.begin(), b.numbers.begin() + b.n);
            const FixedText<80> kept = b.values[entry];
            b.values[entry].set("");
            b.numbers[entry] = -1.0F;
            SLAM_QUEUE_LINE(line);
            int kind = 0, position = 0;
            StatusCode st = 0;
            SLAM_READ_COMMAND(kind, position, st);
            ASSERT_EQ(st, 0) << line;
            ParamBlock replay = c.block();
            CMD_GET_PARAMS(1, replay, st);
            EXPECT_EQ(st, 0) << line << ": " << pending_error_text().str();
            EXPECT_EQ(c.block().numbers[entry], c.number) << line;
            EXPECT_EQ(c.block().values[entry].view(), kept.view()) << line;
            // The rest goes on from the form's values, as before the line.
            std::copy(values.begin(), values.end(), b.values.begin());
            std::copy(numbers.begin(), numbers.end(), b.numbers.begin());
            slam_reset();  // the forms below take no item from that line
        }

        record("NEW");
        ASSERT_EQ(c.save(), 0);
        close();
        c.reset();  // a new start: the built-in values, then the file
        record("OLD");
        ASSERT_EQ(c.load(), 0);
        close();

        std::string shown;
        ASSERT_EQ(form(c, [&](ScriptedDialog& d) {
                      EXPECT_NE(d.focused(), list);
                      const std::int32_t k = d.list_selection(list);
                      if (k >= 0) shown = d.items(list)[static_cast<std::size_t>(k)];
                      d.press_enter();
                  }),
                  0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FLOAT_EQ(c.block().numbers[entry], c.number);
        c.reset();
    }
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(dialogs.remaining(), 0U);
}

}  // namespace
}  // namespace drav
