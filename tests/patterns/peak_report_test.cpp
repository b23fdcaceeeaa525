// The peak report file: the written data set column by column, reading it
// back, appended data sets, the number formats and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "peak_fixture.h"
#include "os/file_replace.h"

namespace drav::test {
namespace {

// Checks the peak report as text and as a file. Most tests fill peak_table() and raw_trace(),
// write a data set, reset the table and read the file back, so writer and reader are held to the
// same columns. The header of a data set comes from the curve, or from the table once it carries
// the header of its own curve. A read takes the 1-based number of a data set in the file and
// either replaces the table or, when it fails, leaves the table and the returned range alone.
class PeakReport : public PeakFixture {
protected:
    // The table of the golden data set on a curve 10.0 .. 24.5 by 0.5.
    void golden_table() {
        // The last point is 10.0 + 29 * 0.5 = 24.5. Region ends are turned into points on this
        // grid, so other tests rely on these numbers.
        make_curve(ramp(30));
        raw_trace().range_header.set_f32(raw_range::kStepTime, 2.0F);
        // In two-theta order, as the report lists them.
        add_peak({4.25F, 20.86F, 0.0F, 425.5F, 0.1F, 0, 0, 0, "1 ", "F "});
        // The only peak with a corrected two-theta and with indices; the one before it has zeros
        // there, which the report shows as blank columns.
        add_peak({3.343F, 26.64F, 26.61F, 850.0F, 0.12F, 1, 0, 1, "A ", "V "});
        add_region(20.0F, 105.5F, 22.5F, 120.25F);
    }
    std::string data_set(const std::string& name = "g.pks") {
        // A status the call does not give on success, so one left unset fails the check.
        StatusCode st = -5;
        std::string text = peak_report_data_set(name, st);
        EXPECT_EQ(st, 0);
        return text;
    }
    StatusCode read(const std::string& file, std::int32_t n) {
        // Marks the range as untouched: after a refused read the tests expect the three -7 still
        // there.
        range = {-7.0F, -7.0F, -7.0F};
        return PEAKS_READ_REPORT(file, n, range[0], range[1], range[2]);
    }
    static std::string read_file(const std::string& path) {
        // Binary, so that line ends and any byte beyond ASCII are seen as they are in the file.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::array<float, 3> range{};
};

TEST_F(PeakReport, GoldenDataSetColumnByColumn) {
    golden_table();
    // The flag follows its number without a blank, so 4.2500 with flag "1 " appears as 4.25001 and
    // 3.3430 with "A " as 3.3430A. The relative intensity of the weaker peak is 100 * 425.5 / 850
    // = 50.06.
    const std::vector<std::string> expected = {
        "DRAV peak report",
        "File: g.pks                             Created: 03/07/04  09:05:00      ",
        "Title: Quartz",
        "Wavelengths:  CuKavg: 1.54184  CuKa1: 1.54056  CuKa2: 1.54439  CuKbeta: 1.39222",
        "Range:  10.000 to  24.500  Step:0.500  Time:       2.0",
        " ",
        "Table 1: Peak data",
        std::string(79, '-'),
        "|   d A    |    2T    | 2T corr |    Int     |  I rel |  fwhm   |   h   k   l |",
        "|----------+----------+---------+------------+--------+---------+-------------+",
        "|  4.25001 |  20.860F |         |    425.50F |  50.06 | 0.1000F |             |",
        "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |",
        std::string(79, '-'),
        " ",
        "Table 2: Background data",
        "----------------------     ----------------------",
        "|    2T   |  Lf Bkg  |     |    2T   |  Rt Bkg  |",
        "+---------+----------+     +---------+----------+",
        "|  20.000 |  105.50V |     |  22.500 |  120.25F |",
        "----------------------     ----------------------",
    };
    const std::vector<std::string> got = lines_of(data_set());
    // Must stop the test on a mismatch, since the loop indexes both lists by the length of one.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    // The writer keeps the recomputed relative intensities in the table.
    EXPECT_FLOAT_EQ(peak_table().rel_intensity[1], 100.0F);
    EXPECT_NEAR(peak_table().rel_intensity[0], 50.0588F, 1e-3);
}

TEST_F(PeakReport, HeaderTextsEndAtTheirZeroByteAndLongNamesAreShortened) {
    make_curve(ramp(5));
    // An anode of zero bytes must become two blanks in the header, not bytes in the text.
    raw_trace().file_header.zero(raw_file::kAnode, raw_file::kAnodeSize);
    RAW_SET_TITLE(raw_trace(), " ");
    const std::string name40 = "abcdefghij/klmnopqrst/uvwxyz0123/456.pks";
    ASSERT_EQ(name40.size(), 40U);
    const std::vector<std::string> got = lines_of(data_set(name40));
    // The name has a field of 34 characters: of the 40 given the first 9 are dropped and "..."
    // takes their place, 3 + 31 = 34. The end is kept because it holds the file's own name.
    EXPECT_EQ(got[1].substr(0, 40), "File: ..." + name40.substr(9));
    EXPECT_EQ(got[2], "Title:  ");
    // "Wavelengths:" is 12 characters; then come two blanks, the two blank characters of the anode
    // and "Kavg:".
    EXPECT_EQ(got[3].substr(12, 9), "    Kavg:");
    for (const std::string& l : got) EXPECT_EQ(l.find('\0'), std::string::npos);
    // 33 characters stay as they are.
    EXPECT_EQ(lines_of(data_set(std::string(33, 'n')))[1].substr(6, 34), std::string(33, 'n') + " ");
}

// The report is ASCII: a title and a file name beyond ASCII are written in
// their ASCII form and the title reads back as it was.
TEST_F(PeakReport, TextsBeyondAsciiAreWrittenInTheirAsciiForm) {
    const struct {
        const char* name;
        std::string title;
        std::string file;
        std::string title_line;
    } cases[] = {
        {"accents and euro", "S\xC3\xA4v\xC3\xA9\xE2\x82\xAC t\xC3\xAAte", "t\xC3\xAAte.pks",
         "Title: S\\u00E4v\\u00E9\\u20AC t\\u00EAte"},
        {"Cyrillic, a long name", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0",
         "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1.pks",
         "Title: \\u041F\\u0440\\u043E\\u0431\\u0430"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table keeps the title of the last report read, so each case starts from an empty
        // one.
        peak_table_reset();
        golden_table();
        RAW_SET_TITLE(raw_trace(), c.title);
        const std::string file = dir / c.file;
        ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
        const std::string text = read_file(file);
        // The cast matters where char is signed: there a byte of 0x80 or more is negative and
        // would pass the comparison.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                                [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
        EXPECT_EQ(lines_of(text).at(2), c.title_line);
        peak_table_reset();
        ASSERT_EQ(read(file, 1), 0);
        // The title read goes to the table's record of its curve, where it is checked; raw_trace()
        // still has the one set above.
        EXPECT_EQ(text_trim(peak_table().of.title.view()), c.title);
    }
}

TEST_F(PeakReport, RoundTripAndAppendedDataSets) {
    golden_table();
    const std::string file = dir / "r.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    // Copied after the write, because writing also updates the relative intensities in the table,
    // and before the reset, which would empty it.
    const PeakTable written = peak_table();
    peak_table_reset();
    ASSERT_EQ(read(file, 1), 0);
    EXPECT_EQ(range, (std::array<float, 3>{10.0F, 24.5F, 0.5F}));
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.peak_count, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        // The tolerances follow the decimals of the report: at least four for these d values,
        // three for two-theta, two for the intensities, four for the width.
        EXPECT_NEAR(t.d_spacing[i], written.d_spacing[i], 1e-4);
        EXPECT_NEAR(t.two_theta[i], written.two_theta[i], 1e-3);
        EXPECT_NEAR(t.two_theta_corr[i], written.two_theta_corr[i], 1e-3);
        EXPECT_NEAR(t.intensity[i], written.intensity[i], 1e-2);
        EXPECT_NEAR(t.rel_intensity[i], written.rel_intensity[i], 1e-2);
        EXPECT_NEAR(t.fwhm[i], written.fwhm[i], 1e-4);
        EXPECT_EQ(t.d_flag[i], written.d_flag[i]);
        EXPECT_EQ(t.two_theta_flag[i], written.two_theta_flag[i]);
        EXPECT_EQ(t.intensity_flag[i], written.intensity_flag[i]);
        EXPECT_EQ(t.fwhm_flag[i], written.fwhm_flag[i]);
        EXPECT_EQ(t.h[i], written.h[i]);
        EXPECT_EQ(t.k[i], written.k[i]);
        EXPECT_EQ(t.l[i], written.l[i]);
    }
    ASSERT_EQ(t.region_count, 1);
    // The file holds the region's two-theta, not its points, so they are worked out from the
    // curve: (20.0 - 10.0) / 0.5 + 1 = 21 and (22.5 - 10.0) / 0.5 + 1 = 26.
    EXPECT_EQ(t.first_point[0], 21);
    EXPECT_EQ(t.last_point[0], 26);
    EXPECT_EQ(t.left_flag[0].view(), "V ");
    EXPECT_EQ(t.right_flag[0].view(), "F ");
    EXPECT_FLOAT_EQ(t.right_background[0], 120.25F);

    // A second data set appended: N = 2 gives only its contents, N = 3 none.
    peak_table_reset();
    add_peak({2.0F, 45.3F, 0.0F, 10.0F, 0.2F});
    // The flag 1 appends. The table was reset first, so the second data set holds this one peak
    // and no region.
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 1), 0);
    ASSERT_EQ(read(file, 2), 0);
    EXPECT_EQ(peak_table().peak_count, 1);
    EXPECT_EQ(peak_table().region_count, 0);
    EXPECT_NEAR(peak_table().two_theta[0], 45.3F, 1e-3);
    // The first data set must still read in full after the append.
    ASSERT_EQ(read(file, 1), 0);
    EXPECT_EQ(peak_table().peak_count, 2);
    // A data set that is not there, a number below 1 and a missing file read
    // nothing and leave the table.
    EXPECT_EQ(read(file, 3), -1);
    EXPECT_EQ(peak_table().peak_count, 2);
    EXPECT_EQ(peak_table().region_count, 1);
    EXPECT_EQ(read(file, 0), -1);
    EXPECT_EQ(peak_table().peak_count, 2);
    // A missing file gives 2, unlike the -1 for a data set that is not in the file, so a caller
    // can tell the two apart.
    EXPECT_EQ(read(dir / "none.pks", 1), 2);
    EXPECT_EQ(peak_table().peak_count, 2);
}

// A report saved again by an editor with a UTF-8 byte-order mark reads as
// the report written.
TEST_F(PeakReport, AByteOrderMarkBeforeTheReportIsSkipped) {
    golden_table();
    const std::string file = dir / "r.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    // The three bytes stand directly before the banner, so a reader that compared the first line
    // as it is would not find the data set.
    std::ofstream(dir / "marked.pks", std::ios::binary) << "\xEF\xBB\xBF" << read_file(file);
    peak_table_reset();
    ASSERT_EQ(read(dir / "marked.pks", 1), 0);
    EXPECT_EQ(range, (std::array<float, 3>{10.0F, 24.5F, 0.5F}));
    EXPECT_EQ(peak_table().peak_count, 2);
    EXPECT_EQ(peak_table().region_count, 1);
}

TEST_F(PeakReport, EmptyTableAndNoCurve) {
    const std::string file = dir / "e.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    const std::vector<std::string> lines = lines_of(read_file(file));
    // The golden data set has 20 lines, three of them rows; without its two peaks and one region
    // 17 are left, so the titles and rules are written even for empty tables.
    EXPECT_EQ(lines.size(), 17U);
    // Put in after the write, to show that reading an empty data set empties the table instead of
    // adding nothing to it.
    add_peak({1.0F, 90.0F, 0.0F, 5.0F, 0.2F});
    ASSERT_EQ(read(file, 1), 0);
    EXPECT_EQ(peak_table().peak_count, 0);
    EXPECT_EQ(peak_table().region_count, 0);

    // Without a curve in memory the peaks and the regions are read, the
    // regions without points; a curve loaded later gets them at their
    // two-theta.
    golden_table();
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    raw_trace_reset();
    ASSERT_EQ(read(file, 1), 0);
    EXPECT_EQ(peak_table().peak_count, 2);
    ASSERT_EQ(peak_table().region_count, 1);
    // Point 0 marks a region that has no place on a curve yet; its two-theta is kept, and
    // peak_table_place_regions needs it later.
    EXPECT_EQ(peak_table().first_point[0], 0);
    EXPECT_FLOAT_EQ(peak_table().left_two_theta[0], 20.0F);
    make_curve(ramp(30));
    peak_table_place_regions(peak_table());
    EXPECT_EQ(peak_table().first_point[0], 21);
    EXPECT_EQ(peak_table().last_point[0], 26);
}

// A report read and written again holds what it held, line for line (the
// "File:" line names the new file), whatever curve is in memory when it is
// read and written: the header travels with the peaks.  Peaks kept over a
// PEAKS /CLEAR of the curve keep their curve's header too.
TEST_F(PeakReport, ReadAndWrittenAgainKeepsEveryField) {
    // then says what becomes of the curve between the two writes, and read_back whether the second
    // report is written from the file's contents or from the peaks still in memory.
    struct Case {
        const char* name;
        std::int32_t kind;   // of the curve the peaks are found on
        const char* then;    // "none", "same", "other" or "cleared"
        bool read_back;      // the report read into a fresh table
    };
    const Case cases[] = {
        {"read in a fresh run", kRawKindTwoTheta, "none", true},
        {"read over the curve it came from", kRawKindTwoTheta, "same", true},
        {"read over another curve", kRawKindTwoTheta, "other", true},
        {"a curve in pixels, read in a fresh run", kRawKindStrip, "none", true},
        {"the curve cleared, the peaks kept", kRawKindTwoTheta, "cleared", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are reset for each case: a header left over from the case before could hide one
        // that was not carried along.
        raw_trace_reset();
        peak_table_reset();
        make_curve(ramp(30), c.kind);
        RawTrace& curve = raw_trace();
        RAW_SET_TITLE(curve, "Rutile on glass");
        curve.file_header.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Mo");
        // A molybdenum tube and an unusual step time, so that a header filled from defaults or
        // from the other curve would show up in the comparison.
        curve.wavelengths = {0.71073F, 0.70930F, 0.71359F, 0.63229F};
        curve.range_header.set_f32(raw_range::kStepTime, 12.5F);
        add_peak({3.2475F, 12.6F, 12.58F, 1234.5F, 0.1234F, 1, 1, 0, "1 ", "F "});
        add_peak({2.4875F, 16.55F, 0.0F, 17.25F, 0.25F, 0, 0, 0, "  ", "V "});
        add_peak({1.6874F, 24.25F, 0.0F, 640.0F, 0.3F, -2, 1, 1, "B ", "V "});
        // Flags are set one by one here so that grouped widths and a marked index triple go
        // through the file as well.
        peak_table().fwhm_flag[1].set("G ");
        peak_table().hkl_flag[2].set("*");
        add_region(12.0F, 101.25F, 17.5F, 99.75F, "V ", "F ");
        add_region(23.5F, 80.5F, 24.5F, 82.0F, "F ", "V ");
        // Found on this curve, as the fit leaves them.
        peak_table_bind(peak_table());
        const std::string first = dir / "rep1.pks", again = dir / "rep3.pks";
        ASSERT_EQ(PEAKS_WRITE_REPORT(first, 0), 0);
        const std::string then = c.then;
        if (then == "none" || then == "cleared") {
            // Drops the curve but no screen area, as the quadrant is -1. The fifth argument keeps
            // the peaks, which only the "cleared" case wants.
            ASSERT_EQ(PEAKS_CLEAR_DATA(1, -1, 0, 1, then == "cleared" ? 1 : 0, 1, 1), 0);
        } else if (then == "other") {
            // Differs from the first curve in start, step, end and title: 200 points from 0 by
            // 0.25 end at 199 * 0.25 = 49.75.
            make_curve(ramp(200));
            raw_trace().x_start = 0.0F;
            raw_trace().x_step = 0.25F;
            raw_trace().x_end = 49.75F;
            RAW_SET_TITLE(raw_trace(), "Other");
        }
        if (c.read_back) {
            peak_table_reset();
            ASSERT_EQ(read(first, 1), 0);
            EXPECT_EQ(peak_table().peak_count, 3);
            EXPECT_EQ(peak_table().region_count, 2);
        }
        ASSERT_EQ(PEAKS_WRITE_REPORT(again, 0), 0);
        const std::vector<std::string> was = lines_of(read_file(first)), is = lines_of(read_file(again));
        ASSERT_EQ(is.size(), was.size());
        // Fixed texts as well as the comparison: two reports with the same wrong header would
        // otherwise agree.
        EXPECT_EQ(was[2], "Title: Rutile on glass");
        EXPECT_EQ(was[3].substr(0, 29), "Wavelengths:  MoKavg: 0.71073");
        for (std::size_t i = 0; i < was.size(); ++i) {
            if (i != 1) {
                EXPECT_EQ(is[i], was[i]) << "line " << i + 1;
            }
        }
    }
}

// Numbers at the bounds of their formats, relative intensities that the
// rounding of the intensities column moves, and numbers too wide for their
// columns: a report read and written again is the same line for line (the
// "File:" line names the new file), and each value reads back as written.
TEST_F(PeakReport, NumbersAtTheirFormatsBoundsReadAndWrittenAgainAreTheSame) {
    // step and background have defaults that fit their columns, so a case sets them only to
    // overrun one.
    struct Case {
        const char* name;
        std::vector<PeakRow> peaks;
        float step = 0.5F;
        float background = 105.5F;
    };
    // The first case has relative intensities that depend on when they are worked out. The column
    // shows 12345. and 8001., so a second write can only start from those; the first must use the
    // rounded numbers too, or 64.81 would turn into 64.80.
    const std::vector<Case> cases = {
        // 100 x 8000.5 / 12345.4 = 64.81, but 100 x 8001 / 12345 = 64.80.
        {"I rel of the intensities as written", {{2.0F, 45.0F, 0.0F, 12345.4F, 0.2F}, {3.0F, 30.0F, 0.0F, 8000.5F, 0.2F}}},
        {"I rel at two decimals", {{2.0F, 45.0F, 0.0F, 1500.004F, 0.2F}, {3.0F, 30.0F, 0.0F, 1000.1251F, 0.2F}}},
        {"largest intensity just below 100", {{2.0F, 45.0F, 0.0F, 99.99996F, 0.2F}, {3.0F, 30.0F, 0.0F, 33.33333F, 0.2F}}},
        {"largest intensity just below 10000", {{2.0F, 45.0F, 0.0F, 9999.996F, 0.2F}}},
        {"d just below 1, 10 and 100",
         {{0.999996F, 100.0F, 0.0F, 10.0F, 0.2F}, {9.99996F, 9.0F, 0.0F, 10.0F, 0.2F}, {99.99996F, 0.9F, 0.0F, 10.0F, 0.2F}}},
        {"negative d", {{-20.0F, 10.0F, 0.0F, 10.0F, 0.2F}}},
        {"background beyond F8.2, step beyond F5.3", {{2.0F, 45.0F, 0.0F, 5.0e6F, 0.2F}}, 12.5F, 123456.78F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw_trace_reset();
        peak_table_reset();
        make_curve(ramp(30));
        // Only the step is changed; a value such as 12.5 needs six characters with three decimals,
        // one more than its field of five.
        raw_trace().x_step = c.step;
        for (const PeakRow& p : c.peaks) add_peak(p);
        add_region(20.0F, c.background, 22.5F, 120.25F);
        peak_table_bind(peak_table());
        const std::string first = dir / "b1.pks", again = dir / "b2.pks";
        ASSERT_EQ(PEAKS_WRITE_REPORT(first, 0), 0);
        const std::vector<PeakRow> written = c.peaks;
        // Curve and peaks both go, so the second report can only be made from what the file held.
        ASSERT_EQ(PEAKS_CLEAR_DATA(1, -1, 0, 1, 0, 1, 1), 0);
        peak_table_reset();
        ASSERT_EQ(read(first, 1), 0) << pending_error_text().str();
        ASSERT_EQ(peak_table().peak_count, static_cast<std::int16_t>(c.peaks.size()));
        ASSERT_EQ(PEAKS_WRITE_REPORT(again, 0), 0);
        const std::vector<std::string> was = lines_of(read_file(first)), is = lines_of(read_file(again));
        ASSERT_EQ(is.size(), was.size());
        for (std::size_t i = 0; i < was.size(); ++i) {
            // An asterisk would mean a number that did not fit its field, which the reader could
            // not turn back into a value.
            EXPECT_EQ(is[i].find('*'), std::string::npos) << is[i];
            if (i != 1) {
                EXPECT_EQ(is[i], was[i]) << "line " << i + 1;
            }
        }
        // Eight characters leave 123456.78 one decimal, so it comes back as 123456.8; hence the
        // wide tolerance.
        EXPECT_NEAR(peak_table().left_background[0], c.background, 0.1F);
    }
}

TEST_F(PeakReport, IntensityFormatByLargestIntensity) {
    struct Case {
        float largest;
        const char* column;
    };
    // The decimals get fewer as the largest intensity grows: four for 85.5, two for 850 and still
    // for 9999.5, none for 85000, where the point remains. The column keeps its ten characters.
    for (const Case& c : {Case{85.5F, "   85.5000"}, Case{850.0F, "    850.00"},
                          Case{85000.0F, "    85000."}, Case{9999.5F, "   9999.50"}}) {
        peak_table_reset();
        add_peak({2.0F, 45.0F, 0.0F, c.largest, 0.2F});
        // Half the largest, at a higher two-theta so that it comes second; its row must still be
        // 79 characters long.
        add_peak({1.0F, 90.0F, 0.0F, c.largest / 2, 0.2F});
        const std::vector<std::string> lines = lines_of(data_set());
        // Index 10 is the first peak row. Its intensity starts after the bar at position 32 and
        // takes ten characters, with the flag behind them.
        EXPECT_EQ(lines[10].substr(33, 10), c.column) << c.largest;
        EXPECT_EQ(lines[11].size(), 79U);
    }
}

TEST_F(PeakReport, DFormatsAndNegativeD) {
    // All at the same two-theta, so the checks by index below also rely on equal angles staying in
    // table order.
    for (float d : {0.5F, 5.0F, 50.0F, 500.0F, -20.0F}) add_peak({d, 10.0F, 0.0F, 1.0F, 0.1F});
    const std::vector<std::string> lines = lines_of(data_set());
    // A number too wide for its decimals is written with fewer, as it reads.
    const std::vector<std::string> columns = {" 0.50000", "  5.0000", "  50.000", "  500.00", "-20.0000"};
    for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(lines[10 + i].substr(1, 8), columns[i]);
    // The sign counts towards the width: with five decimals this takes exactly eight characters.
    EXPECT_EQ(peak_fixed(-9.5, 8, 5), "-9.50000");

    const std::string file = dir / "d.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    peak_table_reset();
    EXPECT_EQ(read(file, 1), 0);
    ASSERT_EQ(peak_table().peak_count, 5);
    // The sign fills the first place of the column, so a reader that skipped that place would
    // return 20.
    EXPECT_FLOAT_EQ(peak_table().d_spacing[4], -20.0F);
}

// The fixed fields take printf's exactly rounded digits (ties of binary
// fractions to even, every digit of a large value).
TEST(PeakFixed, DigitsAsPrintfGivesThem) {
    // w is the full width with sign and point, d the decimals; with d = 0 the point is still
    // written.
    struct Case {
        double value;
        int w, d;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit, 0.12
    // and 0.38. 2.675 is stored slightly below its decimal value and gives 2.67. A number that
    // needs more than w characters fills the field with asterisks, as do NaN and infinity; 1e30
    // does so even in 40 columns, which would hold its digits.
    const Case cases[] = {
        {0.125, 8, 2, "    0.12"},
        {0.375, 8, 2, "    0.38"},
        {2.675, 6, 2, "  2.67"},
        {2.5, 4, 0, "  2."},
        {3.5, 4, 0, "  4."},
        {-0.001, 7, 2, "  -0.00"},
        {1.0 / 3.0, 10, 6, "  0.333333"},
        {static_cast<double>(0.1F), 11, 9, "0.100000001"},
        {1e29, 31, 0, " 99999999999999991433150857216."},
        {123456.789, 9, 2, "123456.79"},
        {123456.789, 8, 2, "********"},
        {1e30, 40, 2, std::string(40, '*')},
        {nan, 6, 2, "******"},
        {-inf, 6, 2, "******"},
    };
    for (const Case& c : cases) EXPECT_EQ(peak_fixed(c.value, c.w, c.d), c.expected) << c.value;
}

TEST_F(PeakReport, SpacerLinesWrittenAndDropped) {
    // Two-theta 11 to 22 in rising order, so row i of the report is peak i and the spacers can be
    // found by counting.
    for (int i = 1; i <= 12; ++i) add_peak({1.0F + i, 10.0F + i, 0.0F, 1.0F * i, 0.1F});
    const std::vector<std::string> lines = lines_of(data_set());
    const std::string spacer =
        "|          |          |         |            |        |         |             |";
    // A spacer follows every fifth peak: rows 10..14 hold peaks 1 to 5, row 15 the spacer, rows
    // 16..20 peaks 6 to 10 and row 21 the second spacer. Peaks 11 and 12 take rows 22 and 23, and
    // the rule closes the table at 24.
    EXPECT_EQ(lines[15], spacer);
    EXPECT_EQ(lines[21], spacer);
    EXPECT_NE(lines[10], spacer);
    EXPECT_EQ(lines[24], std::string(79, '-'));
    const std::string file = dir / "s.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    ASSERT_EQ(read(file, 1), 0);
    // The spacers have the bars of a peak row but no numbers; counted as peaks they would make
    // this 14.
    ASSERT_EQ(peak_table().peak_count, 12);
    EXPECT_FLOAT_EQ(peak_table().two_theta[11], 22.0F);
}

// The report lists the peaks in two-theta order, whatever order the table
// holds them in (the fitter appends them region by region).
TEST_F(PeakReport, PeaksInTwoThetaOrder) {
    // Two peaks share 25.0, so the order must not drop one of them. Each intensity is ten times
    // the two-theta, which shows whether a row's values were moved together.
    for (const float tt : {40.0F, 25.0F, 33.5F, 25.0F, 12.0F, 60.0F})
        add_peak({1.0F, tt, 0.0F, tt * 10.0F, 0.1F});
    const std::string file = dir / "o.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    ASSERT_EQ(read(file, 1), 0);
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.peak_count, 6);
    const std::vector<float> want{12.0F, 25.0F, 25.0F, 33.5F, 40.0F, 60.0F};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(t.two_theta[i], want[i]) << i;
        EXPECT_FLOAT_EQ(t.intensity[i], want[i] * 10.0F) << i;
    }
}

TEST_F(PeakReport, KelvBanner) {
    // Needed for the region: its two-theta must fall on a curve to be given points.
    make_curve(ramp(30));
    dir.write("k.pks",
              "Kelvin report\nFile: old\nTitle: x\nWavelengths:\n"
              "Range:  10.000 to  24.500  Step:0.500  Time:       1.0\n \n"
              "Table 1: Peak data\n" + std::string(79, '-') + "\n"
              "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |\r\n" +
              std::string(79, '-') +
              "\n \nTable 2: Background data\n"
              "|  20.000 |  105.50V |     |  22.500 |  120.25F |\n"
              "Kelvin report\n");
    // The other banner starts a data set just as the usual one does. The peak row ending in CR and
    // LF is read as well, and the next banner is enough to end a background table that has no
    // rules.
    EXPECT_EQ(read(dir / "k.pks", 1), 0);
    EXPECT_EQ(range, (std::array<float, 3>{10.0F, 24.5F, 0.5F}));
    EXPECT_EQ(peak_table().peak_count, 1);
    EXPECT_EQ(peak_table().h[0], 1);
    EXPECT_EQ(peak_table().region_count, 1);
    // The second banner starts a data set that ends there: cut, the table
    // as it was.
    EXPECT_EQ(read(dir / "k.pks", 2), kPeakReportIncomplete);
    EXPECT_EQ(peak_table().peak_count, 1);
    // The file has only two banners, so the third is not found, which is a different status from
    // the cut second one.
    EXPECT_EQ(read(dir / "k.pks", 3), -1);
}

// A damaged data set either is read (peaks and regions as given) or leaves
// the table as it was (the one peak and region put there before each case).
struct Damaged {
    const char* name;
    std::string body;  // the lines after the peak table's title
    StatusCode status;
    std::int16_t peaks;
    std::int16_t regions;
};
constexpr std::int16_t kKept = -1;  // peaks/regions: the table left as it was

constexpr std::string_view kDashes = "----------------------     ----------------------";

// Rows with blank corrected two-theta and indices, the optional columns. No closing rule is added,
// so each case decides how its table ends.
std::string peak_lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "|  3.3430A |  26.640V |         |    850.00V | 100.00 | 0.1200V |             |\n";
    return s;
}
// Title and rows without the rules around them. The reader accepts this form at the end of the
// file; a table opened with a rule must also be closed by one.
std::string region_lines(int n, const char* line = "|  11.000 |  105.50V |     |  12.500 |  120.25F |\n") {
    std::string s = "Table 2: Background data\n";
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

TEST_F(PeakReport, DamagedFiles) {
    make_curve(ramp(30));  // points 1..30 at 10.0 .. 24.5
    const std::string head = std::string(kPeakReportBanner) + "\nTable 1: Peak data\n";
    const std::string region_head = "Table 2: Background data\n" + std::string(kDashes) +
                                    "\n|    2T   |  Lf Bkg  |     |    2T   |  Rt Bkg  |\n"
                                    "+---------+----------+     +---------+----------+\n";
    const std::string region_row = "|  11.000 |  105.50V |     |  12.500 |  120.25F |\n";
    // A table over its limit is read up to 100 peaks or 50 regions and reported as truncated,
    // while an unreadable row or a cut refuses the whole data set. Of the four regions outside the
    // curve, 1..5 and 30..40 miss it, 12..11 is reversed, and only 8..99 overlaps it and is kept.
    const std::vector<Damaged> cases = {
        {"garbage in the peak table", peak_lines(2) + "garbage\n" + peak_lines(1), 2064, kKept, kKept},
        {"150 peaks", peak_lines(150) + region_lines(2), kPeakReportTruncated, 100, 2},
        {"60 regions", region_lines(60), kPeakReportTruncated, 0, 50},
        {"regions outside the curve",
         region_lines(1, "|   1.000 |  105.50V |     |   5.000 |  120.25F |\n") +
             "|  30.000 |  105.50V |     |  40.000 |  120.25F |\n"
             "|  12.000 |  105.50V |     |  11.000 |  120.25F |\n"
             "|   8.000 |  105.50V |     |  99.000 |  120.25F |\n",
         0, 0, 1},
        {"cut inside a peak line", peak_lines(3) + "|  3.34", kPeakReportIncomplete, kKept, kKept},
        {"cut after a peak line", peak_lines(3), kPeakReportIncomplete, kKept, kKept},
        {"next data set inside the peak table",
         peak_lines(3) + std::string(kPeakReportBanner) + "\nTable 1: Peak data\n" + peak_lines(1) +
             region_lines(0),
         kPeakReportIncomplete, kKept, kKept},
        {"cut inside the background rows", peak_lines(1) + region_head + region_row,
         kPeakReportIncomplete, kKept, kKept},
        {"cut inside a background line", peak_lines(1) + region_lines(1) + "|  11.0",
         kPeakReportIncomplete, kKept, kKept},
        {"cut after the background table's top rule",
         peak_lines(1) + "Table 2: Background data\n" + std::string(kDashes) + "\n",
         kPeakReportIncomplete, kKept, kKept},
        {"cut after the background table's title", peak_lines(1) + "Table 2: Background data\n",
         kPeakReportIncomplete, kKept, kKept},
        {"background table closed", peak_lines(1) + region_head + region_row + std::string(kDashes) + "\n", 0, 1, 1},
        {"asterisks", peak_lines(1) + "|  3.3430A |  26.640V |         |**********V | 100.00 | 0.1200V |             |\n",
         2064, kKept, kKept},
        {"garbage region", region_lines(1) + "| abc |\n", 2064, kKept, kKept},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a text found after a truncated read comes from that read.
        pending_error_text_reset();
        peak_table_reset();
        // Values that none of the damaged files contain: 30.0 and 20.0 further down prove that the
        // old rows are still there, where a count alone might not.
        add_peak({3.0F, 30.0F, 0.0F, 7.0F, 0.1F, 0, 0, 0, "  ", "  "});
        add_region(20.0F, 1.0F, 21.0F, 2.0F);
        dir.write("x.pks", head + c.body);
        EXPECT_EQ(read(dir / "x.pks", 1), c.status);
        if (c.peaks == kKept) {
            EXPECT_EQ(peak_table().peak_count, 1);
            EXPECT_EQ(peak_table().two_theta[0], 30.0F);
            EXPECT_EQ(peak_table().region_count, 1);
            EXPECT_EQ(peak_table().left_two_theta[0], 20.0F);
            // The range must stay as well: a caller would otherwise pair the old peaks with the
            // range of a file that was refused.
            EXPECT_EQ(range, (std::array<float, 3>{-7.0F, -7.0F, -7.0F}));
        } else {
            EXPECT_EQ(peak_table().peak_count, c.peaks);
            EXPECT_EQ(peak_table().region_count, c.regions);
        }
        if (c.status == kPeakReportTruncated) {
            EXPECT_NE(text_trim(pending_error_text().view()), "");
        }
    }
    // The text of a cut report names the file and the line where it ends;
    // that of a line that does not read names the line.
    dir.write("x.pks", head + peak_lines(3) + "|  3.34");
    pending_error_text_reset();
    EXPECT_EQ(read(dir / "x.pks", 1), kPeakReportIncomplete);
    EXPECT_EQ(text_trim(pending_error_text().view()), (dir / "x.pks") + " is incomplete at line 6");
    // A report cut after its header, before its peak table.
    dir.write("x.pks", std::string(kPeakReportBanner) +
                           "\nFile: good.pks\nTitle: Quartz\nWavelengths:  CuKavg: 1.54184\n");
    pending_error_text_reset();
    EXPECT_EQ(read(dir / "x.pks", 1), kPeakReportIncomplete);
    // Here the file ends in a line feed, and the number is that of the last line present, not of
    // the one that should follow.
    EXPECT_EQ(text_trim(pending_error_text().view()), (dir / "x.pks") + " is incomplete at line 4");
    EXPECT_EQ(peak_table().peak_count, 1);
    // Cut after its "File:" line, and inside that line.
    const struct {
        std::string text;
        std::string words;
    } cuts[] = {
        {std::string(kPeakReportBanner) + "\n", " is incomplete at line 1"},
        {std::string(kPeakReportBanner), " is incomplete at line 1"},
        {std::string(kPeakReportBanner) + "\n\n", " is incomplete at line 2"},
        {std::string(kPeakReportBanner) + "\nFile: good.pks\n", " is incomplete at line 2"},
        {std::string(kPeakReportBanner) + "\nF", " is incomplete at line 2"},
        {std::string(kPeakReportBanner) + "\nFile: good.pks\nTitle: Qu", " is incomplete at line 3"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.text);
        dir.write("x.pks", c.text);
        pending_error_text_reset();
        EXPECT_EQ(read(dir / "x.pks", 1), kPeakReportIncomplete);
        EXPECT_EQ(text_trim(pending_error_text().view()), (dir / "x.pks") + c.words);
        EXPECT_EQ(peak_table().peak_count, 1);
        EXPECT_EQ(peak_table().two_theta[0], 30.0F);
    }
    dir.write("x.pks", head + peak_lines(2) + "garbage\n" + peak_lines(1));
    pending_error_text_reset();
    EXPECT_EQ(read(dir / "x.pks", 1), 2064);
    // Only the file is named here; the line is part of the words for the status.
    EXPECT_EQ(text_trim(pending_error_text().view()), dir / "x.pks");
    // In place of the conversion's run-time text.
    EXPECT_EQ(err_status_words(2064), "line 5 unreadable");
    // The region clipped to the curve: 8.0 .. 99.0 becomes points 1 .. 30.
    dir.write("c.pks", head + region_lines(1, "|   8.000 |  105.50V |     |  99.000 |  120.25F |\n"));
    ASSERT_EQ(read(dir / "c.pks", 1), 0);
    // Each end is held to the curve on its own: 8.0 lies before 10.0 and becomes point 1, 99.0
    // lies beyond 24.5 and becomes point 30.
    EXPECT_EQ(peak_table().first_point[0], 1);
    EXPECT_EQ(peak_table().last_point[0], 30);

    // An unrecognised line before the tables.
    dir.write("u.pks", std::string(kPeakReportBanner) + "\nWhat is this\nTable 1: Peak data\n" + peak_lines(1));
    // Outside the tables an unknown line gives -1, not the 2064 of an unreadable row inside one.
    EXPECT_EQ(read(dir / "u.pks", 1), -1);
    EXPECT_EQ(peak_table().region_count, 1);  // the table as it was
}

TEST_F(PeakReport, AFailedWriteLeavesTheOldReport) {
    golden_table();
    const std::string file = dir / "f.pks";
    ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
    const std::string before = read_file(file);
    // The temporary cannot be made: a directory stands in its place.
    const std::string temp = file + os_temp_suffix();
    // The report is written to a temporary beside it first. A directory of that name makes this
    // step fail before the old file is touched, without any change of permissions.
    std::filesystem::create_directory(temp);
    EXPECT_NE(PEAKS_WRITE_REPORT(file, 0), 0);
    // Appending goes through the temporary too, so a failure cannot leave half a data set at the
    // end of the old file.
    EXPECT_NE(PEAKS_WRITE_REPORT(file, 1), 0);
    EXPECT_EQ(read_file(file), before);
    // Removed so that later work in this directory can make its temporary again.
    std::filesystem::remove(temp);
}

TEST_F(PeakReport, AppendKeepsOldLinesWhole) {
    const std::string long_line(130, 'x');
    // Text that is no report: a line longer than any of the report's own, and a last one without a
    // line feed.
    dir.write("a.pks", "first\n" + long_line + "\nno line feed");
    add_peak({2.0F, 45.0F, 0.0F, 10.0F, 0.2F});
    ASSERT_EQ(PEAKS_WRITE_REPORT(dir / "a.pks", 1), 0);
    const std::string after = read_file(dir / "a.pks");
    // A line feed is added after the unfinished line. Without it the banner would continue that
    // line and the data set could not be found.
    const std::string kept = "first\n" + long_line + "\nno line feed\n" + std::string(kPeakReportBanner);
    EXPECT_EQ(after.substr(0, kept.size()), kept);
    // The lines before the first banner are passed over, so the appended data set is number 1.
    ASSERT_EQ(read(dir / "a.pks", 1), 0);
    EXPECT_EQ(peak_table().peak_count, 1);
    // Writing to a missing file with the append flag makes it.
    ASSERT_EQ(PEAKS_WRITE_REPORT(dir / "new.pks", 1), 0);
    EXPECT_EQ(lines_of(read_file(dir / "new.pks"))[0], kPeakReportBanner);
    // The null device is written directly.
    EXPECT_EQ(PEAKS_WRITE_REPORT("NUL", 1), 0);
}

}  // namespace
}  // namespace drav::test
