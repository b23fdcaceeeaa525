// The project database operations on databases and project trees in a
// temporary directory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "config/project_form.h"
#include "config_fixture.h"
#include "os/process.h"
#include "settings/cfgstore.h"
#include "settings/project_info.h"
#include "settings/system_config.h"
#include "shell/system_spawn.h"
#include "support/dirs.h"
#include "support/rdf.h"
#include "support/test_env.h"

namespace drav {
namespace {

using Strings = std::vector<std::string>;

class ProjLibTest : public testing::ConfigTest {
protected:
    ProjLibTest() {
        for (const char* name : {"DRAV$PROJECT", "TEKO_PROJECT", "TEKO$PROJECT", "TEKO_PKZIP", "TEKO$PKZIP"})
            env.unset(name);
        env.set("DRAV_PROJECT", dir / "projects.txt");
        reset();
        ProjServices& s = proj_services();
        s.report = [this](TextIn text) { reports.emplace_back(text_trim(text)); };
        s.ask_yes_no = [this](TextIn question, StatusCode& status) {
            questions.emplace_back(text_trim(question));
            status = answers.empty() ? 0 : answers.front();
            if (!answers.empty()) answers.pop_front();
        };
        s.wait_for_key = [this](TextIn text) { waits.emplace_back(text_trim(text)); };
        s.show_message = [this](TextIn text) { messages.emplace_back(text_trim(text)); };
        s.confirm = [this](TextIn text, StatusCode& status) {
            confirms.emplace_back(text_trim(text));
            status = confirm_answer;
        };
        s.break_pending = [this] { return break_flag; };
    }
    ~ProjLibTest() override { reset(); }

    static void reset() {
        proj_file_reset();
        proj_services_reset();
        rdf_reset();
        dirs_reset();
        project_info_reset();
        spawn_services_reset();
    }

    void database(const std::string& bytes) { dir.write("projects.txt", bytes); }
    std::string database() { return dir.read("projects.txt"); }

    // A configuration file of the start-up values in directory sub.
    std::string config_in(const std::string& sub) {
        dir.mkdir(sub);
        const std::string spec = dir / (sub + "/drav._sc");
        StatusCode status = -99;
        CFG_SAVE_FILE(spec, " ", status);
        EXPECT_EQ(status, 0);
        return spec;
    }

    testing::EnvGuard env;
    Strings reports;
    Strings questions;
    std::deque<StatusCode> answers;
    Strings waits;
    Strings messages;
    Strings confirms;
    StatusCode confirm_answer = 0;
    std::int32_t break_flag = 0;
};

// ---- Current project -------------------------------------------------------------------

TEST_F(ProjLibTest, CurrentProject) {
    struct Case {
        std::string bytes;
        std::string spec;
    };
    const Case cases[] = {{"PROJECT=/p/a/drav._sc\r\na=/p/a/drav._sc\r\n", "/p/a/drav._sc"},
                          {"PROJECT=\r\n", ""},
                          {"a=/p/a/drav._sc\r\n", ""},  // no current line
                          {"", ""}};
    for (const Case& c : cases) {
        database(c.bytes);
        FixedText<kProjLineLength> spec("old");
        StatusCode status = -99;
        PROJ_GET_CURRENT(spec.span(), status);
        EXPECT_EQ(status, 0) << c.bytes;
        EXPECT_EQ(spec.str(), c.spec) << c.bytes;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ProjLibTest, CurrentProjectWithoutDatabase) {
    // A database not there yet (a first start): no current project, no error.
    FixedText<kProjLineLength> spec("old");
    StatusCode status = -99;
    PROJ_GET_CURRENT(spec.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(spec.str(), "");
    EXPECT_TRUE(reports.empty());

    // A database that is there but cannot be opened.
    dir.mkdir("projects.txt");
    spec.set("old");
    PROJ_GET_CURRENT(spec.span(), status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(spec.str(), "");
    EXPECT_EQ(reports, Strings{"Unable to open project database file for reading\n\r" + dir / "projects.txt" + " is a directory"});

    env.unset("DRAV_PROJECT");
    status = 0;
    PROJ_GET_CURRENT(spec.span(), status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(pending_error_text().str(), "No project file is defined: DRAV$PROJECT");
    EXPECT_EQ(reports.size(), 1U);  // stored, not reported

    // TEKO$PROJECT stands in for DRAV$PROJECT.
    env.set("TEKO_PROJECT", dir / "teko.txt");
    dir.write("teko.txt", "PROJECT=/t/drav._sc\r\n");
    PROJ_GET_CURRENT(spec.span(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(spec.str(), "/t/drav._sc");
}

TEST_F(ProjLibTest, SetCurrentMatchesTheWholeSpecInAnyCase) {
    const std::string before = "PROJECT=\r\nb=/p/B/drav._sc\r\na=/p/a/drav._sc\r\n";
    database(before);
    StatusCode status = -99;
    PROJ_SET_CURRENT("/p/b/DRAV._SC", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(database(), "PROJECT=/p/b/DRAV._SC\r\na=/p/a/drav._sc\r\nb=/p/B/drav._sc\r\n");

    // A spec that is only the start of an entry's is not in the database.
    database(before);
    PROJ_SET_CURRENT("/p/a/drav", status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(database(), before);
    EXPECT_TRUE(reports.empty());
}

// ---- Adding ----------------------------------------------------------------------------

TEST_F(ProjLibTest, AddMakesTheDatabaseAndTheProjectCurrent) {
    EXPECT_EQ(PROJ_ADD("ylid1", "/f/ylid1/drav._sc"), 0);
    EXPECT_EQ(database(), "PROJECT=/f/ylid1/drav._sc\r\nylid1=/f/ylid1/drav._sc\r\n");
    EXPECT_EQ(PROJ_ADD("quartz", "/f/quartz/drav._sc"), 0);
    EXPECT_EQ(database(),
              "PROJECT=/f/quartz/drav._sc\r\nquartz=/f/quartz/drav._sc\r\nylid1=/f/ylid1/drav._sc\r\n");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(dir.list(), Strings{"projects.txt"});  // no temporary left
}

// A spec the database holds already (a project whose configuration file
// went and is made again) becomes the current project under the name it
// runs with, so that the database and the screen name the same project;
// another entry of that name goes after the question.  A database that says
// so already is not written.
TEST_F(ProjLibTest, AddOfAKnownSpecMakesItCurrent) {
    const std::string before = "PROJECT=/f/b/drav._sc\r\na=/f/a/drav._sc\r\nb=/f/b/drav._sc\r\n";
    const struct {
        const char* what;
        std::string name;
        std::string spec;
        Strings questions;
        std::string after;
    } cases[] = {
        {"same name", "a", "/f/a/drav._sc", {}, "PROJECT=/f/a/drav._sc\r\na=/f/a/drav._sc\r\nb=/f/b/drav._sc\r\n"},
        {"any case", "A", "/F/A/DRAV._SC", {}, "PROJECT=/F/A/DRAV._SC\r\nA=/F/A/DRAV._SC\r\nb=/f/b/drav._sc\r\n"},
        {"another name", "other", "/f/a/drav._sc", {},
         "PROJECT=/f/a/drav._sc\r\nb=/f/b/drav._sc\r\nother=/f/a/drav._sc\r\n"},
        {"the name of another", "b", "/f/a/drav._sc", {"b is already a project.\r\nReplace it?\r\n"},
         "PROJECT=/f/a/drav._sc\r\nb=/f/a/drav._sc\r\n"},
        // Written nowhere: the database in an order of its own stays so.
        {"current already", "b", "/f/b/drav._sc", {}, "PROJECT=/f/b/drav._sc\r\nb=/f/b/drav._sc\r\na=/f/a/drav._sc\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database(std::string(c.what) == "current already" ? c.after : before);
        questions.clear();
        answers = {0};
        EXPECT_EQ(PROJ_ADD(c.name, c.spec), 0);
        EXPECT_EQ(database(), c.after);
        EXPECT_EQ(questions, c.questions);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ProjLibTest, AddOfATakenNameAnsweredYesReplacesIt) {
    database("PROJECT=/f/a/drav._sc\r\nYLID1=/old/drav._sc\r\na=/f/a/drav._sc\r\n");
    answers = {0};
    EXPECT_EQ(PROJ_ADD("ylid1", "/new/drav._sc"), 0);
    EXPECT_EQ(questions, Strings{"ylid1 is already a project.\r\nReplace it?\r\n"});
    EXPECT_EQ(database(), "PROJECT=/new/drav._sc\r\na=/f/a/drav._sc\r\nylid1=/new/drav._sc\r\n");
}

TEST_F(ProjLibTest, AddOfATakenNameAnsweredNoStepsTheCrystalNumber) {
    database("PROJECT=\r\nylid1=/a/drav._sc\r\nylid2=/b/drav._sc\r\n");
    project_info().crystal_name.set("ylid");
    project_info().crystal_number.set("1");
    CRYST_SET_PROJNAME("ylid1");
    answers = {1029, 1029};
    EXPECT_EQ(PROJ_ADD("ylid1", "/c/drav._sc"), 0);
    EXPECT_EQ(questions, (Strings{"ylid1 is already a project.\r\nReplace it?\r\n",
                                  "ylid2 is already a project.\r\nReplace it?\r\n"}));
    EXPECT_EQ(reports, (Strings{"Crystal number has been increased to 2",
                                "Crystal number has been increased to 3"}));
    EXPECT_EQ(project_info().crystal_number.str(), "3");
    EXPECT_EQ(database(),
              "PROJECT=/c/drav._sc\r\nylid1=/a/drav._sc\r\nylid2=/b/drav._sc\r\nylid3=/c/drav._sc\r\n");
}

TEST_F(ProjLibTest, AddNeverRewritesADatabaseItCannotReadWhole) {
    // Too many entries for the list.
    std::string big = "PROJECT=\r\n";
    for (int k = 0; k <= kProjListCapacity; ++k) big += "p" + std::to_string(k) + "=/d" + std::to_string(k) + "\r\n";
    database(big);
    EXPECT_EQ(PROJ_ADD("new", "/new/drav._sc"), -4);
    EXPECT_EQ(reports, Strings{"List buffer is too small for project list"});
    EXPECT_TRUE(database() == big);

    // A full list has no room for another entry; a known spec is still fine.
    const std::string full = "PROJECT=/d7" + big.substr(big.find("\r\n"), big.rfind("p33024=") - big.find("\r\n"));
    database(full);
    EXPECT_EQ(PROJ_ADD("new", "/new/drav._sc"), -4);
    EXPECT_EQ(PROJ_ADD("p7", "/d7"), 0);
    EXPECT_TRUE(database() == full);

    // A database that is there but cannot be opened.
    std::filesystem::remove(dir / "projects.txt");
    dir.mkdir("projects.txt");
    reports.clear();
    EXPECT_NE(PROJ_ADD("new", "/new/drav._sc"), 0);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].rfind("Unable to open project database file for reading\n\r", 0), 0U);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "projects.txt"));
}

// The disk full (a file-size limit stands in for it): every writer of the
// database leaves it as it was and says why, with the file and that the
// database is unchanged; no temporary stays.
class ProjFullDiskTest : public ProjLibTest {
protected:
    // Run op with every file limited to 200 bytes.
    template <class Op>
    StatusCode on_full_disk(Op op) {
        rlimit saved{};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 200;
        auto* previous_handler = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const StatusCode status = op();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous_handler);
        return status;
    }
};

TEST_F(ProjFullDiskTest, EveryWriterKeepsTheDatabaseAndSaysWhy) {
    std::string before = "PROJECT=/x/drav._sc\r\nx=/x/drav._sc\r\n";
    for (int k = 0; k < 40; ++k) before += "sample" + std::to_string(k) + "=/some/directory" + std::to_string(k) + "/drav._sc\r\n";
    const struct {
        const char* what;
        std::function<StatusCode()> op;
    } writers[] = {
        {"add", [] { return PROJ_ADD("new", "/new/drav._sc"); }},
        {"add of a known spec", [] { return PROJ_ADD("sample3", "/some/directory3/drav._sc"); }},
        {"set current",
         [] {
             StatusCode status = 0;
             PROJ_SET_CURRENT("/some/directory5/drav._sc", status);
             return status;
         }},
        {"remove", [] { return PROJ_REMOVE("sample7"); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        database(before);
        const StatusCode status = on_full_disk(w.op);
        ASSERT_NE(status, 0);
        const std::string said = proj_failure_words(status);
        EXPECT_EQ(said.rfind("Unable to save project: " + dir / "projects.txt", 0), 0U) << said;
        EXPECT_TRUE(said.ends_with("; the project database is unchanged")) << said;
        EXPECT_TRUE(database() == before);
        EXPECT_EQ(dir.list(), Strings{"projects.txt"});
    }
    EXPECT_TRUE(reports.empty());
}

// A project the database names current already is made current without a
// write: a start on a full disk goes on in its last project.
TEST_F(ProjFullDiskTest, TheCurrentProjectNeedsNoWrite) {
    std::string before = "PROJECT=/some/b/drav._sc\r\nb=/some/b/drav._sc\r\n";
    for (int k = 0; k < 20; ++k) before += "a" + std::to_string(k) + "=/some/a" + std::to_string(k) + "/drav._sc\r\n";
    database(before);
    EXPECT_EQ(on_full_disk([] {
                  StatusCode status = -99;
                  PROJ_SET_CURRENT("/some/b/drav._sc", status);
                  return status;
              }),
              0);
    EXPECT_EQ(on_full_disk([] { return PROJ_ADD("b", "/some/b/drav._sc"); }), 0);
    EXPECT_EQ(database(), before);
}

// ---- Removing --------------------------------------------------------------------------

TEST_F(ProjLibTest, RemoveMatchesTheNameExactly) {
    const std::string before = "PROJECT=/a/drav._sc\r\nb=/b/drav._sc\r\nylid1=/a/drav._sc\r\n";
    database(before);
    EXPECT_EQ(PROJ_REMOVE("YLID1"), 0);
    EXPECT_EQ(reports, Strings{"No project with requested name - aborting"});
    EXPECT_EQ(database(), before);

    EXPECT_EQ(PROJ_REMOVE("ylid1"), 0);
    EXPECT_EQ(database(), "PROJECT=/a/drav._sc\r\nb=/b/drav._sc\r\n");  // the current line stays
    EXPECT_EQ(reports.size(), 1U);
}

TEST_F(ProjLibTest, RemoveRefusesTwinsAndAnEmptyList) {
    const std::string twins = "PROJECT=\r\nx=/1/drav._sc\r\nx=/2/drav._sc\r\n";
    database(twins);
    EXPECT_EQ(PROJ_REMOVE("x"), 0);
    EXPECT_EQ(database(), twins);
    database("PROJECT=/1/drav._sc\r\n");
    EXPECT_EQ(PROJ_REMOVE("x"), 0);
    EXPECT_EQ(reports, (Strings{"Two projects with same name - aborting",
                                "There are no existing projects in the project list"}));
}

// A first line that is an entry stays in the database when another goes.
TEST_F(ProjLibTest, RemoveKeepsAnEntryThatStandsFirst) {
    database("a=/a/drav._sc\r\nb=/b/drav._sc\r\n");
    EXPECT_EQ(PROJ_REMOVE("b"), 0);
    EXPECT_EQ(database(), "PROJECT=\r\na=/a/drav._sc\r\n");
}

// ---- Purging ---------------------------------------------------------------------------

// No entry goes because its directory or configuration file cannot be
// used now: a missing directory (a disk not mounted), a missing file, a
// directory where the file was.  The database is not even written.
TEST_F(ProjLibTest, PurgeKeepsEntriesItCannotUseNow) {
    const std::string keep = config_in("root/keep");
    dir.mkdir("root/nocfg");
    dir.mkdir("root/dir/drav._sc");
    const std::string gone = dir / "root/gone/drav._sc";
    const std::string nocfg = dir / "root/nocfg/drav._sc";
    const std::string a_dir = dir / "root/dir/drav._sc";
    const std::string unmounted = dir / "unmounted/proj/drav._sc";
    const std::string before = "PROJECT=" + a_dir + "\r\na=" + keep + "\r\nb=" + gone + "\r\nc=" + nocfg +
                               "\r\nd=" + a_dir + "\r\ne=" + unmounted + "\r\n";
    database(before);
    const auto written = std::filesystem::last_write_time(dir / "projects.txt");
    EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(database(), before);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "projects.txt"), written);
    EXPECT_FALSE(dir.exists("projects.txt.damaged"));
}

// A damaged database is kept whole beside and written anew with the lines
// that read; the report says why; its projects can be opened again, also
// the one whose entry was cut.
TEST_F(ProjLibTest, DamagedDatabaseIsSetAsideAndWhatReadsIsKept) {
    const std::string p = config_in("p");
    const std::string q = config_in("q");
    const std::string r = config_in("r");
    // The current project's entry comes after more entries than the list
    // holds: it stays.
    std::string huge = "PROJECT=" + p + "\r\n";
    for (int k = 0; k < kProjListCapacity + 10; ++k) huge += "x" + std::to_string(k) + "=/x/" + std::to_string(k) + "/drav._sc\r\n";
    huge += "p=" + p + "\r\n";
    struct Case {
        std::string label;
        std::string bytes;
        std::string cause;
        std::string kept;       // the new database (when short enough to compare)
        std::size_t entries;    // the entries kept
        std::size_t left_out = 0;  // lines that are no entry
    };
    const std::string head = "PROJECT=" + r + "\r\np=" + p + "\r\nq=" + q + "\r\n";
    const Case cases[] = {
        {"cut in the last line", head + "r=" + r.substr(0, r.size() - 4), "cut in line 4", head, 2},
        {"NUL bytes", "PROJECT=" + r + "\r\np=" + p + "\r\n" + std::string(40, '\0') + "\r\nq=" + q + "\r\n",
         "line 3 holds NUL bytes", head, 2},
        {"a file of NULs", std::string(5000, '\0'), "cut in line 1", "PROJECT=\r\n", 0},
        {"too many entries", huge, "more than 33024 entries", "", 33024},
        // Lines that are no entry go with the damage: no separator, nothing
        // before or after it, control characters.
        {"lines that are no entry", head + "noseparator\r\n=/lead/drav._sc\r\nname=\r\n\x01\x02=/c/drav._sc\r\n" +
                                        std::string(3, '\0') + "\r\n",
         "line 8 holds NUL bytes", head, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(dir / "projects.txt.damaged");
        reports.clear();
        database(c.bytes);
        EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
        EXPECT_TRUE(dir.read("projects.txt.damaged") == c.bytes);
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0], "The project database " + (dir / "projects.txt") + " is damaged (" + c.cause +
                                  "): it is kept whole as projects.txt.damaged; the " +
                                  std::to_string(c.entries) + " entries that read are kept" +
                                  (c.left_out == 0 ? std::string()
                                                   : "; " + std::to_string(c.left_out) +
                                                         " lines that are no entry are left out"));
        const std::string now = database();
        if (!c.kept.empty()) {
            EXPECT_EQ(now, c.kept);
        }
        std::size_t lines = 0;
        for (char ch : now) lines += ch == '\n' ? 1 : 0;
        EXPECT_EQ(lines, c.entries + 1);
        if (c.entries > 0) {
            EXPECT_NE(now.find("\np=" + p + "\r\n"), std::string::npos);
        }
        // Read again: nothing more to set aside.
        reports.clear();
        EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
        EXPECT_TRUE(reports.empty());
    }

    // The project whose entry was cut opens again and is entered again.
    database(head + "r=" + r.substr(0, r.size() - 4));
    EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
    EXPECT_EQ(PROJ_SWITCH(" ", r), 0);
    FixedText<kProjLineLength> current;
    StatusCode status = -99;
    PROJ_GET_CURRENT(current.span(), status);
    EXPECT_EQ(current.str(), r);
    FixedText<kProjNameLength> name;
    CRYST_GET_PROJNAME(name.span());
    ASSERT_FALSE(name.str().empty());
    EXPECT_EQ(proj_spec_of(name.view()), r);
    EXPECT_EQ(proj_spec_of("p"), p);
}

// A database of random bytes keeps only lines that are entries; every
// damaged start keeps its own copy, none replaces another.
TEST_F(ProjLibTest, EachDamagedDatabaseIsKeptAndOnlyEntriesStay) {
    std::string noise;
    std::uint32_t seed = 142;
    for (int k = 0; k < 20000; ++k) {
        seed = seed * 1664525U + 1013904223U;
        noise += static_cast<char>(seed >> 24);
    }
    const std::string p = config_in("p");
    const std::string copies[] = {noise, "PROJECT=\r\np=" + p + "\r\n" + std::string(2, '\0') + "\r\n",
                                  noise.substr(0, 7000)};
    const char* names[] = {"projects.txt.damaged", "projects.txt.damaged.2", "projects.txt.damaged.3"};
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(names[n]);
        reports.clear();
        database(copies[n]);
        EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_NE(reports[0].find("it is kept whole as " + std::string(names[n]) + ";"), std::string::npos)
            << reports[0];
        // Every line written anew is the current line or an entry.
        const std::string now = database();
        std::size_t at = now.find("\r\n") + 2;
        ASSERT_EQ(now.substr(0, 8), "PROJECT=");
        while (at < now.size()) {
            const std::size_t end = now.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            const std::string line = now.substr(at, end - at);
            EXPECT_TRUE(std::none_of(line.begin(), line.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
                << line;
            const std::size_t eq = line.find('=');
            const std::size_t sep = eq != std::string::npos ? eq : line.find(' ');
            EXPECT_TRUE(sep != std::string::npos && sep > 0 && sep + 1 < line.size()) << line;
            at = end + 2;
        }
        // Every copy set aside so far is as it was.
        for (std::size_t k = 0; k <= n; ++k) EXPECT_TRUE(dir.read(names[k]) == copies[k]) << names[k];
    }
    EXPECT_EQ(database(), "PROJECT=\r\n");
}

// A damaged database: what its lines hold is shown escaped, never played to
// the terminal, with the database and the line named.
TEST_F(ProjLibTest, BytesOfADamagedDatabaseAreShownEscapedWithTheirLine) {
    struct Case {
        std::string label;
        std::string name;   // the entry's name as it stands in the file
        std::string shown;  // as the messages show it
    };
    const Case cases[] = {
        {"bell", "a\x07", "a\\x07"},
        {"escape sequence", "\x1b[2Jb", "\\x1B[2Jb"},
        {"delete", "c\x7f", "c\\x7F"},
        {"no UTF-8", "d\xff\xc3", "d\\xFF\\xC3"},
        {"UTF-8 stays", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    const std::string file = dir / "projects.txt";
    dir.mkdir("gone");
    dir.write("gone/other", "x");  // the disk is there, the projects' directories are not
    for (const Case& c : cases) {
        const std::string gone = dir / ("gone/" + c.name + "/drav._sc");
        const std::string entry = c.name + "=" + gone;
        const std::string where = c.shown == c.name ? "" : " (" + file + ", line 3)";
        database("PROJECT=\r\n\r\n" + entry + "\r\n");

        waits.clear();
        EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0) << c.label;
        EXPECT_TRUE(waits.empty()) << c.label;
        EXPECT_EQ(database(), "PROJECT=\r\n\r\n" + entry + "\r\n") << c.label;

        // The entry a switch is asked for, read from the database a moment before.
        database("PROJECT=\r\n\r\n" + entry + "\r\n");
        FixedText<kProjLineLength> current;
        StatusCode status = -99;
        PROJ_GET_CURRENT(current.span(), status);
        pending_error_text_reset();
        EXPECT_EQ(PROJ_SWITCH(" ", gone), -1) << c.label;
        const std::string spec_shown = dir / ("gone/" + c.shown + "/drav._sc");
        const std::string said = "Project entry " + spec_shown + where + " names a file that does not exist";
        EXPECT_EQ(text_trim(pending_error_text().view()), text_trim(said.substr(0, kPendingDetailLength)))
            << c.label;
    }
}

TEST_F(ProjLibTest, PurgeWithoutDatabase) {
    EXPECT_EQ(PROJ_PURGE_ORPHANS(), 0);
    EXPECT_FALSE(dir.exists("projects.txt"));
    EXPECT_TRUE(reports.empty());
}

// ---- Switching and loading ----------------------------------------------------------------

TEST_F(ProjLibTest, SwitchReadsTheProjectAndMakesItCurrent) {
    const std::string p = config_in("p");
    const std::string q = config_in("q");
    database("PROJECT=" + q + "\r\np=" + p + "\r\nq=" + q + "\r\n");
    project_info().working_directory.set("/w/");
    system_config().frames_directory.set("DRAV$FRAMES:");
    cfg_read_state_reset();

    EXPECT_EQ(PROJ_SWITCH(" ", p), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "p"));
    // The project's record gives the directory of the file read.
    EXPECT_EQ(system_config().frames_directory.str(), (dir / "p") + "/");
    EXPECT_EQ(database(), "PROJECT=" + p + "\r\np=" + p + "\r\nq=" + q + "\r\n");
}

TEST_F(ProjLibTest, SwitchFailures) {
    const std::string p = config_in("p");
    dir.mkdir("empty");
    const std::string before = "PROJECT=" + p + "\r\np=" + p + "\r\n";
    database(before);
    EXPECT_NE(PROJ_SWITCH(" ", dir / "missing/drav._sc"), 0);  // no such directory
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
    EXPECT_NE(PROJ_SWITCH(" ", dir / "empty/drav._sc"), 0);    // no configuration file
    EXPECT_EQ(database(), before);
}

// A project read whose entry the database lost is entered again under its
// configuration's project name, or NAME-2 when another project has it.
TEST_F(ProjLibTest, SwitchEntersALostProjectAgain) {
    const std::string p = config_in("p");
    const std::string q = config_in("q");
    const std::string r = config_in("r");
    EXPECT_NE(PROJ_SWITCH(" ", p), 0);  // no database at all: nothing to enter it in
    FixedText<kProjNameLength> name;
    CRYST_GET_PROJNAME(name.span());
    const std::string n = name.str();
    ASSERT_FALSE(n.empty());
    database("PROJECT=" + p + "\r\n" + n + "=" + p + "\r\n");
    EXPECT_EQ(PROJ_SWITCH(" ", q), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "q"));
    EXPECT_EQ(database(), "PROJECT=" + q + "\r\n" + n + "-2=" + q + "\r\n" + n + "=" + p + "\r\n");
    EXPECT_EQ(PROJ_SWITCH(" ", r), 0);
    EXPECT_EQ(proj_spec_of(n + "-3"), r);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ProjLibTest, LoadConfigAddsTheProjectUnderTheCurrentName) {
    // The file's project record names the project quartz1.
    project_form_defaults().values[1].set("quartz");
    project_form_defaults().values[2].set("1");
    const std::string q = config_in("q");
    CRYST_SET_PROJNAME("other");
    EXPECT_EQ(PROJ_LOAD_CONFIG(q), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "q"));
    EXPECT_EQ(database(), "PROJECT=" + q + "\r\nquartz1=" + q + "\r\n");

    // A file that is not there is no project: refused, nothing changes.
    dir.mkdir("r");
    pending_error_text_reset();
    EXPECT_EQ(PROJ_LOAD_CONFIG(dir / "r/none._sc"), -1);
    EXPECT_EQ(text_trim(pending_error_text().view()),
              "Project entry " + dir / "r/none._sc" + " names a file that does not exist");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "q"));
    EXPECT_EQ(database(), "PROJECT=" + q + "\r\nquartz1=" + q + "\r\n");

    // A damaged file is no project either: its settings were not taken, so
    // the database does not name it (the caller goes back to the project
    // before it).
    const std::string d = config_in("d");
    std::filesystem::resize_file(d, 5000);
    EXPECT_NE(PROJ_LOAD_CONFIG(d), 0);
    EXPECT_EQ(database(), "PROJECT=" + q + "\r\nquartz1=" + q + "\r\n");
}

// ---- Calibration directory ---------------------------------------------------------------

class ProjCalibTest : public ProjLibTest {
protected:
    // A configuration file whose fourth record has count texts, text 5 calib.
    std::string file(const std::string& name, std::int32_t count, const std::string& calib) {
        const std::string spec = dir / name;
        StatusCode status = -99;
        CFG_OPEN(spec, " ", "NEW", status);
        EXPECT_EQ(status, 0);
        for (std::int32_t n : {3, 3, 4}) {
            CFG_WRITE_RECORD(n, std::string(static_cast<std::size_t>(n) * 80, 'x'), 80, status);
            EXPECT_EQ(status, 0);
        }
        std::string texts(static_cast<std::size_t>(count) * 80, ' ');
        texts.replace(4 * 80, calib.size(), calib);
        CFG_WRITE_RECORD(count, texts, 80, status);
        EXPECT_EQ(status, 0);
        CFG_CLOSE(status);
        return spec;
    }
};

TEST_F(ProjCalibTest, TextFiveOfTheFirstConfigureRecord) {
    env.set("MYCALIB", "/data/calib/");
    struct Case {
        std::int32_t count;
        std::string text;
        StatusCode status;
        std::string result;
    };
    const Case cases[] = {{45, "/cal/45/", 0, "/cal/45/"},
                          {43, "/cal/43/", 0, "/cal/43/"},
                          {45, "MYCALIB", 0, "/data/calib/"},
                          {35, "N", kCfgParamMismatch, "old"}};
    for (const Case& c : cases) {
        const std::string spec = file("c" + std::to_string(c.count) + "._sc", c.count, c.text);
        FixedText<80> result("old");
        pending_error_text_reset();
        EXPECT_EQ(PROJ_CALIB_DIR(spec, result.span()), c.status) << c.text;
        EXPECT_EQ(result.str(), c.result) << c.text;
        if (c.status != 0) {
            EXPECT_EQ(pending_error_text().str(), spec);
        }
    }
    EXPECT_TRUE(messages.empty());
    FixedText<80> result;
    EXPECT_NE(PROJ_CALIB_DIR(dir / "none._sc", result.span()), 0);
    EXPECT_EQ(messages, Strings{"Can't open " + dir / "none._sc"});
}

// ---- Backup --------------------------------------------------------------------------------

class ProjArchiveTest : public ProjCalibTest {
protected:
    ProjArchiveTest() {
        // Writes its arguments, then makes the archive (its fourth argument).
        dir.write("zip.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir / "args.txt" +
                                "\"\necho archive > \"$4\"\n");
        ::chmod((dir / "zip.sh").c_str(), 0755);
        env.set("TEKO_PKZIP", dir / "zip.sh");
    }
    Strings args() {
        Strings lines;
        std::string text = dir.read("args.txt");
        std::filesystem::remove(dir / "args.txt");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(ProjArchiveTest, ArgumentsOfTheArchiver) {
    dir.mkdir("w");
    const std::string spec = file("w/drav._sc", 45, dir / "cal/");
    const Strings head = {"-add", "-hea=Halvex Frames", "-path=full", dir / "b.zip"};

    EXPECT_EQ(PROJ_ARCHIVE(spec, dir / "b.zip", 0, 1, 1), 0);
    Strings expected = head;
    expected.push_back(dir / "w/*.*");
    EXPECT_EQ(args(), expected);

    EXPECT_EQ(PROJ_ARCHIVE(spec, dir / "b.zip", 0, 0, 0), 0);
    expected.push_back(dir / "cal/*.*");
    EXPECT_EQ(args(), expected);

    EXPECT_EQ(PROJ_ARCHIVE(spec, dir / "b.zip", 1, 0, 0), 0);
    EXPECT_EQ(args(), (Strings{head[0], head[1], head[2], head[3], dir / "cal/*.*"}));
}

// The backup waits for the archiver: one that fails, or makes no archive,
// is said with its status and what it wrote; the archive is there when the
// command ends well.
TEST_F(ProjArchiveTest, AnArchiverThatMadeNoArchiveIsSaid) {
    dir.mkdir("w");
    const std::string spec = file("w/drav._sc", 45, dir / "cal/");
    const struct {
        const char* what;
        std::string script;
        StatusCode status;  // 0, or the words said
        std::string said;
    } cases[] = {
        {"refused options", "echo 'zip error: Invalid command arguments' >&2; exit 16", 1,
         "No backup made: the archiver " + dir / "arch.sh" + " ended with status 16 and made no archive " +
             dir / "b.zip" + ": zip error: Invalid command arguments"},
        {"status 0, no archive", "exit 0", 1,
         "No backup made: the archiver " + dir / "arch.sh" + " ended with status 0 and made no archive " +
             dir / "b.zip" + " (it wrote nothing)"},
        {"archive with a warning", "echo x > \"$4\"; echo 'could not open a.mfrm'; exit 18", 1,
         "Backup may be incomplete: the archiver " + dir / "arch.sh" + " ended with status 18: could not open a.mfrm"},
        {"archive made", "echo x > \"$4\"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "b.zip");
        dir.write("arch.sh", "#!/bin/sh\n" + c.script + "\n");
        ::chmod((dir / "arch.sh").c_str(), 0755);
        env.set("TEKO_PKZIP", dir / "arch.sh");
        const StatusCode status = PROJ_ARCHIVE(spec, dir / "b.zip", 0, 1, 1);
        if (c.status == 0) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(dir.exists("b.zip"));
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(proj_failure_words(status), c.said);
    }
    // An archiver that is not there: named with the logical name.
    env.set("TEKO_PKZIP", dir / "nosuch");
    const StatusCode status = PROJ_ARCHIVE(spec, dir / "b.zip", 0, 1, 1);
    EXPECT_NE(status, 0);
    EXPECT_EQ(proj_failure_words(status), "TEKO$PKZIP " + dir / "nosuch" + ": not found");
}

TEST_F(ProjArchiveTest, DirectoriesWithBlanksQuotesAndSemicolonsAreOneArgument) {
    const std::string odd = "my \"odd\" dir; -del";
    const Strings head = {"-add", "-hea=Halvex Frames", "-path=full", dir / "a b.zip"};
    // The project's directory (its configuration file cannot be read: no
    // calibration directory).
    dir.mkdir(odd);
    EXPECT_EQ(PROJ_ARCHIVE(dir / (odd + "/drav._sc"), dir / "a b.zip", 0, 0, 0), 0);
    Strings expected = head;
    expected.push_back(dir / (odd + "/*.*"));
    EXPECT_EQ(args(), expected);
    // The calibration directory.
    dir.mkdir("w");
    const std::string spec = file("w/drav._sc", 45, dir / (odd + "/"));
    EXPECT_EQ(PROJ_ARCHIVE(spec, dir / "a b.zip", 1, 0, 0), 0);
    expected = head;
    expected.push_back(dir / (odd + "/*.*"));
    EXPECT_EQ(args(), expected);
}

TEST_F(ProjArchiveTest, NoArchiverStartsNothing) {
    env.unset("TEKO_PKZIP");
    EXPECT_NE(PROJ_ARCHIVE(dir / "w/drav._sc", dir / "b.zip", 0, 0, 0), 0);
    EXPECT_EQ(pending_error_text().str(), "No PKZIP file is defined: TEKO$PKZIP");
    EXPECT_FALSE(dir.exists("args.txt"));
}

// ---- Deleting files ----------------------------------------------------------------------

class ProjDeleteTest : public ProjLibTest {
protected:
    // The project folder d/ with files of every name a user may give, and
    // beside it what delete must never reach: a file, a folder with a file,
    // both linked from d/.
    ProjDeleteTest() {
        dir.write("outside.txt", "keep");
        dir.mkdir("outdir");
        dir.write("outdir/inner.txt", "keep");
        dir.mkdir("d");
        for (const char* f : {"drav._sc", "data.txt", "results~20251218", "notes~2024", "report.txt~31337",
                              "a\\b", "x:y", "*.*", "..a", " lead", "DRAV$FRAMES:f"})
            dir.write(std::string("d/") + f, "x");
        std::filesystem::create_symlink(dir / "outside.txt", dir / "d/link");
        std::filesystem::create_directory_symlink(dir / "outdir", dir / "d/dirlink");
        std::filesystem::create_symlink(dir / "nowhere", dir / "d/dangling");
        std::filesystem::create_symlink("../outside.txt", dir / "d/relative");
    }
    // Everything under the test directory but d/, with its content.
    std::map<std::string, std::string> outside() {
        std::map<std::string, std::string> seen;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string rel = e.path().lexically_relative(dir.path()).string();
            if (rel == "d" || rel.rfind("d/", 0) == 0) continue;
            seen[rel] = e.is_regular_file() && !e.is_symlink() ? dir.read(rel) : "";
        }
        return seen;
    }
};

// Delete removes what its questions named or nothing: a folder that holds
// what delete does not remove (a subfolder, a read-only file, a pipe) is
// refused before the question, whole; otherwise every file and link goes
// (links as links), then the folder.  Nothing outside the folder is
// reached, whatever the names say.
TEST_F(ProjDeleteTest, WholeOrNothingAndNeverOutside) {
    const struct {
        const char* what;
        std::function<void()> add;
        std::string refusal;  // "" when the folder goes
    } cases[] = {
        {"files and links only", [] {}, ""},
        {"a subfolder",
         [this] {
             dir.mkdir("d/sub");
             dir.write("d/sub/keep.txt", "k");
         },
         "the subfolder sub, which delete does not remove"},
        {"a read-only file",
         [this] {
             dir.write("d/ro.txt", "r");
             ::chmod((dir / "d/ro.txt").c_str(), 0444);
         },
         "the read-only file ro.txt, which delete does not remove"},
        {"a pipe", [this] { ::mkfifo((dir / "d/pipe").c_str(), 0600); }, "the special file pipe, which delete does not remove"},
        {"several", [this] {
             dir.mkdir("d/sub");
             dir.write("d/sub/keep.txt", "k");
             dir.mkdir("d/sub2");
             dir.write("d/ro.txt", "r");
             ::chmod((dir / "d/ro.txt").c_str(), 0444);
         },
         "the read-only file ro.txt, the subfolder sub and the subfolder sub2, which delete does not remove"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "d");
        dir.mkdir("d");
        for (const char* f : {"drav._sc", "data.txt", "results~20251218", "a\\b", "x:y", "*.*"})
            dir.write(std::string("d/") + f, "x");
        std::filesystem::create_symlink(dir / "outside.txt", dir / "d/link");
        std::filesystem::create_directory_symlink(dir / "outdir", dir / "d/dirlink");
        c.add();
        const Strings before = dir.list("d");
        const auto beside = outside();
        confirms.clear();
        bool entry_removed = false;
        const StatusCode status = PROJ_DELETE_FILES(dir / "d/", [&] {
            entry_removed = true;
            return StatusCode{0};
        });
        EXPECT_EQ(outside(), beside);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(dir.exists("d"));
            EXPECT_TRUE(entry_removed);
            EXPECT_EQ(confirms, Strings{"About to delete all files in: " + dir / "d/"});
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(proj_failure_words(status), "Nothing deleted: " + dir / "d/" + " holds " + c.refusal);
        EXPECT_TRUE(confirms.empty());  // said before anything is asked
        EXPECT_FALSE(entry_removed);
        EXPECT_EQ(dir.list("d"), before);
        ::chmod((dir / "d/ro.txt").c_str(), 0644);
    }
}

// The fixture's folder of odd names goes whole; what its links lead to
// stays.
TEST_F(ProjDeleteTest, NamesOfEveryKindGoAndLinksAreNotFollowed) {
    const auto beside = outside();
    EXPECT_EQ(PROJ_DELETE_FILES(dir / "d/"), 0);
    EXPECT_FALSE(dir.exists("d"));
    EXPECT_EQ(outside(), beside);
    EXPECT_EQ(dir.read("outside.txt"), "keep");
    EXPECT_EQ(dir.read("outdir/inner.txt"), "keep");
}

// ESC, the break key and a database that cannot take the change delete
// nothing.
TEST_F(ProjDeleteTest, EscapeBreakAndAFailedEntryDeleteNothing) {
    const Strings before = dir.list("d");
    confirm_answer = 1029;
    EXPECT_EQ(PROJ_DELETE_FILES(dir / "d/"), 1029);
    confirm_answer = 0;
    break_flag = 1;
    EXPECT_EQ(PROJ_DELETE_FILES(dir / "d/"), -1);
    break_flag = 0;
    EXPECT_EQ(PROJ_DELETE_FILES(dir / "d/", [] { return StatusCode{112}; }), 112);
    EXPECT_EQ(dir.list("d"), before);
}

// Only what was in the folder when the question was asked goes: a file that
// comes meanwhile stays, with the folder, and is said; a subfolder that
// comes meanwhile stops the delete before anything goes.
TEST_F(ProjDeleteTest, WhatComesAfterTheQuestionIsNotDeleted) {
    proj_services().confirm = [this](TextIn, StatusCode& status) {
        dir.write("d/late.txt", "new");
        status = 0;
    };
    EXPECT_EQ(PROJ_DELETE_FILES(dir / "d/"), 0);
    EXPECT_EQ(dir.list("d"), Strings{"late.txt"});
    EXPECT_EQ(reports, Strings{"The folder " + dir / "d/" + " is kept: late.txt came into it after the question"});

    const Strings before = dir.list("d");
    proj_services().confirm = [this](TextIn, StatusCode& status) {
        dir.mkdir("d/late");
        status = 0;
    };
    const StatusCode status = PROJ_DELETE_FILES(dir / "d/");
    EXPECT_NE(status, 0);
    EXPECT_EQ(proj_failure_words(status),
              "Nothing deleted: " + dir / "d/" + " holds the subfolder late, which delete does not remove");
    EXPECT_EQ(dir.list("d"), (Strings{"late", "late.txt"}));
}

}  // namespace
}  // namespace drav
