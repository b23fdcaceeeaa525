// The flood-field correction: its files, installing one, its configuration
// record, and collecting and building new ones through a stand-in engine.
#include "corrections/flood_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corrections/correction_loads.h"
#include "corrections/flood_build.h"
#include "display/display_fixture.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "sim/sim_instrument.h"

namespace drav {
namespace {

// Channels along one axis: 16384, so indices run 0..16383. Paired arrays (kFloodPairEntries) hold
// the X half first and the Y half behind it, which is why Y entries are addressed as kChannels + i
// in the tests below.
constexpr std::size_t kChannels = kFloodChannels;

// A table file: first line, then the X and Y blocks of pixel(i) per channel.
std::string table_text(const std::string& first, auto x, auto y) {
    // x and y are callables from channel to pixel, so a case can bend a single line (i == 7 ? 1500
    // : ...) and keep the rest regular. Both blocks are written in ascending channel order.
    std::ostringstream out;
    out << first << "\n!@!V0,0,1,.5\n!@!XX-Nominal\n!@!YX-Cor\n!@!M \n";
    for (std::size_t i = 0; i < kChannels; ++i) out << i << " " << x(i) << "\n";
    out << "!@!P \n!@!N \n!@!V0,.5,1,1\n!@!XY-Nominal\n!@!YY-Cor\n!@!M \n";
    for (std::size_t i = 0; i < kChannels; ++i) out << i << " " << y(i) << "\n";
    return out.str();
}

// Four fields of at least six characters after the "!", the layout the writer test expects. The
// buffer holds even four 11-character integers: 1 + 44 + 49 characters of text + the terminator =
// 95 of 96.
std::string first_line(int x, int y, int mag, int size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "!%6d%6d%6d%6d -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE",
                  x, y, mag, size);
    return buf;
}

// Correction, run modes, configuration store and frame memory are reached through free functions
// and outlive a test, so the fixture resets them on both sides. The detector type, the reports and
// the date come from lambdas that hold this; they may be called only while the fixture exists.
class FloodTable : public test::DisplayFixture {
protected:
    // clear() has to come before the settings, or its resets would undo them (command_mode, for
    // one). Some tests call SetUp() again midway to start afresh, so the steps must bear
    // repetition; files already in the scratch directory stay.
    void SetUp() override {
        test::DisplayFixture::SetUp();
        clear();
        dir.mkdir("calib");
        dir.mkdir("audit");
        env_.set("DRAV_AUDIT_DIR", dir / "audit");
        // The trailing slash matters: calib() builds paths in the same way, and the tests compare
        // whole error texts with them.
        system_config().calibration_directory.set(dir / "calib" + "/");
        system_config().frame_size = 512;
        FloodServices& s = flood_services();
        // Reads the member at the time of the call, so a test changes the detector kind just by
        // assigning type, even between a save and a load.
        s.detector_type = [this] { return type; };
        // An entry reads "status detail|text", where the detail is the pending error text at the
        // moment of the report. A report without detail gives "1051 |-- Reloading ...", one
        // without text ends in the bar.
        s.report = [this](StatusCode status, TextIn text) {
            reports.push_back(std::to_string(status) + " " + pending_error_text().str() + "|" +
                              std::string(text_trim(text)));
        };
        s.status_line = [] {};
        // A fixed day makes the name that $DEFAULT falls back on predictable: 2048_2004-03-07._fl
        // for a frame size of 2048.
        s.today = [](int& y, int& m, int& d) { y = 2004, m = 3, d = 7; };
        run_mode_flags().command_mode = 1;
    }
    void TearDown() override {
        clear();
        test::DisplayFixture::TearDown();
    }
    static void clear() {
        correction_state_reset();
        flood_table_reset();
        run_mode_flags_reset();
        cfg_store_reset();
        frame_image_reset();
    }
    std::string calib(const std::string& name) const { return dir / "calib" + "/" + name; }
    void write_calib(const std::string& name, const std::string& text) const {
        dir.write("calib/" + name, text);
    }
    // A CCD correction frame of side x side values v(r, c) in the calibration directory.
    void write_ccd(const std::string& name, std::int32_t side, auto v) {
        write_frame("calib/" + name, side, v);
    }
    // The install routine takes a writable field and may put the resolved name back into it; here
    // that name is dropped. A test that needs it, or a path longer than 80 characters, calls
    // flood_install_file with its own field.
    StatusCode install(const std::string& value) {
        FixedText<80> v{value};
        return flood_install_file(1, v.span());
    }
    // Holds what the last failure left behind, so tests that compare it after several attempts
    // call pending_error_text_reset() before each.
    std::string detail() const { return pending_error_text().str(); }
    // A view of the table in force, not a copy: writing through it plants markers in the live
    // table, and a before-and-after comparison needs a vector copied from it first.
    static std::span<std::int32_t, kFloodTableSize> installed() {
        return flood_correction().entries();
    }

    // Detector type handed to the code under test: 1 takes the multiwire paths here, 2 and 8 the
    // CCD paths.
    std::int32_t type = 1;
    std::vector<std::string> reports;
};

// ---- Files ---------------------------------------------------------------------------------

TEST_F(FloodTable, TableWriterAndProjectionWriterLayout) {
    FloodTableFile t;
    t.x_offset = 1;
    t.y_offset = 2;
    t.magnification = 3;
    t.size = 512;
    // Pixel = entry number modulo 512, so the expected lines can be worked out: entry 513 holds 1,
    // and Y channel 0, entry 16384, holds 0.
    for (std::size_t i = 0; i < kFloodPairEntries; ++i) t.pixels[i] = static_cast<int>(i % 512);
    std::string full;
    ASSERT_EQ(flood_write_table_file("zoom._fl", system_config().calibration_directory.view(), t, full), 0);
    EXPECT_EQ(full, calib("zoom._fl"));
    std::istringstream in(dir.read("calib/zoom._fl"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The first line, four X header lines, the X entries, six lines up to the Y entries and the Y
    // entries: 1 + 4 + 16384 + 6 + 16384 = 32779. The indices below rest on this sum.
    ASSERT_EQ(lines.size(), 1 + 4 + kChannels + 6 + kChannels);
    EXPECT_EQ(lines[0], "!     1     2     3   512 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE");
    EXPECT_EQ(lines[1], "!@!V0,0,1,.5");
    EXPECT_EQ(lines[4], "!@!M ");
    EXPECT_EQ(lines[5], "0 0");
    EXPECT_EQ(lines[5 + 513], "513 1");
    EXPECT_EQ(lines[5 + kChannels], "!@!P ");
    EXPECT_EQ(lines[5 + kChannels + 3], "!@!XY-Nominal");
    EXPECT_EQ(lines[5 + kChannels + 6], "0 0");  // Y channel 0: entry 16384 % 512

    std::vector<std::int32_t> counts(kFloodPairEntries);
    // Every entry holds its own index, so a line out of place or a half written in the wrong
    // direction shows up as a wrong number.
    for (std::size_t i = 0; i < kFloodPairEntries; ++i) counts[i] = static_cast<int>(i);
    ASSERT_EQ(flood_write_projection_file(
                  "normal._pj", system_config().calibration_directory.view(),
                  std::span<const std::int32_t, kFloodPairEntries>(counts), full),
              0);
    std::istringstream pj(dir.read("calib/normal._pj"));
    lines.clear();
    for (std::string l; std::getline(pj, l);) lines.push_back(l);
    // A projection file has no line of offsets, magnification and size, hence one line fewer than
    // a table file.
    ASSERT_EQ(lines.size(), 4 + kChannels + 6 + kChannels);
    EXPECT_EQ(lines[1], "!@!XX-Projection");
    EXPECT_EQ(lines[4], "0 0");
    EXPECT_EQ(lines[4 + kChannels + 3], "!@!XY-Projection");
    EXPECT_EQ(lines[4 + kChannels + 6], "0 32767");  // line 0 holds Y channel 16383
    EXPECT_EQ(lines.back(), "16383 16384");

    // The reader turns the Y lines back into channel order.
    std::vector<std::int32_t> back(kFloodPairEntries, -5);
    // The vector starts at -5, a value that counts never contains, so an entry the reader skipped
    // could not pass. The name is given without its extension and still finds normal._pj.
    ASSERT_EQ(FLOOD_READ_PROJECTIONS("normal", std::span<std::int32_t, kFloodPairEntries>(back)), 0);
    EXPECT_EQ(back, counts);
    EXPECT_EQ(dir.list("calib"), (std::vector<std::string>{"normal._pj", "zoom._fl"}));
}

// The X, Y and MAG check comes before the size check: "0 0" alone under a configured size of 1024
// gives the first-line error, although a file of three values, taken as size 512, would be a size
// mismatch there.
TEST_F(FloodTable, FirstLineOfTableFile) {
    struct Case {
        std::string first;
        std::int32_t configured;
        StatusCode status;
        std::string detail;
    };
    // The table is named whole, as it was looked for in the calibration folder.
    const std::string bad = "Error in X,Y,MAG on first line of " + calib("t._fl");
    const std::string mismatch = "CONFIGURE frame size 1024 doesn't match flood table size 512 of " + calib("t._fl");
    const std::string mismatch_1024 =
        "CONFIGURE frame size 512 doesn't match flood table size 1024 of " + calib("t._fl");
    const Case cases[] = {
        {"!     0     0     1 -- FIRST LINE", 512, 0, ""},  // three values: 512
        {"!     0     0     1 -- FIRST LINE", 1024, -1, mismatch},
        {first_line(0, 0, 1, 2048), 1024, 0, ""},  // read as 1024
        {first_line(0, 0, 1, 2048), 512, -1, mismatch_1024},
        {first_line(0, 0, 0, 512), 512, -1, bad},
        {first_line(0, 0, 33, 512), 512, -1, bad},
        {first_line(16384, 0, 1, 512), 512, -1, bad},
        {first_line(0, -1, 1, 512), 512, -1, bad},
        {"!     0     0", 512, -1, bad},
        // No table at all (no X, Y and MAG) is said as such, not as a size.
        {"!     0     0", 1024, -1, bad},
        {"!garbage \x01\xff", 1024, -1, bad},
    };
    for (const Case& c : cases) {
        write_calib("t._fl", table_text(c.first, [](std::size_t) { return 5; },
                                        [](std::size_t) { return 6; }));
        system_config().frame_size = c.configured;
        // Without this the detail of a refused case would still stand when the next case succeeds
        // and expects an empty text.
        pending_error_text_reset();
        EXPECT_EQ(install("t"), c.status) << c.first;
        EXPECT_EQ(detail(), c.detail) << c.first;
        EXPECT_EQ(flood_correction().name.str(), c.status == 0 ? "t._fl" : "LINEAR") << c.first;
        // Puts the name back to LINEAR. A good case would otherwise leave t._fl in force, and the
        // next refused case could not show that nothing was installed.
        correction_state_reset();
    }
}

TEST_F(FloodTable, TableLinesAndOffsets) {
    system_config().frame_size = 1024;
    // Column 1500 is beyond the frame: the last column.  Lines of letters and
    // "!" lines are skipped.
    std::string text = table_text(first_line(10, 20, 2, 1024),
                                  [](std::size_t i) { return i == 7 ? 1500 : static_cast<int>(i / 16); },
                                  [](std::size_t i) { return i == 9 ? -3 : static_cast<int>(i / 16); });
    // The X block comes first in the file, so the first "1 0" line found is that of X channel 1.
    // The replacement begins and ends with a newline, which keeps the lines around it whole.
    text.replace(text.find("\n1 0\n"), 5, "\nabc def\n! comment\n\n1 2 3 extra\n");
    write_calib("t._fl", text);
    ASSERT_EQ(install("t"), 0) << detail();
    // An installed X entry is 4 x column and a Y entry 4 x size x row, so the two add up to the
    // byte offset of a four-byte pixel. Column 1500 is held to 1023 and stored as 4092; Y channel
    // 32 maps to row 32 / 16 = 2 and is stored as 8192.
    const auto t = installed();
    EXPECT_EQ(t[7], 4 * 1023);
    EXPECT_EQ(t[1], 4 * 2);  // "1 2 3 extra": two integers first
    EXPECT_EQ(t[kChannels + 9], 0);           // -3 held to row 0
    EXPECT_EQ(t[kChannels + 32], 4 * 1024 * 2);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.size, 1024);
    EXPECT_EQ(f.x_offset, 10);
    EXPECT_EQ(f.y_offset, 20);
    EXPECT_EQ(f.magnification, 2);
}

// A table file has to be read to its end and found good before the correction in force changes;
// each failing case is compared with a full copy of both halves.
TEST_F(FloodTable, TableFileErrorsLeaveTheCorrection) {
    flood_set_linear(1);
    const std::vector<std::int32_t> before(installed().begin(), installed().begin() + kFloodPairEntries);
    struct Case {
        std::string text;
        StatusCode status;
        std::string detail;
    };
    std::string index_error = first_line(0, 0, 1, 512) + "\n";
    for (int i = 0; i < 5; ++i) index_error += std::to_string(i) + " 1\n";
    index_error += "16384 1\n";
    std::string early = first_line(0, 0, 1, 512) + "\n";
    // The index starts again at 0 after 16383, which gives a full X block and just 100 of the
    // 16384 Y entries: the file ends too early, as the empty one does, and both give status 599.
    for (std::size_t i = 0; i < kChannels + 100; ++i) early += std::to_string(i % kChannels) + " 1\n";
    const Case cases[] = {
        // The line as it stands in the file (the first line and five
        // entries before it), not the count of entries accepted.
        {index_error, -1, calib("t._fl") + ": error in table file at line 7 (index 16384 outside 0..16383)"},
        {early, 599, calib("t._fl")},
        {"", 599, calib("t._fl")},
    };
    for (const Case& c : cases) {
        write_calib("t._fl", c.text);
        pending_error_text_reset();
        // The name carries its extension here, while other tests leave it off; either form finds
        // the same file.
        EXPECT_EQ(install("t._fl"), c.status);
        EXPECT_EQ(detail(), c.detail);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), installed().begin()));
        EXPECT_EQ(flood_correction().name.str(), "LINEAR");
    }
    pending_error_text_reset();
    // The status of the failed open is not fixed here beyond being nonzero; the detail must name
    // the path that was tried, with directory and extension filled in.
    EXPECT_NE(install("missing"), 0);
    EXPECT_EQ(detail(), calib("missing._fl"));
}

// A flood table of the other detector kind is said as such: the CCD's is a
// frame file, the multiwire detector's a text table.
TEST_F(FloodTable, ATableOfTheOtherDetectorKindIsSaidAsSuch) {
    write_ccd("ccd0._fl", 512, [](std::int32_t, std::int32_t) { return 1000; });
    write_calib("mw0._fl", table_text(first_line(0, 0, 1, 512), [](std::size_t) { return 5; },
                                      [](std::size_t) { return 6; }));
    // The kind is found from the file's content, for both files have the same extension. calib("")
    // yields the directory alone, with its slash.
    EXPECT_EQ(flood_table_kind("ccd0._fl", calib("")), FloodTableKind::ccd);
    EXPECT_EQ(flood_table_kind("mw0._fl", calib("")), FloodTableKind::multiwire);
    EXPECT_EQ(flood_table_kind("missing._fl", calib("")), FloodTableKind::unknown);
    system_config().frame_size = 512;
    pending_error_text_reset();
    // The detector type is still 1, so a CCD frame file must be refused by naming its kind rather
    // than by an error from reading it as text.
    EXPECT_EQ(install("ccd0"), -1);
    EXPECT_EQ(detail(), calib("ccd0._fl") + " is a flood table of another detector kind (CCD)");
    EXPECT_EQ(flood_correction().name.str(), "LINEAR");
}

TEST_F(FloodTable, OmittedEntriesTakeTheLinearMap) {
    // Channel 3 is given twice, channel 4 never.
    write_calib("t._fl", table_text(first_line(0, 0, 1, 512),
                                    [](std::size_t i) { return i == 4 ? 3 : 100; },
                                    [](std::size_t) { return 100; }));
    std::string text = dir.read("calib/t._fl");
    // Channel 4 was given the odd value 3 so that this line occurs once. It is replaced one for
    // one, which keeps the number of entry lines at 16384 and leaves the Y block in step.
    const std::size_t at = text.find("\n4 3\n");
    text.replace(at, 5, "\n3 100\n");
    write_calib("t._fl", text);
    ASSERT_EQ(install("t"), 0) << detail();
    // The linear column is 4 * 512 / 16384 = 0 in whole numbers, so the entry is 0. It can't be
    // mistaken for the 400 that the given channels hold.
    EXPECT_EQ(installed()[4], 4 * (4 * 512 / 16384));
    EXPECT_EQ(installed()[3], 400);
}

// ---- $DEFAULT ------------------------------------------------------------------------------

TEST_F(FloodTable, DefaultCcdTakesTheNewestDatedFile) {
    // The choice goes by modification time among dated names of the configured size. 2004-02-27
    // wins over 2004-03-01 because it was written later; "normal" has no date and the 0512 file
    // has another size, though both are newer still.
    type = 2;
    system_config().frame_size = 1024;
    using namespace std::chrono_literals;
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* name;
        std::int32_t value;
        std::chrono::hours age;
    } files[] = {{"1024_2004-02-27._fl", 1000, 1h},
                 {"1024_2004-03-01._fl", 1001, 5h},
                 {"1024_normal._fl", 1002, 0h},
                 {"0512_2004-03-01._fl", 1003, 0h}};
    for (const auto& f : files) {
        write_ccd(f.name, 8, [&](int, int) { return f.value; });
        // The times are set by hand from one common "now". Left alone they would follow the order
        // of writing, and the last file written would be the newest.
        std::filesystem::last_write_time(calib(f.name), now - f.age);
    }
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(FLOOD_LOAD_TABLE(1), 0) << detail();
    EXPECT_EQ(flood_correction().name.str(), "1024_2004-02-27._fl");
    EXPECT_EQ(flood_load_value().str(), "1024_2004-02-27._fl");
    // The size comes from the frame itself, 8 x 8 here, not from the 1024 in its name or in the
    // configuration. Entry 63 is thus the last pixel.
    EXPECT_EQ(flood_correction().size, 8);
    EXPECT_EQ(installed()[63], 1000);
    EXPECT_EQ(frame_memory().frame_invalid, 1);  // the frame memory holds the correction

    // Nothing dated for 2048: today's name, which does not exist.
    system_config().frame_size = 2048;
    // After a failed load the two names differ on purpose: flood_load_value() holds the name that
    // was tried, flood_correction().name the table still in force.
    EXPECT_NE(FLOOD_LOAD_TABLE(1), 0);
    EXPECT_EQ(flood_load_value().str(), "2048_2004-03-07._fl");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0],
              "-1 Flood correction could not be re-loaded: 2048_2004-03-07._fl. Using previous "
              "flood.|");
    EXPECT_EQ(flood_correction().name.str(), "1024_2004-02-27._fl");
    EXPECT_EQ(installed()[63], 1000);
}

TEST_F(FloodTable, DefaultMultiwireUsesSizeAndDistance) {
    // The default name is made of the frame size in four digits and the distance in whole
    // centimetres in three: 512 and 12.4 give 0512_012.
    system_config().distance_cm = 12.4F;
    write_calib("0512_012._fl", table_text(first_line(0, 0, 1, 512), [](std::size_t) { return 1; },
                                           [](std::size_t) { return 2; }));
    // The keyword is recognised in lower case and with text after it. The field is kept in the
    // test, unlike in install(), because the resolved name comes back through it.
    FixedText<80> value{"$default and more"};
    ASSERT_EQ(flood_install_file(1, value.span()), 0) << detail();
    EXPECT_EQ(value.str(), "0512_012._fl");
    EXPECT_EQ(flood_correction().name.str(), "0512_012._fl");
    EXPECT_EQ(installed()[0], 4);
    EXPECT_EQ(installed()[kChannels], 4 * 512 * 2);
}

TEST_F(FloodTable, CcdFramesMustBeSquareAndBounded) {
    type = 8;
    // The frame is written 4 x 4 and its header then changed to 2 rows, which makes it not square.
    // The 77 planted in the table shows that the refusal comes before any entry is overwritten.
    write_frame("calib/wide._fl", 4, [](int, int) { return 1; },
                [](HeaderBuffer& h) { test::set_hdr_int(h, kHdrNrows, 2); });
    installed()[0] = 77;
    EXPECT_EQ(install("wide"), -1);
    EXPECT_EQ(installed()[0], 77);
}

// ---- Configuration record ------------------------------------------------------------------

class FloodConfig : public FloodTable {
protected:
    // The store is closed even when saving failed, so that a later open starts from a closed file.
    // The close has a status of its own, which keeps it from hiding the result of the save.
    StatusCode save() {
        StatusCode status = 0;
        CFG_OPEN(dir / "c._sc", " ", "NEW", status);
        EXPECT_EQ(status, 0);
        status = FLOOD_SAVE_CONFIG();
        StatusCode closed = 0;
        CFG_CLOSE(closed);
        return status;
    }
    // Opens the file that save() left in the scratch directory, so a test can change detector
    // type, settings or the file's bytes between the two.
    StatusCode load() {
        StatusCode status = 0;
        CFG_OPEN(dir / "c._sc", " ", "OLD", status);
        EXPECT_EQ(status, 0);
        status = FLOOD_LOAD_CONFIG();
        StatusCode closed = 0;
        CFG_CLOSE(closed);
        return status;
    }
    // The record begins with two bytes, then six text fields of 80 characters: name, version, X
    // offset, Y offset, magnification and size. Field i starts at byte 2 + 80 * i, the size at
    // 402. The trimmed text is copied within the same expression, while the temporary from substr
    // still exists.
    std::string texts() {
        const std::string bytes = dir.read("c._sc");
        std::string out;
        for (int i = 0; i < 6; ++i) out += std::string(text_trim(bytes.substr(2 + 80 * i, 80))) + "|";
        return out;
    }
};

TEST_F(FloodConfig, MultiwireRoundTrip) {
    write_calib("t._fl", table_text(first_line(1024, 1000, 2, 512),
                                     [](std::size_t i) { return static_cast<int>(i % 512); },
                                     [](std::size_t i) { return static_cast<int>(i / 32); }));
    ASSERT_EQ(install("t"), 0);
    const std::vector<std::int32_t> tables(installed().begin(), installed().begin() + kFloodPairEntries);
    ASSERT_EQ(save(), 0);
    // One block of 4096 bytes for the texts, then the tables themselves: 32768 entries of 4 bytes
    // are 131072 bytes, or 32 blocks.
    EXPECT_EQ(dir.read("c._sc").size(), 33U * 4096);
    EXPECT_EQ(texts(), "t._fl|3.100000|1024.000000|1000.000000|2.000000|512.000000|");
    // Stands for a new session: state is reset and set up again, while the saved file remains.
    // What load() brings back can then come only from the record.
    correction_state_reset();
    flood_table_reset();
    SetUp();
    ASSERT_EQ(load(), 0);
    EXPECT_TRUE(std::equal(tables.begin(), tables.end(), installed().begin()));
    EXPECT_EQ(flood_correction().name.str(), "t._fl");
    EXPECT_EQ(flood_correction().x_offset, 1024);
    EXPECT_EQ(flood_correction().magnification, 2);
    EXPECT_FLOAT_EQ(flood_table_version(), 3.1F);
}

TEST_F(FloodConfig, CcdRoundTripReloadsIntoTheTableAlone) {
    type = 2;
    write_ccd("c1._fl", 16, [](int r, int c) { return 900 + r + c; });
    ASSERT_EQ(install("c1"), 0);
    ASSERT_EQ(save(), 0);
    // A CCD record is one block without the table. Loading it opens the named frame file again, so
    // that file has to be there still.
    EXPECT_EQ(dir.read("c._sc").size(), 4096U);
    EXPECT_EQ(texts(), "c1._fl|-1.000000|0.000000|0.000000|1.000000|16.000000|");
    correction_state_reset();
    // Installing a CCD file goes through the frame memory and marks it invalid; loading a
    // configuration must not. The 5 and the cleared flag would show either effect.
    FrameImage[0] = 5;
    frame_memory().frame_invalid = 0;
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(flood_correction().name.str(), "c1._fl");
    EXPECT_EQ(flood_correction().size, 16);
    EXPECT_EQ(installed()[16 * 3 + 2], 905);
    EXPECT_EQ(FrameImage[0], 5);  // the frame memory is the user's
    EXPECT_EQ(frame_memory().frame_invalid, 0);
}

TEST_F(FloodConfig, ReloadFailureFallsBackToLinear) {
    type = 2;
    // Name and size are set without any such file, so the save succeeds and the failure comes at
    // the reload.
    flood_correction().name.set("gone._fl");
    flood_correction().size = 32;
    ASSERT_EQ(save(), 0);
    correction_state_reset();
    const std::vector<std::int32_t> start(installed().begin(), installed().end());
    // The status of the failed open is returned even though a linear table has been put in place,
    // sized by the record's 32 and not by the configured frame size.
    EXPECT_EQ(load(), 2);  // ERROR_FILE_NOT_FOUND of the open
    EXPECT_EQ(flood_correction().name.str(), "LINEAR");
    EXPECT_EQ(flood_correction().size, 32);
    // The linear CCD table: 1.0 for every pixel of the 32 x 32 frame, the
    // entries after it as start-up left them.
    for (std::size_t i = 0; i < 32 * 32; ++i) ASSERT_EQ(installed()[i], 1024) << i;
    EXPECT_TRUE(std::equal(start.begin() + 32 * 32, start.end(), installed().begin() + 32 * 32));
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0],
              "-1 Flood correction could not be re-loaded: gone._fl. Using LINEAR flood.|");
}

TEST_F(FloodConfig, ACorrectionAtALongPathIsStoredShortenedAndReloadedWhole) {
    type = 2;
    // 81 is the first length that no longer fits the record's 80 characters; the others lie well
    // beyond it.
    for (const std::size_t length : {81U, 120U, 250U}) {
        SCOPED_TRACE(length);
        const std::string top = dir / "calib/";
        // The directory name is padded to bring the whole path to exactly the wanted length. The
        // scratch path plus the seven characters of "/c1._fl" must therefore be shorter than 81.
        const std::string sub(length - top.size() - std::string("/c1._fl").size(), 'd');
        dir.mkdir("calib/" + sub);
        const std::string whole = top + sub + "/c1._fl";
        ASSERT_EQ(whole.size(), length);
        write_frame("calib/" + sub + "/c1._fl", 16, [](int r, int c) { return 900 + r + c; });
        FileNameText value{whole};
        ASSERT_EQ(flood_install_file(1, value.span()), 0) << detail();
        EXPECT_EQ(flood_correction().name.str(), whole);
        // The record's 80 characters hold the name shortened, never cut.
        ASSERT_EQ(save(), 0);
        const std::string stored = file_name_shown(whole, 80);
        EXPECT_EQ(texts(), stored + "|-1.000000|0.000000|0.000000|1.000000|16.000000|");
        // Read back in the same session: the whole name, the file opened again.
        flood_set_linear(2);
        // Cleared so that the 905 seen after the load must have been read from the file again (900
        // + row 3 + column 2).
        installed()[16 * 3 + 2] = 0;
        ASSERT_EQ(load(), 0) << detail();
        EXPECT_EQ(flood_correction().name.str(), whole);
        EXPECT_EQ(installed()[16 * 3 + 2], 905);
        // In a later session the shortened name is all there is: its failure names it.
        correction_state_reset();
        // With the correction's state reset, the full path that belonged to the shortened name is
        // gone. The load then tries the shortened name, fails and reports it.
        reports.clear();
        EXPECT_NE(load(), 0);
        EXPECT_EQ(flood_correction().name.str(), "LINEAR");
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reports[0], "-1 Flood correction could not be re-loaded: " + stored +
                                  ". Using LINEAR flood.|");
    }
}

TEST_F(FloodConfig, DetectorTypeMismatchBothWays) {
    // A multiwire record read on a CCD system reloads the CCD correction in force.
    write_calib("t._fl", table_text(first_line(0, 0, 1, 512), [](std::size_t) { return 1; },
                                    [](std::size_t) { return 1; }));
    ASSERT_EQ(install("t"), 0);
    ASSERT_EQ(save(), 0);
    // The type changes after the save, as if the record had been taken to a system with another
    // detector.
    type = 2;
    write_ccd("ccd._fl", 8, [](int, int) { return 999; });
    ASSERT_EQ(install("ccd"), 0);
    // One entry is spoiled by hand. Getting 999 back proves that the current correction was really
    // read again and not merely left alone.
    installed()[0] = 1;
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(reports, (std::vector<std::string>{"1051 |-- Reloading CURRENT flood correction."}));
    EXPECT_EQ(flood_correction().name.str(), "ccd._fl");
    EXPECT_EQ(installed()[0], 999);
    EXPECT_FLOAT_EQ(flood_table_version(), -1.0F);

    // A CCD record read on a multiwire system changes nothing.
    ASSERT_EQ(save(), 0);
    // The record now names ccd._fl. The linear table and the name "mw" set below would both change
    // if the record were applied by mistake.
    type = 1;
    reports.clear();
    flood_set_linear(1);
    flood_correction().name.set("mw");
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(flood_correction().name.str(), "mw");
    // The linear table for a frame of 512: channel 32 lies in column 32 * 512 / 16384 = 1, stored
    // as 4.
    EXPECT_EQ(installed()[32], 4);
    EXPECT_FLOAT_EQ(flood_table_version(), 3.1F);

    // Without a detector the record decides.
    run_mode_flags().no_detector = -1;
    // The detector type is still 1, yet the CCD record now loads without a report, since no
    // detector is there to disagree with it.
    reports.clear();
    EXPECT_EQ(load(), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(flood_correction().name.str(), "ccd._fl");
}

TEST_F(FloodConfig, UnknownVersionsAndUnsafeTablesAreRefused) {
    // The starting record is a good multiwire one. Every case below spoils one thing in it, so a
    // refusal can have no other cause.
    flood_set_linear(1);
    flood_table_version() = 3.1F;
    ASSERT_EQ(save(), 0);
    std::string bytes = dir.read("c._sc");
    // Pads the value to the full 80 characters, so the bytes after it keep their place and no old
    // characters remain behind a shorter value.
    const auto put = [&](std::size_t field, const std::string& v) {
        std::string f = v;
        f.resize(80, ' ');
        bytes.replace(2 + 80 * field, 80, f);
    };
    struct Case {
        std::size_t field;
        std::string value;
        std::size_t raw_at;  // byte of the raw run to change, 0 none
    };
    // The last case keeps a valid version and damages the raw tables, which start at byte 4096.
    // Byte 1 of X entry 5 becomes 0x7f; in little-endian order the entry turns from 0 into 32512,
    // far above 4 * 511 = 2044, the largest offset in a row of 512.
    const Case cases[] = {{1, "2.0", 0},   {5, "4096.0", 0}, {5, "0.0", 0},
                          {5, "nan", 0},   {1, "3.1", 4096 + 4 * 5 + 1}};
    for (const Case& c : cases) {
        // put() writes into bytes by reference, so the clean record is parked in b while bytes is
        // spoiled and written out. The second swap brings it back for the next case.
        std::string b = bytes;
        std::swap(b, bytes);
        put(c.field, c.value);
        if (c.raw_at != 0) bytes[c.raw_at] = 0x7f;  // an X offset beyond the row
        dir.write("c._sc", bytes);
        std::swap(b, bytes);
        flood_set_linear(1);
        flood_correction().name.set("before");
        EXPECT_EQ(load(), kCfgParamMismatch) << c.value;
        EXPECT_EQ(flood_correction().name.str(), "before");
        // The linear table holds 0 here; a load that copied the raw entries before checking them
        // would leave 32512.
        EXPECT_EQ(installed()[5], 0);
    }
}

// ---- Building ------------------------------------------------------------------------------

TEST(FloodFactors, QuarterFifthFourTimesAndNoCounts) {
    // The counted pixels (above 0) have the mean 8000 / 8 = 1000.
    const std::vector<std::int32_t> counts = {250, 200, 4000, 350, 1000, 1000, 1000, 200, 0};
    // Filled with 77, a value no case yields, to tell a pixel set to 0 from one that was never
    // written.
    std::vector<std::int32_t> out(9, 77);
    // A factor is mean / counts x 1024, rounded, so 1024 stands for 1.0. A pixel at a quarter of
    // the mean is still corrected (4096); one at a fifth would need 5120 and gets 0.
    ASSERT_TRUE(flood_image_factors(counts, 3, out, 1));
    EXPECT_EQ(out[0], 4096);  // a quarter of the mean
    EXPECT_EQ(out[1], 0);     // a fifth
    EXPECT_EQ(out[2], 256);   // four times
    EXPECT_EQ(out[3], 2926);  // 1000 / 350 x 1024 = 2925.7
    EXPECT_EQ(out[4], 1024);
    EXPECT_EQ(out[8], 0);     // no counts: discarded, not what the table held
    // Without a single count above 0 there is no mean to divide by: the function returns false and
    // leaves the output as it was.
    const std::vector<std::int32_t> none = {0, -1, 0, 0, 0, 0, 0, 0, 0};
    out.assign(9, 77);
    EXPECT_FALSE(flood_image_factors(none, 3, out, 1));
    EXPECT_EQ(out[0], 77);
}

TEST(FloodFactors, SameForAnyThreadCount) {
    const std::int32_t side = 300;
    std::vector<std::int32_t> counts(side * side);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same image on
    // every run. Its values reach from -100 to 2899, so pixels without counts are among them.
    std::uint32_t x = 12345;
    for (auto& c : counts) {
        x = x * 1103515245U + 12345U;
        c = static_cast<std::int32_t>((x >> 8) % 3000) - 100;
    }
    std::vector<std::int32_t> one(counts.size());
    ASSERT_TRUE(flood_image_factors(counts, side, one, 1));
    // Compared entry by entry with the single-thread result: how the rows are shared out must not
    // change the mean or any rounding.
    for (unsigned threads : {2U, 8U}) {
        std::vector<std::int32_t> many(counts.size());
        ASSERT_TRUE(flood_image_factors(counts, side, many, threads));
        EXPECT_EQ(many, one) << threads;
    }
}

TEST(FloodWindows, OffsetsAndMagnification) {
    struct Case {
        std::int32_t offset, mag;
        bool y;
        std::int32_t first, width;
    };
    // The width is 16384 / magnification, and the start is moved where the window would not fit:
    // offset 16000 at magnification 1 starts at 0. Y counts from the other end: c = 16384 - 0 -
    // 4096 - 1 = 12287, less another half width of 4096, gives 8191.
    const Case cases[] = {{1024, 2, false, 1024, 8192},  // channels 1024..9215
                          {16000, 1, false, 0, 16384},
                          {0, 1, false, 0, 16384},
                          {0, 2, true, 8191, 8192},      // c = 16384 - 0 - 4096 - 1
                          {16000, 4, true, 0, 4096},
                          {0, 40, false, 0, 512}};       // magnification held to 32
    for (const Case& c : cases) {
        const FloodWindow w = flood_window(16384, c.offset, c.mag, c.y);
        EXPECT_EQ(w.first, c.first) << c.offset << " " << c.mag;
        EXPECT_EQ(w.width, c.width);
    }
    // Channels below the window take column 0, above it the last column.
    std::vector<std::int32_t> proj(kFloodPairEntries, 10), tables(kFloodPairEntries, -1);
    std::string detail;
    // These are plain pixel numbers, not the byte offsets of an installed table, so the last
    // column reads 511. The X window covers channels 1024..9215.
    ASSERT_EQ(flood_table_pixels(proj, 512, flood_distance_channels(12.0F), 1024, 1024, 2,
                                 tables, detail),
              0);
    EXPECT_EQ(tables[1023], 0);
    EXPECT_EQ(tables[9216], 511);
    EXPECT_GT(tables[9215], 400);
}

// The projection of a point source at distance d (channels; 0: far away)
// over the active disc (radius n / 2 about the middle channel) of a flat-response
// detector, whose raw channel x lies at true(x): the counts of each channel
// are the expected share of the channel's true extent, integrated here by
// the midpoint rule, total about 2e9.
struct DiscProjection {
    double distance = 0.0;
    double wire = 0.0;  // channels of the wire pattern's swing, 97 periods
    // Stays increasing for the swings used here: at 2.5 channels the slope varies by 2.5 * 2 pi *
    // 97 / 16384 = 0.093 about 1. No channel gets a negative extent, and both ends of the detector
    // stay in place.
    double true_place(double x) const {
        return x - wire * std::sin(2.0 * 3.141592653589793 * 97.0 * x / kChannels);
    }
    std::vector<std::int32_t> counts() const {
        constexpr int kSteps = 8;  // per channel
        const double r = kChannels / 2.0;
        // Running total of the expected density in steps of an eighth of a channel. The counts
        // between two places are then one subtraction, wherever the wire pattern puts the borders.
        std::vector<double> cumulative(kChannels * kSteps + 1, 0.0);
        for (std::size_t i = 0; i < kChannels * kSteps; ++i) {
            const double t = (static_cast<double>(i) + 0.5) / kSteps - r;
            // Length of the disc's strip at distance t from the middle. The max keeps the root
            // real at the rim.
            const double chord = std::sqrt(std::max(0.0, r * r - t * t));
            const double fall = distance > 0.0 ? 1.0 / (distance * distance + t * t) : 1.0;
            cumulative[i + 1] = cumulative[i] + chord * fall / kSteps;
        }
        const auto at = [&](double x) {
            const double k = std::clamp(x * kSteps, 0.0, static_cast<double>(kChannels * kSteps));
            // At the very end k equals kChannels * kSteps; holding i one below it keeps
            // cumulative[i + 1] inside the vector, and the interpolation still returns the full
            // total.
            const auto i = std::min(static_cast<std::size_t>(k), kChannels * kSteps - 1);
            return cumulative[i] + (k - static_cast<double>(i)) * (cumulative[i + 1] - cumulative[i]);
        };
        // Close to the largest total that a signed 32-bit sum can hold (2147483647), which keeps
        // the rounding of single channels small against their counts.
        const double scale = 2.0e9 / cumulative.back();
        std::vector<std::int32_t> out(kChannels);
        for (std::size_t j = 0; j < kChannels; ++j)
            out[j] = static_cast<std::int32_t>(std::lround(
                scale * (at(true_place(static_cast<double>(j) + 1.0)) - at(true_place(static_cast<double>(j))))));
        return out;
    }
};

TEST(FloodEqualize, ChannelsGoWhereAFlatDetectorPutsThem) {
    struct Case {
        const char* name;
        DiscProjection source;
        std::int32_t size, first, width;
    };
    const Case cases[] = {
        {"the source at 12 cm", {flood_distance_channels(12.0F), 0.0}, 1024, 0, 16384},
        {"the wire pattern", {flood_distance_channels(12.0F), 2.5}, 1024, 0, 16384},
        {"no distance: the disc alone", {0.0, 1.5}, 512, 0, 16384},
        {"a window of half the channels", {flood_distance_channels(6.0F), 2.5}, 1024, 4096, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int32_t> counts = c.source.counts();
        std::vector<std::int32_t> out(kChannels, -1);
        ASSERT_TRUE(FLOOD_EQUALIZE_1D(counts, c.size, c.source.distance, c.first, c.width, out));
        // Each channel takes the pixel of its true middle within the window;
        // only where that lies on a pixel's border may it take the other one.
        std::size_t exact = 0;
        // Eight channels at each end are left out, where the strip of the disc shrinks towards
        // nothing and few counts fix the place.
        for (std::size_t j = 8; j + 8 < kChannels; ++j) {
            // Channel 8192 of a full window without wire pattern: 8192.5 * 1024 / 16384 = 512.03,
            // so pixel 512. Channels outside a partial window fall below 0 or beyond the last
            // pixel and are held to the ends.
            const double place = (c.source.true_place(static_cast<double>(j) + 0.5) - c.first) *
                                 c.size / c.width;
            const double expected = std::clamp(std::floor(place), 0.0, c.size - 1.0);
            ASSERT_LE(std::fabs(out[j] - expected), 1.0) << j;
            const double f = place - std::floor(place);
            if (f > 0.02 && f < 0.98) {
                ASSERT_EQ(out[j], expected) << j << " at " << place;
                ++exact;
            }
        }
        // Makes sure that the strict comparison really ran. At 32 channels a pixel and no wire
        // pattern, the first and last fall within 0.02 of a border, which leaves 30 of 32, about
        // 94 %.
        EXPECT_GT(exact, kChannels * 9 / 10);
    }
    // The source's distance counts: the same counts read as a source at the
    // sample-to-detector distance alone (no CMTOGRID) misplace the channels
    // between the middle and the edge by pixels.
    const DiscProjection near{flood_distance_channels(12.0F), 0.0};
    std::vector<std::int32_t> out(kChannels, -1);
    // 12 cm alone are 18240 channels, while flood_distance_channels(12) gives 21280 because it
    // counts 14 cm. Without wire pattern, channel 12192 belongs at pixel 12192 / 16 = 762, and the
    // shorter distance puts it at least two pixels off.
    ASSERT_TRUE(FLOOD_EQUALIZE_1D(near.counts(), 1024, 12.0 * 47.5 * 32.0, 0, 16384, out));
    EXPECT_GE(std::abs(out[kChannels / 2 + 4000] - static_cast<std::int32_t>((kChannels / 2 + 4000) / 16)), 2);
    EXPECT_DOUBLE_EQ(flood_distance_channels(12.0F), 14.0 * 47.5 * 32.0);

    // A half without counts fails and leaves out alone.
    std::vector<std::int32_t> half(kChannels, 0);
    std::fill(half.begin() + kChannels / 2, half.end(), 5);
    out.assign(kChannels, -1);
    EXPECT_FALSE(FLOOD_EQUALIZE_1D(half, 1024, 18240.0, 0, 16384, out));
    EXPECT_EQ(out[0], -1);
}

// ---- Collecting through a stand-in engine ------------------------------------------------------

class FloodCollect : public FloodTable {
protected:
    void SetUp() override {
        FloodTable::SetUp();
        // Plays the acquisition engine: it runs the start routine, checks the clear request, then
        // fills image, header and projections as a finished collection would. Settings and members
        // are read at the time of the call, so a test can change them after SetUp().
        flood_services().collect = [this](std::int32_t, std::span<std::int32_t> image, HeaderOut header,
                                           std::span<std::int32_t> buffer, float, std::int32_t,
                                           std::int32_t pre_clear, std::int32_t, std::int32_t,
                                           std::int32_t, float, AddStartRoutine routine) {
            // Starts at 7 so that the check sees the routine set the status to 0 and not just
            // leave it alone.
            StatusCode s = 7;
            routine(s);
            EXPECT_EQ(s, 0);
            EXPECT_EQ(pre_clear, 1);
            // Notes whether the caller passed the header of the frame memory itself rather than a
            // copy of it.
            header_seen = header.data() == FrameHeader.data();
            if (engine_status != 0) return engine_status;
            const std::int32_t n = system_config().frame_size;
            FrameHeader = frame_header(n, n, 4);
            for (std::int32_t i = 0; i < n * n; ++i) image[static_cast<std::size_t>(i)] = 400;
            // A single weak pixel: the mean of a 64 x 64 frame stays at about 399.9, more than
            // four times 90, so its correction factor must come out as 0.
            image[1] = 90;
            // Only a multiwire collection brings a buffer of both projections; for any other size
            // the buffer is left alone.
            if (buffer.size() == kFloodPairEntries) fill(buffer);
            return 0;
        };
        // Something installed that a failed build must not touch.
        for (std::size_t i = 0; i < 1000; ++i) installed()[i] = static_cast<std::int32_t>(i);
        // The entries just marked, this name and the offsets differ from the start-up state, so a
        // reset shows up as clearly as a wrong table. The copy in old is taken last, when the
        // markers are in place.
        flood_correction().name.set("old._fl");
        flood_correction().x_offset = 7;
        flood_correction().magnification = 3;
        old_size = flood_correction().size;
        old.assign(installed().begin(), installed().end());
    }
    // The whole installed correction as it was: every table entry, the
    // name, the size, the offsets and the magnification.
    void expect_old_installed() {
        const FloodCorrection& f = flood_correction();
        // Finding the first difference lets the failure message name one entry instead of printing
        // the whole table.
        const auto first_change = std::mismatch(old.begin(), old.end(), installed().begin());
        EXPECT_EQ(first_change.first, old.end())
            << "entry " << (first_change.first - old.begin()) << " changed";
        EXPECT_EQ(f.name.str(), "old._fl");
        EXPECT_EQ(f.size, old_size);
        EXPECT_EQ(f.x_offset, 7);
        EXPECT_EQ(f.y_offset, 0);
        EXPECT_EQ(f.magnification, 3);
    }
    std::vector<std::int32_t> old;
    std::int32_t old_size = 0;
    // Called through the member, so a test replaces it by assignment. A second SetUp() does not
    // bring the default back. 50 counts in 16384 channels are 819200 for each projection.
    std::function<void(std::span<std::int32_t>)> fill = [](std::span<std::int32_t> b) {
        std::fill(b.begin(), b.end(), 50);
    };
    StatusCode engine_status = 0;
    bool header_seen = false;
    std::vector<std::int32_t> projections = std::vector<std::int32_t>(kFloodPairEntries);
    std::span<std::int32_t, kFloodPairEntries> proj() {
        return std::span<std::int32_t, kFloodPairEntries>(projections);
    }
};

TEST_F(FloodCollect, CcdFrameLeavesRawFrameAndCorrectionFrame) {
    type = 2;
    system_config().frame_size = 64;
    // Collects and builds in one call but does not install: the factors go to flood_work_table(),
    // the raw frame to normal._ff and the correction to normal._fl.
    ASSERT_EQ(FLOOD_COLLECT_FRAME(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 1000, 0,
                                  63, "normal._fl", 0, 0, 1, FLOOD_NO_ACTION),
              0)
        << detail();
    EXPECT_TRUE(header_seen);
    EXPECT_EQ(dir.list("calib"), (std::vector<std::string>{"normal._ff", "normal._fl"}));
    HeaderBuffer h;
    StatusCode st = 0;
    for (const auto& [name, title, kind] :
         {std::tuple{"normal._ff", "Flood Frame", ""}, {"normal._fl", "Flood Correction", "FLOOD TABLE"}}) {
        const std::int32_t handle = FRA_OPEN(calib(name), " ", "OLD", h, st);
        ASSERT_EQ(st, 0);
        FixedText<80> text;
        HDR_GET_TEXT(h, kHdrTitle, text.span(), 0, st);
        EXPECT_EQ(text.str(), title);
        // The empty kind of the raw frame means that its type is not checked in the file.
        if (*kind != '\0') {
            HDR_GET_TEXT(h, kHdrType, text.span(), 0, st);
            EXPECT_EQ(text.str(), kind);
        }
        FRA_CLOSE(handle, st);
    }
    FixedText<80> type_text;
    HDR_GET_TEXT(FrameHeader, kHdrType, type_text.span(), 0, st);
    EXPECT_EQ(type_text.str(), "FLOOD");
    // Built in the work table; installed only when asked, all together.
    expect_old_installed();
    const std::int32_t mean_factor = flood_work_table()[0];
    EXPECT_GT(mean_factor, 1000);
    EXPECT_EQ(flood_work_table()[1], 0);  // more than 4 x below the mean
    // The separate step that brings the work table into force, together with its name, offsets,
    // magnification and size.
    ASSERT_EQ(flood_install_work("normal._fl", 0, 0, 1, 64, 2), 0);
    EXPECT_EQ(installed()[0], mean_factor);
    EXPECT_EQ(flood_correction().name.str(), "normal._fl");
    EXPECT_EQ(flood_correction().size, 64);
}

TEST_F(FloodCollect, FailedCollectionsAndBuildsLeaveTheInstalledTable) {
    type = 1;
    system_config().frame_size = 512;
    // The engine's collection fails: the detector is not connected here
    // (a frame header as a collection begins with, the simulated detector
    // closed, whatever ran before).
    flood_services().collect = ADDREQ_FLOOD;
    FrameHeader = frame_header(512, 512, 4);
    sim_instrument_reset();
    EXPECT_EQ(FLOOD_COLLECT_PROJECTIONS(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 100,
                                        0, 63, "normal", 0, 0, 1, FLOOD_NO_ACTION, proj()),
              kFacSimDetector * 65536 + kDetNotOpen);
    expect_old_installed();
    EXPECT_TRUE(dir.list("calib").empty());

    // Too few counts for a table of 512 pixels a side (no flood source):
    // refused before anything is written.
    SetUp();
    // Y gets 2 * 16384 = 32768 counts, below the 100 * 512 = 51200 needed, while X is far above
    // it. Each projection has to pass by itself, so the refusal quotes the Y sum.
    fill = [](std::span<std::int32_t> b) {
        std::fill(b.begin(), b.end(), 2);
        b[100] = 1000000;  // a strong X projection does not make up for Y
    };
    EXPECT_EQ(FLOOD_COLLECT_PROJECTIONS(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 100,
                                        0, 63, "normal", 0, 0, 1, FLOOD_NO_ACTION, proj()),
              -1);
    EXPECT_EQ(detail(), "Too few flood counts for the table: 51200 needed in each projection, "
                        "32768 seen; the correction in force is kept");
    EXPECT_TRUE(dir.list("calib").empty());
    expect_old_installed();

    // An empty half of the Y projection window.
    SetUp();
    // Y still has 50 * 8192 = 409600 counts and passes the total. The failure comes later, in the
    // build, when the projection file has been written but no table file; hence the lone
    // normal._pj.
    fill = [](std::span<std::int32_t> b) {
        std::fill(b.begin(), b.end(), 50);
        std::fill(b.begin() + kChannels, b.begin() + kChannels + kChannels / 2, 0);
    };
    EXPECT_EQ(FLOOD_COLLECT_PROJECTIONS(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 100,
                                        0, 63, "normal", 0, 0, 1, FLOOD_NO_ACTION, proj()),
              -1);
    EXPECT_EQ(detail(), "No counts in one half of the Y projection");
    EXPECT_EQ(dir.list("calib"), (std::vector<std::string>{"normal._pj"}));
    expect_old_installed();

    // A CCD frame without a flood source: read noise about its baseline
    // (here 0 everywhere, or counts on a baseline of 100 in NEXP) is too
    // weak for a table and refused before anything is written.
    type = 2;
    system_config().frame_size = 32;
    for (const std::int32_t baseline : {0, 100}) {
        SCOPED_TRACE(baseline);
        flood_services().collect = [baseline](std::int32_t, std::span<std::int32_t> image, HeaderOut header,
                                              std::span<std::int32_t>, float, std::int32_t, std::int32_t,
                                              std::int32_t, std::int32_t, std::int32_t, float,
                                              AddStartRoutine) {
            // The values 0..6 repeat: 146 full runs of 21 make 3066, and the last two pixels add 0
            // and 1, which gives the 3067 of the message. Needed are 100 * 32 * 32 = 102400.
            for (std::size_t i = 0; i < 32 * 32; ++i)
                image[i] = baseline + static_cast<std::int32_t>(i % 7);  // 3 a pixel above it
            // The baseline goes into the third of the five NEXP values, from which the count check
            // must take it: at a baseline of 100 the raw sum would pass.
            const std::array<std::int32_t, 5> nexp{1, 0, baseline, 0, 0};
            StatusCode st = 0;
            HDR_PUT_NUM(header, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
            return st;
        };
        FrameHeader = frame_header(32, 32, 4);
        EXPECT_EQ(FLOOD_COLLECT_FRAME(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 1000, 0,
                                      63, "dark", 0, 0, 1, FLOOD_NO_ACTION),
                  -1);
        EXPECT_EQ(detail(), "Too few flood counts for the table: 102400 needed in the frame above "
                            "its baseline, 3067 seen; the correction in force is kept");
        // The projection file is left over from the step before; the refused CCD frames add no
        // file of their own.
        EXPECT_EQ(dir.list("calib"), (std::vector<std::string>{"normal._pj"}));
        expect_old_installed();
    }
}

// The counts a CCD table needs: 100 a pixel above the baseline, over the
// whole frame (a few hot pixels do not make up for the rest).
TEST(FloodFrameCounts, RefusalNamesTheNumbers) {
    const struct {
        const char* what;
        std::int32_t each, baseline, hot;
        const char* refusal;
    } cases[] = {
        {"a flood of 100 a pixel", 100, 0, 0, ""},
        {"100 above a baseline of 50", 150, 50, 0, ""},
        {"99 a pixel", 99, 0, 0,
         "Too few flood counts for the table: 1600 needed in the frame above its baseline, 1584 seen"},
        {"below the baseline", 40, 50, 0,
         "Too few flood counts for the table: 1600 needed in the frame above its baseline, 0 seen"},
        {"one hot pixel", 0, 0, 1599,
         "Too few flood counts for the table: 1600 needed in the frame above its baseline, 1599 seen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 16 pixels need 1600 counts above the baseline. Counts below it are reported as 0, not as
        // a negative sum, and an empty text means that the frame is strong enough.
        std::vector<std::int32_t> image(16, c.each);
        image[5] += c.hot;
        EXPECT_EQ(flood_frame_counts_refusal(image, 4, c.baseline), c.refusal);
    }
}

TEST_F(FloodCollect, ProjectionsWrittenAndTablesBuilt) {
    type = 1;
    system_config().frame_size = 512;
    fill = [](std::span<std::int32_t> b) {
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::int32_t>(100 + i % 7);
        b[0] = 99999;  // end channels are taken from their neighbours
        b[kChannels - 1] = 99999;
    };
    ASSERT_EQ(FLOOD_COLLECT_PROJECTIONS(1, FrameImage, FrameHeader, flood_work_table(), 10.0F, 100,
                                        0, 63, "normal._fl", 0, 0, 1, FLOOD_NO_ACTION, proj()),
              0)
        << detail();
    EXPECT_EQ(projections[0], projections[1]);
    EXPECT_EQ(projections[kChannels - 1], projections[kChannels - 2]);
    EXPECT_EQ(dir.list("calib"), (std::vector<std::string>{"normal._fl", "normal._pj"}));
    expect_old_installed();
    // The table file reads back as the work table's offsets.
    std::vector<std::int32_t> work(flood_work_table().begin(), flood_work_table().begin() + kFloodPairEntries);
    for (std::size_t i = 0; i < kChannels; ++i) {
        // X entries are whole pixels of 4 bytes within one row of 512, Y entries whole rows of
        // 2048 bytes. Either rule broken would point at a wrong pixel.
        ASSERT_EQ(work[i] % 4, 0);
        ASSERT_LT(work[i], 4 * 512);
        ASSERT_EQ(work[kChannels + i] % (4 * 512), 0);
    }
    // Closes the circle: the text file written by the build, read back by the installer, must give
    // the same offsets that the build worked out directly.
    ASSERT_EQ(install("normal"), 0);
    EXPECT_TRUE(std::equal(work.begin(), work.end(), installed().begin()));
}

// ---- Linear ----------------------------------------------------------------------------------

TEST_F(FloodTable, LinearIsTheIdentityOfTheDetector) {
    type = 2;
    system_config().frame_size = 1024;
    EXPECT_EQ(FLOOD_LINEAR(1), 0);
    // For a CCD the identity is a factor of 1.0, stored as 1024, up to the last pixel of the
    // frame.
    EXPECT_EQ(installed()[1024 * 1024 - 1], 1024);
    EXPECT_EQ(flood_correction().size, 1024);
    type = 1;
    EXPECT_EQ(FLOOD_LINEAR(1), 0);
    // For the multiwire detector it is an even map: 16384 / 1024 = 16 channels a pixel, so channel
    // 16 is column 1 (4) and row 1 (4 * 1024).
    EXPECT_EQ(installed()[16], 4);
    EXPECT_EQ(installed()[kChannels + 16], 4 * 1024);
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

// After DISPLAY the frame memory may hold packed pixels: the build widens it first.
TEST_F(FloodCollect, BuildImageWidensAPackedFrame) {
    write_frame("packed.mfrm", 16, [](int r, int c) { return r == 0 && c == 0 ? 250 : 1000; });
    StatusCode st = 0;
    const std::int32_t handle = FRA_OPEN(dir / "packed.mfrm", " ", "OLD", FrameHeader, st);
    ASSERT_EQ(st, 0);
    std::int32_t bytes = 0;
    FRA_READ_IMAGE(handle, frame_image_bytes(), FrameHeader, bytes, st);
    FRA_CLOSE(handle, st);
    // Guards the test itself: if the frame were already held at four bytes a pixel, the widening
    // would have nothing to do and the checks below would prove nothing.
    ASSERT_NE(test::hdr_int(FrameHeader, kHdrNpixelb), 4);
    FLOOD_BUILD_IMAGE(1, "packed._fl", FrameImage, 16, 12.0F, 0, 0, 1, flood_work_table(),
                      FrameHeader, st);
    ASSERT_EQ(st, 0) << detail();
    EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), 4);
    // Mean (250 + 255 x 1000) / 256 = 997.07.
    EXPECT_EQ(flood_work_table()[0], 4084);
    EXPECT_EQ(flood_work_table()[1], 1021);
    expect_old_installed();
}

}  // namespace
}  // namespace drav
