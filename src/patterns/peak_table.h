// The peak table of the curve in memory and its report file (*.pks).
//
// The table holds the peaks and fit regions of the curve: the region search
// fills the regions, the fitter the peaks.  A peak report is the table written
// as a fixed-column text file, any number of data sets one after another;
// each data set begins with the banner line.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The first line of every data set of a peak report; readers recognise a
// data set by its first four characters (or by "Kelv").
inline constexpr std::string_view kPeakReportBanner = "DRAV peak report";

inline constexpr std::int32_t kPeakMax = 100;
inline constexpr std::int32_t kRegionMax = 50;

// A read that met more peak or background lines than the table holds: the
// first 100 peaks and 50 regions are kept.
inline constexpr StatusCode kPeakReportTruncated = -2;
// A data set that ends before its background table does (a file cut short):
// nothing is read; the detail text says "NAME is incomplete at line N".
inline constexpr StatusCode kPeakReportIncomplete = -3;

// What a report's header lines say of the curve the peaks are of (its
// title, anode, wavelengths and range), and beside them what tells that
// curve from another of the same title.  The table takes it from the curve
// when its peaks are found or edited on it, from the data set when it is
// read from a report, so that a report written again keeps every field it
// held, with or without a curve in memory.
struct PeakCurveHeader {
    bool known = false;
    FixedText<60> title;
    FixedText<2> anode;                  // the element symbol the report shows
    std::array<float, 4> wavelengths{};  // Kavg, Ka1, Ka2, Kbeta
    float x_start = 0.0F;
    float x_end = 0.0F;
    float step = 0.0F;
    float step_time = 0.0F;
    bool pixels = false;                 // x counts pixels: no d-spacing
    // Only of a curve (a report holds neither): its point count, a hash of
    // its counts and one of its records and counts.
    std::int32_t points = 0;
    std::uint64_t counts = 0;
    std::uint64_t print = 0;
};

struct RawTrace;
// The header of a curve.
PeakCurveHeader peak_curve_header(const RawTrace& curve);

struct PeakTable {
    std::int16_t peak_count = 0;                    // valid peaks, 0 to 100
    std::array<float, kPeakMax> two_theta{};        // degrees
    std::array<float, kPeakMax> two_theta_corr{};   // 0 = not calibrated
    std::array<float, kPeakMax> d_spacing{};        // Angstrom; 0 none (a curve in pixels)
    std::array<float, kPeakMax> rel_intensity{};    // percent of the strongest
    std::array<float, kPeakMax> intensity{};        // integrated intensity
    std::array<float, kPeakMax> fwhm{};             // degrees
    std::array<std::int16_t, kPeakMax> h{}, k{}, l{};
    std::array<FixedText<2>, kPeakMax> two_theta_flag{};  // "F ", "V ", "G "
    std::array<FixedText<2>, kPeakMax> intensity_flag{};
    std::array<FixedText<2>, kPeakMax> fwhm_flag{};
    std::array<FixedText<1>, kPeakMax> hkl_flag{};
    std::array<FixedText<2>, kPeakMax> d_flag{};  // "A", "1", "2", "B" or blank
    std::int16_t region_count = 0;                // valid fit regions, 0 to 50
    std::array<std::int16_t, kRegionMax> first_point{};  // 1-based curve points
    std::array<std::int16_t, kRegionMax> last_point{};
    std::array<float, kRegionMax> left_two_theta{};
    std::array<float, kRegionMax> right_two_theta{};
    std::array<float, kRegionMax> left_background{};
    std::array<float, kRegionMax> right_background{};
    std::array<FixedText<2>, kRegionMax> left_flag{};   // "V " refined, "F " fixed
    std::array<FixedText<2>, kRegionMax> right_flag{};
    // The curve the regions and peaks were found on (its serial, 0 none
    // known, as for a table read from a report) and its header, so that
    // they are never reported as another's.
    std::uint64_t curve = 0;
    PeakCurveHeader of;
    // The print (PeakCurveHeader::print) of that curve, so that the same
    // curve read again keeps them; and whether they were read from a report
    // (its header then stays theirs, the curve in memory at the read being
    // only the one they were loaded for).
    std::uint64_t curve_print = 0;
    bool from_report = false;
    // The curve the region points were worked out on (0 none: regions read
    // without a curve in memory hold their two-theta only).
    std::uint64_t placed_on = 0;
};

PeakTable& peak_table();
void peak_table_reset();

// The table's regions and peaks are those of the curve in memory now.
void peak_table_bind(PeakTable& table);
// Whether the table holds regions or peaks found on a curve other than the
// one in memory: the same curve read again (the same records and points) is
// not another; with no curve in memory the peaks keep their own.  The
// detail text then names both curves and what differs between them.
bool peak_table_of_other_curve(const PeakTable& table);
// The region points on the curve in memory, when they were worked out on
// another curve or on none: from each region's two-theta, the ends held to
// the curve; a region with no point on it, or whose ends are reversed, is
// left out.  Nothing changes without a curve.
void peak_table_place_regions(PeakTable& table);

// The indices of the table's peaks in two-theta order (equal ones in table
// order), as the report and the panels list them.
std::vector<std::size_t> peak_table_order(const PeakTable& table);

// ---- Fixed-column fields (Fw.d, Iw) ----------------------------------------------

// value right-justified in w columns with d decimals; w asterisks when it
// does not fit (or is not finite).
std::string peak_fixed(double value, int w, int d);
// An integer right-justified in w columns; w asterisks when it does not fit.
std::string peak_integer(std::int64_t value, int w);
// A d-spacing in a listing's 8 columns: 5 decimals, 3 from 10 on; blank for a
// peak without one (0, a curve in pixels).
std::string peak_d_text(double d);
// The heading of those listings' columns: x named "2-Theta", or "Pixel" on
// a curve in pixels.
std::string_view peak_columns_header(bool pixels);

// ---- The report --------------------------------------------------------------------

// Write one data set from the table and the header of the curve its peaks
// are of (the curve in memory when they are its, else the table's own), a
// new file or
// (append nonzero) after the lines of an existing one.  The file is written to
// a temporary beside it and renamed over it (a device directly), so a failure
// leaves the old file.  The relative intensities of the table become
// 100 x intensity / the largest intensity when that is above 0.  Returns the
// status of the last peak line's formatting when nonzero, else the status of
// the file operations.  The format holds the anode's first two characters,
// the range to 3 decimals, the step to 3 and the time to 1.
StatusCode PEAKS_WRITE_REPORT(TextIn file, std::int32_t append);

// The lines of one data set as the writer writes them ("File:" names
// file_name, the date and time are today's); updates the relative
// intensities as PEAKS_WRITE_REPORT does.  format_status receives the status
// of the last peak line's formatting.
std::string peak_report_data_set(TextIn file_name, StatusCode& format_status);

// Data set n (1 the first) of the report into the table, with the x start,
// x end and step of its "Range:" line; its title, wavelengths and range
// become the header of the table's peaks.  The table (and the range) change only
// when the data set was read whole: every failure leaves them as they were.
// Returns 0; -1 when fewer than n data sets were found, n is below 1 or an
// unrecognised line stands before the tables; kPeakReportTruncated when more
// than 100 peaks or 50 regions were met (the first ones kept, the table
// changed); kPeakReportIncomplete when the data set ends before the closing
// rule of its background table; the status of a line that does not read
// (2064); or the file's status.  Region end points come
// from the curve in memory (peak_table_place_regions); without a curve the
// regions are kept with their two-theta only.  A region whose ends are
// reversed is not stored.  data_sets, when given, receives the number of
// data sets in the file (the file is read to its end to count them), as a
// negative number (at least that many) when reading stopped before the end.
StatusCode PEAKS_READ_REPORT(TextIn file, std::int32_t n, float& x_start, float& x_end,
                             float& step, std::int32_t* data_sets = nullptr);

// The reading of a report's text (the lines of the file, any line endings).
StatusCode peak_report_parse(std::string_view text, std::int32_t n, float& x_start, float& x_end,
                             float& step);

}  // namespace drav
