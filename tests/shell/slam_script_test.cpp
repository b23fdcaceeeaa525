// The script channel and what the reader does while a script runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/command_loop.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "slam_fixture.h"
#include "support/err.h"
#include "support/test_files.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class SlamScriptTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "slam_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        SlamTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Run the script text at level 1, called from level 0 by "@demo".
    void run_at_level_one(const std::string& text) {
        StatusCode st = 1;
        SLAM_OPEN_SCRIPT(write("demo.slm", text), st);
        ASSERT_EQ(st, 0);
        SlamState& s = slam_state();
        s.levels[0].verb.set("@demo");
        s.levels[1].error_action = kSlamActionStop;
        s.level = 1;
    }
    std::string read_line(StatusCode& st) {
        FixedText<512> line("garbage");
        SLAM_READ_SCRIPT_LINE(line.span(), st);
        return line.str();
    }

    fs::path dir;
};

// ---- The channel ------------------------------------------------------------------

TEST_F(SlamScriptTest, ReadsLinesWithEitherLineEnd) {
    StatusCode st = 1;
    SLAM_OPEN_SCRIPT(write("a.slm", "ECHO a\r\n\nEC\rHO b\n" + std::string(600, 'x') + "\nlast"), st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "ECHO a");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "ECHO b");
    EXPECT_EQ(read_line(st), std::string(512, 'x'));  // cut at the field
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "last");  // no line end, not blank
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "");
    EXPECT_EQ(st, -1);
    EXPECT_EQ(read_line(st), "");
    EXPECT_EQ(st, -1);
    slam_rewind_script(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(read_line(st), "ECHO a");
    SLAM_CLOSE_SCRIPT(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(slam_state().script_channel, -1);
}

TEST_F(SlamScriptTest, BlankLastLineWithoutLineEndIsTheEnd) {
    StatusCode st = 1;
    SLAM_OPEN_SCRIPT(write("b.slm", "x\n   "), st);
    EXPECT_EQ(read_line(st), "x");
    EXPECT_EQ(read_line(st), "");
    EXPECT_EQ(st, -1);
}

TEST_F(SlamScriptTest, WithoutAnOpenChannel) {
    StatusCode st = 1;
    EXPECT_EQ(read_line(st), "");
    EXPECT_EQ(st, -1);
    SLAM_CLOSE_SCRIPT(st);
    EXPECT_EQ(st, 0);
    slam_rewind_script(st);
    EXPECT_EQ(st, -2);
}

TEST_F(SlamScriptTest, OpenFailures) {
    StatusCode st = 0;
    SLAM_OPEN_SCRIPT((dir / "missing.slm").string(), st);
    EXPECT_EQ(st, 2);
    SLAM_OPEN_SCRIPT(dir.string(), st);
    EXPECT_EQ(st, 5);
    SLAM_OPEN_SCRIPT("", st);
    EXPECT_EQ(st, 3);  // a blank spec names no path
    EXPECT_EQ(slam_state().script_channel, -1);
}

TEST_F(SlamScriptTest, OpeningClosesTheOpenScript) {
    StatusCode st = 1;
    SLAM_OPEN_SCRIPT(write("one.slm", "one\n"), st);
    SLAM_OPEN_SCRIPT(write("two.slm", "two\n"), st);
    EXPECT_EQ(read_line(st), "two");
    SLAM_OPEN_SCRIPT((dir / "missing.slm").string(), st);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(read_line(st), "");  // the failed open left nothing open
    EXPECT_EQ(st, -1);
}

// ---- The reader inside a script -------------------------------------------------------

TEST_F(SlamScriptTest, ScriptLinesAreCountedJoinedAndNotEchoed) {
    slam_state().levels[0].params[0].set("frame1");
    slam_state().levels[0].param_count = 1;
    run_at_level_one("! header\nLOAD '%1'.mfrm &\n /DIS=1\n");
    src.console_lines = {"ECHO console"};
    ASSERT_EQ(next(7), 39);
    EXPECT_EQ(params(), (Strings{"frame1.mfrm"}));
    EXPECT_EQ(qualifiers(), (Strings{"DIS=1"}));
    int level = 0;
    int line = 0;
    FixedText<79> name;
    SLAM_WHERE(level, name.span(), line);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(name.str(), "demo");
    EXPECT_EQ(line, 3);
    EXPECT_TRUE(src.unit_lines.empty());
    EXPECT_EQ(src.console_reads, 0);
}

// A failure in a command names the script line where the command begins,
// also when it is continued over several lines (and a reader error in its
// last line); the lines read go on counting every line.
TEST_F(SlamScriptTest, APositionNamesTheLineWhereTheCommandBegins) {
    struct Case {
        const char* script;
        int commands;  // commands read; the last one is looked at
        int first;     // the line it begins on
        int read;      // the lines read
    };
    const Case cases[] = {
        {"ECHO one\nECHO two\n", 2, 2, 2},
        {"! header\nCONFIGURE /EDIT /USER=a &\n /SITE=b &\n /CALIBDIR=c\n", 1, 2, 4},
        {"ECHO a &\n b\nECHO c\n", 2, 3, 3},
        {"ECHO a &\n b &\n /NOSUCH\n", 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        run_at_level_one(c.script);
        for (int k = 0; k < c.commands; ++k) next();
        EXPECT_EQ(slam_command_first_line(), c.first);
        int level = 0;
        int line = 0;
        FixedText<79> name;
        SLAM_WHERE(level, name.span(), line);
        EXPECT_EQ(line, c.read);
        char where[32];
        std::snprintf(where, sizeof where, "demo @ line%4d", c.first);
        EXPECT_EQ(command_loop_script_position(), where);
        slam_reset();
        slam_set_sources(&src);
    }
}

TEST_F(SlamScriptTest, WhereAtLevelZero) {
    int level = 9;
    int line = 9;
    FixedText<79> name("x");
    SLAM_WHERE(level, name.span(), line);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(name.str(), "");
    EXPECT_EQ(line, 0);
}

TEST_F(SlamScriptTest, EndOfScriptWithOpenBlocks) {
    struct Row {
        int action, if_open, while_open;
        StatusCode status;
    };
    const std::vector<Row> rows = {
        {kSlamActionExit, 1, 0, kSlamIfOpenAtEnd},
        {kSlamActionExit, 1, 1, kSlamIfOpenAtEnd},
        {kSlamActionExit, 0, 1, kSlamWhileOpenAtEnd},
        // Whatever the error action: the rest of the script never ran.
        {kSlamActionStop, 1, 1, kSlamIfOpenAtEnd},
        {kSlamActionNext, 0, 1, kSlamWhileOpenAtEnd},
        {kSlamActionExit, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        run_at_level_one("");
        SlamLevel& l1 = slam_state().levels[1];
        l1.error_action = r.action;
        l1.if_open = r.if_open;
        l1.if_state = r.if_open;
        l1.while_open = r.while_open;
        l1.while_state = r.while_open;
        l1.if_line = r.if_open != 0 ? 3 : -1;
        l1.while_line = r.while_open != 0 ? 5 : -1;
        EXPECT_EQ(next(), r.status == 0 ? 0 : -1);
        EXPECT_EQ(status, r.status);
        if (r.status != 0) {
            // The item names the line that opened the block.
            const std::string where = r.if_open != 0 ? " line 3" : " line 5";
            const std::string got(text_trim(slam_state().error_item.view()));
            EXPECT_TRUE(got.ends_with(where)) << got;
        }
        EXPECT_EQ(slam_state().level, r.status == 0 ? 0 : 1);
        if (r.status != 0) {
            // Reported once: the next read leaves the script.
            EXPECT_EQ(next(), 0);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(slam_state().level, 0);
        }
    }
}

// A script line that was read but cannot be cut is the line's fault: it
// runs nothing, its script stays where it is (the report names the line,
// the error action decides), and the next read goes on with the next line.
// A line longer than its field is refused whole, never run cut.
TEST_F(SlamScriptTest, ALineThatCannotBeCutKeepsItsScript) {
    const std::string item(kSlamItemText + 1, 'y');
    const std::string three_items = "ECHO \"" + std::string(200, 'a') + "\" \"" + std::string(200, 'b') +
                                    "\" \"" + std::string(200, 'c') + "\"";
    std::string eleven = "ECHO";
    for (int i = 0; i < 11; ++i) eleven += " p";
    struct Case {
        const char* name;
        std::string line;
        StatusCode status;
        std::string item_start;   // what the report shows of the line
        std::size_t limit;        // the limit said (0: none)
    };
    const Case cases[] = {
        {"a line of 100,000 characters", "ECHO " + std::string(100000, 'x'), kSlamItemTooLong,
         "ECHO " + std::string(35, 'x') + "...", 512},
        {"a line of short items beyond its field", three_items, kSlamItemTooLong,
         "ECHO \"" + std::string(34, 'a') + "...", 512},
        {"an item too long", "ECHO " + item, kSlamItemTooLong, std::string(38, 'y') + "...",
         kSlamItemText},
        {"eleven parameters", eleven, kSlamTooManyParams, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_at_level_one("ECHO ok\n" + c.line + "\nECHO after\n");
        ASSERT_EQ(next(), 75);
        EXPECT_EQ(next(), -1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(slam_state().level, 1);
        EXPECT_NE(slam_state().script_channel, -1);
        int level = 0;
        int line = 0;
        FixedText<79> name;
        SLAM_WHERE(level, name.span(), line);
        EXPECT_EQ(line, 2);
        if (!c.item_start.empty()) {
            EXPECT_EQ(std::string(text_trim(slam_state().error_item.view())).substr(0, c.item_start.size()),
                      c.item_start);
            EXPECT_EQ(slam_state().error_limit, c.limit);
        }
        // Read on (the error action "continue"): the next line.
        ASSERT_EQ(next(), 75);
        EXPECT_EQ(params(), (Strings{"after"}));
        SLAM_WHERE(level, name.span(), line);
        EXPECT_EQ(line, 3);
        slam_reset();
        slam_set_sources(&src);
    }
}

TEST_F(SlamScriptTest, LinesOfBlocksNotTakenAreSkipped) {
    struct Row {
        int if_state, if_open, while_state, while_open;
        std::string script;
        std::string reaches;  // the verb that reaches the flow routine
    };
    const std::vector<Row> rows = {
        {2, 1, 0, 0, "ECHO no\n@sub\n#IF (1 = 1)\n#eno\n", "#eno"},
        {3, 1, 0, 0, "ECHO no\n#WEND\n#EXTRA\n", "#EXTRA"},
        {0, 0, 2, 1, "ECHO no\n#ELSE\n#wno\n", "#wno"},
        {0, 0, 3, 1, "ECHO no\n#Wno\n", "#Wno"},
        {1, 1, 1, 1, "#XNO\n", "#XNO"},          // blocks taken: nothing skipped
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        run_at_level_one(r.script);
        SlamLevel& l1 = slam_state().levels[1];
        l1.if_state = r.if_state;
        l1.if_open = r.if_open;
        l1.while_state = r.while_state;
        l1.while_open = r.while_open;
        l1.error_action = kSlamActionContinue;
        EXPECT_EQ(next(), -1);
        EXPECT_EQ(status, kSlamUnrecognizedCommand);
        EXPECT_EQ(lev().verb.str(), r.reaches);
        // A failed flow command raises the error action to "stop".
        EXPECT_EQ(l1.error_action, kSlamActionStop);
    }
    // A higher action stays.
    run_at_level_one("#ENDIF\n");
    slam_state().levels[1].error_action = kSlamActionExit;
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(slam_state().levels[1].error_action, kSlamActionExit);
}

TEST_F(SlamScriptTest, ScriptCallFailureNamesTheVerb) {
    EXPECT_EQ(command("@nowhere_to_be_found 1 2"), -1);
    EXPECT_EQ(status, 3);  // the last place searched: SCRIPTS:, which has no translation
    EXPECT_EQ(item.str(), "@nowhere_to_be_found");
    EXPECT_EQ(params(), (Strings{"1", "2"}));
    EXPECT_EQ(slam_state().level, 0);
    EXPECT_EQ(command("#BAD"), -1);
    EXPECT_EQ(status, kSlamUnrecognizedCommand);
    EXPECT_EQ(item.str(), "");
    EXPECT_EQ(slam_state().levels[0].error_action, kSlamActionExit);
}

// A script looks for the script it calls first in its own directory; a line
// typed at the prompt looks as written, then in the directory the program
// started in; a call that finds nothing names every place it looked in.
TEST_F(SlamScriptTest, ScriptsAreLookedForBesideTheirCallerAndWhereTheProgramStarted) {
    for (const char* sub : {"start", "cwd"}) fs::create_directories(dir / sub);
    write("start/outer.slm", "@inner\n");
    write("start/inner.slm", "ECHO beside\n");
    write("start/caller.slm", "@missing\nECHO after\n");
    write("cwd/inner.slm", "ECHO current\n");
    const testing::CwdGuard cwd((dir / "cwd").string());
    const std::string start = (dir / "start").string();

    // Typed at the prompt: not in the current directory, but where the
    // program started; its call finds the script beside it first.
    slam_set_start_directory(start);
    EXPECT_GT(command("@outer"), 0);
    EXPECT_EQ(verb(), "ECHO");
    EXPECT_EQ(params(), Strings{"beside"});
    slam_reset();

    slam_set_start_directory(start);
    EXPECT_EQ(command("@lost"), -1);
    EXPECT_NE(status, 0);
    EXPECT_EQ(slam_script_search_places().rfind((dir / "cwd").string() + "/, " + start + "/", 0),
              0U)
        << slam_script_search_places();
    slam_reset();

    slam_set_start_directory(start);
    EXPECT_EQ(command("@caller"), -1);
    EXPECT_EQ(item.str(), "@missing");
    EXPECT_EQ(slam_script_search_places().rfind(start + "/, " + (dir / "cwd").string() + "/", 0),
              0U)
        << slam_script_search_places();
    slam_reset();

    // Started where it runs: that place is named once; a logical name
    // without a translation is no place, and the others are translated.
    const testing::CwdGuard in_start(start);
    slam_set_start_directory(start);
    EXPECT_EQ(command("@lost"), -1);
    const std::string places = slam_script_search_places();
    EXPECT_EQ(places.rfind(start + "/", 0), 0U) << places;
    EXPECT_EQ(places.find(start + "/", 1), std::string::npos) << places;
    EXPECT_EQ(places.find(':'), std::string::npos) << places;
}

// A script path with a directory in it (sub/outer) lies beneath the place
// searched: where the program started, on the /COM= line and at the prompt,
// and beside the calling script.
TEST_F(SlamScriptTest, APathWithADirectoryIsLookedForBeneathEachPlace) {
    for (const char* sub : {"start/sub/deeper", "cwd"}) fs::create_directories(dir / sub);
    write("start/sub/outer.slm", "@deeper/inner\n");
    write("start/sub/deeper/inner.slm", "ECHO found\n");
    const testing::CwdGuard cwd((dir / "cwd").string());
    const std::string start = (dir / "start").string();
    for (const char* line : {"@sub/outer", "@\"sub/outer\"", "  @sub/outer"}) {
        for (const bool command_line : {true, false}) {
            slam_reset();
            slam_set_start_directory(start);
            if (command_line) {
                slam_queue_line_in(line, start + "/");
                EXPECT_GT(next(), 0) << line;
            } else {
                EXPECT_GT(command(line), 0) << line;
            }
            EXPECT_EQ(verb(), "ECHO") << line;
            EXPECT_EQ(params(), Strings{"found"}) << line;
        }
    }
}

// A script call takes parameters only: a qualifier is refused as a verb's
// unknown qualifier is, also the rest of an unquoted path; a path in quotes
// is one parameter.
TEST_F(SlamScriptTest, AScriptCallRefusesQualifiers) {
    write("par.slm", "ECHO %1\n");
    const testing::CwdGuard cwd(dir.string());
    const struct {
        const char* line;
        const char* item;  // "" when the call runs
        Strings params;    // of the call, or of the ECHO it runs
    } cases[] = {
        {"@par x /BOGUS", "BOGUS", {"x"}},
        {"@par data/run1", "run1", {"data"}},
        {"@par x /OUT=y.txt", "OUT=y.txt", {"x"}},
        {"@par \"data/run1\"", "", {"data/run1"}},
        {"@par x", "", {"x"}},
    };
    for (const auto& c : cases) {
        slam_reset();
        const int row = command(c.line);
        if (*c.item != '\0') {
            EXPECT_EQ(row, -1) << c.line;
            EXPECT_EQ(status, kSlamUnrecognizedQualifier) << c.line;
            EXPECT_EQ(item.str(), c.item) << c.line;
            EXPECT_EQ(slam_state().level, 0) << c.line;
        } else {
            EXPECT_GT(row, 0) << c.line;
            EXPECT_EQ(verb(), "ECHO") << c.line;
        }
        EXPECT_EQ(params(), c.params) << c.line;
    }
}

// A script called from level 0 starts a new run, which the scripts it calls
// share; no script running is run 0.
TEST_F(SlamScriptTest, EachScriptCalledFromTheTopIsANewRun) {
    write("outer.slm", "ECHO a\n@inner\nECHO c\n");
    write("inner.slm", "ECHO b\n");
    const testing::CwdGuard cwd(dir.string());
    EXPECT_EQ(slam_script_run(), 0U);
    EXPECT_GT(command("@outer"), 0);
    const std::uint64_t first = slam_script_run();
    EXPECT_NE(first, 0U);
    EXPECT_GT(next(), 0);  // ECHO b, in the called script
    EXPECT_EQ(slam_state().level, 2);
    EXPECT_EQ(slam_script_run(), first);
    EXPECT_GT(next(), 0);  // ECHO c, back in outer
    EXPECT_EQ(slam_script_run(), first);
    EXPECT_EQ(next(), 0);  // the script ends
    EXPECT_EQ(slam_script_run(), 0U);
    EXPECT_GT(command("@inner"), 0);
    EXPECT_GT(slam_script_run(), first);
}

// A command line that uses a "%d" its script's call did not give is refused
// naming it (kSlamParameterNotGiven, the item "%d"), whether the parameter
// stands alone, in quotes or after "=", in a verb's line or a script call;
// the script's next line is read after it.  A parameter given blank ("") is
// given: the line runs with an empty item in its place, and the items
// after it are still read.  A flow command takes a missing one as blank, so
// that a script can test for it.
TEST_F(SlamScriptTest, ALineUsingAParameterNotGivenIsRefused) {
    write("inner.slm",
          "LOAD %1 /DISPLAY=5\nLOAD '%2'x\nLOAD /SCALE=%1\n@sub %2\n"
          "#IF (%1 == )\nECHO none\n#ENDIF\nECHO %0 last\n");
    write("sub.slm", "ECHO sub %1\n");
    const testing::CwdGuard cwd(dir.string());
    struct Line {
        const char* verb;        // "" when the line is refused
        Strings params;
        Strings qualifiers;
    };
    const struct {
        const char* args;
        std::vector<Line> lines;  // what each line of inner gives, in turn
    } cases[] = {
        {"",
         {{"", {}, {}}, {"", {}, {}}, {"", {}, {}}, {"", {}, {}},
          {"ECHO", {"none"}, {}}, {"", {}, {}}}},
        {" a",
         {{"LOAD", {"a"}, {"DISPLAY=5"}}, {"", {}, {}}, {"LOAD", {}, {"SCALE=a"}}, {"", {}, {}},
          {"", {}, {}}}},
        {" \"\" b",
         {{"LOAD", {""}, {"DISPLAY=5"}}, {"LOAD", {"bx"}, {}}, {"LOAD", {}, {"SCALE="}},
          {"ECHO", {"sub", "b"}, {}}, {"ECHO", {"none"}, {}}, {"", {}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("@inner") + c.args);
        slam_reset();
        SLAM_SET_PROMPT("DRAV>");
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            SCOPED_TRACE(k);
            const int row = k == 0 ? command(std::string("@inner") + c.args) : next();
            const Line& want = c.lines[k];
            if (*want.verb == '\0') {
                EXPECT_EQ(row, -1);
                EXPECT_EQ(status, kSlamParameterNotGiven);
                const std::string said = [] {
                    FixedText<256> text;
                    SLAM_ERROR_TEXT(kSlamParameterNotGiven, text.span());
                    return text.str();
                }();
                EXPECT_NE(said.find(" is not given: the call of this script has no parameter "),
                          std::string::npos) << said;
                EXPECT_EQ(said[0], '%') << said;
                EXPECT_EQ(slam_state().level, 1);  // the script goes on with its next line
                continue;
            }
            EXPECT_GT(row, 0);
            EXPECT_EQ(verb(), want.verb);
            EXPECT_EQ(params(), want.params);
            EXPECT_EQ(qualifiers(), want.qualifiers);
        }
    }
}

}  // namespace
}  // namespace drav::test
