// The peak table of the curve in memory and its report file (*.pks), as far
// as the 1-D loader needs them: the report's banner line, the two counts the
// loader tests, reading a data set of a report and the peak listing.  The
// table itself, the report reader and the listing are not built yet: the
// counts stay 0 and the two routines return kNotAvailableYet.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The first line of every data set of a peak report; readers recognise a
// data set by its first four characters (or by "Kelv").
inline constexpr std::string_view kPeakReportBanner = "DRAV peak report";

struct PeakTable {
    std::int16_t peak_count = 0;    // valid peaks, 0 to 100
    std::int16_t region_count = 0;  // valid fit regions, 0 to 50
};

PeakTable& peak_table();
void peak_table_reset();

// Data set n (1 the first) of the report file into the peak table, with
// the x start, x end and step of its range line.  Placeholder: returns
// kNotAvailableYet and changes nothing.
StatusCode PEAKS_READ_REPORT(TextIn file, std::int32_t n, float& x_start, float& x_end,
                             float& step);

// The peak table shown as text in the "PEAKS output" window.  Placeholder:
// returns kNotAvailableYet.
StatusCode PEAKS_VIEW(std::int32_t command_mode);

}  // namespace drav
