// Every reader of the program given what is no file of its format: a link to
// /dev/zero (which never ends), a named pipe with no writer, a directory, an
// empty file, a file cut short, and one far longer than its format allows.
// Each is refused, at once, the report naming the file and the cause; a read
// for ever would hang the test (and CTest's time limit would show it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "corrections/flood_files.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_file.h"
#include "display/colour_table.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/save_frame.h"
#include "instrument/target_list.h"
#include "integration/calibrate_standard.h"
#include "patterns/curve_load.h"
#include "patterns/peak_table.h"
#include "patterns/raw_records.h"
#include "patterns/raw_traceo.h"
#include "shell/cmd_support.h"
#include "settings/cfgstore.h"
#include "shell/menu_table.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "shell/user_tasks.h"
#include "sim/sim_settings.h"
#include "sim/sim_standard.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/graph_file.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing::TempDir;

// What a reader gives back: its status, and the report of it as the user
// reads it (the detail the reader left and the status's words).
struct Outcome {
    StatusCode status = 0;
    std::string report;
};

Outcome reported(StatusCode status) {
    FixedText<256> text;
    if (status != 0) MSG_ERROR_TEXT(status, text.span());
    return {status, text.str()};
}

// A reader detail passed back rather than left as the report's detail.
Outcome reported(StatusCode status, const std::string& detail) {
    if (status != 0) err_set_pending_detail(detail);
    return reported(status);
}

std::string flood_table_text() {
    TempDir dir;
    FloodTableFile table;
    for (std::size_t i = 0; i < table.pixels.size(); ++i)
        table.pixels[i] = static_cast<std::int32_t>(i % kFloodChannels) / 32;
    std::string full;
    EXPECT_EQ(flood_write_table_file(dir / "t._fl", " ", table, full), 0);
    return dir.read("t._fl");
}

std::string projection_text() {
    TempDir dir;
    std::array<std::int32_t, kFloodPairEntries> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::int32_t>(i % 977);
    std::string full;
    EXPECT_EQ(flood_write_projection_file(dir / "p._pj", " ", counts, full), 0);
    return dir.read("p._pj");
}

std::string colour_table_text() {
    std::string text = "a colour table\nits second title\n";
    for (int k = 0; k < 256; ++k) text += std::to_string(k) + " " + std::to_string(255 - k) + " 7\n";
    return text;
}

std::string plot_text() {
    std::string text =
        "!@!!MOLVA TRACEO FILE: Chi integration type\n!@!!Title: Quartz\n!@!N\n!@!XDegrees\n!@!YCounts\n";
    for (int k = 0; k < 200; ++k) text += std::to_string(10 + k) + ".00 " + std::to_string(1000 + 37 * k) + ".5\n";
    return text;
}

// Cuts at fractions of the whole file.
std::function<std::vector<std::size_t>(const std::string&)> at_fractions(std::vector<double> fractions) {
    return [fractions](const std::string& whole) {
        std::vector<std::size_t> at;
        for (const double f : fractions) at.push_back(static_cast<std::size_t>(f * static_cast<double>(whole.size())));
        return at;
    };
}

// Cuts inside data lines of a curve, after their first value: in the middle
// of the file and in its last line.
std::vector<std::size_t> inside_data_lines(const std::string& whole) {
    const std::size_t middle = whole.find('\n', whole.size() / 2) + 1;
    const std::size_t last = whole.rfind('\n', whole.size() - 2) + 1;
    return {whole.find(' ', middle) + 1, whole.find(' ', last) + 1};
}

// n lines of nothing: a list as long as the break key must be able to end.
std::string blank_lines(std::size_t bytes) { return std::string(bytes, '\n'); }
// One line without end, longer than any line of a text file read here.
std::string endless_line() { return std::string(kIoLineByteLimit + 2, '0'); }

struct Reader {
    const char* name;
    const char* file;
    std::function<Outcome(const std::string& path)> read;
    std::function<std::string()> whole;  // a whole file of the format (none: not made here)
    // Where a file cut short is refused (byte offsets of the whole file).
    std::function<std::vector<std::size_t>(const std::string& whole)> cuts;
    bool empty_refused;
    // A file longer than the format allows, and what its refusal says.
    std::function<std::string()> longer;
    const char* longer_words;
    // A format of any length (a curve of many ranges, a report of many data
    // sets, a graph of many plots): the break key ends a long read.
    bool any_length = false;
};

class HostileFiles : public ::testing::Test {
protected:
    HostileFiles() {
        reset();
        EXPECT_EQ(V_ALLOC_PALETTE(), 0);
        EXPECT_EQ(V_OPEN(0, 0, 512, 512, 0, "", {}, 0), 1);
    }
    ~HostileFiles() override {
        reset();
        target_list_reset();
        peak_table_reset();
        BRK_SET(0);
    }
    static void reset() {
        viewport_reset();
        vlib_reset();
        display_state_reset();
        display_service_calls_reset();
        iopen_reset();
        pending_error_text_reset();
    }

    // Read path with the reader, from a clean report.
    static Outcome run(const Reader& r, const std::string& path) {
        pending_error_text_reset();
        const Outcome o = r.read(path);
        iopen_reset();
        return o;
    }

    TempDir dir;
    testing::CwdGuard cwd_{dir.path()};

    const std::vector<Reader> readers = {
        {"frame", "f_1_001.mfrm",
         [](const std::string& path) {
             HeaderBuffer header{};
             StatusCode st = 0;
             const std::int32_t handle = FRA_OPEN(path, " ", "OLD", header, st);
             if (st != 0) return reported(st);
             std::int32_t size = 0;
             FRA_READ_IMAGE(handle, frame_image_bytes(), header, size, st);
             StatusCode ignored = 0;
             FRA_CLOSE(handle, ignored);
             return reported(st);
         },
         nullptr, nullptr, true, nullptr, nullptr},
        {"configuration", "c._sc",
         [](const std::string& path) {
             StatusCode st = 0;
             CFG_OPEN(path, " ", "OLD", st);
             StatusCode ignored = 0;
             CFG_CLOSE(ignored);
             return reported(st);
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"flood table", "t._fl",
         [](const std::string& path) {
             FloodTableFile table;
             std::string detail;
             const StatusCode st = flood_read_table_file(path, " ", 512, table, detail);
             return reported(st, detail);
         },
         flood_table_text, at_fractions({0.001, 0.3, 0.6, 0.999}), true,
         [] { return flood_table_text() + blank_lines(5u << 20); }, "is not a flood table: longer than"},
        {"flood projections", "p._pj",
         [](const std::string& path) {
             std::array<std::int32_t, kFloodPairEntries> counts{};
             std::string detail;
             const StatusCode st = flood_read_projection_file(path, " ", counts, detail);
             return reported(st, detail);
         },
         projection_text, at_fractions({0.001, 0.5, 0.999}), true,
         [] { return projection_text() + blank_lines(5u << 20); }, "is not a projection file: longer than"},
        {"colour table", "c.lut",
         [](const std::string& path) {
             std::array<std::uint8_t, kDisplayPaletteBytes> table{};
             StatusCode st = 0;
             IMG_READ_LUT(path, "*.lut", table, st);
             return reported(st, path);  // as CONFIGURE /COLORS names it
         },
         colour_table_text, at_fractions({0.01, 0.5, 0.98}), true,
         [] { return colour_table_text() + std::string(1u << 20, ' ') + "\n"; }, "is not a colour table: longer than"},
        {"target list", "targets.txt",
         [](const std::string&) { return reported(SCAN_READ_TARGETS_FILE()); },
         nullptr, nullptr, false,
         [] { return "0    000      2.000   2.000       60.00    0.000\n" + blank_lines(1u << 20); },
         "is not a target list: longer than"},
        {"title list", "titles.txt",
         [](const std::string& path) {
             SaveTitles titles;
             StatusCode st = 0;
             SAVE_READ_TITLES(path, "A", titles, st);
             return reported(st);
         },
         nullptr, nullptr, true,
         [] { return "A title\n" + blank_lines(10u << 20); }, "is not a title list: longer than"},
        {"plot-text curve", "c.plt",
         [](const std::string& path) {
             // As PLOTS and PEAKS /LOAD read a curve file.
             std::array<char, 4> head{};
             StatusCode st = trace_file_head(path, head);
             if (st == 0) {
                 auto copy = std::make_unique<RawTrace>();
                 st = trace_read_named_file(path, 1, std::string_view(head.data(), head.size()), *copy);
             }
             return reported(st);
         },
         plot_text, inside_data_lines, true,
         [] { return "!@!N\n" + endless_line(); }, ": a line longer than 1048576 bytes", true},
        {"peak report", "p.pks",
         [](const std::string& path) {
             // As PEAKS /LOAD reads a file that begins as a report.
             std::array<char, 4> head{};
             StatusCode st = trace_file_head(path, head);
             float a = 0, b = 0, c = 0;
             if (st == 0) st = PEAKS_READ_REPORT(path, 1, a, b, c);
             return reported(st);
         },
         nullptr, nullptr, true, endless_line, ": a line longer than 1048576 bytes", true},
        {"calibration standard", "s.std",
         [](const std::string& path) {
             std::array<float, kStandardMaxLines> d{}, intensity{};
             std::int32_t count = kStandardMaxLines;
             return reported(CALIBRATE_READ_STANDARD(path, " ", count, d, intensity));
         },
         nullptr, nullptr, false,
         [] { return "Silver behenate\n" + std::string(1000, '\n') + "58.380 100\n" + blank_lines(1u << 20); },
         "is not a standard: longer than"},
        {"graph file", "g.dat",
         [](const std::string& path) {
             std::vector<float> work(2 * 4096);
             std::int32_t lines = 0;
             StatusCode st = 0;
             GRF_PLOT_FILE(path, work, static_cast<std::int32_t>(work.size() * sizeof(float)), lines, st);
             return reported(st);
         },
         nullptr, nullptr, false, nullptr, nullptr, true},
        {"script", "s.slm",
         [](const std::string& path) {
             StatusCode st = 0;
             SLAM_OPEN_SCRIPT(path, st);
             StatusCode ignored = 0;
             SLAM_CLOSE_SCRIPT(ignored);
             return reported(st);
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"project database", "projects.txt",
         [](const std::string& path) {
             FixedText<256> detail;
             StatusCode st = 0;
             const std::int32_t channel = PROJ_OPEN(path, " ", 0, detail.span(), st);
             StatusCode ignored = 0;
             if (st == 0) PROJ_CLOSE(channel, ignored);
             return reported(st);
         },
         nullptr, nullptr, false, nullptr, nullptr},
        // The start-up files: the database as start-up looks at it first
        // (its damage check, then the current project), the simulator's
        // settings and powder standard, the user tasks, a script called by
        // name (the search goes no further than the place where the name is).
        {"project database at start", "projects.txt",
         [](const std::string& path) {
             testing::EnvGuard env;
             env.set("DRAV_PROJECT", path);
             std::string said;
             proj_services().report = [&said](TextIn text) { said = std::string(text_trim(text)); };
             (void)PROJ_PURGE_ORPHANS();
             FixedText<256> spec;
             StatusCode st = 0;
             PROJ_GET_CURRENT(spec.span(), st);
             proj_services_reset();
             return Outcome{st, said};
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"simulator settings", "w.sim",
         [](const std::string& path) {
             SimSettings settings;
             std::string said;
             const bool read = sim_settings_apply_file(settings, path, [&said](std::string_view line) { said += line; });
             return Outcome{read ? 0 : -1, said};
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"simulator standard", "w.std",
         [](const std::string& path) {
             std::string said;
             (void)sim_read_standard(path, [&said](std::string_view line) { said += line; });
             return Outcome{said.empty() ? 0 : -1, said};
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"user tasks", "usertask.ini",
         [](const std::string& path) {
             testing::EnvGuard env;
             env.set("DRAV_SYSDATA", path.substr(0, path.rfind('/') + 1));
             MenuTable& m = menu_table();
             return reported(USER_READ_MENU(12, std::span(m.labels).subspan(152), std::span(m.help).subspan(152)));
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"script call", "call.slm",
         [](const std::string& path) {
             StatusCode st = 0;
             SLAM_CALL_SCRIPT(path, st);
             slam_leave_scripts();
             return reported(st);
         },
         nullptr, nullptr, false, nullptr, nullptr},
        {"mask", "m.msk",
         [](const std::string& path) {
             std::vector<std::byte> buffer(kMaskHeaderBytes + (1 << 19));
             std::int32_t nx = 0, ny = 0;
             return reported(MSK_READ_BITS(path, " ", buffer, nx, ny));
         },
         nullptr, nullptr, true, nullptr, nullptr},
    };
};

enum class Kind { zero, pipe, directory, empty };

TEST_F(HostileFiles, WhatIsNoFileOfTheFormatIsRefusedAndNamed) {
    struct Case {
        const char* what;
        Kind kind;
        const char* cause;  // in the report after the name ("": the reader's own words)
    };
    const std::vector<Case> cases = {
        {"a link to /dev/zero", Kind::zero, ": not a regular file"},
        {"a pipe without writer", Kind::pipe, ": not a regular file"},
        {"a directory", Kind::directory, " is a directory"},
        {"an empty file", Kind::empty, ""},
    };
    for (const Reader& r : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.what);
            const std::string path = dir / r.file;
            std::filesystem::remove_all(path);
            switch (c.kind) {
                case Kind::zero: std::filesystem::create_symlink("/dev/zero", path); break;
                case Kind::pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
                case Kind::directory: std::filesystem::create_directory(path); break;
                case Kind::empty: dir.write(r.file, ""); break;
            }
            const Outcome o = run(r, path);
            if (c.kind == Kind::empty && !r.empty_refused) {
                EXPECT_EQ(o.status, 0) << o.report;
                continue;
            }
            EXPECT_NE(o.status, 0) << o.report;
            EXPECT_NE(o.report.find(r.file + std::string(c.cause)), std::string::npos) << o.report;
        }
        std::filesystem::remove_all(dir / r.file);
    }
}

TEST_F(HostileFiles, ACutFileIsRefusedAndNamed) {
    for (const Reader& r : readers) {
        if (!r.whole) continue;
        const std::string whole = r.whole();
        const std::string path = dir / r.file;
        dir.write(r.file, whole);
        EXPECT_EQ(run(r, path).status, 0) << r.name << ": the whole file reads";
        for (const std::size_t cut : r.cuts(whole)) {
            SCOPED_TRACE(std::string(r.name) + " cut at byte " + std::to_string(cut));
            dir.write(r.file, whole.substr(0, cut));
            const Outcome o = run(r, path);
            EXPECT_NE(o.status, 0);
            EXPECT_NE(o.report.find(r.file), std::string::npos) << o.report;
        }
    }
}

TEST_F(HostileFiles, AFileLongerThanItsFormatAllowsIsRefusedWithItsBound) {
    for (const Reader& r : readers) {
        if (!r.longer) continue;
        SCOPED_TRACE(r.name);
        const std::string path = dir / r.file;
        dir.write(r.file, r.longer());
        const Outcome o = run(r, path);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.report.find(r.file + std::string(r.longer_words[0] == ':' ? "" : " ") + r.longer_words),
                  std::string::npos)
            << o.report;
    }
}

// Formats of any length: the break key ends a long read, and the reader
// says so.
TEST_F(HostileFiles, TheBreakKeyEndsALongRead) {
    for (const Reader& r : readers) {
        if (!r.any_length) continue;
        SCOPED_TRACE(r.name);
        const std::string path = dir / r.file;
        dir.write(r.file, "!@!N\n" + blank_lines(3 * kBrkReadBytes));
        BRK_SET(1);
        const Outcome o = run(r, path);
        BRK_SET(0);
        EXPECT_EQ(o.status, kInterruptedByUser) << o.report;
        // Without the break the same file is read to its end.
        EXPECT_NE(run(r, path).status, kInterruptedByUser);
    }
}

}  // namespace
}  // namespace drav
