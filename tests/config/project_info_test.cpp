// The current project's record and name.
#include <gtest/gtest.h>

#include "config/project_info.h"

namespace drav {
namespace {

class ProjectInfoTest : public ::testing::Test {
protected:
    void SetUp() override { project_info_reset(); }
    void TearDown() override { project_info_reset(); }
};

TEST_F(ProjectInfoTest, StartsBlankWithTheNameYlid000) {
    const ProjectInfo& info = project_info();
    EXPECT_EQ(info.crystal_name.str(), "");
    EXPECT_EQ(info.working_directory.str(), "");
    EXPECT_EQ(info.backup_flag, 0);
    FixedText<80> name("previous");
    CRYST_GET_PROJNAME(name.span());
    EXPECT_EQ(name.str(), "ylid000");
}

TEST_F(ProjectInfoTest, TheNameFillsTheCallersFieldAndResetRestoresIt) {
    CRYST_SET_PROJNAME("quartz12");
    project_info().title.set("Quartz powder");
    FixedText<128> wide("x");
    CRYST_GET_PROJNAME(wide.span());
    EXPECT_EQ(wide.view(), std::string("quartz12") + std::string(120, ' '));
    FixedText<4> narrow;
    CRYST_GET_PROJNAME(narrow.span());
    EXPECT_EQ(narrow.view(), "quar");

    project_info_reset();
    CRYST_GET_PROJNAME(wide.span());
    EXPECT_EQ(wide.str(), "ylid000");
    EXPECT_EQ(project_info().title.str(), "");
}

}  // namespace
}  // namespace drav
