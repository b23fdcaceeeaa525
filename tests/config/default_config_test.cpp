// The default configuration file shipped in the system directory: the
// file the program's own writer makes from the built-in defaults, so that a
// first start reads it without a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/cfgfile.h"
#include "config/project_form.h"
#include "display/clear_cmd.h"
#include "integration/integrate_conic.h"
#include "shell/app.h"
#include "config_fixture.h"

namespace drav {
namespace {

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built-in defaults of every module the file holds, also those the
// configuration fixture leaves to the tests of their own module.
class DefaultConfigTest : public testing::ConfigTest {
protected:
    DefaultConfigTest() {
        clear_params_reset();
        integrate_conic_reset();
    }
};

TEST_F(DefaultConfigTest, ShippedFileIsWhatTheBuiltInDefaultsWrite) {
    const std::string name = project_defaults_file();
    StatusCode status = -99;
    CFG_SAVE_FILE(spec(name), " ", status);
    ASSERT_EQ(status, 0);
    const std::string written = dir.read(name);
    ASSERT_FALSE(written.empty());

    const std::filesystem::path shipped = std::filesystem::path(app_system_directory()) / name;
    // After a change of the built-in defaults, DRAV_WRITE_DEFAULTS=<file>
    // makes the new file for the system directory.
    if (const char* out = std::getenv("DRAV_WRITE_DEFAULTS"); out != nullptr && *out != '\0')
        std::filesystem::copy_file(dir / name, out, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    EXPECT_TRUE(file_bytes(shipped) == written)
        << shipped << " differs from the built-in defaults; remake it with DRAV_WRITE_DEFAULTS";
}

}  // namespace
}  // namespace drav
