/*
 * Integrates the displayed frame over a region bounded by two 2theta conics and two chi lines,
 * giving a curve along chi, a curve along 2theta or one area total. INTEGRATE_CONIC fits the
 * stored parameters to the angles the frame covers, shows the form and passes the limits to
 * INTEGRATE_CONIC_SELECT, which integrates at once or lets the user drag the region first. The
 * edited limits come back through reference arguments and are written into the parameter table,
 * the log and the command record. The region geometry must be read before any conic or pixel angle
 * is asked for, because reading it also fills geometry shared with those routines.
 */
#include "integration/integrate_conic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "frames/conic_geometry.h"
#include "frames/beam_geometry.h"
#include "display/cursors_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "frames/chi_geometry.h"
#include "integration/integrate_area.h"
#include "integration/integrate_bin.h"
#include "frames/integrate_geometry.h"
#include "integration/integrate_pixel.h"
#include "integration/integrate_sum.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/mth.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/conics.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr std::string_view kIdleMessage =
    "1,2,3,4=Select edge; M=Move; ENTER,L button=Integrate; ESC,O buttons=Quit";
constexpr std::string_view kEditMessage =
    "Move w/mouse; M=Move; ENTER,L button=Quit; ESC,Other button=Restore";
constexpr std::int32_t kDrawCopy = 0;
// Drawing the same figure twice in this mode restores the screen, which is how the movable outline
// is erased.
constexpr std::int32_t kDrawXor = 1;
constexpr std::int32_t kFormStyle = 50;
// Entries per mode in the parameter table. The area block is the same list cut after its sixth
// row, so it has no normalisation and no step size.
constexpr std::size_t kBlock = 8;
constexpr std::size_t kAreaBlock = 6;

// Whether the last integration found a usable pixel in its region.
bool g_took_pixels = true;

// A curve in memory with at least one point that has data (not -1.0).
bool curve_has_data() {
    const RawTrace& t = raw_trace();
    if ((t.present & 1) == 0) return false;
    // The count comes from a header, so it is clamped before it bounds the scan: a negative count
    // scans nothing, a huge one stops at kRawMaxPoints.
    const std::int32_t n = std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    return std::any_of(t.intensities.begin(), t.intensities.begin() + n,
                       [](float v) { return v != -1.0F; });
}

// The prompt of the normalisation entry: every choice named whole within
// the 80 characters a prompt holds.
constexpr std::string_view kNormalPrompt =
    "Normalize (0=sum, 1=avg, 2=arc, 3=solid angle, 4=bin sum, 5=bin normalized)";
static_assert(kNormalPrompt.size() <= 80);
// Chi mode also takes 6, computed as 5: its prompt names the range it takes.
constexpr std::string_view kNormalPromptChi =
    "Normalize (0=sum, 1=avg, 2=arc, 3=solid angle, 4=bin sum, 5 or 6=bin normalized)";
static_assert(kNormalPromptChi.size() <= 80);

// A title row with no name, flags or limits. It still takes up an index, which is why the real
// entries of a block sit at 1, 2 and 4 to 7.
ParamRow heading(std::string_view label) { return {"", label, "", "", kParamReal, 0, 0.0F, 0.0F}; }

// The 2theta and chi limits given here are placeholders: INTEGRATE_CONIC replaces them with the
// frame's own extent on each run, and also sets the upper limit of /NORMAL by mode. The order of
// the rows is relied on by the index arithmetic throughout.
std::array<ParamRow, kBlock> block_rows() {
    return {{
        heading("2theta"),
        {"$1", "Start^deg", "Enter lower 2theta of conic region (degrees)", "0.0", kParamReal,
         kParamAsk | kParamRequired, 0.0F, 179.0F},
        {"$2", "End^deg", "Enter upper 2theta of conic region (degrees)", "30.0", kParamReal,
         kParamRequired, 1.0F, 180.0F},
        heading("Chi"),
        {"$3", "Start^deg", "Enter lower chi of conic region (degrees)", "0.0", kParamReal,
         kParamRequired, -360.0F, 180.0F},
        {"$4", "End^deg", "Enter upper chi of conic region (degrees)", "360.0", kParamReal,
         kParamRequired, -180.0F, 360.0F},
        {"/NORMAL", "Normalize intensity", kNormalPrompt, "5", kParamReal, kParamRequired, 0.0F,
         5.0F},
        {"/STEPSIZE", "Step size^deg", "Enter the step size (degrees)", "0.1", kParamReal,
         kParamRequired, 0.001F, 5.0F},
    }};
}

// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
float round_tenth(float v) { return static_cast<float>(conic_nint(static_cast<double>(v) * 10.0)) / 10.0F; }

// Formats into a field of ten characters and strips the leading blanks, so 12.3 with two decimals
// gives "12.30". A number too wide for the field becomes ten asterisks.
std::string fixed_text(float v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%10.*f", decimals, static_cast<double>(v));
    std::string s(buffer);
    if (s.size() > 10) s = std::string(10, '*');
    // Left-justified.
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// Compares just the leading characters, without regard to case, so a longer mode word matches too.
// At least three characters must be left after trimming; "Ch" is refused.
bool mode_is(TextIn word, std::string_view wanted) {
    const std::string_view w = text_trim(word);
    return w.size() >= 3 && STR_COMPARE_NOCASE(w, wanted, static_cast<int>(wanted.size())) == 0;
}

using ExtentFrame = IntegrateExtentFrame;

// Collects what the extent calculations need from the header. The current slot must be within
// 1..kDisplaySlots, otherwise nothing is read and kNoFrameDisplayed is returned.
StatusCode read_extent_frame(HeaderIn header, ExtentFrame& f) {
    if (display_state().current_slot < 1 || display_state().current_slot > kDisplaySlots)
        return kNoFrameDisplayed;
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrAngles, std::span<float>(f.angles), status);
    // Each required read runs if the ones before it succeeded, so the status returned belongs to
    // the first failure.
    if (status == 0) HDR_GET_NUM(header, kHdrWavelen3, std::span<float>(f.wavelengths), status);
    if (status == 0) status = fra_get_int(header, kHdrNrows, f.nrows);
    std::array<float, 1> distance{};
    if (status == 0) HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance), status);
    if (status == 0) HDR_GET_NUM(header, kHdrCenter, std::span<float>(f.centre), status);
    if (status != 0) return status;
    std::array<float, 6> detpar{};
    // The corrections have a status of their own, so a header without them still counts as read
    // and the uncorrected values stand.
    StatusCode optional = 0;
    HDR_GET_NUM(header, kHdrDetpar, std::span<float>(detpar), optional);
    if (optional == 0) {
        f.centre[0] += detpar[0];
        f.centre[1] += detpar[1];
        distance[0] += detpar[2];
        f.angles[0] += detpar[3];
    }
    // Brings the swing into the signed form the later sign tests expect: 350 becomes -10. It
    // follows the correction above, which can itself push the angle past 180.
    if (f.angles[0] > 180.0F) f.angles[0] -= 360.0F;
    // The conversion is scaled from a 512 row frame to the actual one: with 1024 rows the distance
    // in pixels doubles.
    f.distance = FRA_DIST_TO_PIXELS(distance[0]) * static_cast<float>(f.nrows) / 512.0F;
    return 0;
}

float offset_two_theta(float dx, float dy, float distance, const std::array<float, 4>& angles,
                       float lambda) {
    // With a known wavelength the angle comes from the length h of the scattering vector through
    // Bragg's law, 2 asin(lambda h / 2). For lambda 1 and h 1 that is 2 asin(0.5), or 60 degrees.
    if (lambda > 0.0F) {
        std::array<float, 3> s{};
        GEO_LAB_TO_VECTOR(dx, dy, distance, angles, lambda, s);
        const double h = std::sqrt(static_cast<double>(s[0]) * s[0] +
                                   static_cast<double>(s[1]) * s[1] +
                                   static_cast<double>(s[2]) * s[2]);
        // Rounding can carry the sine slightly past 1, where the arcsine is undefined, so it is
        // capped.
        return static_cast<float>(2.0 * MTH_ASIND_DBL(std::min(1.0, lambda * h / 2.0)));
    }
    // The angle does not depend on the wavelength.
    return geo_two_theta(geo_detector_state(distance, angles[0], 0.0F), dx, -dy);
}

// The direct beam falls inside the columns.
bool beam_inside(const ExtentFrame& f) {
    // The beam meets the detector plane at distance times tan(swing) from the centre column. With
    // centre 256, distance 600 and swing 30 that is column 602, outside a 512 column frame. Rows
    // are not tested.
    const double p = f.centre[0] + f.distance * MTH_TAND_DBL(f.angles[0]);
    return p >= 0.0 && p < f.nrows;
}

// Display position of a frame value along one axis.
std::int32_t to_display(double value, std::int32_t origin, float magnification) {
    // Subtracts the origin before scaling: with origin 100 and magnification 2, frame value 150
    // lands at 100.
    return conic_int((value - origin) * magnification);
}

}  // namespace

// Makes the reader in the unnamed namespace available to other integration code.
StatusCode integrate_read_extent_frame(HeaderIn header, IntegrateExtentFrame& frame) {
    return read_extent_frame(header, frame);
}
float integrate_offset_two_theta(float dx, float dy, float distance,
                                 const std::array<float, 4>& angles, float lambda) {
    return offset_two_theta(dx, dy, distance, angles, lambda);
}

// ---- Parameters --------------------------------------------------------------------

IntegrateConicParams::IntegrateConicParams() {
    std::array<ParamRow, kConicEntries> rows{};
    const auto one = block_rows();
    // The blocks start at 0, 8 and 16, and the last one takes six rows, so 22 entries are filled.
    // integrate_conic_block_start must return these same offsets.
    for (std::size_t m = 0; m < 3; ++m)
        for (std::size_t i = 0; i < (m == 2 ? kAreaBlock : kBlock); ++i) rows[m * kBlock + i] = one[i];
    param_table_fill(table, rows);
}

IntegrateConicParams& integrate_conic_params() {
    // Built on the first call and then shared by the form, the command and the defaults routines.
    static IntegrateConicParams params;
    return params;
}

// Assigns into the existing object instead of replacing it, so references to the table stay valid.
// Their contents change to the built-in defaults.
void integrate_conic_reset() { integrate_conic_params() = IntegrateConicParams{}; }

// Gives the index of a mode's heading row in the shared table, or -1 for a word that matches no
// mode.
std::int32_t integrate_conic_block_start(TextIn mode_word) {
    if (mode_is(mode_word, "Chi")) return 0;
    if (mode_is(mode_word, "2th")) return 8;
    if (mode_is(mode_word, "Are")) return 16;
    return -1;
}

std::int32_t INTEGRATE_CONIC_CHOICES() {
    // Choice lists count form entries from 1, so 7 is /NORMAL (index 6) and 8 is /STEPSIZE (index
    // 7). Each text begins with the number it stands for. The area form has neither entry and is
    // shown without this callback.
    for (const std::string_view text :
         {"0 - Sum pixels", "1 - Avg pixel", "2 - Normalized by arc length",
          "3 - Normalized by solid angle", "4 - Bin summation", "5 - Bin normalized"})
        WINPRM_ADD_CHOICE(7, text);
    for (const std::string_view text : {"0.02", "0.05", "0.1", "0.2", "0.5", "1.0"})
        WINPRM_ADD_CHOICE(8, text);
    return 0;
}

StatusCode INTEGRATE_CONIC_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // Writes the value texts of all three modes as one record. The numbers are not passed; loading
    // asks for texts and numbers together.
    CFG_WRITE_RECORD(static_cast<std::int32_t>(kConicEntries),
                     std::span<const FixedText<80>>(integrate_conic_params().table.values), status);
    return status;
}

// Tries the current record size first and then two smaller ones. The values are read into
// temporaries, so a failed read leaves the table as it was.
StatusCode INTEGRATE_CONIC_LOAD_DEFAULTS() {
    std::array<FixedText<80>, kConicEntries> texts{};
    std::array<float, kConicEntries> numbers{};
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    StatusCode status = 0;
    // 22 is the full table: 8 chi entries, 8 for 2theta and 6 for the area.
    CFG_READ_RECORD(22, std::span<FixedText<80>>(texts), std::span<float>(numbers), status);
    if (status == 0) {
        t.values = texts;
        t.numbers = numbers;
        return 0;
    }
    // A mismatch in the number of entries is the one failure that leads on to the next layout; any
    // other status goes straight back to the caller.
    if (status != kCfgParamMismatch) return status;
    status = 0;
    CFG_REREAD_RECORD(16, std::span<FixedText<80>>(texts).first(16), std::span<float>(numbers).first(16),
                      status);
    if (status == 0) {
        // A record of 16 covers the chi and 2theta blocks, so the area block keeps the values it
        // already had.
        std::copy_n(texts.begin(), 16, t.values.begin());
        std::copy_n(numbers.begin(), 16, t.numbers.begin());
        return 0;
    }
    if (status != kCfgParamMismatch) return status;
    status = 0;
    CFG_REREAD_RECORD(12, std::span<FixedText<80>>(texts).first(12), std::span<float>(numbers).first(12),
                      status);
    if (status != 0) return status;
    // The older layout had no heading entries.
    static constexpr std::array<std::size_t, 12> kTo = {1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 14, 15};
    // Spreads the twelve values around the heading rows: value 0 goes to entry 1, value 2 to entry
    // 4 and value 6 to entry 9, the start of the 2theta limits.
    for (std::size_t i = 0; i < kTo.size(); ++i) {
        t.values[kTo[i]] = texts[i];
        t.numbers[kTo[i]] = numbers[i];
    }
    // The heading rows of both blocks are blanked, since the record had nothing for them.
    for (const std::size_t k : {0U, 3U, 8U, 11U}) {
        t.values[k].set("");
        t.numbers[k] = 0.0F;
    }
    // The normalisation is set to 5 in both blocks after the copy, so the values just copied into
    // entries 6 and 14 are dropped. The step sizes in 7 and 15 are kept.
    for (const std::size_t k : {6U, 14U}) {
        t.values[k].set("5");
        t.numbers[k] = 5.0F;
    }
    return 0;
}

// ---- Active area and the frame's extent ---------------------------------------------

void integrate_frame_extent(float cx, float cy_top, float distance,
                            const std::array<float, 4>& angles, float lambda, float last_column,
                            float last_row, bool beam_inside, float& lowest, float& highest) {
    // The row nearest the centre is sampled besides the top and bottom ones, because along a side
    // edge 2theta can turn around there and the corners alone would miss the extreme.
    const float c = static_cast<float>(round_int(cy_top));
    // The limits start the wrong way round, so the first sampled point replaces both.
    lowest = 180.0F;
    highest = 0.0F;
    for (const float y : {0.0F, c, last_row})
        for (const float x : {0.0F, last_column}) {
            const float t = offset_two_theta(x - cx, y - cy_top, distance, angles, lambda);
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
        }
    // With the beam on the frame an extreme lies in the interior, where no sample is taken. Below
    // 90 degrees of swing it is the direct beam at 2theta 0; beyond that the detector looks back
    // and the extreme is 180.
    if (beam_inside) {
        if (std::fabs(angles[0]) < 90.0F)
            lowest = 0.0F;
        else
            highest = 180.0F;
    }
}

StatusCode INTEGRATE_FRAME_2THETA_RANGE(float& lowest, float& highest, HeaderIn header) {
    ExtentFrame f;
    StatusCode status = read_extent_frame(header, f);
    if (status != 0) return status;
    // Decided from the unzoomed centre and distance, before ZOOM_TRANSFORM changes the copies
    // below.
    const bool inside = beam_inside(f);
    // The zoom moves the centre and scales the distance; the centre row turned
    // to count from the top for it and back.
    std::array<float, 3> zoom{};
    HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), status);
    if (status != 0) return status;
    // The last row and column index. It also flips the centre row: with 512 rows, row 200 becomes
    // 311.
    const float n = static_cast<float>(f.nrows - 1);
    std::array<float, 2> centre{f.centre[0], n - f.centre[1]};
    float distance = f.distance;
    ZOOM_TRANSFORM(centre, distance, zoom, f.nrows);
    integrate_frame_extent(centre[0], centre[1], distance, f.angles, f.wavelengths[0], n, n,
                           inside, lowest, highest);
    return 0;
}

StatusCode INTEGRATE_FRAME_CHI_RANGE(float& lowest, float& highest, HeaderIn header) {
    ExtentFrame f;
    const StatusCode status = read_extent_frame(header, f);
    if (status != 0) return status;
    // Around the beam chi takes every direction, so two full turns are allowed and a region may
    // run across -180 or 180 without being split.
    if (beam_inside(f)) {
        lowest = -360.0F;
        highest = 360.0F;
        return 0;
    }
    const float swing = f.angles[0];
    const float n = static_cast<float>(f.nrows - 1);
    // Picks the side edge nearest the direct beam. The beam lies to the right of the centre when
    // tan(swing) is positive, that is for swings of 0 to 90 or below -90, and to the left
    // otherwise.
    const float xe = ((swing > 0.0F && swing < 90.0F) || swing < -90.0F) ? n - f.centre[0] : -f.centre[0];
    const float t = offset_two_theta(xe, 0.0F, f.distance, f.angles, f.wavelengths[0]);
    // D / cos(|swing| - t) is the length of the ray to that edge at the centre row, and sin(t)
    // turns it into the distance from the beam axis. With D 600, swing 30 and t 10 this gives
    // about 111 pixels.
    float r = f.distance * MTH_SIND(t) / MTH_COSD(std::fabs(swing) - t);
    // A positive swing puts the frame on the side of negative chi, so the distance changes sign
    // before the arctangents.
    if (swing > 0.0F) r = -r;
    const float ya = -f.centre[1], yb = n - f.centre[1];
    // The two ends of the edge trade places with the sign of the swing so that the smaller angle
    // comes first. For r = -100 and a 512 row frame centred on row 256, the range is about -158.6
    // to -21.3.
    if (swing >= 0.0F) {
        lowest = MTH_ATAN2D(r, -yb);
        highest = MTH_ATAN2D(r, -ya);
    } else {
        lowest = MTH_ATAN2D(r, -ya);
        highest = MTH_ATAN2D(r, -yb);
    }
    // If the pair straddles the jump at 180 degrees, the upper end is moved on by one turn to keep
    // the range ascending.
    if (lowest > highest) highest += 360.0F;
    return 0;
}

// ---- Drawing -------------------------------------------------------------------------

void INTEGRATE_DRAW_CONIC_EDGE(std::int32_t kind, std::int32_t h, std::int32_t k, std::int32_t a,
                               std::int32_t b, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                               std::int32_t y2, float swing, float chi_span) {
    ConicPointList& points = conic_point_list();
    // The point list is shared, so the caller's setting is remembered and put back at the end.
    const bool through_mode = points.through_mode;
    points.through_mode = true;  // XOR drawn twice erases
    // With its centre between rows 0 and 512, a circle or ellipse is drawn as an arc between the
    // two corners. Other curves are drawn whole and cut to the rows between the corners.
    if ((kind == kConicCircle || kind == kConicEllipse) && h >= 0 && h <= 512) {
        // Angles as the arc routine counts them: 0 below the centre, 90 to
        // the right; chi runs the same way when the swing is below 90.
        float start = MTH_ATAN2D(static_cast<float>(x1 - h), static_cast<float>(y1 - k));
        float end = MTH_ATAN2D(static_cast<float>(x2 - h), static_cast<float>(y2 - k));
        // Beyond 90 degrees of swing chi runs the other way round the centre, so the ends are
        // exchanged to draw the intended arc and not its complement.
        if (swing > 90.0F) std::swap(start, end);
        // Makes the arc run upwards: 170 to -170 becomes 170 to 190. When both ends are the same
        // point, the chi span decides between a full turn and an empty arc.
        if (end < start || (x1 == x2 && y1 == y2 && chi_span > 180.0F)) end += 360.0F;
        // Shifts the pair together to keep the end within 360: 350 to 370 becomes -10 to 10, the
        // same arc.
        if (end > 360.0F) {
            start -= 360.0F;
            end -= 360.0F;
        }
        DRAW_ELLIPSE_ARC(h, k, a, b, start, end);
    } else {
        const std::int32_t r1 = std::clamp(y1, 0, 512), r2 = std::clamp(y2, 0, 512);
        // The strip includes both corner rows, hence the extra 1. It covers the full width, so
        // just the height limits the curve.
        V_SET_CLIP(0, std::min(r1, r2), 513, std::abs(r2 - r1) + 1);
        switch (kind) {
            case kConicLine: V_LINE(h, 0, h, 600); break;
            case kConicCircle:
            case kConicEllipse: DRAW_ELLIPSE(h, k, a, b); break;
            case kConicParabola: DRAW_PARABOLA(h, k, a); break;
            case kConicHyperbola: DRAW_HYPERBOLA(h, k, a, b); break;
            default: break;
        }
        // The clip is global to the drawing library; left at the strip, it would cut off whatever
        // is drawn next.
        V_SET_CLIP(0, 0, 512, 512);
    }
    points.through_mode = through_mode;
}

// ---- The statistics block ------------------------------------------------------------

void integrate_conic_log(TextIn mode_word, float two_theta_begin, float two_theta_end,
                         float chi_begin, float chi_end, float step, std::int64_t value) {
    // The mode by its qualifier, as the other statistics blocks name theirs.
    const std::string_view mode = mode_is(mode_word, "Chi") ? "CHI" : mode_is(mode_word, "2th") ? "2THETA" : "AREA";
    cursor_log_start("!> " + std::string(mode) + " Integrate Statistics:  ");
    cursor_log_line("!> 2theta range:       ",
                    cursor_f(two_theta_begin, 10, 3) + cursor_f(two_theta_end, 10, 3));
    cursor_log_line("!> Chi range:          ", cursor_f(chi_begin, 10, 3) + cursor_f(chi_end, 10, 3));
    // The last argument has two meanings: the integrated total for an area, the normalisation code
    // for the other modes.
    if (mode_is(mode_word, "Are")) {
        LOG_WRITE("!> Integrated area: " + cursor_i(value, 10), 0);
    } else {
        cursor_log_line("!> Step size:          ", cursor_f(step, 10, 3));
        cursor_log_line("!> Normalize intensity:", cursor_i(value, 5));
    }
}

// ---- The selection ----------------------------------------------------------------------

StatusCode integrate_read_region_geometry(HeaderIn header, RegionGeometry& g) {
    IntegrateFrameItems items;
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrAngles, std::span<float>(g.angles), status);
    if (status != 0) return status;
    if (g.angles[0] > 180.0F) g.angles[0] -= 360.0F;
    std::array<float, 2> centre{};
    HDR_GET_NUM(header, kHdrCenter, std::span<float>(centre), status);
    std::array<float, 1> distance{};
    if (status == 0) HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance), status);
    if (status == 0) HDR_GET_NUM(header, kHdrWavelen3, std::span<float>(g.wavelengths), status);
    if (status == 0) status = integrate_read_frame_items(header, items);
    if (status != 0) return status;
    float cm = distance[0];
    float D = 0.0F;
    status = cursor_beam_geometry(header, items.nrows, centre, cm, g.angles[0], D);
    if (status != 0) return status;
    if (g.angles[0] > 180.0F) g.angles[0] -= 360.0F;
    // A header without a wavelength falls back on the configured set, all three values together.
    if (g.wavelengths[0] == 0.0F) {
        const SystemConfig& c = system_config();
        g.wavelengths = {c.wavelength, c.alpha1, c.alpha2};
    }
    ConicRegion& r = g.region;
    r.nrows = items.nrows;
    r.ncols = items.ncols;
    r.npixelb = items.npixelb;
    r.noverfl = items.noverfl;
    r.linear = items.linear;
    r.centre = centre;
    r.distance = D;
    const float swing_signed = g.angles[0];
    const float alpha = std::fabs(swing_signed);
    r.swing = alpha;
    // x0 is the column where the direct beam meets the detector plane, such as 602 for centre 256,
    // distance 600 and swing 30. Near 90 degrees the tangent runs off to infinity, so x0 carries
    // just the sign of the swing there. Near 0 it is the centre column.
    if ((alpha > 0.001F && alpha < 89.9F) || alpha > 90.1F)
        r.x0 = round_int(MTH_TAND_DBL(swing_signed) * D + centre[0]);
    else if (std::fabs(alpha - 90.0F) <= 0.1F)
        r.x0 = static_cast<std::int32_t>(CONIC_SIGN(swing_signed));
    else
        r.x0 = round_int(centre[0]);
    r.y0 = round_int(centre[1]);
    // CONIC_FROM_TWO_THETA is given nothing but an angle, so the rest of its input has to be in
    // this shared record before a region is built.
    ConicGeometry& cg = conic_geometry();
    cg.swing = alpha;
    cg.distance = D;
    cg.centre_x = centre[0];
    cg.centre_y = centre[1];
    cg.angles = g.angles;
    // The pixel lookups used while dragging take just a column and a row; this call and the next
    // supply the geometry behind them.
    INTEGRATE_SET_CHI_GEOMETRY(r.x0, r.y0, centre, g.angles, D);
    INTEGRATE_SET_2THETA_GEOMETRY(centre, g.angles, D, g.wavelengths);
    return 0;
}


namespace {

// The selection's frame: the items, the geometry and the region built from
// them, with its outline in display units.
class ConicSelection {
public:
    // Holds the region in frame units, the master copy. The display arrays below are derived from
    // it by build() and go stale when the region changes.
    RegionGeometry g;
    std::int32_t nrows = 0;
    float swing_signed = 0.0F;
    // Display view of the slot.
    std::int32_t origin_column = 0, origin_row = 0;
    float magnification = 1.0F;
    // The region in display units: the two conics and the four corners
    // (t1 c1, t2 c1, t1 c2, t2 c2 in frame pixels).
    std::array<std::int32_t, 5> conic1{}, conic2{};
    std::array<std::int32_t, 4> corner_x{}, corner_y{};
    std::array<std::int32_t, 4> shown_x{}, shown_y{};
    std::array<std::int32_t, 4> chi1{}, chi2{};  // chi lines, display units
    // True while the XOR outline is on the screen, so that erase() does not draw one by mistake.
    bool outline = false;

    StatusCode read(HeaderIn header, std::int32_t slot) {
        const StatusCode status = integrate_read_region_geometry(header, g);
        if (status != 0) return status;
        nrows = g.region.nrows;
        swing_signed = g.angles[0];
        // Slots are numbered from 1, the array from 0. The view is copied here once, and the
        // outline uses that copy throughout the selection.
        const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];
        origin_column = shown.origin_column;
        origin_row = shown.origin_row;
        magnification = shown.magnification;
        return 0;
    }

    std::int32_t dx(double v) const { return to_display(v, origin_column, magnification); }
    std::int32_t dy(double v) const { return to_display(v, origin_row, magnification); }
    // For lengths such as the axes of a conic: they scale with the magnification but do not move
    // with the origin.
    std::int32_t dl(double v) const { return conic_int(v * magnification); }

    // The frame pixel under the display position.
    std::array<std::int32_t, 2> pixel(std::int32_t x, std::int32_t y) const {
        // The inverse of dx and dy: with origin 100 and magnification 2, display position 100
        // gives frame pixel 150. The lower bound avoids a division by zero.
        const double m = std::max(static_cast<double>(magnification), 1e-6);
        return {round_int(x / m + origin_column), round_int(y / m + origin_row)};
    }

    void build() {
        const ConicRegion& r = g.region;
        std::array<std::int32_t, 5> c1{}, c2{};
        // The five numbers are the kind of curve, its centre column and row, and its two size
        // values, in the order the drawing routine takes them.
        CONIC_FROM_TWO_THETA(r.two_theta_begin, c1[0], c1[1], c1[2], c1[3], c1[4]);
        CONIC_FROM_TWO_THETA(r.two_theta_end, c2[0], c2[1], c2[2], c2[3], c2[4]);
        std::array<std::int32_t, 4> l1{}, l2{};
        INTEGRATE_CHI_LINE(l1[2], l1[3], l1[0], l1[1], r.chi_begin, r.swing, nrows, r.x0, r.y0,
                           r.centre, r.distance);
        INTEGRATE_CHI_LINE(l2[2], l2[3], l2[0], l2[1], r.chi_end, r.swing, nrows, r.x0, r.y0,
                           r.centre, r.distance);
        // Pairs the curves by corner: 0 and 1 lie on the first chi line, 2 and 3 on the second,
        // while even corners lie on the first conic and odd ones on the second. The drawing and
        // the edge editing depend on this order.
        const std::array<const std::array<std::int32_t, 5>*, 4> conics{&c1, &c2, &c1, &c2};
        const std::array<const std::array<std::int32_t, 4>*, 4> lines{&l1, &l1, &l2, &l2};
        for (std::size_t i = 0; i < 4; ++i) {
            std::array<std::int32_t, 5> c = *conics[i];
            const std::array<std::int32_t, 4>& l = *lines[i];
            // The corner is preset to one end of its chi line, so it has a defined value when the
            // crossing with the conic is computed.
            corner_x[i] = l[2];
            corner_y[i] = l[3];
            INTEGRATE_LINE_CONIC_POINT(corner_x[i], corner_y[i], c[0], c[1], c[2], c[3], c[4], l[0],
                                       l[1], l[2], l[3]);
            shown_x[i] = dx(corner_x[i]);
            shown_y[i] = dy(corner_y[i]);
        }
        auto shown = [&](const std::array<std::int32_t, 5>& in) {
            // The kind of curve is a code and passes through unscaled.
            return std::array<std::int32_t, 5>{in[0], dx(in[1]), dy(in[2]), dl(in[3]), dl(in[4])};
        };
        conic1 = shown(c1);
        conic2 = shown(c2);
        // Each chi line runs between the corners of its edge.
        chi1 = {shown_x[0], shown_y[0], shown_x[1], shown_y[1]};
        chi2 = {shown_x[2], shown_y[2], shown_x[3], shown_y[3]};
    }

    void draw() const {
        const ConicRegion& r = g.region;
        const float span = r.chi_end - r.chi_begin;
        // The first conic runs between corners 0 and 2, the second between 1 and 3.
        INTEGRATE_DRAW_CONIC_EDGE(conic1[0], conic1[1], conic1[2], conic1[3], conic1[4], shown_x[0],
                                  shown_y[0], shown_x[2], shown_y[2], r.swing, span);
        // With equal limits both conics coincide, and in XOR mode the second drawing would wipe
        // out the first.
        if (r.two_theta_end != r.two_theta_begin)
            INTEGRATE_DRAW_CONIC_EDGE(conic2[0], conic2[1], conic2[2], conic2[3], conic2[4],
                                      shown_x[1], shown_y[1], shown_x[3], shown_y[3], r.swing, span);
        V_LINE(chi1[0], chi1[1], chi1[2], chi1[3]);
        // The span is reduced to its difference from a whole number of turns, and the second chi
        // line is skipped when that is practically zero. A span of 360 gives 0 and is skipped,
        // since the lines coincide; a span of 90 gives 90 and is drawn.
        if (std::fabs(std::fmod(std::fmod(span + 180.0F, 360.0F) + 360.0F, 360.0F) - 180.0F) > 0.001F)
            V_LINE(chi2[0], chi2[1], chi2[2], chi2[3]);
    }

    // Draws or removes the outline, depending on whether it is there. The display arrays must be
    // unchanged between the two calls, or the second will not cover the first.
    void toggle() {
        V_SET_DRAW_MODE(kDrawXor);
        draw();
        outline = !outline;
    }
    void erase() {
        if (outline) toggle();
    }
    // Rebuild and draw after a change of the region.
    void redraw() {
        // The old outline has to go before build() overwrites the coordinates it was drawn with.
        erase();
        build();
        toggle();
    }
};

}  // namespace

StatusCode INTEGRATE_CONIC_SELECT(std::int32_t command_mode, TextIn mode_word,
                                  float& two_theta_begin, float& two_theta_end,
                                  float& chi_begin, float& chi_end, std::int64_t& normalisation,
                                  float step, std::span<const std::int32_t> image,
                                  HeaderIn header, bool interactive) {
    CursorStage stage;
    // Once the stage has been asked for, each way out of this function passes through
    // cursor_track_end, failures included.
    StatusCode status = cursor_stage(interactive, stage);
    if (status != 0) return cursor_track_end(status);
    status = FRA_CHECK_UNWARPED(command_mode);
    if (status != 0) return cursor_track_end(status);
    ConicSelection s;
    status = s.read(header, stage.slot);
    if (status != 0) return cursor_track_end(status);
    ConicRegion& r = s.g.region;
    r.two_theta_begin = two_theta_begin;
    r.two_theta_end = two_theta_end;
    r.chi_begin = chi_begin;
    r.chi_end = chi_end;
    r.step = step;
    // A view of the caller's pixels as bytes, not a copy, so the image must stay alive for the
    // whole selection.
    r.image = std::as_bytes(image);
    const CursorViewport vp = stage.vp;
    // Held drawing: the region is integrated without being shown.
    const bool shown = interactive || !integrate_drawing_held();

    // Both branches build the region: the area sum needs its corners even when nothing is drawn.
    if (shown)
        s.redraw();
    else
        s.build();
    bool fresh = true;
    auto panel = [&] {
        if (!shown) return;
        cursor_panel_reals(fresh, stage.line,
                           {{"2th begi", r.two_theta_begin},
                            {"2th end ", r.two_theta_end},
                            {"chi begi", r.chi_begin},
                            {"chi end ", r.chi_end}});
    };
    panel();

    auto integrate = [&]() -> StatusCode {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        // The outline goes into the overlay planes, where it stays.
        if (shown) {
            // The XOR outline comes off first, in the mode it was drawn in. The permanent one is
            // then drawn under a write mask confined to the overlay, and the mask is opened to all
            // planes again afterwards.
            s.erase();
            V_SET_DRAW_MODE(kDrawCopy);
            V_SET_COLOR(V_OVERLAY_COLOR());
            V_SET_WMASK(V_OVERLAY_MASK());
            s.draw();
            V_SET_WMASK(-1);
        }
        StatusCode result = 0;
        const std::int32_t norm = static_cast<std::int32_t>(std::clamp<std::int64_t>(normalisation, 0, 255));
        if (mode_is(mode_word, "Chi")) {
            r.mode = norm;
            // Codes 0 to 3 are pixel sums and those from 4 up are bin methods, passed on counted
            // from 0: 5 arrives as method 1.
            result = norm < 4 ? INTEGRATE_CHI_SUM(r)
                              : INTEGRATE_CHI_BIN(r, s.g.angles, norm - 4, s.g.wavelengths);
            g_took_pixels = curve_has_data();
        } else if (mode_is(mode_word, "2th")) {
            r.mode = norm % 8;
            result = norm % 8 < 4 ? INTEGRATE_2THETA_SUM(r)
                                  : INTEGRATE_2THETA_BIN(r, s.g.angles, norm - 4, s.g.wavelengths);
            g_took_pixels = curve_has_data();
        } else {
            std::int64_t total = 0, pixels = 0;
            result = INTEGRATE_AREA_SUM(r, s.corner_x, s.corner_y, total, &pixels);
            // In area mode the normalisation argument carries the total back to the caller, and it
            // is touched only when the sum succeeded.
            if (result == 0) normalisation = total;
            g_took_pixels = pixels > 0;
        }
        // A failed integration leaves no result for the outline to mark, so the overlay is cleared
        // again.
        if (result != 0 && shown) {
            integrate_clear_overlay(stage.vw, stage.vh);
        }
        V_SET_DRAW_MODE(kDrawCopy);
        if (shown) CMD_SHOW_MESSAGE(" ");
        return result;
    };

    if (!interactive) {
        status = integrate();
    } else {
        CMD_SHOW_MESSAGE(kIdleMessage);
        // 0 idle, 1..4 an edge follows the pointer, 5 the whole region.
        std::int32_t edit = 0;
        // The region as it stood when the current edit began. Restoring, or quitting in the middle
        // of an edit, goes back to it.
        ConicRegion kept = r;
        std::int32_t start_x = 0, start_y = 0;
        IntegrateEditCross cross;
        // Turn counts for the lower and upper chi edge, carried from one pointer move to the next.
        std::array<std::int32_t, 2> wrap{0, 0};
        float move_t = 0.0F, move_c = 0.0F;
        auto pointer_angles = [&](std::int32_t x, std::int32_t y, float& t, float& c) {
            const auto p = s.pixel(x, y);
            t = INTEGRATE_PIXEL_2THETA(p[0], p[1]);
            c = INTEGRATE_PIXEL_CHI(p[0], p[1]);
        };
        auto follow = [&](std::int32_t x, std::int32_t y) {
            float t = 0.0F, c = 0.0F;
            pointer_angles(x, y, t, c);
            const ConicRegion before = r;
            switch (edit) {
                // Each 2theta edge is held between a fixed limit and the opposite edge, so the two
                // can meet but not cross.
                case 1: r.two_theta_begin = INTEGRATE_SNAP_TO_STEP(t, 0.0F, r.two_theta_end, 0.1F); break;
                case 2: r.two_theta_end = INTEGRATE_SNAP_TO_STEP(t, r.two_theta_begin, 180.0F, 0.1F); break;
                case 3:
                    // Pointer chi jumps at 180 degrees. The count turns it into a continuous
                    // angle, so an edge can be dragged across the jump; the snap then keeps the
                    // span within one turn.
                    INTEGRATE_UNWRAP_CHI(c, r.chi_begin, wrap[0]);
                    r.chi_begin = INTEGRATE_SNAP_TO_STEP(c, r.chi_end - 360.0F, r.chi_end, 0.1F);
                    break;
                case 4:
                    INTEGRATE_UNWRAP_CHI(c, r.chi_end, wrap[1]);
                    r.chi_end = INTEGRATE_SNAP_TO_STEP(c, r.chi_begin, r.chi_begin + 360.0F, 0.1F);
                    break;
                case 5: {
                    t = INTEGRATE_SNAP_TO_STEP(t, 0.0F, 180.0F, 0.1F);
                    c = INTEGRATE_SNAP_TO_STEP(c, -360.0F, 360.0F, 0.1F);
                    // The shift downwards is limited so the lower edge stops at 0 and the width is
                    // preserved: from a start of 5, a move of -8 is applied as -5.
                    const float dt = std::max(t - move_t, -r.two_theta_begin);
                    const float dc = c - move_c;
                    r.two_theta_begin += dt;
                    r.two_theta_end += dt;
                    r.chi_begin += dc;
                    r.chi_end += dc;
                    // Advances by the shift applied, not by the pointer's move. After the region
                    // has stopped at 0 it stays there until the pointer has come back to the same
                    // grip point.
                    move_t += dt;
                    move_c = c;
                    break;
                }
                default: break;
            }
            // Moves smaller than a snap step change nothing, so the outline is not redrawn for
            // them. When it is, the cross comes off first and returns at the new position.
            if (r.two_theta_begin != before.two_theta_begin || r.two_theta_end != before.two_theta_end ||
                r.chi_begin != before.chi_begin || r.chi_end != before.chi_end) {
                cross.remove();
                s.redraw();
                panel();
            }
            cross.show_at(x, y);
        };
        auto begin_edit = [&](std::int32_t which) {
            cross.remove();
            edit = which;
            kept = r;
            std::int32_t x = 0, y = 0;
            if (which >= 1 && which <= 4) {
                // The middle of the edge: the mean of its two corners.
                static constexpr std::array<std::array<std::size_t, 2>, 4> kEnds{{{0, 2}, {1, 3}, {0, 1}, {2, 3}}};
                // Uses the corner order of build(): edge 1 takes corners 0 and 2, while edge 3
                // takes 0 and 1.
                const auto& e = kEnds[static_cast<std::size_t>(which - 1)];
                x = (s.shown_x[e[0]] + s.shown_x[e[1]]) / 2;
                y = (s.shown_y[e[0]] + s.shown_y[e[1]]) / 2;
                if (which >= 3) {
                    // The turns between the edge's value and the pointer's
                    // chi (-180..180): 360 is added back while the count is
                    // -1 and taken off while it is 1.  (A count of 1 for a
                    // value within -180..180 would throw the first move by
                    // a turn.)
                    const float v = which == 3 ? r.chi_begin : r.chi_end;
                    // For an edge at 270 the pointer reads -90 and the count is -1, so adding 360
                    // gives 270 again and the edge does not jump.
                    wrap[static_cast<std::size_t>(which - 3)] = v > 180.0F ? -1 : v < -180.0F ? 1 : 0;
                }
            } else {
                // Moving the whole region starts from where the pointer already is. start_x and
                // start_y merely receive the unwanted outputs here and are set properly below.
                EV_GET_POINTER(x, y, start_x, start_y, start_x, start_y);
                x -= vp.x;
                y -= vp.y;
            }
            start_x = std::clamp(x, 0, stage.vw - 1);
            start_y = std::clamp(y, 0, stage.vh - 1);
            if (which == 5) pointer_angles(start_x, start_y, move_t, move_c);
            if (which == 5) {
                // The grip point is snapped exactly as follow() snaps later positions, so a
                // pointer that has not moved gives a shift of zero.
                move_t = INTEGRATE_SNAP_TO_STEP(move_t, 0.0F, 180.0F, 0.1F);
                move_c = INTEGRATE_SNAP_TO_STEP(move_c, -360.0F, 360.0F, 0.1F);
            }
            // Confines the pointer to the viewport while an edge or the region follows it.
            EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
            EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
            cross.show_at(start_x, start_y);
            CMD_SHOW_MESSAGE(kEditMessage);
        };
        auto end_edit = [&] {
            cross.remove();
            edit = 0;
            CMD_SHOW_MESSAGE(kIdleMessage);
        };
        IntegrateEditLoop loop;
        loop.integrate = integrate;
        loop.end_edit = end_edit;
        loop.restore = [&] {
            // The edit is undone and the pointer goes back.
            cross.remove();
            // The region is put back before redraw(), which first erases the outline at its old
            // coordinates and then rebuilds from the restored limits.
            r = kept;
            s.redraw();
            panel();
            EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
            end_edit();
        };
        loop.quit = [&] {
            cross.remove();
            // Quitting during an edit gives up that edit; edits finished earlier stay in the
            // limits handed back.
            if (edit != 0) r = kept;
            s.erase();
            CMD_SHOW_MESSAGE(" ");
        };
        loop.key = [&](std::int32_t code) {
            if (code >= '1' && code <= '4') {
                // Choosing another edge ends the current edit and keeps its result. begin_edit
                // then takes a new snapshot, so a later restore undoes just the newer edit.
                if (edit != 0) end_edit();
                begin_edit(code - '0');
            } else if (code == 'M' || code == 'm') {
                // M works as a switch: pressed during a move it ends the move and keeps the new
                // position.
                if (edit == 5) {
                    end_edit();
                } else {
                    if (edit != 0) end_edit();
                    begin_edit(5);
                }
            } else if (code == kKeyPrint) {
                // The pointer limits are set afresh and the prompt for the present state is shown
                // again.
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                CMD_SHOW_MESSAGE(edit != 0 ? kEditMessage : kIdleMessage);
            }
        };
        loop.follow = [&](std::int32_t ex, std::int32_t ey) {
            // Events arrive in screen coordinates; they are made relative to the viewport and held
            // inside it.
            follow(std::clamp(ex - vp.x, 0, stage.vw - 1), std::clamp(ey - vp.y, 0, stage.vh - 1));
        };
        status = integrate_edit_loop(edit, loop);
    }
    // The limits go back whatever the status is; INTEGRATE_CONIC discards them on failure by
    // returning before it stores them.
    two_theta_begin = r.two_theta_begin;
    two_theta_end = r.two_theta_end;
    chi_begin = r.chi_begin;
    chi_end = r.chi_end;
    return cursor_track_end(status);
}

// ---- The command ----------------------------------------------------------------------

bool integrate_conic_took_pixels() { return g_took_pixels; }

StatusCode INTEGRATE_CONIC(std::int32_t command_mode, TextIn mode_word) {
    if (const StatusCode status = integrate_need_frame(); status != 0) return status;
    INTEGRATE_LOAD_ACTIVE_AREA();
    std::array<float, 4> angles{};
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, kHdrAngles, std::span<float>(angles), status);
    if (status != 0) return status;
    if (angles[0] > 180.0F) angles[0] -= 360.0F;
    const std::int32_t first = integrate_conic_block_start(mode_word);
    if (first < 0) return kFrameMemoryInvalid;
    const bool area = first == 16;
    const std::size_t n = area ? kAreaBlock : kBlock;
    const std::size_t o = static_cast<std::size_t>(first);
    ParamTable<kConicEntries>& t = integrate_conic_params().table;

    float lo = 0.0F, hi = 0.0F, clo = 0.0F, chi = 0.0F;
    status = INTEGRATE_FRAME_2THETA_RANGE(lo, hi, FrameHeader);
    if (status != 0) return status;
    status = INTEGRATE_FRAME_CHI_RANGE(clo, chi, FrameHeader);
    if (status != 0) return status;
    // The extent is rounded to the tenth of a degree in which the defaults are offered.
    lo = round_tenth(lo);
    hi = round_tenth(hi);
    clo = round_tenth(clo);
    chi = round_tenth(chi);
    // The smallest gap kept between the limits of the start and end entries: half a degree on a
    // wide frame, a tenth of that when it covers 5 degrees or less.
    const float d = hi - lo > 5.0F ? 0.5F : 0.05F;
    // All three modes get the frame's limits, although the form about to appear shows one of them.
    for (std::size_t m = 0; m < 3; ++m) {
        const std::size_t b = m * kBlock;
        t.minima[b + 1] = lo;
        t.maxima[b + 1] = hi - d;
        t.minima[b + 2] = lo + d;
        t.maxima[b + 2] = hi;
        t.minima[b + 4] = clo;
        t.maxima[b + 4] = chi - 1.0F;
        t.minima[b + 5] = clo + 1.0F;
        t.maxima[b + 5] = chi;
        // The area block has no entry 6; for it the index would be 22, one past the filled
        // entries.
        if (m < 2) {
            t.maxima[b + 6] = m == 0 ? 6.0F : 5.0F;
            t.prompts[b + 6].set(m == 0 ? kNormalPromptChi : kNormalPrompt);
        }
    }
    float& tb = t.numbers[o + 1];
    float& te = t.numbers[o + 2];
    float& cb = t.numbers[o + 4];
    float& ce = t.numbers[o + 5];
    // One value outside the frame's extent is enough to replace all four, which avoids mixing
    // stored limits with fresh ones.
    if (tb < lo || te > hi || cb < clo || ce > chi) {
        // Proposes roughly the middle third: for 0 to 30 with a gap of 0.5 the region becomes 9.83
        // to 20.17.
        tb = (2.0F * lo + (hi - d)) / 3.0F;
        te = ((lo + d) + 2.0F * hi) / 3.0F;
        if ((chi - 1.0F) - clo < 180.0F) {
            cb = (2.0F * clo + (chi - 1.0F)) / 3.0F;
            ce = ((clo + 1.0F) + 2.0F * chi) / 3.0F;
        } else {
            // With half a turn or more available, the proposal is the half circle on the side that
            // the swing puts the frame: negative chi for a positive swing.
            cb = angles[0] > 0.0F ? -180.0F : 0.0F;
            ce = angles[0] > 0.0F ? 0.0F : 180.0F;
        }
    }
    // std::clamp needs its lower bound not to exceed the upper one, and the inner maximum ensures
    // that on a very narrow frame. Each end value is then clamped from its start value, so the
    // pairs stay in order.
    tb = std::clamp(tb, lo, std::max(lo, hi - d));
    te = std::clamp(te, tb, std::max(tb, hi));
    cb = std::clamp(cb, clo, std::max(clo, chi - 1.0F));
    ce = std::clamp(ce, cb, std::max(cb, chi));
    for (const std::size_t k : {1U, 2U, 4U, 5U}) {
        // Number and text are set together so that the form shows the value that will be used.
        t.numbers[o + k] = round_tenth(t.numbers[o + k]);
        t.values[o + k].set(fixed_text(t.numbers[o + k], 2));
    }

    // The block consists of views into the shared table, so what the form enters lands there
    // directly and needs no copying back.
    ParamBlock block{static_cast<std::int32_t>(n),
                     std::span<const FixedText<16>>(t.names).subspan(o, n),
                     std::span<const FixedText<32>>(t.labels).subspan(o, n),
                     std::span<const FixedText<80>>(t.prompts).subspan(o, n),
                     std::span<const std::int32_t>(t.types).subspan(o, n),
                     std::span<const std::int32_t>(t.flags).subspan(o, n),
                     std::span<const float>(t.minima).subspan(o, n),
                     std::span<const float>(t.maxima).subspan(o, n),
                     std::span<std::int32_t>(t.given).subspan(o, n),
                     std::span<FixedText<80>>(t.values).subspan(o, n),
                     std::span<float>(t.numbers).subspan(o, n)};
    // Each start and end pair shares a row beneath its heading. For an area the first six elements
    // are taken, which drops the rows for normalisation and step size.
    static constexpr std::array<std::int32_t, kBlock> kRows = {0, 1, 1, 2, 3, 3, 4, 5};
    static constexpr std::array<std::int32_t, kBlock> kStyles = {6, 2, 2, 6, 2, 2, 3, 4};
    static constexpr std::array<std::int32_t, kBlock> kWidths = {0, 0, 0, 0, 0, 0, 0, 0};
    const ParamLayout layout{std::span<const std::int32_t>(kRows).first(n),
                             std::span<const std::int32_t>(kStyles).first(n),
                             std::span<const std::int32_t>(kWidths).first(n), {}};
    CMD_GET_PARAMS_FORM_CB(command_mode, block, layout, kFormStyle,
                           area ? CMD_NO_LIST : INTEGRATE_CONIC_CHOICES, CMD_NO_CHECK, status);
    if (status != 0) {
        // The status of the form is what the caller gets; the result of clearing the raw header is
        // deliberately ignored. An interruption by the user leaves that header alone.
        if (command_mode != 0 && status != kInterruptedByUser) (void)RAW_CLEAR_HEADER();
        return status;
    }
    // Unattended when "$1" came with the command, as the other integrations.
    FixedText<80> item;
    float item_number = 0.0F;
    // Just the return code matters: 0 means the command line did not supply the item. The text and
    // number fetched are not used.
    const bool interactive = SLAM_GET_ITEM("$1", item.span(), item_number) == 0;

    // The user may have entered the limits in reverse, so each pair is put in ascending order
    // before the region is built.
    float t1 = std::min(t.numbers[o + 1], t.numbers[o + 2]);
    float t2 = std::max(t.numbers[o + 1], t.numbers[o + 2]);
    float c1 = std::min(t.numbers[o + 4], t.numbers[o + 5]);
    float c2 = std::max(t.numbers[o + 4], t.numbers[o + 5]);
    std::int64_t norm = 0;
    float step = 0.0F;
    // These two entries do not exist in the area block, so norm and step stay 0 there; norm later
    // receives the total.
    if (!area) {
        norm = round_int(t.numbers[o + 6]);
        step = t.numbers[o + 7];
    }
    WIN_SELECT(std::clamp(display_state().current_slot, 1, kDisplaySlots), status);
    if (status != 0) return status;
    status = INTEGRATE_CONIC_SELECT(command_mode, mode_word, t1, t2, c1, c2, norm, step,
                                    std::span<const std::int32_t>(FrameImage), FrameHeader,
                                    interactive);
    CMD_SHOW_MESSAGE(" ");
    if (status != 0) return status;
    const std::array<float, 4> region{t1, t2, c1, c2};
    const std::array<std::size_t, 4> at{1, 2, 4, 5};
    for (std::size_t k = 0; k < 4; ++k) {
        // Stores the limits as they were finally used, including any dragging, so the next form
        // starts from them.
        t.numbers[o + at[k]] = region[k];
        t.values[o + at[k]].set(fixed_text(region[k], 3));
    }
    // An empty region is refused from the menu as from a command: there is
    // no curve to write.
    if (!integrate_conic_took_pixels()) {
        CMD_SET_ERROR(kIntegrateNoUsablePixel);
        return -1;
    }
    if (const std::string cut = integrate_take_cut_notice(); !cut.empty()) CMD_SHOW_NOTICE(cut);
    // For an area, norm now holds the integrated total, which is what the log prints in its place.
    if (LOG_ACTIVE()) integrate_conic_log(mode_word, t1, t2, c1, c2, step, norm);
    const std::string_view verb = area ? "INTEGRATE /AREA" : first == 0 ? "INTEGRATE /CHI" : "INTEGRATE /2THETA";
    // The block still views the table, so the recorded command carries the limits stored above and
    // not those first typed in.
    if (cmd_services().script_is_on())
        CMD_RECORD_COMMAND(verb, static_cast<std::int32_t>(n), block.names, block.values, block.flags);
    return 0;
}

}  // namespace drav
