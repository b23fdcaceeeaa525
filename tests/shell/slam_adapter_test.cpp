// The program's sources of the command reader on the test screen.
#include <gtest/gtest.h>

#include <string>

#include "shell/grammar.h"
#include "shell/slam.h"
#include "shell/slam_adapter.h"
#include "ui/keys.h"
#include "ui/operator_fixture.h"

namespace drav::test {
namespace {

using testing_support::OperatorTest;

class SlamAdapterTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        slam_reset();
        slam_set_sources(&program_slam_sources());
        SLAM_SET_PROMPT("DRAV>");
        StatusCode status = 0;
        WIN_SELECT(kWinCommandLine, status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        slam_reset();
        OperatorTest::TearDown();
    }
    int next() {
        FixedText<256> item;
        return SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                 item.span(), status);
    }
    int kind = 0;
    StatusCode status = 0;
};

// A command typed past the end of the command line is refused with a
// message that says so, never run cut; the next command typed runs.
TEST_F(SlamAdapterTest, ACommandTypedPastTheFieldIsRefused) {
    set_command_mode(true);
    host.type("ECHO " + std::string(200, 'x'));
    host.key(kVkReturn, 13);
    host.type("REDRAW");
    host.key(kVkReturn, 13);
    EXPECT_EQ(next(), 71);  // REDRAW: the long line ran nothing
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(log_lines.empty());
    const std::string& report = log_lines.back();
    EXPECT_EQ(report.rfind("!! Command longer than ", 0), 0U) << report;
    const std::string end = " characters refused";
    EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
}

}  // namespace
}  // namespace drav::test
