// The texts the shell shows a user about a stopped, refused, replaced or
// searched-for thing, as the user reads them.
#include <gtest/gtest.h>

#include <string>

#include "instrument/det_live.h"
#include "shell/cmd_support.h"
#include "shell/echo_wait.h"
#include "shell/slam_script.h"
#include "ui/errtext.h"

namespace drav {
namespace {

// Pins the wording of shell texts by joining each constant with a sample value and comparing the
// whole string. Blanks and brackets count.
TEST(MessageTexts, ReadAsTheUserSeesThem) {
    struct Case {
        const char* where;
        std::string text;
        const char* expected;
    };
    // kReplacedText has to bring its own trailing blank, and kScriptLookedInText its leading blank
    // and opening bracket, since only the closing one is added here. The countdown texts start
    // with two blanks.
    const Case cases[] = {
        {"ECHO of a joined text too long to write whole", std::string(kEchoTooLongText),
         "Text longer than 80 characters refused"},
        {"a command that replaced a file unasked", std::string(kReplacedText) + "/data/a_1_001.mfrm",
         "Replaced /data/a_1_001.mfrm"},
        {"the status line of a running collection", std::string(kCollectStopHint),
         "Ctrl+C stops, ESC resets contrast"},
        {"a question whose time-out says no", msg_countdown("NO", 9), "  NO in 9 s"},
        {"a prompt whose time-out goes on", msg_countdown("ENTER", 10), "  ENTER in 10 s"},
        {"a script call that found nothing",
         std::string(kScriptLookedInText) + "/work/scripts/, SCRIPTS:" + ")",
         " (looked in /work/scripts/, SCRIPTS:)"},
    };
    // EXPECT_EQ goes on after a mismatch, so one run shows each wrong text.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.where;
}

}  // namespace
}  // namespace drav
