// DETECTOR: the option qualifiers and their PDC set-ups and recorded lines,
// the service-only custom option, failures, and the PDC check before a
// calibration.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "instrument/det_services.h"
#include "instrument/detector_cmd.h"
#include "instrument/gc_services.h"
#include "platform/instrument/sim_instrument.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/test_files.h"
#include "ui/brk.h"

namespace drav {
namespace {

using Pdc = std::array<std::int32_t, 5>;

class DetectorCmd : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        slam_set_sources(&src);
        run_mode_flags().command_mode = 1;
        env_.unset("TEKO$SERVICE");
        env_.unset("TEKO_SERVICE");
        ASSERT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", "", 0), 0);
    }
    void TearDown() override {
        LOG_SCRIPT_CLOSE();
        reset();
        test::DisplayFixture::TearDown();
    }
    static void reset() {
        slam_reset();
        sim_instrument_reset();
        gc_services_reset();
        run_mode_flags_reset();
        pending_error_text_reset();
        brk_reset();
    }
    StatusCode run(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        std::int32_t mode = 1;
        return DETECTOR_MENU(mode);
    }
    std::vector<std::string> recorded() {
        LOG_SCRIPT_CLOSE();
        std::vector<std::string> lines;
        std::ifstream in(dir / "rec.slm");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        EXPECT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", "", 1), 0);
        return lines;
    }
    testing::TempDir dir;
    MemorySlamSources src;
};

TEST_F(DetectorCmd, QualifierSetUpsAndRecordedLines) {
    struct Case {
        const char* line;
        Pdc before;
        Pdc after;
        const char* recorded;
    };
    const Case cases[] = {
        {"DETECTOR /CU", {0, 2, 1, 1, 1}, {0, 2, 0, 1, 1}, "DETECTOR /CU"},
        {"DETECTOR /FE", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},
        {"DETECTOR /CU /FE", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},
        {"DETECTOR /FE /CU", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},  // entry order
        {"DETECTOR /YVSX", {1, 3, 1, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /YVSX"},
        {"DETECTOR /EVSE", {0, 2, 0, 1, 1}, {1, 3, 0, 1, 1}, "DETECTOR /EVSE"},
        {"DETECTOR /XEVSX", {0, 2, 0, 1, 1}, {0, 1, 0, 1, 1}, "DETECTOR /XEVSX"},
        {"DETECTOR /YEVSX", {0, 2, 0, 1, 1}, {2, 3, 0, 1, 1}, "DETECTOR /YEVSX"},
        {"DETECTOR /DETRESET", {1, 3, 1, 1, 1}, {0, 2, 0, 1, 1}, "DETECTOR /DETRESET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim_instrument().pdc = c.before;
        EXPECT_EQ(run(c.line), 0);
        EXPECT_EQ(sim_instrument().pdc, c.after);
        const std::vector<std::string> lines = recorded();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.recorded);
    }
}

TEST_F(DetectorCmd, ManualPdcFailsWithThePendingText) {
    sim_instrument().pdc[4] = 0;
    EXPECT_EQ(run("DETECTOR /CU"), -2);
    EXPECT_EQ(text_trim(pending_error_text().view()), "Can't set up PDC.  It's set to MANUAL.");
    EXPECT_TRUE(recorded().empty());
}

TEST_F(DetectorCmd, CustomOnlyInServiceMode) {
    for (const char* value : {"", "   "}) {
        SCOPED_TRACE(std::string("TEKO$SERVICE '") + value + "'");
        if (*value != '\0') env_.set("TEKO$SERVICE", value);
        EXPECT_FALSE(detector_service_mode());
        // no option found: the menu, closed by the headless host, counts as Exit
        EXPECT_EQ(run("DETECTOR /PDCCUSTOM 1 3 1"), 0);
        EXPECT_EQ(sim_instrument().pdc, (Pdc{0, 2, 0, 1, 1}));
    }
    env_.set("TEKO$SERVICE", "yes");
    EXPECT_TRUE(detector_service_mode());
    EXPECT_EQ(run("DETECTOR /PDCCUSTOM 1 3 1"), 0);
    EXPECT_EQ(sim_instrument().pdc, (Pdc{1, 3, 1, 1, 1}));
    const std::vector<std::string> lines = recorded();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("DETECTOR /PDCCUSTOM", 0), 0U);
}

TEST_F(DetectorCmd, CheckBiasWithoutQuestions) {
    // command mode: nothing read, even with the PDC off
    sim_instrument().pdc[3] = 0;
    EXPECT_EQ(DETECTOR_CHECK_BIAS(1, "Fe", 2), 0);
    // menu mode with the bias already right: no question, nothing changed
    sim_instrument().pdc = {0, 2, 1, 1, 1};
    EXPECT_EQ(DETECTOR_CHECK_BIAS(0, "Fe", 2), 0);
    EXPECT_EQ(sim_instrument().pdc, (Pdc{0, 2, 1, 1, 1}));
}

}  // namespace
}  // namespace drav
