// User tasks: reading "usertask.ini" for the menu and for one task, and the
// USER command's queued line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/cmd_support.h"
#include "shell/menu_table.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/user_tasks.h"
#include "slam_fixture.h"
#include "support/err.h"
#include "ui/unattended.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

// A user-task file of the test's own, the system data directory pointing
// at it, and the parameter dialog answered by the test.
class UserTaskTest : public SlamTest {
protected:
    // Points the system data name at the test's own directory and puts the shared tables back to
    // their built-in state, so each test starts from the menu as it stands before any file is
    // read.
    void SetUp() override {
        SlamTest::SetUp();
        // The value ends in "/" because it appears in front of the file name; the message for a
        // missing file shows it in this form too.
        env.set("DRAV_SYSDATA", dir.path() + "/");
        // Cleared so that the folder cannot come from the other name when a test takes
        // DRAV_SYSDATA away.
        env.unset("TEKO_SYSDATA");
        user_task_reset();
        menu_table_reset();
        rdf_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        pending_error_text_reset();
        // Takes the place of the real dialog. Each call adds one entry to dialogs, with a
        // "label|prompt" text for each parameter, and one to titles, so the same index in both
        // belongs to the same dialog.
        param_dialog_hook() = [this](ParamDialogCall& call) {
            Strings shown;
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                shown.push_back(call.labels[k].str() + "|" + call.prompts[k].str());
            }
            dialogs.push_back(shown);
            titles.push_back(std::string(text_trim(call.title)));
            // Stops at the shorter of the two lists; parameters beyond the test's answers keep the
            // value they came with.
            for (std::size_t k = 0; k < answers.size() && k < call.values.size(); ++k)
                call.values[k].set(answers[k]);
            return dialog_answer;
        };
    }
    // The dialog hook captures this fixture, so it has to be reset before the object goes. The
    // other resets keep one test's tasks and menu labels from reaching the next.
    void TearDown() override {
        user_task_reset();
        menu_table_reset();
        rdf_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        param_routine_state_reset();
        pending_error_text_reset();
        SlamTest::TearDown();
    }

    // Replaces the whole file. A test may call it again between two readings and expects the next
    // one to see the new text.
    void ini(const std::string& text) { dir.write("usertask.ini", text); }

    struct Task {
        StatusCode status = 0;
        std::string command;
        std::int32_t count = 0;
        Strings labels;
        Strings prompts;
    };
    // USER_READ_TASK with the labels "L1".."L10" and prompts "P1".."P10"
    // standing in the arrays before the call.
    static Task read_task(std::int32_t n) {
        // Filled beforehand with texts that are easy to recognise, so that a test can tell an
        // entry the reading left alone ("P1") from one it set.
        std::array<FixedText<32>, kUserTaskMaxParms> labels;
        std::array<FixedText<80>, kUserTaskMaxParms> prompts;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            labels[i].set("L" + std::to_string(i + 1));
            prompts[i].set("P" + std::to_string(i + 1));
        }
        // Stands in the field before the call; a task without a command has to come back blank,
        // not with this text.
        FixedText<256> command("old command");
        Task t;
        t.status = USER_READ_TASK(n, command.span(), t.count, labels, prompts);
        t.command = command.str();
        // Copies the whole arrays and not just the first count entries, so tests can also check
        // that nothing was written past the count.
        for (std::size_t i = 0; i < labels.size(); ++i) {
            t.labels.push_back(labels[i].str());
            t.prompts.push_back(prompts[i].str());
        }
        return t;
    }

    // Cut USER's command line and run USER; mode starts as given.
    StatusCode user(const std::string& line, std::int32_t start_mode = 1) {
        // A line an earlier USER queued is read first.
        while (slam_queue_pending()) {
            // SLAM_READ_COMMAND takes one line off the queue in each round; its results are not
            // looked at here.
            int position = 0;
            SLAM_READ_COMMAND(kind, position, status);
        }
        // Comes after the draining, since reading a queued line replaces the line that was cut
        // last.
        cut(line);
        EXPECT_EQ(status, 0) << line;
        // A member passed by reference, so a test can read afterwards what USER made of it.
        mode = start_mode;
        return USER_CMD(mode);
    }
    // The line USER queued, cut as the command reader cuts it.
    Strings queued_items(std::string& line) {
        int position = 0;
        // Reads through the real command reader, so the items are what a running command would get
        // and not merely the text USER composed. That text goes back through line.
        SLAM_READ_COMMAND(kind, position, status);
        line = lev().line.str();
        Strings items{verb()};
        for (const std::string& p : params()) items.push_back(p);
        // Qualifiers are added last and with their "/", so a value that had slipped out of its
        // quotes would show up as an extra item.
        for (const std::string& q : qualifiers()) items.push_back("/" + q);
        return items;
    }
    static std::string pending() { return pending_error_text().str(); }

    testing::TempDir dir;
    testing::EnvGuard env;
    std::vector<Strings> dialogs;
    Strings titles;
    Strings answers;
    // What the dialog hook returns: with -2 USER goes on with the values, with -1 it counts as
    // cancelled.
    std::int32_t dialog_answer = -2;
    std::int32_t mode = 1;
};

// Holds the forms that the tests rely on: a comment and a blank line, a keyword with and without
// "=", section 3 ahead of section 2, a task without a help line, and section 13 beyond the twelve
// tasks.
const char* const kExampleFile =
    "; site tasks\n"
    "\n"
    "[1]\n"
    "menu = \"&Calibrate \"\n"
    "help \"Run the calibration script\"\n"
    "slam \"@SCRIPTS:calib\"\n"
    "[3]\n"
    "menu \"&Third\"\n"
    "slam \"ECHO third\"\n"
    "[2]\n"
    "menu \"&Integrate all \"\n"
    "help \"Integrate every frame of a run\"\n"
    "slam \"@SCRIPTS:intall\"\n"
    "parm \"Run\" \"First frame of the run\"\n"
    "parm \"Output\" \"Output file\"\n"
    "[13]\n"
    "menu \"Thirteen\"\n"
    "help \"Thirteen help\"\n";

// ---- Reading one task -----------------------------------------------------------------

TEST_F(UserTaskTest, TaskReadingFollowsTheSections) {
    ini(kExampleFile);
    Task t1 = read_task(1);
    EXPECT_EQ(t1.status, 0);
    EXPECT_EQ(t1.command, "@SCRIPTS:calib");
    EXPECT_EQ(t1.count, 0);

    // [3] stands before [2]: task 2 is found all the same.
    Task t2 = read_task(2);
    EXPECT_EQ(t2.status, 0);
    EXPECT_EQ(t2.command, "@SCRIPTS:intall");
    // Only the two parm lines of section 2 count; the reading has to end at "[13]".
    EXPECT_EQ(t2.count, 2);

    Task t3 = read_task(3);
    EXPECT_EQ(t3.command, "ECHO third");
}

// A section that belongs to no task (beyond the twelve, no number, no "]")
// is said with its line at the menu's reading, and hides no other task: the
// sections of the file may stand in any order.
TEST_F(UserTaskTest, SectionsOfNoTaskAreSaidAndHideNoOther) {
    ini("[99]\n"
        "slam \"ECHO ninetynine\"\n"
        "[13]\n"
        "menu \"Thirteen\"\n"
        "slam \"ECHO thirteen\"\n"
        "[x]\n"
        "slam \"ECHO x\"\n"
        "[3]\n"
        "menu \"&Three\"\n"
        "slam \"ECHO three\"\n"
        "[3\n"
        "slam \"ECHO unclosed\"\n"
        "[12]\n"
        "slam \"ECHO twelve\"\n");
    MenuTable& m = menu_table();
    // Entry 152 of the menu table belongs to task 1, so task n has entry 151 + n and task 3 is
    // found at 154. Labels and help are cut at the same place to keep them in step.
    EXPECT_EQ(USER_READ_MENU(kUserTasks, std::span(m.labels).subspan(152), std::span(m.help).subspan(152)), 0);
    // The label keeps its accelerator; "\\t" in the source is a backslash and a "t" in the label,
    // not a tab character.
    EXPECT_EQ(m.labels[154].str(), "...&Three\\tCtrl+F3");
    // Lines count from 1 and name the section's own line: "[x]" is the sixth line of the file. The
    // unclosed "[3" is not read as section 3.
    EXPECT_EQ(user_task_problems(),
              (Strings{"usertask.ini line 1: section [99] is no user task (1 to 12): its lines are not used",
                       "usertask.ini line 3: section [13] is no user task (1 to 12): its lines are not used",
                       "usertask.ini line 6: section [x] is no user task (1 to 12): its lines are not used",
                       "usertask.ini line 11: section [3 is no user task (1 to 12): its lines are not used"}));
    // Had "[3" counted as section 3, its "ECHO unclosed" would have taken the place of this
    // command.
    EXPECT_EQ(read_task(3).command, "ECHO three");
    EXPECT_EQ(read_task(12).command, "ECHO twelve");
    // Section 13 has a slam line in the file, but its number is out of range, so the command stays
    // blank.
    EXPECT_EQ(read_task(13).command, "");
    EXPECT_EQ(read_task(99).command, "");
    // substr(5) drops "USER " and leaves the number as typed, which is how the message repeats it.
    // 1e30 is far beyond a 32-bit integer and has to be refused, not turned into the number of
    // some task.
    for (const char* line : {"USER 13", "USER 99", "USER 0", "USER -3", "USER 1e30"}) {
        pending_error_text_reset();
        EXPECT_EQ(user(line), -1) << line;
        EXPECT_EQ(pending(), "UserTask " + std::string(line).substr(5) + ": no such task: the user tasks are 1 to 12")
            << line;
    }
    // The refused numbers above leave nothing behind that would stop a valid task.
    EXPECT_EQ(user("USER 3"), 0) << pending();
    std::string line;
    EXPECT_EQ(queued_items(line), (Strings{"ECHO", "three"}));
}

TEST_F(UserTaskTest, ParmLines) {
    ini("[4]\n"
        "slam \"RUN\"\n"
        "parm \"Only label\"\n"
        "parm \"\n"
        "parm \"\" \"Prompt without label\"\n"
        "parm \"A\" \"B\" \"ignored\"\n"
        "parm \"Unterminated\" \"prompt\n"
        "[5]\n"
        "parm \"Not mine\" \"no\"\n");
    Task t = read_task(4);
    EXPECT_EQ(t.command, "RUN");
    // Each parm line of section 4 counts as a parameter, even the one with a single quote
    // character; the parm line of section 5 does not.
    EXPECT_EQ(t.count, 5);
    EXPECT_EQ(t.labels[0], "Only label");
    EXPECT_EQ(t.prompts[0], "P1");  // one quoted text: the prompt as it was
    EXPECT_EQ(t.labels[1], "L2");   // one quote character: both as they were
    EXPECT_EQ(t.prompts[1], "P2");
    // An empty quoted label leaves the old label standing, yet the prompt behind it is still
    // taken.
    EXPECT_EQ(t.labels[2], "L3");
    EXPECT_EQ(t.prompts[2], "Prompt without label");
    // The third quoted text on this line is ignored.
    EXPECT_EQ(t.labels[3], "A");
    EXPECT_EQ(t.prompts[3], "B");
    EXPECT_EQ(t.labels[4], "Unterminated");
    // The prompt has no closing quote, so it is not taken and the old text stays, while the
    // complete label before it is used.
    EXPECT_EQ(t.prompts[4], "P5");
    // The first entry past the count: untouched, so nothing of section 5 was written here.
    EXPECT_EQ(t.labels[5], "L6");
}

TEST_F(UserTaskTest, TheEleventhParmLineEndsTheReading) {
    std::string text = "[6]\nslam \"RUN\"\n";
    for (int i = 1; i <= 11; ++i)
        text += "parm \"N" + std::to_string(i) + "\" \"Q" + std::to_string(i) + "\"\n";
    // A slam line behind the eleventh parm line shows the difference between skipping that line
    // and ending the reading: if the reading went on, the command would become "AFTER".
    text += "slam \"AFTER\"\n";
    ini(text);
    Task t = read_task(6);
    // Ten parameters are kept, and the eleventh is not stored.
    EXPECT_EQ(t.count, kUserTaskMaxParms);
    EXPECT_EQ(t.labels[9], "N10");
    EXPECT_EQ(t.prompts[9], "Q10");
    EXPECT_EQ(t.command, "RUN");
}

TEST_F(UserTaskTest, TaskOneKeepsItsDemonstration) {
    // No file.
    Task t = read_task(1);
    // A missing file is no error for the reading: the status stays 0, unlike the missing folder
    // name further below.
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.command, "@DRAV$TEST:drav");
    // A file without a section 1; any other task starts blank.
    ini("[2]\nslam \"ECHO two\"\n");
    // The built-in command stands as long as no section 1 replaces it, so a file that has only
    // other tasks does not remove it.
    EXPECT_EQ(read_task(1).command, "@DRAV$TEST:drav");
    EXPECT_EQ(read_task(7).command, "");
}

TEST_F(UserTaskTest, LastLineWithoutLineEndAndCarriageReturns) {
    // The last line ends at the end of the file and still has to count. A carriage return left in
    // place would show up in the command, which is compared exactly.
    ini("[2]\r\nslam \"ECHO two\"\r\nparm \"Run\" \"Run name\"");
    Task t = read_task(2);
    EXPECT_EQ(t.command, "ECHO two");
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.labels[0], "Run");
}

TEST_F(UserTaskTest, WithoutASystemDataNameTheReadFails) {
    // TEKO_SYSDATA was already cleared in SetUp; with these three gone no spelling of the name
    // gives a folder.
    env.unset("DRAV_SYSDATA");
    env.unset("DRAV$SYSDATA");
    env.unset("TEKO$SYSDATA");
    Task t = read_task(1);
    EXPECT_EQ(t.status, -1);
    // The built-in command of task 1 is in place even though the reading failed, so a caller has
    // to go by the status and not by the command.
    EXPECT_EQ(t.command, "@DRAV$TEST:drav");
    EXPECT_EQ(pending(), "Error in TEKO$SYSDATA:usertask.ini");

    MenuTable& m = menu_table();
    // A copy taken beforehand, because the check is that a failed reading leaves the label as it
    // was, whatever its text.
    const std::string before = m.labels[152].str();
    EXPECT_EQ(USER_READ_MENU(12, std::span(m.labels).subspan(152), std::span(m.help).subspan(152)), -1);
    EXPECT_EQ(m.labels[152].str(), before);
}

TEST_F(UserTaskTest, UnrecognisedLinesAreReportedAtDebugLevelOne) {
    // Keywords count only at the start of the line and in lower case, so neither of these lines
    // sets the command.
    ini("[2]\n  slam \"indented\"\nSLAM \"upper\"\n");
    std::string console_text;
    Task t;
    {
        testing::EnvGuard debug;
        debug.set("TEKO_DBGLEVEL", "1");
        // Called after the level is set, and once more when the inner block has ended, so that the
        // level used here does not stay on for later tests. The block also bounds the console
        // capture, which is why its text is copied out before the end.
        err_reset();
        testing::ConsoleCapture console;
        t = read_task(2);
        console_text = console.text();
    }
    err_reset();
    EXPECT_EQ(t.command, "");
    EXPECT_NE(console_text.find("unrecognized user task line:   slam \"indented\""), std::string::npos);
    EXPECT_NE(console_text.find("unrecognized user task line: SLAM \"upper\""), std::string::npos);
}

// ---- The menu entries -------------------------------------------------------------------

TEST_F(UserTaskTest, MenuEntriesTakeLabelsAndHelpLines) {
    ini(kExampleFile);
    MenuTable& m = menu_table();
    EXPECT_EQ(USER_READ_MENU(12, std::span(m.labels).subspan(152), std::span(m.help).subspan(152)), 0);
    // Three parts: the leading "...", the menu text with its trailing blank kept, and the
    // accelerator from the label that stood there before.
    EXPECT_EQ(m.labels[152].str(), "...&Calibrate \\tCtrl+F1");
    EXPECT_EQ(m.help[152].str(), "Run the calibration script");
    // Both sections out of order are taken.
    EXPECT_EQ(m.labels[153].str(), "...&Integrate all \\tCtrl+F2");
    EXPECT_EQ(m.help[153].str(), "Integrate every frame of a run");
    EXPECT_EQ(m.labels[154].str(), "...&Third\\tCtrl+F3");
    EXPECT_EQ(m.help[154].str(), "...");  // no help line
    // Section 13 is beyond the twelve tasks the menu takes.
    EXPECT_EQ(m.labels[164].str(), "..Znone \\tShft+F1");
    EXPECT_EQ(m.help[164].str(), "...");
    // The command lines stay.
    EXPECT_EQ(m.commands[153].str(), "USER 2");
}

TEST_F(UserTaskTest, MenuLabelsAreCutAndEmptyTextsChangeNothing) {
    ini("[4]\n"
        "menu \"A very long label that fills the whole field\"\n"
        "help \"\"\n"
        "[5]\n"
        "menu \"\"\n");
    MenuTable& m = menu_table();
    m.labels[157].set("..Znone");  // task 5 without an accelerator
    USER_READ_MENU(12, std::span(m.labels).subspan(152), std::span(m.help).subspan(152));
    // The text has 44 characters and the dots make it 47. The field holds 40, so the label ends
    // within "whole" and no room is left for the accelerator.
    EXPECT_EQ(m.labels[155].str(), std::string("...A very long label that fills the whole field").substr(0, 40));
    // An empty help text leaves the "..." that was there.
    EXPECT_EQ(m.help[155].str(), "...");
    // Section 5 has an empty menu text, so entry 156 keeps its built-in label with the
    // accelerator.
    EXPECT_EQ(m.labels[156].str(), "..Znone \\tCtrl+F5");
    // Entry 157 belongs to task 6, which has no section in this file, so the label set above stays
    // without an accelerator.
    EXPECT_EQ(m.labels[157].str(), "..Znone");
}

TEST_F(UserTaskTest, MissingFileLeavesTheMenu) {
    MenuTable& m = menu_table();
    // Status 0 and the built-in entries: the menu works without a file, and only a missing folder
    // name makes this call fail.
    EXPECT_EQ(USER_READ_MENU(12, std::span(m.labels).subspan(152), std::span(m.help).subspan(152)), 0);
    EXPECT_EQ(m.labels[152].str(), "...&Demo loop \\tCtrl+F1");
    EXPECT_EQ(m.help[152].str(), "Run demo loop");
}

// ---- USER -----------------------------------------------------------------------------------

TEST_F(UserTaskTest, UserQueuesTheCommandWithQuotedValues) {
    ini("[2]\nslam \"@SCRIPTS:intall\"\nparm \"Run\" \"First frame\"\nparm \"Output\" \"File\"\n");
    // Starts in menu mode (0), but both parameters are on the line, so no dialog is needed.
    EXPECT_EQ(user("USER 2 run1_001 \"out file\"", 0), 0) << pending();
    EXPECT_EQ(mode, 1);  // command mode after USER
    EXPECT_TRUE(dialogs.empty());
    std::string line;
    EXPECT_EQ(queued_items(line), (Strings{"@SCRIPTS:intall", "run1_001", "out file"}));
    // Each value is put in double quotes, even run1_001, which was typed without them; the items
    // above show that the reader takes them off again.
    EXPECT_EQ(line, "@SCRIPTS:intall \"run1_001\" \"out file\"");
}

TEST_F(UserTaskTest, ValuesCannotAddTokens) {
    ini("[2]\nslam \"ECHO\"\nparm \"A\" \"a\"\nparm \"B\" \"b\"\n");
    // Outside quotes the first value would split at the blank and give a qualifier /OUT, and the
    // "!" of the second would start a comment.
    answers = {"x /OUT=stolen.txt", "!not a comment"};
    EXPECT_EQ(user("USER 2"), 0);
    std::string line;
    // Exactly three items and none with a leading "/": each value stayed one parameter.
    EXPECT_EQ(queued_items(line), (Strings{"ECHO", "x /OUT=stolen.txt", "!not a comment"}));
}

// Values with quotes are carried as typed: each quote is written twice
// inside the double quotes, and nothing in them is substituted.
TEST_F(UserTaskTest, ValuesWithQuotesAreCarriedAsTyped) {
    ini("[2]\nslam \"ECHO\"\nparm \"A\" \"a\"\n");
    ::setenv("T12UTNAME", "translated", 1);
    // The variable set above makes a substitution visible: if 'T12UTNAME' were replaced, the item
    // would read "translated". The other values cover double quotes, a lone single quote and both
    // kinds together; say "hi" goes into the line as "say ""hi""".
    for (const char* value : {"say \"hi\"", "it's", "'T12UTNAME'", "'%A'", "\"'\""}) {
        answers = {value};
        pending_error_text_reset();
        EXPECT_EQ(user("USER 2"), 0) << value << ": " << pending();
        std::string line;
        EXPECT_EQ(queued_items(line), (Strings{"ECHO", value})) << line;
    }
    ::unsetenv("T12UTNAME");
}

TEST_F(UserTaskTest, ParametersComeFromTheItemsAfterTheTaskNumber) {
    std::string text = "[4]\nslam \"ECHO\"\n";
    // Nine is the largest number that USER accepts: with the task number they fill the ten items
    // of a command line.
    for (int i = 1; i <= 9; ++i) text += "parm \"N" + std::to_string(i) + "\" \"Q\"\n";
    ini(text);
    EXPECT_EQ(user("USER 4 a b c d e f g h i"), 0) << pending();
    EXPECT_TRUE(dialogs.empty());
    std::string line;
    // The task number 4 is used up by USER and not passed on; the nine values move forward to
    // become the parameters of ECHO.
    EXPECT_EQ(queued_items(line), (Strings{"ECHO", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));

    // One missing: "$0" counts as given blank (the reader's rule for the
    // tenth item), so command mode names the parameter and menu mode asks,
    // with the task's labels.
    EXPECT_EQ(user("USER 4 a b c d e f g h"), -1);
    // The ninth parameter is the tenth item of the line, which is why the message calls it $0.
    EXPECT_EQ(pending(), "N9 ($0): missing parameter.");
    EXPECT_EQ(user("USER 4 a b c d e f g h", 0), 0);
    ASSERT_EQ(dialogs.size(), 1U);
    // The dialog shows all nine parameters, including the eight that were given, and not just the
    // missing one.
    EXPECT_EQ(dialogs[0].size(), 9U);
    EXPECT_EQ(dialogs[0][8], "N9|Q");
    EXPECT_EQ(titles[0], "USER TASK options");
}

TEST_F(UserTaskTest, TheDialogShowsEachTasksOwnTexts) {
    ini("[2]\nslam \"ECHO two\"\nparm \"Run\" \"First frame of the run\"\n"
        "[3]\nslam \"ECHO three\"\nparm \"Width\"\n");
    answers = {"v"};
    // Runs in command mode, and the dialog opens all the same for a parameter the line does not
    // give; the missing tenth item in the test above is the different case.
    EXPECT_EQ(user("USER 2"), 0) << pending();
    EXPECT_EQ(user("USER 3"), 0) << pending();
    ASSERT_EQ(dialogs.size(), 2U);
    EXPECT_EQ(dialogs[0], (Strings{"Run|First frame of the run"}));
    // Task 3's parm line has no prompt: the built-in one, not task 2's.
    EXPECT_EQ(dialogs[1], (Strings{"Width|Enter a value for this parameter"}));
}

TEST_F(UserTaskTest, Failures) {
    // Section 2 has a parameter but no slam line, section 3 has ten parameters, which is one more
    // than USER takes, and section 5 is a valid task kept for the cancelled dialog at the end.
    std::string text = "[2]\nparm \"A\" \"a\"\n[3]\nslam \"ECHO\"\n";
    for (int i = 1; i <= 10; ++i) text += "parm \"N\" \"Q\"\n";
    text += "[5]\nslam \"ECHO five\"\nparm \"A\" \"a\"\n";
    ini(text);
    struct Case {
        const char* line;
        StatusCode status;
        std::string message;
    };
    // Task 9 has no section at all and gets the same message as task 2, whose section lacks the
    // slam line.
    const Case cases[] = {
        {"USER", -1, "UserTask: not yet implemented"},
        {"USER two", -1, "UserTask two: no such task: the user tasks are 1 to " + std::to_string(kUserTasks)},
        {"USER 2", -1, "UserTask 2: no slam line in usertask.ini"},
        {"USER 3", -1, "UserTask 3: more than 9 parameters"},
        {"USER 9", -1, "UserTask 9: no slam line in usertask.ini"},
    };
    for (const Case& c : cases) {
        pending_error_text_reset();
        EXPECT_EQ(user(c.line), c.status) << c.line;
        EXPECT_EQ(pending(), c.message) << c.line;
        EXPECT_EQ(mode, 1) << c.line;
        // A failed USER must leave nothing in the queue, or the next reading would run a
        // half-prepared command.
        EXPECT_FALSE(slam_queue_pending()) << c.line;
    }
    // Unattended, a missing task number is said as every verb says what it
    // lacks; a file that is not there is said with the folder looked in.
    ui_set_unattended(true);
    // Only the message for the missing number differs from the attended run; the one for task 2
    // stays the same.
    const Case alone[] = {
        {"USER", -1, "USER needs its task number (parameter 1): no one to answer in an unattended run"},
        {"USER 2", -1, "UserTask 2: no slam line in usertask.ini"},
    };
    for (const Case& c : alone) {
        pending_error_text_reset();
        EXPECT_EQ(user(c.line), c.status) << c.line;
        EXPECT_EQ(pending(), c.message) << c.line;
    }
    // The setting is not part of this fixture, so it is switched back here; the dialog below also
    // needs someone to answer.
    ui_set_unattended(false);
    std::filesystem::remove(dir.path() + "/usertask.ini");
    pending_error_text_reset();
    EXPECT_EQ(user("USER 3 runB"), -1);
    // The folder is shown as the system data name gives it, with its closing "/".
    EXPECT_EQ(pending(), "UserTask 3: usertask.ini not found in " + dir.path() + "/");
    ini(text);
    // Cancelling the dialog.
    dialog_answer = -1;
    // The hook's -1 becomes kParamCancelled, and mode keeps its 0: the change to command mode
    // comes only with a command that is queued.
    EXPECT_EQ(user("USER 5", 0), kParamCancelled);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(slam_queue_pending());
}

TEST_F(UserTaskTest, TaskOneRunsTheDemonstrationWithoutAFile) {
    // 1.4 is taken as task 1. With no file in the folder other tasks fail, as "USER 3 runB" does
    // in the test above, but task 1 has its built-in command.
    EXPECT_EQ(user("USER 1.4", 0), 0);
    std::string line;
    queued_items(line);
    EXPECT_EQ(line, "@DRAV$TEST:drav");
}

// Calls the line builder directly, since a plain TEST needs no file, menu or dialog. Each value
// adds 63 characters: a blank, two quotes and 60 letters. With nine values and a command of two
// letters that makes 2 + 9 * 63 = 569, more than the 512 allowed.
TEST(UserTaskLine, TooLongForTheReader) {
    std::array<FixedText<80>, 9> values;
    for (auto& v : values) v.set(std::string(60, 'v'));
    std::string line;
    std::string problem;
    EXPECT_FALSE(detail::user_task_line(7, std::string(2, 'C'), values, line, problem));
    EXPECT_EQ(problem, "UserTask 7: command line longer than 512 characters");
    // Seven values give 1 + 7 * 63 = 442 characters, which fits. line is reused from the refused
    // call, so the exact size also shows that nothing of that call remains in it.
    EXPECT_TRUE(detail::user_task_line(7, "C", std::span(values).first(7), line, problem));
    EXPECT_EQ(line.size(), 1U + 7U * 63U);
}

}  // namespace
}  // namespace drav::test
