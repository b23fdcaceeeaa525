// Replacing a file as a whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os/file_replace.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;

TEST(FileReplaceTest, TheTemporaryTakesTheTargetsPlace) {
    TempDir dir;
    dir.write("cfg._sc", "old");
    dir.write("cfg._sc~1", "new");
    EXPECT_EQ(os_replace_file(dir / "cfg._sc~1", dir / "cfg._sc"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"cfg._sc"});
    EXPECT_EQ(dir.read("cfg._sc"), "new");
}

TEST(FileReplaceTest, AnOldFileUnderAnotherCaseIsReplacedToo) {
    TempDir dir;
    dir.write("DRAV._SC", "old");
    dir.write("tmp", "new");
    EXPECT_EQ(os_replace_file(dir / "tmp", dir / "drav._sc"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"drav._sc"});
    EXPECT_EQ(dir.read("drav._sc"), "new");
}

TEST(FileReplaceTest, FailuresLeaveBothFiles) {
    TempDir dir;
    dir.write("target", "old");
    EXPECT_EQ(os_replace_file(dir / "missing", dir / "target"), 2);
    EXPECT_EQ(dir.read("target"), "old");
    dir.write("tmp", "new");
    EXPECT_NE(os_replace_file(dir / "tmp", "NUL"), 0);
    EXPECT_EQ(dir.read("tmp"), "new");
}

// The replaced file's storage is given back on a thread of its own: every
// old file is let go soon, more replaces in a row than that thread queues
// included, and the names left are the targets with their new content.
TEST(FileReplaceTest, ReplacedFilesAreLetGo) {
    TempDir dir;
    const auto held_in_dir = [&dir] {
        int held = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (!ec && target.rfind(dir.path(), 0) == 0) ++held;
        }
        return held;
    };
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i % 3);
        dir.write(name, "old " + std::to_string(i));
        dir.write("tmp", "new " + std::to_string(i));
        ASSERT_EQ(os_replace_file(dir / "tmp", dir / name), 0);
        EXPECT_EQ(dir.read(name), "new " + std::to_string(i));
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"f0", "f1", "f2"}));
    // The old files are let go, and the directory flushed, off the caller's
    // path: once that work is done nothing in the directory is held (a
    // flush holds the directory itself while it runs).
    os_replace_flush();
    EXPECT_EQ(held_in_dir(), 0);
}

TEST(FileReplaceTest, TemporaryNamesAndPlainFiles) {
    const std::string mark = os_temp_suffix();
    ASSERT_EQ(mark.rfind("~drav" + std::to_string(::getpid()) + "-", 0), 0U) << mark;
    FixedText<64> temp;
    EXPECT_EQ(os_temp_spec_beside("D:\\cfg\\drav._sc", temp.span()), 0);
    EXPECT_EQ(temp.str(), "D:\\cfg\\drav._sc" + mark);
    EXPECT_EQ(os_temp_target(temp.str()), "D:\\cfg\\drav._sc");
    // A field without room for the suffix gets a short name in the same
    // directory; one without room even for that is refused.
    FixedText<16> small;
    EXPECT_EQ(os_temp_spec_beside("D:\\cfg\\drav._sc", small.span()), 0);
    EXPECT_EQ(small.str().rfind("D:\\cfg\\~", 0), 0U) << small.str();
    EXPECT_EQ(os_temp_target(small.str()), "D:\\cfg\\drav._sc");
    FixedText<7> tiny;
    EXPECT_EQ(os_temp_spec_beside("D:\\cfg\\drav._sc", tiny.span()), 206);

    EXPECT_TRUE(os_spec_is_plain_file("/tmp/drav._sc"));
    EXPECT_TRUE(os_spec_is_plain_file("drav._sc"));
    EXPECT_FALSE(os_spec_is_plain_file("NUL"));
    EXPECT_FALSE(os_spec_is_plain_file("C:\\dir\\con.txt"));
    EXPECT_FALSE(os_spec_is_plain_file("HOST::drav._sc"));
    // A device node or a directory that is there is no file to replace.
    EXPECT_FALSE(os_spec_is_plain_file("/dev/full"));
    EXPECT_FALSE(os_spec_is_plain_file("/tmp"));
}

// A file whose name is as long as a name may be (or within a suffix of it)
// is replaced through a temporary that fits wherever the name fits, in its
// directory, which stands for it in messages and is gone afterwards.
TEST(FileReplaceTest, ANameAsLongAsAFileNameMayBeIsReplacedWhole) {
    struct Row {
        std::size_t length;       // the whole name, 0: relative, as long as the name part
        std::size_t name_length;  // the name part after the directory
    };
    const Row rows[] = {{248, 7}, {249, 7},  {250, 7},  {251, 7}, {252, 7},
                        {253, 7}, {254, 7},  {255, 7},  {256, 7}, {256, 30},
                        {256, 12}, {255, 5}, {256, 5}, {0, 250}, {0, 255}};
    TempDir dir;
    testing::CwdGuard cwd(dir.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + "/" + std::to_string(row.name_length));
        std::string name(row.name_length - 4, 'n');
        name += "._sc";
        std::string folder = row.length == 0 ? "rel" : dir / "long";
        while (row.length != 0 && folder.size() + 1 + name.size() < row.length) folder += 'x';
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string target = folder + "/" + name;
        ASSERT_TRUE(row.length == 0 || target.size() == row.length);
        { std::ofstream(target) << "old"; }

        FileNameText temp;
        ASSERT_EQ(os_temp_spec_beside(target, temp.span()), 0);
        const std::string written = temp.str();
        EXPECT_LE(written.size(), std::max(target.size(), kFileNameText)) << written;
        EXPECT_EQ(written.substr(0, folder.size() + 1), folder + "/");
        EXPECT_LE(written.size() - folder.size() - 1, std::size_t{NAME_MAX});
        EXPECT_EQ(os_temp_target(written), target);
        { std::ofstream(written) << "new"; }
        ASSERT_EQ(os_replace_file(written, target), 0);
        std::ifstream in(target);
        std::string read;
        std::getline(in, read);
        EXPECT_EQ(read, "new");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{name});
    }
}

// Two short temporaries in one directory at once (several files written
// together) are two names.
TEST(FileReplaceTest, ShortTemporariesOpenTogetherDiffer) {
    TempDir dir;
    const std::string index = dir.long_path(kFileNameText, "a1234._it");
    const std::string table = index.substr(0, index.size() - 2) + "if";
    FileNameText first;
    FileNameText second;
    ASSERT_EQ(os_temp_spec_beside(index, first.span()), 0);
    { std::ofstream(first.str()) << "a"; }
    ASSERT_EQ(os_temp_spec_beside(table, second.span()), 0);
    EXPECT_NE(first.str(), second.str());
    EXPECT_EQ(os_temp_target(first.str()), index);
    EXPECT_EQ(os_temp_target(second.str()), table);
}

// The rename's directory flush runs on a thread of the process that made
// it, and a process that ends through exit waits for those it asked for.  A
// forked child (the thread is not there) replaces a file and ends through
// exit all the same.  The fork waits until the thread is idle: a fork while
// another thread is inside the allocator may leave its lock held for ever
// in the child under the sanitizers' allocator, whatever the code under test.
TEST(FileReplaceTest, AForkedChildReplacesAndEndsThroughExit) {
    testing::TempDir dir;
    dir.write("tmp", "parent");
    ASSERT_EQ(os_replace_file(dir / "tmp", dir / "a"), 0);  // the thread is running
    os_replace_flush();                                      // and waits for work
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream(dir / "tmp") << "child";
        const int err = os_replace_file(dir / "tmp", dir / "a");
        std::exit(err == 0 ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    // A minute: the child's own replace syncs its file to a disk that a
    // loaded machine may keep busy for seconds.
    for (int i = 0; i < 6000 && ended == 0; ++i) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dir.read("a"), "child");
    os_replace_flush();
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

// The short name a process's temporaries take when the usual one does not
// fit: "~" and its number in 62 signs.
std::string short_temporary(pid_t pid) {
    static constexpr std::string_view kSigns =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string signs;
    for (long n = pid; n > 0; n /= 62) signs.insert(signs.begin(), kSigns[static_cast<std::size_t>(n % 62)]);
    return "~" + signs;
}

// A run that has ended: a child that waited until its mark was read.
struct EndedRun {
    pid_t pid = 0;
    std::string mark;
};
EndedRun ended_run() {
    int gate[2];
    EndedRun run;
    if (::pipe(gate) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        char c = 0;
        ::close(gate[1]);
        (void)!::read(gate[0], &c, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    run.pid = child;
    run.mark = os_temp_mark_of(child);
    ::close(gate[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return run;
}

// The sweep of temporaries removes only what a run of this program made and
// left when it ended: a plain file of this user whose name ends in the mark
// of a run that is over.  Every other name stays, whatever it looks like: the
// user's names with "~" and digits or letters, the temporaries of runs going
// on (this one, the parent), a mark that is not whole, a link or a folder
// that carries one.
TEST(FileReplaceTest, TheSweepRemovesOnlyTemporariesOfRunsThatEnded) {
    const EndedRun ended = ended_run();
    ASSERT_FALSE(ended.mark.empty());
    const std::string dead = ended.mark;  // "~dravPID-START"
    const std::string dead_pid = std::to_string(ended.pid);
    const std::string start = dead.substr(dead.find('-') + 1);
    const std::string parent = os_temp_mark_of(::getppid());
    ASSERT_FALSE(parent.empty());
    // The parent's number with another start: a run that had the number once.
    const std::string reused = parent.substr(0, parent.find('-') + 1) +
                               std::to_string(std::stoll(parent.substr(parent.find('-') + 1)) + 1);
    enum Kind { kFile, kLink, kFolder };
    struct Row {
        std::string name;
        Kind kind;
        bool removed;
    };
    const std::vector<Row> rows = {
        // The user's names.
        {"results~20251218", kFile, false},
        {"notes~2024", kFile, false},
        {"report.txt~31337", kFile, false},
        {"x.mfrm~" + dead_pid, kFile, false},
        {"keep~abc", kFile, false},
        {"~", kFile, false},
        {"d~", kFile, false},
        {"~ab.txt", kFile, false},
        {"~drav", kFile, false},
        {"notes~drav", kFile, false},
        // Temporaries of runs going on.
        {"a.txt" + os_temp_suffix(), kFile, false},
        {"b.raw" + parent, kFile, false},
        // Marks that are not whole, or carry more.
        {"c~drav" + dead_pid + "-", kFile, false},
        {"c~drav" + dead_pid, kFile, false},
        {"c~drav-" + start, kFile, false},
        {"c~drav0" + dead_pid + "-" + start, kFile, false},
        {"c~DRAV" + dead_pid + "-" + start, kFile, false},
        {"c" + dead + "x", kFile, false},
        {"c" + dead + ".1", kFile, false},
        {"c" + dead + "-1", kFile, false},
        {dead, kFile, false},  // no name before the mark
        {dead + ".7", kFile, false},
        // Short temporaries ("~" and the number in signs) have no room for a
        // mark: nothing tells them from a user's "~ab" or "~2024".
        {short_temporary(ended.pid), kFile, false},
        {short_temporary(ended.pid) + ".1", kFile, false},
        {"~2024", kFile, false},
        // Not plain files.
        {"l.txt" + dead, kLink, false},
        {"g" + dead, kFolder, false},
        // What runs that ended left.
        {"a._sc" + dead, kFile, true},
        {"frame_1_001.mfrm" + dead, kFile, true},
        {"~ab" + dead, kFile, true},
        {"e.mfrm" + reused, kFile, true},
    };
    testing::TempDir dir;
    dir.write("linked.txt", "the user's");
    int removable = 0;
    for (const Row& row : rows) {
        if (row.kind == kFile) dir.write(row.name, "x");
        if (row.kind == kLink) std::filesystem::create_symlink("linked.txt", dir / row.name);
        if (row.kind == kFolder) dir.mkdir(row.name);
        removable += row.removed ? 1 : 0;
    }
    // A file of another user is not this run's to judge.
    const bool other_user = ::geteuid() == 0;
    if (other_user) {
        dir.write("o.txt" + dead, "x");
        ASSERT_EQ(::chown((dir / ("o.txt" + dead)).c_str(), 1, 1), 0);
    }
    EXPECT_EQ(os_remove_stale_temporaries(dir.path()), removable);
    for (const Row& row : rows) {
        EXPECT_EQ(dir.exists(row.name), !row.removed) << row.name;
    }
    EXPECT_EQ(dir.read("linked.txt"), "the user's");
    if (other_user) {
        EXPECT_TRUE(dir.exists("o.txt" + dead));
    }
}

// A directory start-up does not know: the first file replaced there clears
// what killed runs left, a later replace there looks no more.
TEST(FileReplaceTest, TheFirstReplaceInADirectoryClearsDeadRunsTemporaries) {
    testing::TempDir dir;
    const std::string dead = ended_run().mark;
    ASSERT_FALSE(dead.empty());
    dir.write("x.mfrm" + dead, "half");
    dir.write("c._sc" + dead, "half");
    dir.write("results~20251218", "the user's");
    dir.write("tmp", "new");
    EXPECT_EQ(os_replace_file(dir / "tmp", dir / "x.mfrm"), 0);
    EXPECT_EQ(dir.read("x.mfrm"), "new");
    EXPECT_FALSE(dir.exists("x.mfrm" + dead));
    EXPECT_FALSE(dir.exists("c._sc" + dead));
    EXPECT_EQ(dir.read("results~20251218"), "the user's");
    dir.write("y.mfrm" + dead, "half");
    dir.write("tmp", "newer");
    EXPECT_EQ(os_replace_file(dir / "tmp", dir / "x.mfrm"), 0);
    EXPECT_TRUE(dir.exists("y.mfrm" + dead));
}

// A run killed in the middle of a write of t.mfrm: its half-written
// temporary is left beside the file.
void write_and_be_killed(const testing::TempDir& dir) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream(dir / ("t.mfrm" + os_temp_suffix()), std::ios::binary) << "half";
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// Nothing of a write is left beside its file: a replace that fails (its
// target a busy place, here a folder that is not empty) takes its new copy
// away, and the next write of the file clears what a killed run left,
// whether its own replace succeeds or not.
TEST(FileReplaceTest, NoTemporaryIsLeftAfterAFailureOrAKill) {
    const struct {
        const char* what;
        bool killed_before;
        bool target_busy;
        bool behind;
        bool whole;  // os_write_file_whole
    } rows[] = {
        {"a failed replace", false, true, false, false},
        {"a failed replace behind the caller", false, true, true, false},
        {"a failed whole write", false, true, false, true},
        {"a write after a kill", true, false, false, false},
        {"a write after a kill behind the caller", true, false, true, false},
        {"a failed replace after a kill", true, true, false, false},
        {"a failed whole write after a kill", true, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testing::TempDir dir;
        if (row.target_busy) {
            dir.mkdir("t.mfrm");
            dir.write("t.mfrm/inside", "kept");
        }
        else dir.write("t.mfrm", "old");
        if (row.killed_before) write_and_be_killed(dir);
        os_replace_set_behind(row.behind);
        int status = 0;
        if (row.whole) {
            status = os_write_file_whole(dir / "t.mfrm", "new");
        } else {
            FixedText<256> temp;
            ASSERT_EQ(os_temp_spec_beside(dir / "t.mfrm", temp.span()), 0);
            std::ofstream(temp.str(), std::ios::binary) << std::string(1 << 16, 'n');
            status = os_replace_file(temp.view(), dir / "t.mfrm");
        }
        os_replace_wait_all();
        os_replace_set_behind(false);
        const std::vector<OsReplaceFailure> failures = os_replace_take_failures();
        EXPECT_EQ(status != 0 || !failures.empty(), row.target_busy);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"t.mfrm"});
        if (row.target_busy) {
            EXPECT_EQ(dir.read("t.mfrm/inside"), "kept");
            if (status != 0 && !row.whole) {
                EXPECT_NE(err_status_words(status).find("not replaced"), std::string::npos);
            }
        }
        err_set_pending_detail("");
    }
}

// What a link leads to, as it is written.
std::string link_text(const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

std::filesystem::perms perms_of(const std::string& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// A replace of a link's name replaces the file the link leads to, in that
// file's directory, and keeps every link; the file keeps its permissions
// (a plain file too).  Behind the caller or not, nothing else is left.
TEST(FileReplaceTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
    struct Link {
        const char* name;  // in work/
        const char* to;    // "@" stands for the whole path of the test's directory
    };
    struct Row {
        const char* what;
        std::vector<Link> links;
        const char* spec;  // the name written, in work/
        const char* file;  // the file written, under the test's directory
        bool exists;       // the file is there before
    };
    const std::vector<Row> rows = {
        {"a plain file", {}, "f.txt", "work/f.txt", true},
        {"a whole path", {{"f.txt", "@/shared/f.txt"}}, "f.txt", "shared/f.txt", true},
        {"a relative link", {{"f.txt", "../shared/f.txt"}}, "f.txt", "shared/f.txt", true},
        {"a chain of links", {{"f.txt", "g.txt"}, {"g.txt", "../shared/h.txt"}}, "f.txt", "shared/h.txt", true},
        {"the name in another case", {{"drav._sc", "../shared/drav._sc"}}, "DRAV._SC", "shared/drav._sc", true},
        {"a link beside its file", {{"f.txt", "real.txt"}}, "F.TXT", "work/real.txt", true},
        {"a file not there yet", {{"f.txt", "../shared/new.txt"}}, "f.txt", "shared/new.txt", false},
    };
    for (const bool behind : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (behind ? ", behind the caller" : ""));
            testing::TempDir dir;
            dir.mkdir("work");
            dir.mkdir("shared");
            for (const Link& link : row.links) {
                std::string to = link.to;
                if (to.front() == '@') to = dir.path() + to.substr(1);
                std::filesystem::create_symlink(to, dir / ("work/" + std::string(link.name)));
            }
            if (row.exists) {
                dir.write(row.file, "old");
                std::filesystem::permissions(dir / row.file, std::filesystem::perms(0640));
            }
            const std::vector<std::string> work_before = dir.list("work");
            const std::vector<std::string> shared_before = dir.list("shared");
            os_replace_set_behind(behind);
            FixedText<256> temp;
            ASSERT_EQ(os_temp_spec_beside(dir / ("work/" + std::string(row.spec)), temp.span()), 0);
            OsPath temp_path;
            ASSERT_EQ(os_path_from_spec(temp.view(), temp_path), 0);
            EXPECT_EQ(std::filesystem::path(temp_path.path).parent_path(),
                      std::filesystem::canonical(std::filesystem::path(dir / row.file).parent_path()));
            std::ofstream(temp_path.path, std::ios::binary) << "new";
            EXPECT_EQ(os_replace_file(temp.view(), dir / ("work/" + std::string(row.spec))), 0);
            os_replace_wait_all();
            os_replace_set_behind(false);
            EXPECT_EQ(dir.read(row.file), "new");
            for (const Link& link : row.links) {
                std::string to = link.to;
                if (to.front() == '@') to = dir.path() + to.substr(1);
                EXPECT_EQ(link_text(dir / ("work/" + std::string(link.name))), to) << link.name;
            }
            if (row.exists) {
                EXPECT_EQ(perms_of(dir / row.file), std::filesystem::perms(0640));
            }
            // Only the new file is added; every link and file stays.
            std::vector<std::string> work_after = work_before;
            std::vector<std::string> shared_after = shared_before;
            if (!row.exists) shared_after.push_back(std::filesystem::path(row.file).filename().string());
            std::sort(shared_after.begin(), shared_after.end());
            EXPECT_EQ(dir.list("work"), work_after);
            EXPECT_EQ(dir.list("shared"), shared_after);
            EXPECT_TRUE(os_replace_take_failures().empty());
        }
    }
}

// What a replace cannot do through links, or a rename that fails, is
// refused with the file named and the cause in words, and the files stay.
TEST(FileReplaceTest, AReplaceThatCannotBeDoneSaysWhy) {
    struct Row {
        const char* what;
        int status;
        const char* words;
    };
    const Row rows[] = {
        {"links that lead round", 161, "f.txt: its links lead round in a circle"},
        {"a link into a folder that is not there", 3, "f.txt: a link to "},
        {"a link changed meanwhile", 17, "f.txt: not replaced: its links were changed meanwhile"},
        {"a new copy removed meanwhile", 2, "f.txt: not replaced: its new copy f.txt~"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing::TempDir dir;
        dir.mkdir("shared");
        dir.mkdir("other");
        const std::string spec = dir / "f.txt";
        const std::string what = row.what;
        if (what == "links that lead round") {
            std::filesystem::create_symlink("g.txt", spec);
            std::filesystem::create_symlink("f.txt", dir / "g.txt");
        } else if (what == "a link into a folder that is not there") {
            std::filesystem::create_symlink("gone/f.txt", spec);
        } else if (what == "a new copy removed meanwhile") {
            dir.write("f.txt", "old");
        } else {
            std::filesystem::create_symlink("shared/f.txt", spec);
            dir.write("shared/f.txt", "old");
        }
        err_set_pending_detail("");
        FixedText<256> temp;
        int status = os_temp_spec_beside(spec, temp.span());
        if (status == 0) {
            OsPath temp_path;
            ASSERT_EQ(os_path_from_spec(temp.view(), temp_path), 0);
            std::ofstream(temp_path.path, std::ios::binary) << "new";
            if (what == "a link changed meanwhile") {
                std::filesystem::remove(spec);
                std::filesystem::create_symlink("other/f.txt", spec);
            } else {
                std::filesystem::remove(temp_path.path);
            }
            status = os_replace_file(temp.view(), spec);
        }
        EXPECT_EQ(status, row.status);
        const std::string detail(text_trim(err_pending_detail().view()));
        EXPECT_NE(detail.find(dir / row.words), std::string::npos) << detail;
        EXPECT_EQ(err_status_words(status), detail.substr(detail.find(": ") + 2));
        if (what != "links that lead round" && what != "a link into a folder that is not there") {
            EXPECT_EQ(dir.read(what == "a new copy removed meanwhile" ? "f.txt" : "shared/f.txt"), "old");
        }
    }
    err_set_pending_detail("");
}

// A damaged file behind a link is set aside beside itself; the link stays
// and the next file is made through it.
TEST(FileReplaceTest, ADamagedFileBehindALinkIsSetAsideBesideItself) {
    testing::TempDir dir;
    dir.mkdir("shared");
    dir.write("shared/t.txt", "damaged");
    std::filesystem::create_symlink("shared/t.txt", dir / "t.txt");
    std::string kept;
    ASSERT_EQ(os_set_aside_damaged(dir / "t.txt", kept), 0);
    EXPECT_EQ(kept, std::filesystem::canonical(dir / "shared").string() + "/t.txt.damaged");
    EXPECT_EQ(link_text(dir / "t.txt"), "shared/t.txt");
    EXPECT_EQ(dir.read("shared/t.txt.damaged"), "damaged");
    EXPECT_EQ(os_write_file_whole(dir / "t.txt", "new"), 0);
    EXPECT_EQ(link_text(dir / "t.txt"), "shared/t.txt");
    EXPECT_EQ(dir.read("shared/t.txt"), "new");
    EXPECT_EQ(dir.list("shared"), (std::vector<std::string>{"t.txt", "t.txt.damaged"}));
}

// Replaces behind the caller for the length of a test.
class ReplaceBehindTest : public ::testing::Test {
protected:
    void SetUp() override { os_replace_set_behind(true); }
    void TearDown() override {
        os_replace_wait_all();
        os_replace_set_behind(false);
        EXPECT_TRUE(os_replace_take_failures().empty());
    }
    // The file's bytes as they are now, without the program's look-up; "-"
    // when there is no such file.
    std::string now(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        if (!in) return "-";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testing::TempDir dir;
};

// Replaces of the same files in a row: the call returns before the disk
// has the data, the name holds the old file or the whole new one at every
// moment, a look-up of the name (in its own case or another) finds the new
// one, and none finds a temporary.
TEST_F(ReplaceBehindTest, ALookUpFindsTheNewFileWhole) {
    struct Row {
        const char* name;
        const char* looked_up;
    };
    const Row rows[] = {{"f0.mfrm", "f0.mfrm"}, {"f1.plt", "F1.PLT"}, {"f0.mfrm", "F0.mfrm"}};
    std::map<std::string, std::string> was;
    for (const Row& row : rows) {
        dir.write(row.name, "old");
        was[row.name] = "old";
    }
    for (int i = 0; i < 24; ++i) {
        const Row& row = rows[i % 3];
        const std::string content(1 << 18, static_cast<char>('a' + i % 26));
        const std::string temp = std::string(row.name) + "~" + std::to_string(i);
        dir.write(temp, content);
        ASSERT_EQ(os_replace_file(dir / temp, dir / row.name), 0);
        const std::string before = now(row.name);
        EXPECT_TRUE(before == was[row.name] || before == content) << row.name << " " << i;
        OsPath found;
        ASSERT_EQ(os_path_find_existing(dir / row.looked_up, found), 0);
        EXPECT_EQ(found.path, dir / row.name);
        EXPECT_EQ(now(row.name), content) << row.looked_up << " " << i;
        was[row.name] = content;
    }
    OsPath found;
    ASSERT_EQ(os_path_find_existing(dir / "F1.plt", found), 0);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"f0.mfrm", "f1.plt"}));
}

// A new file: a look-up in another case, which lists the directory, finds
// it and no temporary.
TEST_F(ReplaceBehindTest, ADirectoryListingShowsTheNewFile) {
    dir.write("n~1", std::string(1 << 20, 'n'));
    ASSERT_EQ(os_replace_file(dir / "n~1", dir / "new.txt"), 0);
    OsPath found;
    ASSERT_EQ(os_path_find_existing(dir / "NEW.TXT", found), 0);
    EXPECT_EQ(found.path, dir / "new.txt");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"new.txt"});
}

// Relative names are replaced where they were given, whatever the working
// directory is by the time the replace is done.
TEST_F(ReplaceBehindTest, RelativeNamesStayWhereTheyWereGiven) {
    const std::filesystem::path start = std::filesystem::current_path();
    dir.mkdir("other");
    std::filesystem::current_path(dir.path());
    dir.write("t.txt", "old");
    dir.write("t.txt~1", std::string(1 << 20, 'n'));
    const int replaced = os_replace_file("t.txt~1", "t.txt");
    std::filesystem::current_path(dir / "other");
    os_replace_wait_all();
    std::filesystem::current_path(start);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(now("t.txt"), std::string(1 << 20, 'n'));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"other", "t.txt"}));
}

// The temporary of a file is asked for again only once the replace that
// used it last is done: it is never written while that replace reads it.
TEST_F(ReplaceBehindTest, ATemporaryIsGivenOnceItsLastReplaceIsDone) {
    for (int i = 0; i < 6; ++i) {
        FixedText<256> temp;
        ASSERT_EQ(os_temp_spec_beside(dir / "f.txt", temp.span()), 0);
        EXPECT_FALSE(std::filesystem::exists(temp.str())) << i;
        std::ofstream(temp.str(), std::ios::binary) << std::string(1 << 20, static_cast<char>('a' + i));
        ASSERT_EQ(os_replace_file(temp.view(), dir / "f.txt"), 0);
    }
    os_replace_wait_all();
    EXPECT_EQ(now("f.txt"), std::string(1 << 20, 'f'));
}

// What cannot be replaced is refused by the call itself, not later.
TEST_F(ReplaceBehindTest, ARefusalComesFromTheCall) {
    dir.mkdir("sub/inner");
    dir.write("t~1", "new");
    EXPECT_NE(os_replace_file(dir / "t~1", dir / "sub"), 0);
    EXPECT_EQ(now("t~1"), "-");  // a failed replace leaves no copy behind
    EXPECT_EQ(os_replace_file(dir / "missing", dir / "t"), 2);
}

}  // namespace
}  // namespace drav
