// Program switches: argument lists to run modes, names, the queued command
// line and the syntax errors; the switch finder's own rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/args.h"
#include "shell/main_fixture.h"
#include "sim/sim_instrument.h"
#include "support/test_env.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

// Takes the place of a command line: args[0] is the program's own name or path, as in main. The
// pointers are good only while args lives, yet many tests pass a temporary and call
// program_arguments() on a later line, so they rely on args_store keeping its own copies of the
// texts.
void store(const Strings& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    args_store(static_cast<int>(argv.size()), argv.data());
}

// The queued command line, or "" when none is queued.
std::string queued_line() {
    // Checked first so that SLAM_READ_LINE is not called with nothing queued.
    if (!slam_queue_pending()) return {};
    // Room for the longest line the tests expect back: "@" and a 252-character path, a space, a
    // 205-character name and " 7", 461 characters in all.
    FixedText<512> line;
    int kind = 0;
    StatusCode status = 0;
    SLAM_READ_LINE(line.span(), kind, status);
    return line.str();
}

// The switches of "drav" and args read from a fresh start: whether they were
// taken; err receives what was written on the standard error.
bool read_fresh(const Strings& args, std::string& err) {
    // Supplies argument 0, so that the first of args is read as a real argument and not as the
    // program name.
    Strings all = {"drav"};
    all.insert(all.end(), args.begin(), args.end());
    store(all);
    // The tables call this many times within one test. Without both resets the exit status or
    // queued line of one case would still be there when the next is checked.
    main_program_reset();
    slam_reset();
    ::testing::internal::CaptureStderr();
    const bool ok = main_read_switches(program_arguments());
    // Also ends the capture. Google Test allows one capture of the standard error at a time, so
    // this must run before the next call of read_fresh.
    err = ::testing::internal::GetCapturedStderr();
    return ok;
}

// An absolute path of length characters ending in tail.
std::string long_path(std::size_t length, const std::string& tail) {
    // The tail, "/data/" (6 characters) and one more slash are taken off length and the rest is
    // filled with 'd'. For long_path(256, "s.slm") that is 256 - 6 - 5 - 1 = 244 of them. length
    // must be at least tail.size() + 7, or the unsigned subtraction wraps round.
    std::string path = "/data/";
    path += std::string(length - path.size() - tail.size() - 1, 'd');
    return path + "/" + tail;
}

// One argument list and the state it must leave. The defaults are the state after no switches at
// all, so a case names just what its switches change. The cases use designated initializers, which
// must follow the order of the fields here: a new field has to be placed with that in mind.
struct SwitchCase {
    const char* name = "";
    Strings args{};  // after argument 0
    // When false, the fields below are not compared; the case checks just the syntax message.
    bool ok = true;
    std::int32_t mode = 0;
    // A switched-off instrument is -1 and not 1, unlike mode, which becomes 1.
    std::int32_t no_gonio = 0;
    std::int32_t no_det = 0;
    std::string config = "drav._sc";
    std::string queued{};
    // -1 stands for no position given, and it is also what a negative value ends as: /X=-5 and
    // /X=-32768 both leave -1.
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::string dflt{};
    std::string project{};
    bool no_read = false;
    bool no_project = false;
    std::int32_t level = 1;
};

// The body of the table test does no reset of its own, unlike read_fresh, so each case depends on
// the fixture for a fresh start.
class SwitchTable : public MainTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTable, ArgumentsGiveRunModesAndNames) {
    const SwitchCase& c = GetParam();
    // The path holds "/nodi/" on purpose: argument 0 must not be searched for switches. The case
    // None would find no_goniometer at -1 if it were.
    Strings all = {"/home/user/nodi/drav/bin/drav"};  // an absolute program path
    all.insert(all.end(), c.args.begin(), c.args.end());
    store(all);
    testing::ConsoleCapture console;
    // A wrong result ends the case here, since the state checked below would mean nothing.
    ASSERT_EQ(main_read_switches(program_arguments()), c.ok);
    if (!c.ok) {
        EXPECT_NE(console.text().find("Command syntax error."), std::string::npos);
        return;
    }
    const RunModeFlags& f = run_mode_flags();
    const MainProgramState& m = main_program_state();
    EXPECT_EQ(f.command_mode, c.mode);
    EXPECT_EQ(f.no_goniometer, c.no_gonio);
    EXPECT_EQ(f.no_detector, c.no_det);
    // No case has a field for this one: it must stay 0 whatever switches are accepted.
    EXPECT_EQ(f.reserved, 0);
    EXPECT_EQ(m.config_file.str(), c.config);
    EXPECT_EQ(m.default_file.str(), c.dflt);
    EXPECT_EQ(m.project.str(), c.project);
    EXPECT_EQ(m.no_read, c.no_read);
    EXPECT_EQ(m.no_project, c.no_project);
    EXPECT_EQ(m.window_x, c.x);
    EXPECT_EQ(m.window_y, c.y);
    EXPECT_EQ(APP_GET_USER_LEVEL(), c.level);
    // Compared even when the case queues nothing: queued_line then gives "", so a line queued by
    // mistake fails the case.
    EXPECT_EQ(queued_line(), c.queued);
}

// In "/com=@demo", "5", "/nodi" the value and the plain word after it are joined by a space to
// "@demo 5", while "/nodi" is taken out as a switch. A slash inside a plain word, as in
// "data/x/nodi", starts no switch. Positions are rounded, so 12.6 gives 13. The function at the
// end turns each name into part of the test's name, so names must be unique and hold letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTable,
    ::testing::Values(
        SwitchCase{.name = "None", .args = {}},
        SwitchCase{.name = "ComQueuesItsValueAndFollowingItems",
                   .args = {"/com=@demo", "5", "/nodi"},
                   .mode = 1,
                   .no_gonio = -1,
                   .queued = "@demo 5"},
        SwitchCase{.name = "ComAlone", .args = {"/COM"}, .mode = 1},
        SwitchCase{.name = "ComExit", .args = {"/COM=EXIT"}, .mode = 1, .queued = "EXIT"},
        SwitchCase{.name = "BothInstrumentsOff", .args = {"/NODI", "/NODE"}, .no_gonio = -1,
                   .no_det = -1},
        SwitchCase{.name = "TwoSwitchesInOneArgument", .args = {"/nodi/node"}, .no_gonio = -1,
                   .no_det = -1},
        SwitchCase{.name = "ConfigAlone", .args = {"/CONFIG"}, .ok = false},
        SwitchCase{.name = "ConfigWithoutValue", .args = {"/CONFIG=", "my._sc"}, .ok = false},
        SwitchCase{.name = "ConfigColon", .args = {"/CONFIG:my._sc"}, .config = "my._sc"},
        SwitchCase{.name = "ConAbbreviated", .args = {"/CON=x"}, .config = "x"},
        // A value holding a path is the switch's own: its "/nodi/" sets nothing.
        SwitchCase{.name = "AbsolutePathValue", .args = {"/CONFIG=/data/nodi/node/my._sc"},
                   .config = "/data/nodi/node/my._sc"},
        SwitchCase{.name = "WindowPosition", .args = {"/X=-5", "/Y=12.6"}, .x = -1, .y = 13},
        SwitchCase{.name = "WindowPositionColon", .args = {"/X:40"}, .x = 40},
        SwitchCase{.name = "WindowPositionAtTheEnds", .args = {"/X=-32768", "/Y=32767"}, .x = -1, .y = 32767},
        SwitchCase{.name = "DefaultAndProject",
                   .args = {"/DEFAULT=def._sc", "/NOR", "/NOP", "/PROJECT=ylid0001"},
                   .dflt = "def._sc",
                   .project = "ylid0001",
                   .no_read = true,
                   .no_project = true},
        SwitchCase{.name = "DefaultAlone", .args = {"/DEFAULT"}, .ok = false},
        SwitchCase{.name = "ProjectAlone", .args = {"/PROJECT"}, .ok = false},
        SwitchCase{.name = "LevelTwo", .args = {"/LEVEL2"}, .level = 2},
        SwitchCase{.name = "LevelThreeWithoutService", .args = {"/LEVEL3"}},
        SwitchCase{.name = "PlainArgumentsAreNoSwitches",
                   .args = {"/COM=@s", "nodi", "data/x/nodi"},
                   .mode = 1,
                   .queued = "@s nodi data/x/nodi"},
        // Names as long as a file name may be arrive whole.
        SwitchCase{.name = "ComScriptAtALongPath",
                   .args = {"/COM=@" + long_path(256, "s.slm")},
                   .mode = 1,
                   .queued = "@" + long_path(256, "s.slm")},
        SwitchCase{.name = "ComScriptAtALongPathWithItems",
                   .args = {"/COM=@" + long_path(252, "s"), std::string(200, 'a') + ".mfrm", "7"},
                   .mode = 1,
                   .queued = "@" + long_path(252, "s") + " " + std::string(200, 'a') + ".mfrm 7"},
        SwitchCase{.name = "ConfigAtALongPath", .args = {"/CONFIG=" + long_path(256, "c._sc")},
                   .config = long_path(256, "c._sc")},
        SwitchCase{.name = "DefaultAtALongPath", .args = {"/DEF=" + long_path(133, "d._sc")},
                   .dflt = long_path(133, "d._sc")},
        SwitchCase{.name = "ProjectAsLongAsItsField", .args = {"/PROJECT=" + std::string(128, 'p')},
                   .project = std::string(128, 'p')}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST_F(MainTest, LevelThreeNeedsAServiceInstallation) {
    testing::EnvGuard env;
    // The same /LEVEL3 without this variable leaves the level at 1, as the case
    // LevelThreeWithoutService of the table shows.
    env.set("TEKO_SERVICE", "1");
    store({"drav", "/LEVEL3"});
    ASSERT_TRUE(main_read_switches(program_arguments()));
    EXPECT_EQ(APP_GET_USER_LEVEL(), 3);
}

TEST_F(MainTest, PortsAndTekoOn) {
    testing::EnvGuard env;
    env.set("TEKO_ON", "1");
    // Port numbers are rounded to whole ones: 4.4 becomes 4.
    store({"drav", "/PORT=3", "/TCPORT=4.4"});
    ASSERT_TRUE(main_read_switches(program_arguments()));
    EXPECT_EQ(sim_instrument().controller_port, 3);
    EXPECT_EQ(sim_instrument().temperature_port, 4);
    EXPECT_EQ(main_program_state().script_error_override, 1.0F);
    // Read again with the same arguments and no reset between, so the 1.0 of the first read has to
    // be overwritten. The text "yes" gives 0, not 1.
    env.set("TEKO_ON", "yes");
    ASSERT_TRUE(main_read_switches(program_arguments()));
    EXPECT_EQ(main_program_state().script_error_override, 0.0F);
}

// A switch the program does not know, and a word that is no switch, are
// refused, named on the standard error with the switches the program
// knows, before anything is queued; known switches may be abbreviated as
// the finder reads them, and plain words belong to the /COM= command line
// they follow.
TEST_F(MainTest, UnknownSwitchesAndStrayWordsAreRefused) {
    const std::string stray = " (not a switch): the program did not start";
    // Each refusal is the whole first line expected. With "/nodi/bogus=3" just the unknown part is
    // named, without its value. "/NOD" is too short for /NODI and refused, while "/NODIFF" is
    // accepted. A switch after /COM= ends its items, so "late" after "/NODI" is a stray word. The
    // ports are tried at both ends: 1 and 255 pass, 0 and 256 do not.
    const struct {
        Strings args;
        std::string refusal;  // "" when accepted
    } cases[] = {
        {{"/BOGUS", "/COM=@s"}, "Unknown switch /BOGUS: the program did not start"},
        {{"/COM=@s", "/nodi/bogus=3"}, "Unknown switch /bogus: the program did not start"},
        {{"/NOD"}, "Unknown switch /NOD: the program did not start"},
        {{"/COM=@s", "x", "/OUT=y"}, "Unknown switch /OUT: the program did not start"},
        {{"/COMMAND=@s", "/NODIFF", "/node", "/config=a._sc", "/Y:3", "/LEVEL3", "/lock"}, ""},
        {{"/COM=@sub/outer /BOGUS"}, ""},  // the value runs to the end of its argument
        {{"/COM=@s", "1", "two", "/NODI"}, ""},  // the script's parameters
        {{"plain", "-BOGUS"}, "Unknown argument plain" + stray},
        {{"foo", "/COM=@q"}, "Unknown argument foo" + stray},
        {{"--help", "/COM=@q"}, "Unknown argument --help" + stray},
        {{"-x"}, "Unknown argument -x" + stray},
        {{"/COM=@q", "/NODI", "late"}, "Unknown argument late" + stray},
        {{"/COM", "@q"}, "Unknown argument @q" + stray},  // /COM without a value takes no line
        // A value a numeric switch cannot hold: the switch and why.
        {{"/X=abc", "/COM=@q"}, "Switch /X=abc: not a number; a whole number from -32768 to 32767: the program did not start"},
        {{"/Y=-99999"}, "Switch /Y=-99999: outside -32768 to 32767: the program did not start"},
        {{"/X=5e9"}, "Switch /X=5e9: outside -32768 to 32767: the program did not start"},
        {{"/Y=nan"}, "Switch /Y=nan: not a number; a whole number from -32768 to 32767: the program did not start"},
        {{"/PORT=abc"}, "Switch /PORT=abc: not a number; a whole number from 1 to 255: the program did not start"},
        {{"/TCPORT=0"}, "Switch /TCPORT=0: outside 1 to 255: the program did not start"},
        {{"/PORT=256"}, "Switch /PORT=256: outside 1 to 255: the program did not start"},
        {{"/TCPORT"}, "Switch /TCPORT needs a value, a whole number from 1 to 255: the program did not start"},
        {{"/PORT=1", "/TCPORT=255", "/X=-5", "/Y=12.6"}, ""},
        // A switch that takes no value, given one.
        {{"/NODI=5", "/COM=@q"}, "Switch /NODI=5: the switch takes no value: the program did not start"},
        {{"/LOCK=no"}, "Switch /LOCK=no: the switch takes no value: the program did not start"},
    };
    for (const auto& c : cases) {
        std::string err;
        const bool ok = read_fresh(c.args, err);
        // Names the case in a failure message; front() needs every case of this table to have at
        // least one argument.
        const std::string what = c.args.front();
        // An accepted list must also be silent: one word on the standard error fails it.
        if (c.refusal.empty()) {
            EXPECT_TRUE(ok) << what;
            EXPECT_EQ(err, "") << what;
            continue;
        }
        EXPECT_FALSE(ok) << what;
        // Just the first line is compared. Without a line break find gives npos and substr keeps
        // the whole text.
        EXPECT_EQ(err.substr(0, err.find('\n')), c.refusal) << what;
        // The leading line break makes sure that the list of switches starts a line of its own
        // after the refusal.
        EXPECT_NE(err.find("\nSwitches: /COM=command /NODI /NODE /CONFIG=file "), std::string::npos) << err;
        EXPECT_EQ(main_program_state().exit_status, 1) << what;
        // Several refused lists hold a good /COM=@s or /COM=@q, some of them ahead of the fault.
        // Nothing may be queued even so, which means the whole list has to be checked before the
        // command is taken.
        EXPECT_FALSE(slam_queue_pending()) << what;
    }
}

// An unattended run (no display) reads commands only from its command line:
// without one it is refused at once rather than wait for a menu pick or a
// typed line nobody gives.  With a display the same arguments start.
TEST_F(MainTest, AnUnattendedRunWithoutACommandLineIsRefused) {
    const struct {
        Strings args;
        const char* service;  // DRAV$INSTRUMENT_SERVICE, or none
        // Holds for the unattended pass alone; in the pass with a display every case must start.
        bool refused;
    } cases[] = {
        {{}, nullptr, true},
        {{"/COM"}, nullptr, true},
        {{"/NODI", "/NODE"}, nullptr, true},
        {{"/COM=@s"}, nullptr, false},
        {{"/COM=ECHO", "hello"}, nullptr, false},
        // The instrument service sends the commands.
        {{"/COM"}, "unix:/tmp/drav-no-such.sock", false},
        {{"/COM"}, "foo:bar", true},
        {{"/COM"}, "bogus", true},
        {{}, "bogus", true},
    };
    // Both passes use the same cases, so the unattended setting is the one thing that can make the
    // difference.
    for (const bool unattended : {true, false}) {
        ui_set_unattended(unattended);
        for (const auto& c : cases) {
            // The check for an empty list comes before front(), which is undefined on an empty
            // vector; two of the cases have no arguments.
            SCOPED_TRACE(std::to_string(c.args.size()) + (c.args.empty() ? "" : " " + c.args.front()) +
                         (c.service ? std::string(" service ") + c.service : "") +
                         (unattended ? ", unattended" : ", with a display"));
            // Set or removed for every case, so that neither the case before nor the environment
            // the tests were started in decides the result.
            if (c.service)
                ::setenv("DRAV_INSTRUMENT_SERVICE", c.service, 1);
            else
                ::unsetenv("DRAV_INSTRUMENT_SERVICE");
            std::string err;
            const bool ok = read_fresh(c.args, err);
            ::unsetenv("DRAV_INSTRUMENT_SERVICE");
            // With a display even the service "bogus" must give no message at all.
            if (!unattended || !c.refused) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(err, "");
                continue;
            }
            EXPECT_FALSE(ok);
            // An address given that is none is named first.
            const std::string fault =
                c.service ? "DRAV$INSTRUMENT_SERVICE \"" + std::string(c.service) + "\" is no service address (" : "";
            // Without a service fault is empty and this compares "" with "", so it checks
            // something only for the cases with a bad address. The message writes the variable
            // with "$", while the environment name set above has "_".
            EXPECT_EQ(err.substr(0, fault.size()), fault) << err;
            // The reason for the refusal has to come last, after the fault of the address if there
            // is one.
            EXPECT_TRUE(err.ends_with(std::string(kUnattendedNeedsScript) + "\n")) << err;
            EXPECT_EQ(err.find("goes on without it"), std::string::npos) << err;
            EXPECT_EQ(main_program_state().exit_status, 1);
        }
    }
    // The setting would carry over into later tests. The checks in the loop are EXPECT and not
    // ASSERT, so a failure does not return before this line.
    ui_set_unattended(false);
}

// A value or argument longer than the program holds is refused with its
// limit named, before anything runs; it is never taken cut.
TEST_F(MainTest, AValueLongerThanItsFieldIsRefusedWithTheLimit) {
    // Each case fills one of the two texts, which also decides where it is looked for. The lengths
    // are mostly one too many: 257 for 256, 129 for 128, and "/COM=@" with 506 characters makes
    // 512 for 511. In the last case each argument fits, but the joined line has 1 + 300 + 1 + 250
    // = 552 characters.
    const struct {
        Strings args;
        std::string console{};  // the syntax message, or
        std::string error{};    // the line on the standard error
    } cases[] = {
        {{"/CONFIG=" + long_path(257, "c._sc")}, "/CONFIG=filename:   longer than 256 characters"},
        {{"/DEF=" + long_path(300, "d._sc")}, "/DEFAULT=filename:   longer than 256 characters"},
        {{"/PROJECT=" + std::string(129, 'p')}, "/PROJECT=projname:   longer than 128 characters"},
        {{"/COM=@" + long_path(506, "s")}, "", "Argument longer than 511 characters (/COM=@/data/"},
        {{"/COM=@" + long_path(300, "s"), std::string(250, 'a')}, "",
         "/COM command line longer than 511 characters: the program did not start"},
    };
    for (const auto& c : cases) {
        // Starts before the switches are read and is made anew for each case, so text() holds the
        // messages of this case alone.
        testing::ConsoleCapture console;
        std::string err;
        const bool ok = read_fresh(c.args, err);
        // Cut to 12 characters to keep hundreds of filler letters out of the failure messages.
        const std::string what = c.args.front().substr(0, 12);
        EXPECT_FALSE(ok) << what;
        EXPECT_FALSE(slam_queue_pending()) << what;
        if (!c.console.empty()) {
            // The search may match at position 0 only, so the text must begin with the message,
            // and the line must end right after it. /DEF is reported under its full name,
            // /DEFAULT.
            EXPECT_EQ(console.text().rfind(c.console + "\r\n", 0), 0U) << console.text();
        } else {
            EXPECT_NE(err.find(c.error), std::string::npos) << err << console.text();
            EXPECT_EQ(main_program_state().exit_status, 1) << what;
        }
    }
}

TEST_F(MainTest, ConfigSyntaxMessage) {
    store({"drav", "/CONFIG"});
    testing::ConsoleCapture console;
    ASSERT_FALSE(main_read_switches(program_arguments()));
    // The whole output is compared: the message, then the faulty argument on a second line after
    // five spaces.
    EXPECT_EQ(console.text(), "/CONFIG=filename:   Command syntax error.\r\n     /CONFIG\r\n");
}

TEST_F(MainTest, DashSwitchCharacter) {
    testing::EnvGuard env;
    env.set("TEKO_SWCHAR", "-");
    // Comes after the variable is set and before the arguments are stored, so that they are
    // handled under the new switch character.
    args_reset();
    // Three dashes here could mislead: "-0.4" is a value, "-5" a number that belongs to the -COM=
    // line, and the one in "my-file._sc" is part of a name. The slashes of argument 0 are plain
    // characters now.
    store({"/usr/bin/drav", "-NODI", "-Y=-0.4", "-COM=@s", "-5", "-config=my-file._sc"});
    ASSERT_TRUE(main_read_switches(program_arguments()));
    EXPECT_EQ(run_mode_flags().no_goniometer, -1);
    // -0.4 gives 0 and not the -1 that a negative position such as -5 ends as, so the value is
    // rounded before its sign is judged.
    EXPECT_EQ(main_program_state().window_y, 0);
    EXPECT_EQ(main_program_state().config_file.str(), "my-file._sc");
    EXPECT_EQ(queued_line(), "@s -5");

    // "-5" is a number, so a positional item.
    FixedText<80> value;
    float number = 0.0F;
    std::int32_t is_number = 0;
    StatusCode status = 0;
    // "$1" asks for the first item after the program name that is no switch; -NODI, -Y= and -COM=
    // are passed over.
    ASSERT_EQ(ARGS_FIND_SWITCH(program_arguments(), "$1", value.span(), number, is_number, status), 1);
    EXPECT_EQ(value.str(), "-5");
    EXPECT_EQ(is_number, 1);
    EXPECT_EQ(number, -5.0F);
}

TEST_F(MainTest, FindSwitchOutputs) {
    store({"/opt/drav", "first", "/PORT=2", "7", "/NAME"});
    const ArgumentList& a = program_arguments();
    FixedText<80> value;
    float number = 0.0F;
    std::int32_t is_number = 0;
    StatusCode status = 0;
    ASSERT_EQ(ARGS_FIND_SWITCH(a, "$0", value.span(), number, is_number, status), 1);
    EXPECT_EQ(value.str(), "/opt/drav");
    // Switches are not counted: "first" is item 1, /PORT=2 is skipped and "7" is item 2.
    ASSERT_EQ(ARGS_FIND_SWITCH(a, "$2", value.span(), number, is_number, status), 1);
    EXPECT_EQ(value.str(), "7");
    // An item number past the end is simply not found, with status 0. An item that is no number,
    // as "$x" below, gives status 2064, and a missing switch gives -2.
    EXPECT_EQ(ARGS_FIND_SWITCH(a, "$3", value.span(), number, is_number, status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ARGS_FIND_SWITCH(a, "$x", value.span(), number, is_number, status), 0);
    EXPECT_EQ(status, 2064);
    // The search ignores case and accepts a trailing "=" in the name. The value comes back both as
    // text and as a number.
    ASSERT_EQ(ARGS_FIND_SWITCH(a, "/port=", value.span(), number, is_number, status), 1);
    EXPECT_EQ(value.str(), "2");
    EXPECT_EQ(number, 2.0F);
    // Without "=" or ":" the value is the switch itself.
    ASSERT_EQ(ARGS_FIND_SWITCH(a, "/NAME", value.span(), number, is_number, status), 1);
    EXPECT_EQ(value.str(), "/NAME");
    EXPECT_EQ(is_number, 0);
    // The program path begins with "/opt", but argument 0 is not searched for switches.
    EXPECT_EQ(ARGS_FIND_SWITCH(a, "/OPT", value.span(), number, is_number, status), 0);
    EXPECT_EQ(status, -2);
    // The name must be given with its switch character, although /NAME is among the arguments.
    EXPECT_EQ(ARGS_FIND_SWITCH(a, "NAME", value.span(), number, is_number, status), 0);
    EXPECT_EQ(status, -2);
}

// Positions count from 1, and 0 means none found. In "x=-5 -y" the dash of the number is passed
// over and the one at position 6 is found. A dash right after a colon does not count either, but
// one at the very end of the text does.
TEST(ArgsLocateSwitch, DashRules) {
    struct Case {
        std::string text;
        char c;
        int position;
    };
    const Case cases[] = {
        {"a/b/c", '/', 2},   {"abc", '/', 0},      {"x=-5 -y", '-', 6},
        {"a:-b", '-', 0},    {"-5 -a", '-', 4},    {"ab-", '-', 3},
    };
    for (const Case& c : cases) EXPECT_EQ(ARGS_LOCATE_SWITCH(c.text, c.c), c.position) << c.text;
}

TEST_F(MainTest, ArgumentLineJoinsAndCuts) {
    // The empty argument must leave no trace, not even a second space between its neighbours.
    store({"/opt/drav", "/COM=x", "", "two"});
    FixedText<256> line;
    ARGS_GET_LINE(line.span());
    EXPECT_EQ(line.str(), "/opt/drav /COM=x two");
    // "p", a space, 200 letters and another space take 203 of the 256 characters, which leaves
    // room for 53 of the 200 'b'.
    store({"p", std::string(200, 'a'), std::string(200, 'b')});
    ARGS_GET_LINE(line.span());
    // Each argument is kept whole; the line ends at 256.
    EXPECT_EQ(line.str(), "p " + std::string(200, 'a') + " " + std::string(53, 'b'));
}

}  // namespace
}  // namespace drav::test
