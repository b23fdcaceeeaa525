// Every writer of the program that replaces a file, given the file's name as
// a symbolic link into a shared folder: the file the link leads to is
// replaced (made, when it is not there yet) and keeps its permissions, the
// link stays a link, and no temporary is left in either folder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "config/proj_file.h"
#include "corrections/flood_files.h"
#include "corrections/mask_file.h"
#include "frames/frame_test_util.h"
#include "frames/save_frame.h"
#include "instrument/add_bargraph_file.h"
#include "instrument/target_list.h"
#include "os/file_replace.h"
#include "patterns/raw_file.h"
#include "shell/cmd_support.h"
#include "shell/echo_wait.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "support/test_files.h"
#include "ui/editor.h"
#include "ui/picture_io.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One writer: the name it writes (in the working directory, where the
// writer's name is fixed) and the write of that file, whose status it
// returns.
struct LinkedWriter {
    const char* name;
    const char* file;
    std::function<StatusCode(const std::string& path)> write;
};

// The working directory is the same temporary folder that holds the links, so a writer that
// ignores its path argument and uses a fixed name still meets the link the test made. The writers
// capture at most the fixture pointer, and the test body calls them once all members exist, though
// some of those members are declared after the table.
class LinkedFiles : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        iopen_reset();
        pending_error_text_reset();
        slam_reset();
        // The address of a member is handed over, so the sources must not be used once the fixture
        // is gone.
        slam_set_sources(&sources_);
        dir_.mkdir("shared");
    }
    void TearDown() override {
        // Flushed first, while the temporary folder still exists: the members, dir_ among them,
        // are destroyed only after TearDown returns.
        os_replace_flush();
        slam_reset();
        target_list_reset();
        echo_wait_reset();
        iopen_reset();
        pending_error_text_reset();
        test::FrameFixture::TearDown();
    }

    // ECHO run as the command line gives it.
    StatusCode echo(const std::string& line) {
        // ECHO_CMD is given no command text, so the line is queued and taken through
        // SLAM_NEXT_COMMAND first. The command works on what that step leaves behind, and calling
        // it alone would have no /OUT name to write to.
        SLAM_QUEUE_LINE(line);
        FixedText<256> item;
        int kind = 0;
        StatusCode status = 0;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        std::int32_t mode = 1;
        return ECHO_CMD(mode);
    }

    const std::vector<LinkedWriter> writers = {
        {"configuration", "drav._sc",
         [](const std::string& path) {
             StatusCode status = 0;
             CFG_SAVE_FILE(path, " ", status);
             return status;
         }},
        {"target list", "targets.txt",
         [](const std::string&) {
             // The writer takes neither a path nor data: it writes the program-wide target list,
             // so one line is set here to give the file content.
             target_list().lines[0].set("1   001   2.000   2.000   60.00   0.000");
             return SCAN_WRITE_TARGETS_FILE();
         }},
        {"project database", "projects.txt",
         [](const std::string& path) {
             FixedText<256> detail;
             StatusCode status = 0;
             const std::int32_t unit = PROJ_OPEN(path, " ", 1, detail.span(), status);
             if (status != 0) return status;
             // The entry is 20 characters long, so the other 236 of the 256 stay blanks, and the
             // length passed to PROJ_WRITE is that of the whole list.
             std::vector<char> list(256, ' ');
             const std::string entry = "p1=/data/p1/drav._sc";
             std::copy(entry.begin(), entry.end(), list.begin());
             PROJ_WRITE(unit, "/data/p1/drav._sc", list, 256, 1, detail.span(), status);
             // The unit is closed even when the write failed, and a write failure takes precedence
             // over the status of the close.
             StatusCode closed = 0;
             PROJ_CLOSE(unit, closed);
             return status != 0 ? status : closed;
         }},
        {"frame", "f_1_001.mfrm",
         [this](const std::string& path) {
             HeaderBuffer header = frame_header(16, 16, 4);
             // Sized to agree with the header above: 4 * 16 * 16 = 1024.
             test::Counts counts(4 * 16 * 16);
             return SAVE_FRAME(1, "$TITLE", counts.span(), header, scratch_buffer_bytes(), path, " ", 0, 0);
         }},
        {"mask", "m.msk",
         [](const std::string& path) {
             const std::vector<std::byte> bytes(kMaskHeaderBytes + 32, std::byte{'M'});
             return msk_write_file(path, " ", bytes, static_cast<std::int32_t>(bytes.size()));
         }},
        {"flood table", "t._fl",
         [](const std::string& path) {
             FloodTableFile table;
             std::string full;
             return flood_write_table_file(path, " ", table, full);
         }},
        {"log", "run._lg",
         [](const std::string& path) {
             StatusCode status = LOG_OPEN(path, " ", 0);
             if (status == 0) status = LOG_WRITE("a line of the log", 0);
             const StatusCode closed = LOG_CLOSE();
             return status != 0 ? status : closed;
         }},
        {"ECHO /OUT", "e.txt", [this](const std::string& path) { return echo("ECHO done /OUT=\"" + path + "\""); }},
        {"bar graph", "bargraph.dat",
         [](const std::string&) {
             // This writer's result is not looked at, so the lambda reports success regardless. A
             // failed write shows up only in the test's later checks, as a missing file or one
             // that still reads "old".
             const std::array<std::int32_t, 4> profile{1, 2, 3, 4};
             ADD_WRITE_BARGRAPH(profile, 4);
             return StatusCode{0};
         }},
        {"picture", "p.bmp",
         [](const std::string& path) {
             StatusCode status = 0;
             const FileHandle handle = picture::open_output(path, false, status);
             if (handle < 0) return status;
             status = picture::write(handle, std::string_view("a picture"));
             StatusCode closed = 0;
             // The last argument is true only when the write succeeded, so the close knows whether
             // the picture is complete.
             picture::close(handle, closed, status == 0);
             return status != 0 ? status : closed;
         }},
        {"curve file", "c.plt",
         [](const std::string& path) {
             RawFileWrite write;
             StatusCode status = raw_write_begin(path, false, kRawPlotTextMagic, 0, write);
             if (status != 0) return status;
             std::int64_t count = 0;
             const std::string text = "!@!N\n10.0 20.0\n";
             status = raw_write_bytes(write.handle, std::as_bytes(std::span(text)), count);
             // The status of the write goes into the closing call, which runs after a failed write
             // too and supplies the final result.
             return raw_write_end(write, status, false);
         }},
        {"text editor", "notes.txt",
         [](const std::string& path) { return StatusCode{editor_write_file(path, "notes\n") ? 0 : -1}; }},
    };

    // Declared before cwd_, so it is built first and destroyed last: the guard needs the folder to
    // exist, and is gone before the folder is.
    TempDir dir_;
    testing::CwdGuard cwd_{dir_.path()};
    MemorySlamSources sources_;
};

// The file behind the link: a whole path, a relative chain of two links, a
// link to a file not made yet.
TEST_F(LinkedFiles, EveryReplacingWriterKeepsTheLink) {
    struct Way {
        const char* what;
        bool whole_path;
        bool chain;
        bool exists;
    };
    const Way ways[] = {
        {"a link by its whole path", true, false, true},
        {"a chain of relative links", false, true, true},
        {"a link to a file not there yet", false, false, false},
    };
    for (const LinkedWriter& w : writers) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(w.name) + ", " + way.what);
            const std::string link = dir_ / w.file;
            const std::string shared = dir_ / ("shared/" + std::string(w.file));
            // Removing a link leaves its target alone, so link, middle step and shared file are
            // each cleared. A leftover from the previous way would make create_symlink throw; a
            // name that is not there is no error.
            fs::remove(link);
            fs::remove(dir_ / "step");
            fs::remove(shared);
            // A relative target is resolved from the folder of the link, not from the working
            // directory.
            const std::string to = way.whole_path ? shared : "shared/" + std::string(w.file);
            if (way.chain) {
                // For the mask this gives m.msk -> step -> shared/m.msk.
                fs::create_symlink("step", link);
                fs::create_symlink(to, dir_ / "step");
            } else {
                fs::create_symlink(to, link);
            }
            if (way.exists) {
                dir_.write("shared/" + std::string(w.file), "old");
                // Set explicitly because a usual umask such as 022 would create the file as 0644.
                // A replacement that took default permissions would then lack the group write bit
                // and be noticed below.
                fs::permissions(shared, fs::perms(0664));
            }
            // Cleared so that the text shown on a failure belongs to this write and not to an
            // earlier one.
            pending_error_text_reset();
            // A failure here ends the whole test, whereas the checks that follow report and carry
            // on.
            ASSERT_EQ(w.write(link), 0) << pending_error_text().str();
            os_replace_flush();
            EXPECT_TRUE(fs::is_symlink(link));
            std::error_code ec;
            // read_symlink gives only the first step, hence "step" for the chain and the target
            // text, exactly as it was created, otherwise.
            EXPECT_EQ(fs::read_symlink(link, ec).string(), way.chain ? "step" : to);
            EXPECT_TRUE(fs::is_regular_file(shared));
            EXPECT_NE(dir_.read("shared/" + std::string(w.file)), "old");
            // Catches a writer that made the file but put nothing in it, which the comparison with
            // "old" would let through.
            EXPECT_GT(fs::file_size(shared, ec), 0U);
            // A file made by the writer itself has no earlier permissions to keep.
            if (way.exists) {
                EXPECT_EQ(fs::status(shared, ec).permissions() & fs::perms::mask, fs::perms(0664));
            }
            // Nothing but the links and the files is left behind.
            for (const char* folder : {"", "shared"})
                for (const std::string& name : dir_.list(folder))
                    EXPECT_EQ(name.find('~'), std::string::npos) << folder << "/" << name;
        }
        // The next writer uses other names and its clearing step would not reach this file.
        fs::remove(dir_ / ("shared/" + std::string(w.file)));
    }
}

}  // namespace
}  // namespace drav
