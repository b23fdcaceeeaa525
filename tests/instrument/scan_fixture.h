// The SCAN tests' fixture: the simulated instrument in virtual time with
// small frames, the script recording on, frames written into a temporary
// directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_pause.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"

namespace drav::test {

namespace fs = std::filesystem;

// A position as the form keeps it (F8.3, left-justified).
inline std::string detail_fixed(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    return b;
}

// Tests built on this class hand run() a command line as a user would type it, then check the
// saved frames, the recorded script or the form values. Most of the state involved is global, so
// it is reset at both ends of a test.
class ScanCmd : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        // reset() has to come before the assignments below. It resets the simulated instrument and
        // the run mode flags, so a later call would undo controller_open and both flags.
        reset();
        system_config().frame_size = kN;
        system_config().distance_cm = 60.0F;  // no flood-field question
        ASSERT_EQ(DET_CONNECT(), 0);
        frame_memory().frame_invalid = 1;
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        slam_set_sources(&src);
        // Passes each status line, trimmed, to on_line when a test has set it, so a test can act
        // while a command is still running.
        cmd_services().status_line = [this](TextIn text) {
            const std::string line(text_trim(text));
            if (on_line) on_line(line);
        };
        // The recording lies in work and not in dir, so files() does not list it among the frames.
        ASSERT_EQ(LOG_SCRIPT_OPEN(work / "rec.slm", "", 0), 0);
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kN);
        flood_correction().size = kN;  // the frame size the SCAN forms compare
    }
    void TearDown() override {
        LOG_SCRIPT_CLOSE();
        // The callback may refer to locals of the test body, which are gone by now, so it is
        // dropped before the resets.
        on_line = nullptr;
        reset();
        correction_state_reset();
        cmd_services_reset();
        test::DisplayFixture::TearDown();
    }
    static void reset() {
        slam_reset();
        sim_instrument_reset();
        det_layer_services_reset();
        gc_services_reset();
        run_mode_flags_reset();
        pending_error_text_reset();
        param_dialog_hook_reset();
        brk_reset();
        pause_state_reset();
        scan_forms_reset();
        run_list_reset();
    }
    // Queues the line, has the shell read it and then runs the menu. The returned status is that
    // of SCAN_MENU; a failed read is reported through st as a separate test failure.
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        return SCAN_MENU(mode);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to let tests compare
        // whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }
    HeaderBuffer header(const std::string& name) const {
        HeaderBuffer h{};
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(dir.path() + "/" + name, " ", "OLD", h, st);
        // An ASSERT cannot be used in a function that returns a value. The check stands before
        // FRA_CLOSE because that call reuses st.
        EXPECT_EQ(st, 0) << name;
        FRA_CLOSE(handle, st);
        return h;
    }
    std::array<float, 4> ending2(const std::string& name) const {
        const HeaderBuffer h = header(name);
        StatusCode st = 0;
        std::array<float, 4> v{};
        HDR_GET_NUM(h, kHdrEnding2, std::span<float>(v), st);
        return v;
    }
    // The scan axis and its start position of a saved frame.
    std::pair<std::int32_t, float> axis_and_start(const std::string& name) const {
        const HeaderBuffer h = header(name);
        StatusCode st = 0;
        std::int32_t axis = -1;
        float start = -1.0F;
        HDR_GET_NUM(h, kHdrAxis, std::span<std::int32_t>(&axis, 1), st);
        HDR_GET_NUM(h, kHdrStart, std::span<float>(&start, 1), st);
        EXPECT_EQ(st, 0) << name;
        return {axis, start};
    }
    std::vector<std::string> recorded() {
        // Closing first gets the whole recording into the file before it is read; it is reopened
        // below so that recording can go on.
        LOG_SCRIPT_CLOSE();
        std::vector<std::string> lines;
        std::ifstream in(work / "rec.slm");
        std::string joined;
        for (std::string l; std::getline(in, l);) {
            joined += l;
            // A trailing " &" continues the command on the next line. Both characters are cut, so
            // "ab &" followed by "cd" becomes "abcd".
            if (joined.size() >= 2 && joined.substr(joined.size() - 2) == " &") {
                joined.resize(joined.size() - 2);
                continue;
            }
            lines.push_back(joined);
            joined.clear();
        }
        EXPECT_EQ(LOG_SCRIPT_OPEN(work / "rec.slm", "", 1), 0);
        return lines;
    }
    void set_runs(const std::vector<std::string>& lines) {
        // Clearing everything first keeps lines of a longer earlier list from remaining. The new
        // list must fit into the run list, as the index is not checked.
        for (auto& l : run_list().lines) l.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) run_list().lines[i].set(lines[i]);
    }
    // Fields count from 1, so single(10) reads values[9]; 0 is not a valid field.
    std::string single(std::size_t field) const { return scan_forms().single.values[field - 1].str(); }

    static constexpr std::int32_t kN = 64;
    ScopedTestHost host{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    testing::TempDir work;  // the configuration file and the recording
    // Declared after work, so it is destroyed first, while the directory still exists.
    testing::CwdGuard cwd{work.path()};
    MemorySlamSources src;
    std::function<void(const std::string&)> on_line;
};

}  // namespace drav::test
