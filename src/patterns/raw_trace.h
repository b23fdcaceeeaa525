// The one 1-D curve in memory ("$DATA") and RAW_LIB, the routines that fill,
// complete and describe it (facility 1152).
//
// The curve keeps the records of a RAW 1.01 file (patterns/raw_records.h), so
// that writing it is a plain copy of them, and a few values derived from them
// beside.  Producers (integrations, file readers, simulation) use it in this
// order: RAW_FILL_FILE_HEADER; the intensities, x range, axis kind and the
// presence flag; RAW_UPDATE_RANGE; RAW_SET_SOURCE_TEXT and, for integrated
// curves, RAW_SET_INTEGRATION_RECORD and RAW_CONVERT_ANGLES.  A reader puts a
// file's records into the curve and runs RAW_AXIS_KIND.
//
// The routines that work on the curve have a form that takes the curve; the
// form without it works on the process-wide one.  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "patterns/raw_file.h"
#include "patterns/raw_records.h"
#include "support/text.h"

namespace drav {

// X-axis kinds the integrations set.
constexpr std::int32_t kRawKindTwoTheta = 16;
constexpr std::int32_t kRawKindChi = 17;
constexpr std::int32_t kRawKindStrip = 257;
// A rectangle averaged along its rows (x: the row from the bottom) or along
// its columns (x: the column).
constexpr std::int32_t kRawKindRows = 5;
constexpr std::int32_t kRawKindColumns = 6;

// Whether a curve's x counts detector pixels (a strip, vector or rectangle
// profile) rather than an angle: such a curve has no scattering vector and
// no d-spacing.
bool raw_x_in_pixels(std::int32_t axis_kind);
// The unit of a curve's x: "Pixels" for a curve in pixels, else "Degrees".
std::string_view raw_x_unit(std::int32_t axis_kind);

struct RawTrace;
// The positions a form or a cursor may take on a curve: -360..360 degrees on
// a curve of angles; on a curve in pixels 0..16384 (a frame's side), widened
// to the curve's own x range where that reaches beyond.
struct RawXLimits {
    float low = -360.0F;
    float high = 360.0F;
};
RawXLimits raw_x_limits(const RawTrace& t);

struct RawTrace {
    std::int32_t plot_window = 0;   // screen area the curve was last drawn in; 0 none
    std::int32_t plot_quadrant = 0;
    std::array<float, 4> plot_limits{};  // x minimum, x maximum, y minimum, y maximum
    RawFileHeader file_header;
    RawRangeHeader range_header;
    RawSupplementRecord supplement;
    std::array<float, kRawMaxPoints> intensities{};  // -1.0 marks a point without data
    std::int32_t present = 0;       // -1 when a curve is in memory (lowest bit tested)
    float x_start = 0.0F;
    float x_end = 0.0F;
    float x_step = 0.0F;
    std::int32_t axis_kind = 0;
    float y_min = 0.0F;
    float y_max = 0.0F;
    float x_of_max = 0.0F;          // x of the first point holding the maximum
    FixedText<80> source_name;      // the curve's file; nothing sets it yet
    std::array<float, 4> wavelengths{};  // K-alpha average, K-alpha1, K-alpha2, K-beta
    std::int32_t companion_present = 0;  // -1 when the companion array holds values
    std::array<float, kRawMaxPoints> companion{};
    float companion_min = 0.0F;
    float companion_max = 0.0F;
    // Raised by every routine that changes the curve (RAW_CLEAR_HEADER,
    // RAW_UPDATE_RANGE, RAW_AXIS_KIND and the routines that change the
    // intensities in place), so that a plot can tell that it is stale.
    std::uint32_t revision = 0;
    // Which curve this is: a new number for every curve begun
    // (RAW_CLEAR_HEADER), kept while the curve is changed in place.
    std::uint64_t serial = 0;
};

RawTrace& raw_trace();

// What a command that works on the plotted curve says when nothing is
// plotted: "No curve in memory" when there is none; when there is one (an
// integration just made it) that it is not plotted yet and the command
// that plots it (plot_with, "PLOTS /PLOT $DATA").
std::string raw_trace_not_plotted(std::string_view plot_with);
// No curve, every field zero, angle conversion mode 0 (tests).
void raw_trace_reset();

// Clear the curve and fill its headers: from the frame header when use_frame
// is true and the frame memory holds valid data, else from the configuration
// and the instrument.
void RAW_FILL_FILE_HEADER(bool use_frame);
void RAW_FILL_FILE_HEADER(RawTrace& trace, bool use_frame);

// Complete the range header from the derived values: supplementary length 0;
// for a curve in memory the point count (0..16384; none for a zero or
// non-finite step), scan type and x start, step, wavelengths and extrema.
void RAW_UPDATE_RANGE();
void RAW_UPDATE_RANGE(RawTrace& trace);

// Where the curve came from, at most 145 characters into the site field from
// its position 72 on; a blank text changes nothing.
void RAW_SET_SOURCE_TEXT(TextIn text);
void RAW_SET_SOURCE_TEXT(RawTrace& trace, TextIn text);

// Fill the supplementary record of an integrated curve and set the
// supplementary length to 72 (after RAW_UPDATE_RANGE).
void RAW_SET_INTEGRATION_RECORD(float limit1, float limit2, float limit3, float limit4,
                                std::int32_t method, const std::array<float, 4>& extra);
void RAW_SET_INTEGRATION_RECORD(RawTrace& trace, float limit1, float limit2, float limit3,
                                float limit4, std::int32_t method,
                                const std::array<float, 4>& extra);

// Convert three sample angles in place for the mid 2-theta and gamma of an
// integrated region; the conversion mode is 0 again afterwards.
void RAW_CONVERT_ANGLES(float two_theta, float gamma, float& omega, float& phi, float& chi);
// The theta (omega), phi and chi starts of a range header (8-byte reals).
void raw_set_sample_starts(RawRangeHeader& r, float omega, float phi, float chi);
// The conversion of RAW_CONVERT_ANGLES mode 0 (console trace "toR8 in: ",
// "toR8 out: " at debug level 1); toK7200 is the same with its own trace.
void toR8(float two_theta, float gamma, float& omega, float& phi, float& chi);
void toK7200(float two_theta, float gamma, float& omega, float& phi, float& chi);
// Mode (1 or 2) and angle of the next conversion; a zero angle or another
// mode leaves mode 0.
void RAW_SET_ANGLE_MODE(float angle, std::int32_t mode);

// The curve's y minimum, y maximum and x of the first maximum over its first
// n points, and the companion's minimum and maximum when it holds values.
void raw_curve_extrema(RawTrace& trace, std::int32_t n);

// Add a sentence to the comment.
void RAW_APPEND_COMMENT(TextIn text);
void RAW_APPEND_COMMENT(RawTrace& trace, TextIn text);

// Drop the curve: presence flag 0, records and intensities zero, extrema and
// the companion values 0; the x range, axis kind, wavelengths, source name and
// plot fields stay.  Returns 0.
StatusCode RAW_CLEAR_HEADER();
StatusCode RAW_CLEAR_HEADER(RawTrace& trace);

// After a reader put a file's records into the curve: presence flag, axis
// kind, x range, wavelengths and extrema from the headers.
void RAW_AXIS_KIND();
void RAW_AXIS_KIND(RawTrace& trace);

// The title: at most 59 characters, then zero bytes.
void RAW_SET_TITLE(TextIn text);
void RAW_SET_TITLE(RawTrace& trace, TextIn text);

// The text of a status of facility 1152 ("RAW_LIB error #" and the code for
// codes without a text); blank for another facility; 0 leaves the text.
void RAW_ERROR_TEXT(StatusCode status, TextOut text);

// The stage code of a goniometer model name by its first four characters
// (16, 17, 20, or 9999 for any other).
std::int32_t raw_stage_code(TextIn model);
// The instrument code of a program name by its first four characters
// (4, 5, 6, or 9999).
std::int32_t raw_instrument_code(TextIn program);

// Load the named input into the curve ("$DATA": the curve in memory) and draw
// it in the screen area of the display quadrant (patterns/curve_load.h).
StatusCode TRACE_LOAD_FILE(std::int32_t mode, TextIn name, std::int32_t range,
                           std::int32_t quadrant);
// Draw the header panel of the curve (screen area 10).
void TRACE_DRAW_HEADER();
// Clear the screen area and plot the curve with its axes between the limits
// (in graph plane 1); the limits become the curve's plot limits.  Returns 0
// or the status of selecting the area.
StatusCode TRACE_DRAW_AXES(std::int32_t mode, std::int32_t area, float x_min, float x_max,
                           float y_min, float y_max);

}  // namespace drav
