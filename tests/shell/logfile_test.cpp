// The log file, the script recording and the LOGFILE verb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/clock.h"
#include "settings/cfgstore.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/logfile_cmd.h"
#include "shell/main_state.h"
#include "shell/params.h"
#include "slam_fixture.h"
#include "support/iopen.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "os/file_replace.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

// Runs each test in a temporary directory of its own, made the current one, so that relative names
// such as one._lg land there. A test hands a LOGFILE line to logfile(), writes texts with
// LOG_WRITE or LOG_SCRIPT_WRITE, and compares the files on disk and the log's records with what it
// expects. The records, services and hooks are shared by the whole process, so SetUp and TearDown
// both reset them. Where a test reads back lines it wrote, it first closes the log or turns it
// off, because buffered text need not be on disk before that.
class LogfileTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        iopen_reset();
        log_reset();
        log_services_reset();
        logfile_option_menu_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        time_text_state_reset();
        // The lambda reads connected at each call, so a test can connect or drop the remote client
        // halfway through.
        log_services().net_is_connected = [this] { return connected ? 1 : 0; };
        // Keeps only the first length characters of the view, and returns length as a send that
        // took the whole line would.
        log_services().net_send_line = [this](std::int32_t length, TextIn text) {
            sent.emplace_back(text.substr(0, static_cast<std::size_t>(length)));
            return length;
        };
        // mkdtemp writes the final name over the X's, so it needs a writable string. If it fails,
        // the ASSERT ends SetUp before the current directory is changed.
        std::string pattern = (fs::temp_directory_path() / "logfile_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        old_dir = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        log_reset();
        // The service and hook lambdas capture this fixture or locals of a test body, so they have
        // to be dropped before anything can call them after the test.
        log_services_reset();
        logfile_option_menu_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        // The break flag is shared too, and the menu test raises it.
        BRK_SET(0);
        iopen_reset();
        SlamTest::TearDown();
        // Leaves the temporary directory before deleting it. The error code form of remove_all
        // keeps a failed clean-up from throwing.
        fs::current_path(old_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Parses the line with command(), then runs the verb and returns its status, 0 for success. A
    // line that does not parse is noted by EXPECT_GT without stopping, so the verb still runs
    // after it.
    StatusCode logfile(const std::string& line) {
        EXPECT_GT(command(line), 0) << line;
        std::int32_t mode = 1;
        return LOGFILE_MENU(mode);
    }
    // A step: "LOGFILE ..." runs the verb, "w:text" LOG_WRITE, "s:text"
    // LOG_SCRIPT_WRITE.
    void step(const std::string& s) {
        // rfind with position 0 tests for a prefix only. The text after it is passed on unchanged,
        // so "w:   " writes three blanks.
        if (s.rfind("w:", 0) == 0) {
            EXPECT_EQ(LOG_WRITE(s.substr(2), 0), 0);
        } else if (s.rfind("s:", 0) == 0) {
            EXPECT_EQ(LOG_SCRIPT_WRITE(s.substr(2)), 0);
        } else {
            EXPECT_EQ(logfile(s), 0) << s;
        }
    }
    // Read in binary, so line ends are compared as stored. A file that is missing gives "" just as
    // an empty one does, so an expected "" does not prove that the file exists.
    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk on
    // return. An existing file is overwritten.
    static void write_file(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    fs::path dir;
    fs::path old_dir;
    bool connected = false;
    // The lines passed to net_send_line, in order.
    std::vector<std::string> sent;
};

struct StateCase {
    const char* name;
    const char* existing_log;  // one._lg before the steps (nullptr: none)
    std::vector<std::string> steps;
    // With nullptr here, frame._lg is checked instead.
    const char* log;     // one._lg afterwards
    const char* script;  // rec.slm afterwards (nullptr: not made)
    // Both flags are the state after the last step, before the files are closed.
    bool log_on;
    bool script_on;
};

TEST_F(LogfileTest, StateMachine) {
    // A toggle is recorded as the state it leads to: with the log on after /NEW, the first
    // /LTOGGLE goes into rec.slm as LOGFILE /OFF and the second as LOGFILE /ON. In the script off
    // case, LOGFILE /NEW one runs while recording is off and so is absent from rec.slm, while s:C
    // comes after /STOGGLE and is kept.
    const std::vector<StateCase> cases = {
        {"new writes, off stops, on continues", nullptr,
         {"LOGFILE /NEW one", "w:a", "LOGFILE /OFF", "w:b", "LOGFILE /ON", "w:c"}, "a\nc\n",
         nullptr, true, false},
        {"new replaces an existing file", "old\n", {"LOGFILE /NEW one", "w:a"}, "a\n", nullptr,
         true, false},
        {"append keeps an existing file", "old\n", {"LOGFILE /NEW one /APPEND", "w:a"},
         "old\na\n", nullptr, true, false},
        {"on without an open file appends to the block's file", "old\n",
         {"LOGFILE /ON", "w:a"}, nullptr, nullptr, true, false},
        {"toggle twice returns to on", nullptr,
         {"LOGFILE /NEW one", "LOGFILE /LTOGGLE", "w:b", "LOGFILE /LTOGGLE", "w:c"}, "c\n",
         nullptr, true, false},
        {"toggles are recorded in the script", nullptr,
         {"LOGFILE /SCRNEW rec", "LOGFILE /NEW one", "LOGFILE /LTOGGLE", "LOGFILE /LTOGGLE",
          "s:ZOOM 2"},
         "", "LOGFILE /NEW one\nLOGFILE /OFF\nLOGFILE /ON\nZOOM 2\n", true, true},
        {"script off writes nothing and records nothing", nullptr,
         {"LOGFILE /SCRNEW rec", "s:A", "LOGFILE /SCROFF", "s:B", "LOGFILE /NEW one",
          "LOGFILE /STOGGLE", "s:C"},
         "", "A\nC\n", true, true},
        {"blank texts write one blank", nullptr, {"LOGFILE /NEW one", "w:   ", "w:x   "},
         " \nx\n", nullptr, true, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_reset();
        std::error_code ec;
        // Files left by the case before would otherwise be taken for this one's results.
        fs::remove("one._lg", ec);
        fs::remove("frame._lg", ec);
        fs::remove("rec.slm", ec);
        // Written under both names, since a case either names one or falls back on frame._lg.
        if (c.existing_log != nullptr) {
            write_file("one._lg", c.existing_log);
            write_file("frame._lg", c.existing_log);
        }
        for (const std::string& s : c.steps) step(s);
        // Checked before the closes below, so that the flags are those the steps left.
        EXPECT_EQ(LOG_IS_ON(), c.log_on);
        EXPECT_EQ(LOG_SCRIPT_IS_ON(), c.script_on);
        LOG_CLOSE();
        LOG_SCRIPT_CLOSE();
        if (c.log != nullptr) {
            EXPECT_EQ(contents("one._lg"), c.log);
        } else {
            // Builds a string from existing_log, so a case with a null log must give an existing
            // one and write just "a".
            EXPECT_EQ(contents("frame._lg"), std::string(c.existing_log) + "a\n");
        }
        if (c.script != nullptr) {
            EXPECT_EQ(contents("rec.slm"), c.script);
        }
    }
}

TEST_F(LogfileTest, OffFlushesAndKeepsTheFileOpen) {
    EXPECT_EQ(logfile("LOGFILE /NEW one"), 0);
    LOG_WRITE("kept", 0);
    // /OFF pauses the log but does not close it: the text must be on disk at once, while the unit
    // stays above 0.
    EXPECT_EQ(logfile("LOGFILE /OFF"), 0);
    EXPECT_EQ(contents("one._lg"), "kept\n");
    EXPECT_GT(log_file_record().unit, 0);
    EXPECT_FALSE(LOG_IS_ON());
}

TEST_F(LogfileTest, AFailingOpenLeavesTheRecordClosedAndOff) {
    const StatusCode status = logfile("LOGFILE /NEW nodir\\sub\\one");
    EXPECT_NE(status, 0);
    EXPECT_EQ(log_file_record().unit, -1);
    EXPECT_EQ(log_file_record().on, 0);
    // The record keeps the same status that the verb returned, so the cause can still be looked up
    // later.
    EXPECT_EQ(log_file_record().status, status);
    EXPECT_FALSE(LOG_IS_ON());
}

// A new log in a folder that is not there names the first folder missing
// on the way, for the log file and the script recording alike.
TEST_F(LogfileTest, ANewLogInAMissingFolderNamesTheFolder) {
    fs::create_directory("here");
    const std::string here = (dir / "here").string();
    // Only "here" exists, so here/nosuch/deeper/one must be reported as here/nosuch, the first
    // gap, and not as the deeper folder.
    const struct {
        const char* line;
        std::string folder;
    } cases[] = {
        {"LOGFILE /NEW \"here/nosuch/one\"", here + "/nosuch"},
        {"LOGFILE /NEW \"here/nosuch/deeper/one\"", here + "/nosuch"},
        {"LOGFILE /SCRNEW \"nosuch/rec\"", (dir / "nosuch").string()},
    };
    for (const auto& c : cases) {
        // The pending text outlives a command, so it is cleared to make sure the message comes
        // from this case.
        pending_error_text_reset();
        EXPECT_EQ(logfile(c.line), -1) << c.line;
        EXPECT_EQ(pending_error_text().str(), "Folder " + c.folder + " does not exist") << c.line;
    }
    EXPECT_FALSE(LOG_IS_ON());
    EXPECT_FALSE(LOG_SCRIPT_IS_ON());
    pending_error_text_reset();
    EXPECT_EQ(logfile("LOGFILE /NEW \"here/one\""), 0);
    EXPECT_EQ(pending_error_text().str(), "");
}

TEST_F(LogfileTest, ANewLogThatCannotBeMadeKeepsTheOldOne) {
    // A directory where the new log's temporary would go makes it fail.
    write_file("one._lg", "old entries\n");
    fs::create_directory("one._lg" + os_temp_suffix());
    EXPECT_NE(logfile("LOGFILE /NEW one"), 0);
    EXPECT_EQ(contents("one._lg"), "old entries\n");
    EXPECT_FALSE(LOG_IS_ON());
}

TEST_F(LogfileTest, ACancelledDialogChangesNothing) {
    EXPECT_EQ(logfile("LOGFILE /NEW one"), 0);
    // The hook's -1 stands for a cancelled dialog; the menu test returns -2 to go on with the
    // values it filled in.
    param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    EXPECT_GT(command("LOGFILE /NEW"), 0);
    // Called directly to see the cancel status itself. The log opened before must stay on, under
    // its old name.
    EXPECT_EQ(LOGFILE_NEW(0), 1029);
    EXPECT_TRUE(LOG_IS_ON());
    EXPECT_EQ(log_file_record().params.values[0].str(), "one");
}

TEST_F(LogfileTest, DatedLineLayout) {
    // The clock counts microseconds, hence the factor of a million on the seconds. A fixed time
    // makes the stamp predictable.
    VirtualClock clock(1709647629LL * 1000000LL);  // 2024-03-05 14:07:09 UTC
    ScopedClock scoped(clock);
    EXPECT_EQ(detail::log_dated_line("hello  "), "!03/05/24   14:07:09     hello");
    // A blank text still leaves one blank after the five that follow the time. In the file below,
    // that line loses its trailing blanks.
    EXPECT_EQ(detail::log_dated_line("   "), "!03/05/24   14:07:09      ");
    // The stamp and its blanks take 25 characters, so 300 x's would make 325; the line is cut to
    // 256, which leaves 231 of them.
    EXPECT_EQ(detail::log_dated_line(std::string(300, 'x')).size(), 256u);
    EXPECT_EQ(logfile("LOGFILE /NEW one"), 0);
    LOG_WRITE("hello", 1);
    LOG_WRITE("   ", 1);
    LOG_CLOSE();
    EXPECT_EQ(contents("one._lg"), "!03/05/24   14:07:09     hello\n!03/05/24   14:07:09\n");
}

// Control characters (of a file name, say) are written escaped: raw, they
// would act on a terminal that shows the log.
TEST_F(LogfileTest, ControlCharactersAreWrittenEscaped) {
    EXPECT_EQ(logfile("LOGFILE /NEW one"), 0);
    // The literal is split after \x07 and \x08 because a hex escape would swallow the c or d that
    // follows. The bytes C3 A9, a UTF-8 letter, must pass through unescaped.
    LOG_WRITE("LOAD a\x1B[31mb\x07" "c\x08" "d\x7F\xC3\xA9 done", 0);
    LOG_CLOSE();
    EXPECT_EQ(contents("one._lg"), "LOAD a\\x1B[31mb\\x07c\\x08d\\x7F\xC3\xA9 done\n");
}

TEST_F(LogfileTest, RemoteClientGetsEveryLine) {
    connected = true;
    // A connected client alone makes logging active, though no file is on.
    EXPECT_TRUE(LOG_ACTIVE());
    EXPECT_FALSE(LOG_IS_ON());
    EXPECT_EQ(LOG_WRITE("only remote   ", 0), 0);
    EXPECT_EQ(sent, std::vector<std::string>{"only remote"});
    EXPECT_FALSE(fs::exists("frame._lg"));
    connected = false;
    EXPECT_FALSE(LOG_ACTIVE());
    EXPECT_EQ(logfile("LOGFILE /NEW one"), 0);
    EXPECT_TRUE(LOG_ACTIVE());
    LOG_WRITE("file only", 0);
    // Still the one line from before: after the client is gone, lines go to the file only.
    EXPECT_EQ(sent.size(), 1u);
}

// A write that fails (a long line) or a flush that fails (a short one, at
// the end of a command's turn) stops the log: it is closed, the failure
// stays in the record, and the run counts as failed.
TEST_F(LogfileTest, AFailedWriteOrFlushStopsTheLogAndFailsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::size_t length : {std::size_t{70000}, std::size_t{10}}) {
        SCOPED_TRACE(length);
        // Clears run_failed, so the second length has to raise it by itself.
        main_program_reset();
        ASSERT_EQ(LOG_OPEN("/dev/full", "", 1), 0);
        // LOG_WRITE returns 0 even when the write fails; the failure shows in the record and in
        // run_failed.
        EXPECT_EQ(LOG_WRITE(std::string(length, 'x'), 0), 0);
        LOG_FLUSH();
        EXPECT_EQ(LOG_WRITE("again", 0), 0);
        EXPECT_NE(log_file_record().status, 0);
        EXPECT_TRUE(log_file_record().failure_reported);
        EXPECT_FALSE(LOG_IS_ON());
        EXPECT_TRUE(main_program_state().run_failed);
    }
    // This fixture's own TearDown does not reset the main program, so run_failed is cleared here.
    main_program_reset();
}

TEST_F(LogfileTest, MenuRunsUntilExitAlsoAfterAnInterruptedFailure) {
    std::vector<std::string> titles;
    // Answer 2 picks New Logfile, labels[1], and 1 ends the menu. The titles show the state before
    // each answer: LOG=N at first, after the failed New and after 4, then LOG=Y once the second
    // New has worked.
    std::vector<std::int32_t> answers = {2, 4, 2, 1};
    std::size_t next_answer = 0;
    logfile_option_menu() = [&](std::int32_t, TextIn title, std::span<const FixedText<32>> labels,
                                std::span<const FixedText<64>> helps, std::int32_t n,
                                std::int32_t&) {
        titles.emplace_back(title);
        EXPECT_EQ(n, 7);
        EXPECT_EQ(labels[1].str(), "New Logfile");
        EXPECT_EQ(helps[6].str(), "Stop logging to current script file");
        return answers[next_answer++];
    };
    int dialogs = 0;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        ++dialogs;
        // The first New Logfile names a file that cannot be made and is
        // interrupted; the second one works.
        call.values[0].set(dialogs == 1 ? "nodir\\x\\one" : "one");
        // Raises a break during the failing command. The menu has to clear it and ask again
        // instead of ending there.
        if (dialogs == 1) BRK_SET(1);
        return -2;
    };
    EXPECT_GT(command("LOGFILE"), 0);
    std::int32_t mode = 0;
    EXPECT_EQ(LOGFILE_MENU(mode), 0);
    EXPECT_EQ(next_answer, 4u);
    EXPECT_EQ(titles, (std::vector<std::string>{"LOG=N SCR=N", "LOG=N SCR=N", "LOG=N SCR=N",
                                                "LOG=Y SCR=N"}));
    EXPECT_TRUE(LOG_IS_ON());
    EXPECT_EQ(BRK_PENDING(), 0);
}

TEST_F(LogfileTest, AMenuThatCannotBeShownCountsAsExit) {
    EXPECT_GT(command("LOGFILE"), 0);
    std::int32_t mode = 0;
    // No menu function is installed here, and the verb must still return 0 instead of failing.
    EXPECT_EQ(LOGFILE_MENU(mode), 0);
    EXPECT_FALSE(LOG_IS_ON());
}

TEST_F(LogfileTest, ConfigurationRoundTrip) {
    EXPECT_EQ(logfile("LOGFILE /NEW one /APPEND"), 0);
    EXPECT_EQ(logfile("LOGFILE /SCRNEW rec"), 0);
    // Recording is switched off before the save, so the file holds "Y" for the log and "N" for the
    // script.
    EXPECT_EQ(logfile("LOGFILE /SCROFF"), 0);
    LOG_WRITE("first", 0);
    StatusCode status = 0;
    CFG_OPEN("cfg._sc", "", "NEW", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(LOGFILE_NEW_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(LOGFILE_SCRNEW_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);

    // Wipes the records in memory, so that the values checked below can come only from the
    // configuration file.
    log_reset();
    CFG_OPEN("cfg._sc", "", "OLD", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(LOGFILE_NEW_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(LOGFILE_SCRNEW_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(status);
    cfg_store_reset();

    const LogRecord& log = log_file_record();
    EXPECT_EQ(log.params.values[0].str(), "one");
    EXPECT_EQ(log.params.values[1].str(), "Y");
    EXPECT_EQ(log.params.values[2].str(), "Y");
    // The number kept beside the "Y" of /APPEND: yes is 1.
    EXPECT_FLOAT_EQ(log.params.numbers[1], 1.0f);
    EXPECT_TRUE(LOG_IS_ON());  // "Y": reopened, appending
    EXPECT_EQ(log_script_record().params.values[0].str(), "rec");
    EXPECT_EQ(log_script_record().params.values[2].str(), "N");
    EXPECT_FALSE(LOG_SCRIPT_IS_ON());  // "N": left closed
    EXPECT_EQ(log_script_record().unit, -1);
    LOG_WRITE("second", 0);
    LOG_CLOSE();
    const std::string text = contents("one._lg");
    // Had the reopened log replaced the file instead of appending, "first" would be gone.
    EXPECT_TRUE(text.ends_with("first\nsecond\n")) << text;
}

}  // namespace
}  // namespace drav::test
