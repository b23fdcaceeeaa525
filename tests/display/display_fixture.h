// A screen with its areas, a frames directory and recording doubles of the
// display worker's services: what the tests of the display commands need.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/system_config.h"
#include "display/contrast_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "display/real_time.h"
#include "frames/fra_scale.h"
#include "frames/frame_test_util.h"
#include "frames/save_frame.h"
#include "frames/frame_baseline.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "support/test_files.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/solid_screen.h"
#include "ui/vlib.h"

namespace drav::test {

// Runs each display test on a newly opened screen with the program-wide state reset, and records
// what the commands ask of the display services instead of carrying it out. SetUp resets that
// state, opens the screen and installs lambdas that append to the vectors below, which a test
// reads after its command. The lambdas hold this fixture's address, so TearDown resets the
// services while the fixture still exists.
class DisplayFixture : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        for (const char* name : {"TEKO$BIGFONT", "TEKO_BIGFONT", "TEKO$DBGLEVEL", "TEKO_DBGLEVEL"})
            env_.unset(name);
        // Must come before the doubles and the frames directory are set, since it resets both the
        // services and the configuration.
        reset();
        // A fatal failure here leaves SetUp at once; the test body is then skipped, but TearDown
        // still runs.
        ASSERT_NO_FATAL_FAILURE(open_solid_screen());
        cmd_services().status_line = [](TextIn) {};
        DisplayFrameServices& s = display_frame_services();
        s.press_enter = [this](TextIn message, StatusCode& status) {
            asked.emplace_back(text_trim(message));
            // Read at the time of the call, so a test can set answer just before the command that
            // asks.
            status = answer;
        };
        s.send_text = [this](TextIn tag, TextIn text) {
            sent.emplace_back(std::string(tag), std::string(text_trim(text)));
            return 0;
        };
        s.send_real = [this](TextIn tag, float v) {
            // std::to_string writes six decimals, so 1.5 is recorded as "1.500000", while send_int
            // records 3 as "3".
            sent.emplace_back(std::string(tag), std::to_string(v));
            return 0;
        };
        s.send_int = [this](TextIn tag, std::int32_t v) {
            sent.emplace_back(std::string(tag), std::to_string(v));
            return 0;
        };
        s.video_save = [this](TextOut path, StatusCode& status) {
            // The path is only read here, although it is passed as an output; no file is written.
            snapshots.emplace_back(text_trim(TextIn(path.data(), path.size())));
            status = 0;
        };
        system_config().frames_directory.set(dir.path() + "/");
    }
    void TearDown() override {
        reset();
        test::FrameFixture::TearDown();
    }
    static void reset() {
        vlib_reset();
        screen_areas_reset();
        display_state_reset();
        display_frame_reset();
        display_frame_services_reset();
        contrast_params_reset();
        real_time_reset();
        cmd_services_reset();
        pending_error_text_reset();
        img_draw_reset();
        iopen_reset();
        frame_baseline_reset();
        system_config() = SystemConfig{};
        FRA_SET_PIXEL_SCALE(47.5F, 2.0F);
    }

    // Write a frame file whose pixel (r, c) is value(r, c).
    void write_frame(const std::string& name, std::int32_t side, auto value,
                     std::function<void(HeaderBuffer&)> edit = nullptr) {
        HeaderBuffer h = frame_header(side, side, 4);
        if (edit) edit(h);
        // Four bytes a pixel, matching the header's 4: side 64 takes 16384 bytes.
        test::Counts counts(4 * static_cast<std::size_t>(side) * side);
        for (std::int32_t r = 0; r < side; ++r)
            for (std::int32_t c = 0; c < side; ++c)
                counts.set(static_cast<std::size_t>(r) * side + c, value(r, c));
        std::vector<std::byte> work(kScratchBufferBytes);
        // A failed ASSERT returns from write_frame only; the calling test goes on.
        ASSERT_EQ(SAVE_FRAME(1, "$TITLE", counts.span(), h, work, spec(name), " ", 0, 0), 0);
    }
    std::string spec(const std::string& name) const { return dir.path() + "/" + name; }

    testing::TempDir dir;
    StatusCode answer = 0;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::string>> sent;
    std::vector<std::string> snapshots;
};

}  // namespace drav::test
