// The CONTRAST verb and its limits.
#include "display/contrast_cmd.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/cfgstore.h"
#include "display/clear_cmd.h"
#include "display/display_services.h"
#include "display/zoom_cmd.h"
#include "support/test_files.h"
#include "display/display_state.h"

namespace drav {
namespace {

// Checks how the CONTRAST limits are rescaled from one display range to another, and how they
// survive a save to a configuration file and a load from it. The limits and the display slots are
// state shared by the whole process, so the fixture resets both before and after each test. The
// tests read the limits through one helper and compare them with the texts in the parameter table,
// which must agree.
class ContrastLimits : public ::testing::Test {
protected:
    void SetUp() override {
        contrast_params_reset();
        display_state_reset();
    }
    void TearDown() override {
        contrast_params_reset();
        display_state_reset();
    }
    static std::pair<std::int32_t, std::int32_t> limits() {
        // Starts from -1, which no case here expects, so an output left unwritten fails the
        // comparison.
        std::int32_t lo = -1, hi = -1;
        EXPECT_EQ(CONTRAST_GET_LIMITS(lo, hi), 0);
        return {lo, hi};
    }
};

// Each limit keeps its relative place: new = l1 + (old - l0) * (h1 - l1) / (h0 - l0). With equal
// old limits the divisor is 1, so 10 in 7..7 becomes (10 - 7) * 10 = 30 in 0..10.
TEST_F(ContrastLimits, CarriedFromTheOldDisplayRangeToTheNew) {
    const struct {
        const char* what;
        std::int32_t lo, hi;                       // CONTRAST limits before
        // Old range l0..h0, then new range l1..h1; the reversed pair 9999, -9999 marks a slot
        // without limits.
        std::int32_t l0, h0, l1, h1;               // display ranges
        std::int32_t want_lo, want_hi;
    } cases[] = {
        // The range the colour bar shows while no frame is: the built-in
        // limits fill the new range, as they filled the bar.
        {"slot without limits counts as the bar's 0..100", 0, 100, 9999, -9999, 0, 1000, 0, 1000},
        {"and a stretch of that bar is kept", 0, 50, 9999, -9999, 0, 7, 0, 4},
        {"proportional", 10, 50, 0, 100, 0, 1000, 100, 500},
        {"equal old limits span 1", 10, 50, 7, 7, 0, 10, 30, 430},
        {"rounded half away from zero", 1, 3, 0, 4, 0, 2, 1, 2},
        {"shifted range", 10, 50, 0, 100, 100, 200, 110, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the starting limits anew, so no case depends on the result of the one before.
        CONTRAST_STORE_DEFAULTS(c.lo, c.hi);
        EXPECT_EQ(CONTRAST_SET_LIMITS(c.l0, c.h0, c.l1, c.h1), 0);
        EXPECT_EQ(limits(), std::make_pair(c.want_lo, c.want_hi));
        const ParamTable<4>& t = contrast_params().table;
        EXPECT_EQ(t.values[0].str(), std::to_string(c.want_lo));
        EXPECT_EQ(t.values[1].str(), std::to_string(c.want_hi));
    }
}

TEST_F(ContrastLimits, BuiltInLimitsAreZeroAndHundred) {
    EXPECT_EQ(limits(), std::make_pair(0, 100));
    EXPECT_EQ(contrast_params().table.values[0].str(), "0");
    EXPECT_EQ(contrast_params().table.values[1].str(), "100");
}

// Records 15, 21 and 25: what is saved comes back; the CONTRAST record
// carries the limits of the current slot into slot 1.
TEST_F(ContrastLimits, ConfigurationRoundTrip) {
    testing::TempDir dir;
    const std::string file = dir.path() + "/cfg._sc";
    CONTRAST_STORE_DEFAULTS(12, 340);
    // Slots count from 1, so the limits of slot 3 are at index 2.
    display_state().current_slot = 3;
    display_state().lower[2] = -5;
    display_state().upper[2] = 777;
    clear_params().table.values[0].set("SCREEN");
    clear_params().table.values[3].set("Y");
    zoom_params().table.values[2].set("8");
    StatusCode status = 0;
    CFG_OPEN(file, "", "NEW", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CLEAR_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(CONTRAST_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(ZOOM_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);

    // Clears what was just saved, so the values checked below can only come from the file.
    contrast_params_reset();
    clear_params_reset();
    zoom_reset();
    display_state_reset();
    CFG_OPEN(file, "", "OLD", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CLEAR_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(CONTRAST_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(ZOOM_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(status);
    cfg_store_reset();

    EXPECT_EQ(limits(), std::make_pair(12, 340));
    EXPECT_EQ(display_state().lower[0], -5);
    EXPECT_EQ(display_state().upper[0], 777);
    EXPECT_EQ(contrast_params().table.values[3].str(), "777");
    EXPECT_EQ(clear_params().table.values[0].str(), "SCREEN");
    // Only the text "Y" was set before the save; the load also fills in its number, 1.
    EXPECT_EQ(clear_params().table.numbers[3], 1.0F);
    EXPECT_EQ(zoom_params().table.numbers[2], 8.0F);
    // TearDown does not reset the clear and zoom parameters, so they are put back here.
    clear_params_reset();
    zoom_reset();
}

}  // namespace
}  // namespace drav
