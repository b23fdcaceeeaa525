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

// A command longer than the command line's window is typed whole (the
// line scrolls); one typed past the end of the line's field is refused with
// a message that says so, never run cut; the next command typed runs.
TEST_F(SlamAdapterTest, ACommandTypedPastTheFieldIsRefused) {
    set_command_mode(true);
    host.type("ECHO" + std::string(150, ' ') + "wide");
    host.key(kVkReturn, 13);
    EXPECT_EQ(next(), 75);  // ECHO
    FixedText<80> item;
    float number = 0.0F;
    EXPECT_EQ(SLAM_GET_ITEM("$1", item.span(), number), 1);
    EXPECT_EQ(item.str(), "wide");
    std::string words;
    for (int k = 0; k < 60; ++k) words += " abcdefghi";
    host.type("ECHO" + words);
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
