// Test helper: a screen with its areas and a scripted dialog host
// (OperatorTest), a temporary directory, the command reader on memory, and a
// curve in memory built from given intensities.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "display/display_state.h"
#include "frames/hdr.h"
#include "patterns/curve_load.h"
#include "patterns/curve_write.h"
#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/test_files.h"
#include "ui/dlg_form.h"
#include "ui/editor.h"
#include "ui/operator_fixture.h"
#include "ui/plot.h"
#include "ui/winprm.h"

namespace drav::test {

class CurveFixture : public testing_support::OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        reset_all();
        slam_set_sources(&src);
        cmd_services().log_write = [](TextIn, std::int32_t) { return 0; };
        cmd_services().script_is_on = [this] { return recording; };
        cmd_services().script_write = [this](TextIn line) {
            recorded.emplace_back(text_trim(line));
            return 0;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(dialogs.errors.empty()) << (dialogs.errors.empty() ? "" : dialogs.errors[0]);
        EXPECT_EQ(dialogs.remaining(), 0U);
        reset_all();
        OperatorTest::TearDown();
    }
    static void reset_all() {
        slam_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        dlg_layer_reset();
        winprm_reset();
        raw_trace_reset();
        display_state_reset();
        integrate_write_reset();
        peaks_load_reset();
        peak_table_reset();
        plot_reset();
        frame_header_reset();
    }

    // The curve in memory: points from 10.0 by 0.5 against 2-theta (or the
    // kind given), title "Quartz".
    static void make_curve(const std::vector<float>& values, std::int32_t kind = kRawKindTwoTheta) {
        RawTrace& t = raw_trace();
        RAW_CLEAR_HEADER(t);
        raw_init_file_header(t.file_header);
        raw_init_range_header(t.range_header);
        RAW_SET_TITLE(t, "Quartz");
        t.file_header.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Cu");
        t.wavelengths = {1.54184F, 1.54056F, 1.54439F, 1.39222F};
        std::copy(values.begin(), values.end(), t.intensities.begin());
        t.x_start = 10.0F;
        t.x_step = 0.5F;
        t.x_end = 10.0F + 0.5F * static_cast<float>(values.size() - 1);
        t.axis_kind = kind;
        t.present = -1;
        RAW_UPDATE_RANGE(t);
    }
    static std::vector<float> ramp(std::size_t n) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(100 + 3 * i);
        return v;
    }

    // The status line drawn on the screen as the program draws it (the
    // operator fixture only records its texts); the other services stay.
    static void draw_status_line_on_screen() {
        const CmdServices kept = cmd_services();
        cmd_services_reset();
        const auto drawn = cmd_services().status_line;
        cmd_services() = kept;
        cmd_services().status_line = drawn;
    }

    // The current command of the reader := line.
    void command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        int position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        ASSERT_EQ(st, 0);
    }

    // Save the record into a new configuration file, forget the values,
    // load them back.
    void round_trip(StatusCode (*save)(), void (*forget)(), StatusCode (*load)()) {
        StatusCode st = 0;
        CFG_OPEN(dir / "cfg._sc", " ", "NEW", st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(save(), 0);
        CFG_CLOSE(st);
        forget();
        CFG_OPEN(dir / "cfg._sc", " ", "OLD", st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(load(), 0);
        CFG_CLOSE(st);
    }

    testing::TempDir dir;
    MemorySlamSources src;
    bool recording = false;
    std::vector<std::string> recorded;
};

}  // namespace drav::test
