// The default-correction loads and the linear resets that CONFIGURE calls.
#include <gtest/gtest.h>

#include "settings/system_config.h"
#include "corrections/correction_loads.h"
#include "settings/correction_state.h"

namespace drav {
namespace {

// The corrections and the configuration are global, so they are reset before and after each test
// to keep one from seeing another's names or sizes.
class CorrectionLoadsTest : public ::testing::Test {
protected:
    CorrectionLoadsTest() {
        correction_state_reset();
        system_config_reset();
        // Fixes the detector type at 1, the setting under which FLOOD_LINEAR fills the tables
        // checked below.
        flood_services().detector_type = [] { return 1; };
    }
    ~CorrectionLoadsTest() override {
        flood_table_reset();
        correction_state_reset();
        system_config_reset();
    }
};

TEST_F(CorrectionLoadsTest, AMissingDefaultSpatialFileInstallsNothing) {
    // A name set beforehand shows that a failed load leaves the installed correction alone.
    spatial_correction().name.set("SPATIAL1");
    EXPECT_NE(SPATIAL_LOAD_TABLE(1), 0);
    EXPECT_EQ(spatial_correction().name.str(), "SPATIAL1");
    spatial_cmd_reset();
}

TEST_F(CorrectionLoadsTest, TheLinearResetsActInCommandMode) {
    flood_correction().name.set("FLOOD1");
    spatial_correction().name.set("SPATIAL1");
    // Must be set before FLOOD_LINEAR, which takes the table size from it.
    system_config().frame_size = 512;
    EXPECT_EQ(FLOOD_LINEAR(1), 0);
    EXPECT_EQ(SPATIAL_LINEAR(1), 0);
    EXPECT_EQ(flood_correction().name.str(), "LINEAR");
    EXPECT_EQ(spatial_correction().name.str(), "LINEAR");
    // The multiwire tables map linearly onto the configured size.
    EXPECT_EQ(flood_correction().size, 512);
    // Index 16383 ends the first half of the table: 4 * 511 = 2044.
    EXPECT_EQ(flood_correction().entries()[16383], 4 * 511);
    // Index 32767 ends the second half, where the value is also multiplied by the row length of
    // 512.
    EXPECT_EQ(flood_correction().entries()[2 * 16383 + 1], 4 * 511 * 512);
}

}  // namespace
}  // namespace drav
