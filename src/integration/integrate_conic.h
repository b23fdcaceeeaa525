// INTEGRATE /CHI, /2THETA and /AREA: the frame in memory integrated over a
// conic region, the part of the detector between two cones of constant
// 2-theta and two lines of constant chi drawn from the direct-beam point.
// Chi mode gives intensity against 2-theta, 2-theta mode intensity against
// chi, area mode the total count of the region.
//
// The command keeps one block of values per mode (22 entries: chi 1-8,
// 2-theta 9-16, area 17-22), shows the mode's form with limits taken from
// the frame's extent, lets the user place the region on the displayed frame
// (or takes it at once when "$1" came with the command), hands it to the
// walk, bin or area workers, and writes the statistics block and the script
// line after a successful integration.
//
// The selection fills ConicGeometry (frames/conic_geometry.h) and the chi
// and 2-theta geometry of the workers.  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "frames/hdr.h"
#include "integration/integrate_sum.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The 22 entries of the three modes.
constexpr std::size_t kConicEntries = 22;
struct IntegrateConicParams {
    ParamTable<kConicEntries> table;
    IntegrateConicParams();
};
IntegrateConicParams& integrate_conic_params();
// The built-in entries again (tests).
void integrate_conic_reset();

// The first entry of a mode's block (0, 8 or 16) and its count (8, or 6 for
// area); -1 for a mode word that is none of "Chi ", "2th ", "Area".
std::int32_t integrate_conic_block_start(TextIn mode_word);

// What the selection hands to the workers besides the region (the frame
// items and geometry of ConicRegion): the detector angles and the three
// wavelengths.
struct RegionGeometry {
    ConicRegion region;
    std::array<float, 4> angles{};  // signed swing folded into -180..180, omega, phi, chi
    std::array<float, 3> wavelengths{};
};

// The beam values the frame's extents read: ANGLES (swing folded into
// -180..180), WAVELEN, NROWS, CENTER and DISTANC, DETPAR added when
// present, the distance in pixels.  1030 unless a display slot 1 to 5 is
// current, else the first failing header read.
struct IntegrateExtentFrame {
    std::array<float, 4> angles{};
    std::array<float, 3> wavelengths{};
    std::int32_t nrows = 0;
    std::array<float, 2> centre{};  // column, row from the bottom
    float distance = 0.0F;          // pixels
};
StatusCode integrate_read_extent_frame(HeaderIn header, IntegrateExtentFrame& frame);

// 2-theta (degrees) of the detector offset (dx, dy) from the beam centre,
// dy downwards, at distance (pixels) with the four detector angles; with no
// wavelength from the detector geometry alone.
float integrate_offset_two_theta(float dx, float dy, float distance,
                                 const std::array<float, 4>& angles, float lambda);

// The selection's geometry of the frame in the header: ANGLES (swing
// folded into -180..180), CENTER, DISTANC, WAVELEN (zeros replaced by the
// configured wavelengths), the frame items, DETPAR added, the centre row
// turned to count from the top, centre and distance through ZOOM; the
// direct-beam pixel; ConicGeometry and the chi and 2-theta geometry filled.
// The first failing header read is returned.
StatusCode integrate_read_region_geometry(HeaderIn header, RegionGeometry& g);

// The command; mode word "Chi ", "2th " or "Area".  A region in which no
// pixel is usable (outside the active octagon or masked) gives a curve of
// points without data or an area of 0: the command says so on the status
// line and in the log, and in command mode fails with that text (-1).
StatusCode INTEGRATE_CONIC(std::int32_t command_mode, TextIn mode_word);
inline constexpr std::string_view kIntegrateNoUsablePixel =
    "The integration region holds no usable pixel";

// Configuration record 45: the 22 value texts.  Records of 16 texts (the chi
// and 2-theta blocks) and of 12 texts (the older layout without headings,
// both normalisations then "5") are accepted.
StatusCode INTEGRATE_CONIC_SAVE_DEFAULTS();
StatusCode INTEGRATE_CONIC_LOAD_DEFAULTS();

// The choice lists of the chi and 2-theta forms (fields 7 and 8).
std::int32_t INTEGRATE_CONIC_CHOICES();

// The 2-theta extent of a frame for a beam at (cx, cy_top) (column, row from
// the top) and distance (pixels): the least and greatest 2-theta of the six
// points x in (0, last_column), y in (0, the centre's nearest row, last_row);
// when the direct beam falls on the frame (beam_inside) lowest becomes 0 for
// a swing below 90 degrees, else highest 180.
void integrate_frame_extent(float cx, float cy_top, float distance,
                            const std::array<float, 4>& angles, float lambda, float last_column,
                            float last_row, bool beam_inside, float& lowest, float& highest);

// The frame's 2-theta and chi extent in degrees: 1030 unless a display slot
// 1 to 5 is current, else the first failing header read.
StatusCode INTEGRATE_FRAME_2THETA_RANGE(float& lowest, float& highest, HeaderIn header);
StatusCode INTEGRATE_FRAME_CHI_RANGE(float& lowest, float& highest, HeaderIn header);

// Show the region on the displayed frame, let the user change it when
// interactive, and integrate it.  The four limits come back as finally
// selected.  normalisation is the walk or bin choice; in area mode it
// receives the area total (64 bits, never saturated here).  The first
// argument goes to the unwarped check (2 suppresses the question).
// integrate_conic_took_pixels() tells whether the last integration found a
// usable pixel in its region (a point with data, or an area share).
StatusCode INTEGRATE_CONIC_SELECT(std::int32_t command_mode, TextIn mode_word,
                                  float& two_theta_begin, float& two_theta_end,
                                  float& chi_begin, float& chi_end, std::int64_t& normalisation,
                                  float step, std::span<const std::int32_t> image,
                                  HeaderIn header, bool interactive);
bool integrate_conic_took_pixels();

// One 2-theta edge in display units: the conic (kind, centre h, k, semi-axes
// a, b) between its two corners (x1, y1) and (x2, y2); swing the absolute
// swing angle, chi_span the chi range of the region.
void INTEGRATE_DRAW_CONIC_EDGE(std::int32_t kind, std::int32_t h, std::int32_t k, std::int32_t a,
                               std::int32_t b, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                               std::int32_t y2, float swing, float chi_span);

// The statistics block of a successful integration (mode word, region and,
// for chi and 2-theta, step and normalisation; for area the total).
void integrate_conic_log(TextIn mode_word, float two_theta_begin, float two_theta_end,
                         float chi_begin, float chi_end, float step, std::int64_t value);

}  // namespace drav
