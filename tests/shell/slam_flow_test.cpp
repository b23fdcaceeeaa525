// Script calls, variables, flow commands and error actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "slam_fixture.h"
#include "support/err.h"
#include "support/test_env.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

// Feeds flow lines and small script files to the command reader and checks the verbs, statuses,
// variables and error texts that come out. Single lines are queued at level 0 through the base
// fixture; scripts are written into a fresh temporary directory, called with "@name", and then
// read on by repeated reads until they end or fail. The reader's state is global, so a test
// inspects levels, variables and the error item directly after the read that set them. The working
// directory belongs to the whole process, so it is switched before a test and put back after it.
class SlamFlowTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "slam_flow_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        old_dir = fs::current_path();
        // Scripts are called by bare names such as "@d1", which are looked up relative to the
        // working directory. Moving there also keeps the names short, which the length tests
        // depend on.
        fs::current_path(dir);
    }
    void TearDown() override {
        SlamTest::TearDown();
        // The process leaves the directory before deleting it; otherwise later tests would start
        // in a directory that no longer exists.
        fs::current_path(old_dir);
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(dir, ec);
    }
    // Write a script into the working directory; returns its name.
    std::string write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the reader opens the script. An existing file is truncated, which the tests that
        // change a running script use.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return name;
    }
    // Call the script file at level 0 and collect the verbs of the commands
    // it gives until it ends or fails (then "!" and the status).
    std::vector<std::string> run(const std::string& path, int failures_allowed = 0) {
        std::vector<std::string> verbs;
        // The call itself already reads ahead to the first command, so its result is handled like
        // that of any later read.
        int row = command("@" + path);
        // The bound ends the test with a wrong verb list, not a hang, when a script loops for
        // ever.
        for (int guard = 0; guard < 500; ++guard) {
            if (row > 0) {
                verbs.push_back(verb());
            } else if (row == 0 || (status == 0 && slam_state().level == 0)) {
                // A script has ended when a read gives 0, or when it gives a negative row with
                // status 0 and the reader is back at level 0. A negative row with a status other
                // than 0 is a failure.
                break;
            } else {
                verbs.push_back("!" + std::to_string(status));
                // The count is compared before it is lowered: with 0 allowed the first failure is
                // recorded and ends the run, with 1 the first is passed to the error action and
                // the second ends the run.
                if (failures_allowed-- <= 0) break;
                // This applies the error action of the failing script. When it drops the reader to
                // level 0 the script was given up, and reading on would ask for input that is not
                // part of it.
                SLAM_ON_ERROR();
                if (slam_state().level == 0) break;
            }
            row = next();
        }
        return verbs;
    }
    // A negative level means the level now being read. The letter must be a capital from A to Z,
    // since it is turned into an index without a check: 'B' gives 1.
    static std::string var(char c, int level = -1) {
        const SlamState& s = slam_state();
        return s.levels[static_cast<std::size_t>(level < 0 ? s.level : level)]
            .variables[static_cast<std::size_t>(c - 'A')]
            .str();
    }
    // The item at the end of some texts is taken from the reader's state, so ask before another
    // command replaces it.
    std::string error_text(StatusCode st) {
        FixedText<256> t;
        SLAM_ERROR_TEXT(st, t.span());
        return t.str();
    }

    fs::path dir;
    fs::path old_dir;
};

using Strings = std::vector<std::string>;

// ---- #LET, #INC and conditions at level 0 -----------------------------------------------

TEST_F(SlamFlowTest, LetTable) {
    struct Row {
        std::string line;
        StatusCode status;
        std::string value;
    };
    // Two whole numbers give a whole result cut toward zero (7 / 2 is 3, -7 / 2 is -3), and a sum
    // past 2147483647 wraps round. One operand with a decimal point makes the result real, written
    // with seven decimals. A real result too large for its text becomes asterisks and still has
    // status 0.
    const std::vector<Row> rows = {
        {"#LET %B = 7 / 2", 0, "3"},
        {"#LET %B = 7 / 2.", 0, "3.5000000"},
        {"#LET %B = 1. / 3", 0, "0.3333333"},
        {"#LET %B = -5 * 2", 0, "-10"},
        {"#LET %B = 5 - -3", 0, "8"},
        {"#LET %B = 0 - 4", 0, "-4"},
        {"#LET %B = -7 / 2", 0, "-3"},
        {"#LET %B = 2147483647 + 1", 0, "-2147483648"},
        {"#LET %B = 1.e30 * 1.e30", 0, "***************"},
        {"#LET %B = 99999999. * 10", 0, "***************"},
        {"#LET %B = 'x' + 1", kSlamBadFlowSyntax, ""},
        {"#LET %B = 1 / 0", kSlamDivideByZero, ""},
        {"#LET %B = 1. / 0", kSlamDivideByZero, ""},
        {"#LET %B = hello", 0, "hello"},
        {"#LET %B = \"a b\"", 0, "a b"},
        {"#LET %B=-5", 0, "-5"},
        {"#let %b = 4", 0, "4"},
        {"#LET B = 1", kSlamBadFlowSyntax, ""},
        {"#LET %BC = 1", kSlamBadFlowSyntax, ""},
        {"#LET %B 1", kSlamBadFlowSyntax, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // Index 1 is %B. The preset shows that a refused #LET leaves the variable as it was
        // instead of clearing it.
        slam_state().levels[0].variables[1].set("old");
        command(r.line);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(var('B'), r.status == 0 ? r.value : "old");
    }
    command("#LET %B = 1 / 0");
    EXPECT_EQ(error_text(status), "Divide by zero (#LET): #LET %B = 1 / 0");
}

TEST_F(SlamFlowTest, LetUsesVariables) {
    command("#LET %A = 7");
    command("#LET %B = %A * 3");
    EXPECT_EQ(var('B'), "21");
    // A quoted variable is replaced inside the surrounding text: %B holds 7 * 3 = 21, so '%B'x
    // becomes 21x.
    command("#LET %C = '%B'x");
    EXPECT_EQ(var('C'), "21x");
}

TEST_F(SlamFlowTest, IncrementTable) {
    struct Row {
        std::string start, line;
        StatusCode status;
        std::string value;
    };
    // Stepping keeps the width of the text, so 009 becomes 010. The digits after #INC give the
    // number base: in base 16, 0F becomes 10. Bases 1, 37 and 100 are refused, and a refused line
    // leaves the text alone.
    const std::vector<Row> rows = {
        {"009", "#INC %A", 0, "010"},
        {"0F", "#INC16 %A", 0, "10"},
        {"99", "#INC %A", 0, "99"},  // an overflow is ignored (the text is left as stepping leaves it)
        {"1", "#INC1 %A", kSlamBadFlowSyntax, "1"},
        {"1", "#INC37 %A", kSlamBadFlowSyntax, "1"},
        {"1", "#INC100 %A", kSlamBadFlowSyntax, "1"},
        {"1", "#INCX %A", kSlamBadFlowSyntax, "1"},
        {"1", "#INC A", kSlamBadFlowSyntax, "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        slam_state().levels[0].variables[0].set(r.start);
        command(r.line);
        EXPECT_EQ(status, r.status);
        // For 99 only the status is checked here; the wrapped text 00 is checked in the next test.
        if (r.start != "99") {
            EXPECT_EQ(var('A'), r.value);
        }
    }
}

// A wrap of the whole text keeps the value and the status, and is said on
// the status line and in the log; a carry within the text is not.
TEST_F(SlamFlowTest, AWrapOfTheWholeTextIsSaid) {
    struct Row {
        std::string start, line, value, notice;
    };
    const std::vector<Row> rows = {
        {"9", "#INC %A", "0", "#INC %A wrapped 9 -> 0: start from 00 to count past 9"},
        {"99", "#inc %a", "00", "#INC %A wrapped 99 -> 00: start from 000 to count past 99"},
        {"F", "#INC16 %A", "0", "#INC %A wrapped F -> 0: start from 00 to count past F"},
        {"09", "#INC %A", "10", ""},
        {"8", "#INC %A", "9", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.start + " " + r.line);
        std::vector<std::string> shown, logged;
        // Both outputs are collected separately, because a wrap must be reported once on the
        // status line and once in the log.
        cmd_services_reset();
        cmd_services().status_line = [&](TextIn text) { shown.emplace_back(text_trim(text)); };
        cmd_services().log_write = [&](TextIn text, std::int32_t) {
            logged.emplace_back(text_trim(text));
            return StatusCode{0};
        };
        slam_state().levels[0].variables[0].set(r.start);
        command(r.line);
        // The two callbacks hold references to shown and logged, which die at the end of this
        // pass, so they must be removed before then.
        cmd_services_reset();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(var('A'), r.value);
        // An empty notice stands for no message at all, not for a message with empty text.
        const std::vector<std::string> said =
            r.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.notice};
        EXPECT_EQ(shown, said);
        EXPECT_EQ(logged, said);
    }
}

TEST_F(SlamFlowTest, ConditionTable) {
    slam_state().levels[0].variables[0].set("7");
    struct Row {
        std::string text;
        bool result;
        StatusCode status;
    };
    // Two numbers are compared by value: 10 > 9 is true, though as texts "10" sorts before "9". If
    // one side is not a number both are compared as texts, ignoring case. An empty side equals 0,
    // a malformed number such as 1.2.3 gives a status, and a lone operand other than TRUE or FALSE
    // is a syntax error.
    const std::vector<Row> rows = {
        {"TRUE", true, 0},         {"false", false, 0},      {"%A > 5", true, 0},
        {"%A > 10", false, 0},     {"%A = 7.0", true, 0},    {"%A == -1", false, 0},
        {"%A <> 7", false, 0},     {"%A |= 8", true, 0},     {"%A >= 7", true, 0},
        {"%A <= 6.5", false, 0},   {"abc = ABC", true, 0},   {"abc < abd", true, 0},
        {"10 > 9", true, 0},       {"10 > 9x", false, 0},    // as texts "10" < "9X"
        {" = 0", true, 0},         {"1.2.3 = 1", false, 2064},
        {"%A", false, kSlamBadFlowSyntax},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The odd starting value shows that a successful evaluation writes 0 itself.
        StatusCode st = 99;
        EXPECT_EQ(SLAM_EVAL_CONDITION(r.text, st), r.result);
        EXPECT_EQ(st, r.status);
    }
}

TEST_F(SlamFlowTest, OnErrorAndLevelZero) {
    struct Row {
        std::string line;
        StatusCode status;
        int action;
    };
    // The words are accepted in either case, with ERR or ERROR and an optional THEN. At level 0
    // #IF and #WHILE are refused as script-only, while the closing words report the missing
    // opening one. #GOTO is no flow word and ends as an unrecognized command.
    const std::vector<Row> rows = {
        {"#ON ERR CONTINUE", 0, kSlamActionContinue},
        {"#on error then next", 0, kSlamActionNext},
        {"#ON ERR BREAK", 0, kSlamActionBreak},
        {"#ON ERR stop", 0, kSlamActionStop},
        {"#ON ERR EXIT", 0, kSlamActionExit},
        {"#ON ERR", kSlamBadFlowSyntax, kSlamActionExit},
        {"#ON FAIL STOP", kSlamBadFlowSyntax, kSlamActionExit},
        {"#IF (TRUE)", kSlamOnlyInScript, kSlamActionExit},
        {"#WHILE (TRUE)", kSlamOnlyInScript, kSlamActionExit},
        {"#ENDIF", kSlamIfMissing, kSlamActionExit},
        {"#WEND", kSlamWhileMissing, kSlamActionExit},
        {"#NEXT", kSlamWhileMissing, kSlamActionExit},
        {"#GOTO 3", kSlamUnrecognizedCommand, kSlamActionExit},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // Starting each row from EXIT shows that a refused line leaves the action in force
        // unchanged.
        slam_state().levels[0].error_action = kSlamActionExit;
        command(r.line);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(slam_state().levels[0].error_action, r.action);
    }
    command("#IF (TRUE)");
    EXPECT_EQ(error_text(status), "Command must be inside script file: #IF (TRUE)");
}

// ---- Scripts -------------------------------------------------------------------------------------

TEST_F(SlamFlowTest, NestingTooDeep) {
    write("d1.slm", "@" + std::string("d2") + "\nEXIT\n");
    write("d2.slm", "@" + std::string("d3") + "\n");
    write("d3.slm", "@" + std::string("d4") + "\n");
    write("d4.slm", "QUIT\n");
    // None of the first three scripts gives a command before its call, so this single read opens
    // d1, d2 and d3 and fails on the fourth level. The level stays at 3 because no error action
    // has been applied yet.
    int row = command("@d1");
    EXPECT_EQ(row, -1);
    EXPECT_EQ(status, kSlamNestedTooDeep);
    EXPECT_EQ(slam_state().level, 3);
    EXPECT_EQ(error_text(status), "Command files nested too deeply");
}

TEST_F(SlamFlowTest, CallPassesParametersAndReturns) {
    // The call passes a and b, so %Z becomes a. At the end of inner.slm the reader returns to the
    // line after the call, which gives WAIT.
    write("inner.slm", "#LET %Z = '%1'\nECHO '%2' '%Z'\n");
    const std::string outer = write("outer.slm", "#LET %Y = 5\n@" + std::string("inner") +
                                                     " a b\nWAIT '%Y'\n");
    EXPECT_EQ(run(outer), (Strings{"ECHO", "WAIT"}));
    // The called script's variables were its own.
    EXPECT_EQ(var('Z', 0), "");
}

TEST_F(SlamFlowTest, ScriptIsFoundInSysdata) {
    fs::create_directory(dir / "sys");
    // The call below gives neither directory nor extension; both are supplied by the search.
    std::ofstream(dir / "sys" / "demo.slm") << "ECHO\n";
    drav::testing::EnvGuard env;
    env.set("DRAV$SYSDATA", (dir / "sys").string() + "/");
    EXPECT_EQ(run("demo"), (Strings{"ECHO"}));
}

// A name that does not fit its field is refused rather than cut: cut, it
// would name another script, which would run in its place.
TEST_F(SlamFlowTest, CallNameThatDoesNotFitIsRefused) {
    struct Case {
        std::size_t length;  // of the name without extension
        bool fits;
    };
    // A call names a file spec: with ".slm" at most kSlamItemText characters.
    for (const Case c : {Case{76, true}, Case{77, true}, Case{120, true}, Case{252, true},
                         Case{253, false}, Case{255, false}}) {
        SCOPED_TRACE(c.length);
        // The name is split over a directory and a file so that neither part passes the file
        // system's usual limit of 255. For 76 it is 36 letters, a slash and 39 letters; for 252 it
        // is 200, a slash and 51.
        const std::string sub(std::min<std::size_t>(c.length - 40, 200), 'd');
        fs::create_directories(dir / sub);
        const std::string name = sub + "/" + std::string(c.length - sub.size() - 1, 'k');
        write(name + ".slm", "QUIT\n");
        // What the name field would have kept.
        const std::string cut = (name + ".slm").substr(0, kSlamItemText);
        // A file under the cut name is a decoy: if the reader shortened the name, it would find
        // this script and give EXIT instead of refusing the call.
        if (cut != name + ".slm") write(cut, "EXIT\n");
        if (c.fits) {
            EXPECT_EQ(run(name), (Strings{"QUIT"}));
        } else {
            EXPECT_EQ(command("@" + name), -1);
            EXPECT_EQ(status, 2043);
            EXPECT_EQ(slam_state().level, 0);
        }
    }
}

TEST_F(SlamFlowTest, FullNameThatDoesNotFitIsRefused) {
    // A search directory of 242 characters: with "scriptnamexx.slm" the full
    // name has 258; its first 256 characters name another file.
    const std::string part(120, 'd');
    fs::create_directories(dir / part / part);
    // The path is relative, so its length does not depend on where the temporary directory lies:
    // 120 + 1 + 120 + 1 = 242.
    const std::string place = part + "/" + part + "/";
    std::ofstream(dir / part / part / "scriptnamexx.slm") << "QUIT\n";
    // Dropping the last two of the 258 characters turns ".slm" into ".s", so this decoy would run
    // if the full name were cut.
    std::ofstream(dir / part / part / "scriptnamexx.s") << "EXIT\n";
    drav::testing::EnvGuard env;
    env.set("DRAV$SCRIPTS", place);
    EXPECT_EQ(command("@scriptnamexx"), -1);
    EXPECT_EQ(status, 2043);
    EXPECT_EQ(slam_state().level, 0);
    // The same script under a shorter directory is found.
    fs::create_directory(dir / "s");
    std::ofstream(dir / "s" / "scriptnamexx.slm") << "QUIT\n";
    env.set("DRAV$SCRIPTS", "s/");
    EXPECT_EQ(run("scriptnamexx"), (Strings{"QUIT"}));
}

TEST_F(SlamFlowTest, WhileCountedByInc) {
    const std::string s = write("loop.slm",
                                "#LET %I = 0\n"
                                "#WHILE (%I < 3)\n"
                                "  #INC %I\n"
                                "  ECHO '%I'\n"
                                "#WEND\n"
                                "EXIT\n");
    EXPECT_EQ(run(s), (Strings{"ECHO", "ECHO", "ECHO", "EXIT"}));
}

// Every reader status has its own text; those with an item end with it.
TEST_F(SlamFlowTest, ErrorTextTable) {
    // The item is set by hand, so the texts can be checked without provoking each error.
    slam_state().error_item.set("ITEM");
    const std::vector<std::pair<StatusCode, std::string>> cases = {
        {-256, "More than 10 parameters in input command"},
        {-258, "Unrecognized command"},
        {-259, "Ambiguous command;  please supply more characters"},
        {-260, "Unrecognized qualifier"},
        {-261, "Ambiguous qualifier; please supply more characters"},
        {-262, "Command files nested too deeply"},
        {-263, "Item too long: ITEM"},
        {-265, "Bad flow command syntax: ITEM"},
        {-266, "Command must be inside script file: ITEM"},
        {-267, "Flow nested too deep: ITEM"},
        {-268, "Bad flow structure (#IF missing): ITEM"},
        {-269, "Bad flow structure (#WHILE missing): ITEM"},
        {-270, "Bad flow structure (#ENDIF missing): ITEM"},
        {-271, "Bad flow structure (#WEND missing): ITEM"},
        {-272, "Divide by zero (#LET): ITEM"},
        {-273, "Program variable not defined: ITEM"},
    };
    for (const auto& [st, text] : cases) EXPECT_EQ(error_text(st), text) << st;
    FixedText<256> system;
    // Status -264 is not in the table because its text is the one the system text routine gives;
    // comparing with that call avoids fixing the wording here.
    ERR_SYSTEM_TEXT(-264, system.span());
    EXPECT_EQ(error_text(-264), system.str());
}

// A #WHILE line continued with "&" is read again from its first line.
TEST_F(SlamFlowTest, ContinuedWhileLineIsReadAgainWhole) {
    // The joined condition is %I < 2, true for 0 and 1. Going back only to the second line would
    // read "< 2)" as a command of its own.
    const std::string s = write("cont.slm",
                                "#LET %I = 0\n"
                                "#WHILE (%I &\n"
                                "  < 2)\n"
                                "  #INC %I\n"
                                "  ECHO\n"
                                "#WEND\n"
                                "EXIT\n");
    EXPECT_EQ(run(s), (Strings{"ECHO", "ECHO", "EXIT"}));
}

TEST_F(SlamFlowTest, IfElseChain) {
    // The first condition is false and the second true, so ECHO runs. The third is true as well,
    // but SAVE must not run once a branch has been taken.
    const std::string s = write("if.slm",
                                "#LET %A = 2\n"
                                "#IF (%A = 1)\nLOAD\n"
                                "#ELSEIF (%A = 2)\nECHO\n"
                                "#ELSEIF (%A = 2)\nSAVE\n"
                                "#ELSE\nQUIT\n"
                                "#ENDIF\nEXIT\n");
    EXPECT_EQ(run(s), (Strings{"ECHO", "EXIT"}));
}

TEST_F(SlamFlowTest, NextAndBreakInsideAnIfInALoop) {
    // #NEXT inside an #IF in the loop body: the #IF is closed with the pass.
    const std::string next = write("next.slm",
                                   "#LET %I = 0\n"
                                   "#WHILE (%I < 3)\n"
                                   "#INC %I\n"
                                   "#IF (%I = 2)\n"
                                   "#NEXT\n"
                                   "#ENDIF\n"
                                   "ECHO\n"
                                   "#WEND\nEXIT\n");
    // The pass with %I = 2 skips its ECHO, leaving those of 1 and 3. An #IF left open by #NEXT
    // would make the #IF of the third pass fail as nested too deep.
    EXPECT_EQ(run(next), (Strings{"ECHO", "ECHO", "EXIT"}));
    // The error action break inside an #IF leaves the loop and the #IF.
    const std::string brk = write("break.slm",
                                  "#ON ERR BREAK\n"
                                  "#LET %I = 0\n"
                                  "#WHILE (TRUE)\n"
                                  "#INC %I\n"
                                  "#IF (%I = 2)\n"
                                  "NOSUCHVERB\n"
                                  "#ENDIF\n"
                                  "ECHO\n"
                                  "#WEND\n"
                                  "#IF (TRUE)\nWAIT\n#ENDIF\nEXIT\n");
    // The first pass gives ECHO, the second the unknown verb, and the break goes on after #WEND.
    // WAIT shows that the inner #IF was closed too, since only one may be open at a time.
    EXPECT_EQ(run(brk, 1), (Strings{"ECHO", "!-258", "WAIT", "EXIT"}));
    // A loop inside an #IF: the #IF stays open around it.
    const std::string inside = write("inside.slm",
                                     "#LET %I = 0\n"
                                     "#IF (TRUE)\n"
                                     "#WHILE (%I < 2)\n#INC %I\nECHO\n#WEND\n"
                                     "WAIT\n"
                                     "#ELSE\nQUIT\n#ENDIF\nEXIT\n");
    // After the loop has ended the #IF still counts as taken, so its #ELSE part with QUIT is
    // skipped.
    EXPECT_EQ(run(inside), (Strings{"ECHO", "ECHO", "WAIT", "EXIT"}));
}

TEST_F(SlamFlowTest, ErrorActionMatrix) {
    struct Row {
        std::string action;
        bool in_loop;
        Strings verbs;
    };
    // In the two-pass loop CONTINUE goes on with the line after the error, so ECHO still comes;
    // NEXT drops the rest of the pass, so both passes fail without an ECHO; BREAK leaves after the
    // first failure and reaches EXIT.
    const std::vector<Row> rows = {
        {"CONTINUE", false, {"!-258", "ECHO", "EXIT"}},
        {"NEXT", false, {"!-258"}},   // outside a loop: stop
        {"BREAK", false, {"!-258"}},
        {"STOP", false, {"!-258"}},
        {"EXIT", false, {"!-258"}},
        {"CONTINUE", true, {"!-258", "ECHO", "!-258", "ECHO", "EXIT"}},
        {"NEXT", true, {"!-258", "!-258", "EXIT"}},
        {"BREAK", true, {"!-258", "EXIT"}},
        {"STOP", true, {"!-258"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action + (r.in_loop ? " in a loop" : ""));
        const std::string body = "NOSUCHVERB\nECHO\n";
        const std::string text = "#ON ERR " + r.action + "\n#LET %I = 0\n" +
                                 (r.in_loop ? "#WHILE (%I < 2)\n#INC %I\n" + body + "#WEND\n" : body) +
                                 "EXIT\n";
        // Five failures are allowed, more than any row produces, so the list ends by the error
        // action and not by the helper's limit.
        EXPECT_EQ(run(write("m.slm", text), 5), r.verbs);
        EXPECT_EQ(slam_state().level, 0);
        // The reader starts each row afresh, and its sources are set again after the reset, as in
        // the fixture's SetUp.
        slam_reset();
        slam_set_sources(&src);
    }
}

TEST_F(SlamFlowTest, StopInANestedScriptAppliesTheCallersAction) {
    write("child.slm", "NOSUCHVERB\nQUIT\n");
    const std::string cont = write("parent.slm", "#ON ERR CONTINUE\n@" + std::string("child") + "\nEXIT\n");
    // The child keeps its own default action and is stopped, so QUIT never comes. The error then
    // counts in the parent, whose CONTINUE reads on at EXIT.
    EXPECT_EQ(run(cont, 5), (Strings{"!-258", "EXIT"}));
    // With the default action an error in a called script ends both.
    const std::string stop = write("parent2.slm", "@" + std::string("child") + "\nEXIT\n");
    EXPECT_EQ(run(stop, 5), (Strings{"!-258"}));
    EXPECT_EQ(slam_state().level, 0);
}

TEST_F(SlamFlowTest, SecondIfIsTooDeep) {
    const std::string s = write("deep.slm", "#IF (TRUE)\n#IF (TRUE)\n#ENDIF\n#ENDIF\n");
    // The outer #IF is accepted and the inner one refused, so the limit is one open #IF in a
    // script.
    EXPECT_EQ(run(s), (Strings{"!-267"}));
    EXPECT_EQ(error_text(kSlamFlowTooDeep), "Flow nested too deep: #IF (TRUE)");
}

TEST_F(SlamFlowTest, ChangedFileFailsTheLoop) {
    const std::string s = write("changing.slm",
                                "#WHILE (TRUE)\n"
                                "ECHO\n"
                                "#WEND\n");
    EXPECT_GT(command("@" + s), 0);
    EXPECT_EQ(verb(), "ECHO");
    // The script is rewritten while the reader stands inside its loop. The next read meets #WEND
    // and has to go back to the #WHILE line, whose remembered place no longer belongs to the same
    // text.
    write("changing.slm", "#WHILE (TRUE)\nECHO changed and longer\n#WEND\n");
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(status, kSlamScriptChanged);
}

TEST_F(SlamFlowTest, ChangedCallerFailsTheReturn) {
    write("callee.slm", "ECHO\n");
    const std::string s = write("caller.slm", "@" + std::string("callee") + "\nEXIT\n");
    command("@" + s);
    // The reader must be inside the callee here, with the caller waiting at level 1; otherwise the
    // rewrite below would not test the return.
    ASSERT_EQ(slam_state().level, 2);
    write("caller.slm", "@x\nQUIT\nEXIT and more text\n");
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(status, kSlamScriptChanged);
    // With its caller unusable the reader abandons both scripts instead of resuming at some place
    // in the new text.
    EXPECT_EQ(slam_state().level, 0);
}

TEST_F(SlamFlowTest, FailedCallInsideAScriptReadsOn) {
    const std::string s = write("calls.slm", "#ON ERR CONTINUE\n@nowhere_at_all\nEXIT\n");
    // A call that finds no script fails with status 3 in the calling script, without opening a
    // level, so CONTINUE goes on with the next line.
    EXPECT_EQ(run(s, 2), (Strings{"!3", "EXIT"}));
}

}  // namespace
}  // namespace drav::test
