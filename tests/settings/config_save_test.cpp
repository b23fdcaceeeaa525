// Saving the configuration from below the configuration module: the seam is
// bound by the configuration module, and fails loudly while it is not.
#include <gtest/gtest.h>

#include <string>

#include "config/config_fixture.h"
#include "settings/cfgstore.h"
#include "settings/config_save.h"

namespace drav {
namespace {

using testing::ConfigTest;

class ConfigSaveTest : public ConfigTest {};

TEST_F(ConfigSaveTest, TheBoundSaveWritesTheWholeConfigurationFile) {
    StatusCode status = -99;
    config_save_file(spec("seam._sc"), " ", status);
    ASSERT_EQ(status, 0);
    const std::string bytes = dir.read("seam._sc");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % kCfgRecordBytes, 0U);
}

TEST(ConfigSaveDeathTest, AnUnboundSaveAbortsNamingTheSeam) {
    EXPECT_DEATH(
        {
            config_save_file_bind(nullptr);
            StatusCode status = 0;
            config_save_file(" ", " ", status);
        },
        "seam config_save_file used before it was bound");
}

}  // namespace
}  // namespace drav
