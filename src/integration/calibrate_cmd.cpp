/*
 * Lays the calculated diffraction rings of a standard over the frame and finds the detector
 * distance, angle and beam centre at which they match. CALIBRATE_CMD takes start values from the
 * frame header, asks for the parameters and hands them to CALIBRATE_INTERACTIVE, which selects the
 * rings, runs the least-squares fit if asked and lets the pointer move the geometry. The result
 * comes back through the reference arguments and is stored in the header as differences from its
 * own items. The parameter table, the replaceable services and the record of the last run share
 * one module state, while the drawing and the fit share the global conic geometry, which must be
 * set before either uses it.
 */
#include "integration/calibrate_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/beam_geometry.h"
#include "frames/conic_geometry.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "frames/integrate_geometry.h"
#include "integration/active_area.h"
#include "integration/calibrate_fit.h"
#include "integration/integrate_conic.h"
#include "integration/integrate_menu.h"
#include "os/fs.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/param_record.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/mth.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/conics.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/msgbox.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr std::string_view kFirstMessage =
    "Move detector w/ mouse; ENTER,L button=quit; ESC,O buttons=restore; C-Center";
constexpr std::string_view kDetectorMessage =
    "Move detector w/ mouse; ENTER,L button=quit; ESC,O buttons=Restore; C=Center";
constexpr std::string_view kCentreMessage =
    "Move center w/ mouse; ENTER,L button=quit; ESC,O buttons=Restore; C=Calibrate";
constexpr std::string_view kFileError = "Standard calibration file error: ";
constexpr std::string_view kCalibrated = ", CALIBRATED";
constexpr std::string_view kUncertain = "calibration uncertain beyond 0.1 px or 0.1 %";
// The short form keeps the warning within the 80 columns of the status line: "WARNING: " (9) +
// this text (32) + ": " (2) + "centre +-0.012 px, distance +-0.008 %" (37) makes exactly 80. A
// longer wording would push the distance's error off the line.
constexpr std::string_view kUncertainShort = "uncertain beyond 0.1 px or 0.1 %";
// What follows from a calibration the configuration does not take: two
// lines in the log, one text in the notice.
constexpr std::string_view kKeepConfigured = "Frames collected from now on keep the configured values in their headers;";
constexpr std::string_view kServiceTakesOver =
    "a service installation can take the calibrated values over into the configuration.";
// The pointer's resting place, in pixels from the viewport's corner. Geometry changes are measured
// from here, so a pointer at 256, 256 means no change.
constexpr std::int32_t kReference = 256;
constexpr std::size_t kNoticeColumns = 80;  // the status line
constexpr std::int32_t kFormWidth = 80;  // room for three labelled numbers on a row
constexpr std::size_t kTypeChars = 80;

// CALIBRATE_CMD reaches the entries by position (2 distance, 4 angle, 6 and 7 the centre, 9 the
// fit, 10 and 11 the exit), so their order must not change without changing it and the layout
// arrays too. The last two are left off the form in menu mode and must stay at the end. The upper
// limits of the centre given here are replaced on each run by the frame's own size.
constexpr std::array<ParamRow, kCalibrateEntries> kRows = {{
    {"$1", "Calibration filename/PDF no.",
     "Enter filename for input calibration data or PDF-2 number", "corundum.std",
     kParamInputFile, kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"/MININT", "Minimum relative intensity", "Enter minimum relative intensity of standard", "5",
     kParamReal, kParamRequired, 0.0F, 100.0F},
    {"/DISTANCE", "Sample to detector distance", "Enter sample to detector distance (cm)", "",
     kParamReal, kParamRequired, 2.5F, 999.0F},
    {"$2", "Delta distance", "Enter delta distance (cm)", "0.05", kParamReal, kParamRequired,
     0.0001F, 1.0F},
    {"/ANGLE", "Detector angle", "Enter detector angle (degree)", "", kParamReal,
     kParamRequired, -180.0F, 180.0F},
    {"$3", "Delta angle", "Enter delta angle (degree) [currently, disabled feature]", "0.000",
     kParamReal, kParamRequired, 0.0F, 0.1F},
    {"/X", "Detector X-center", "Enter detector X-center (pixels)", "", kParamReal,
     kParamRequired, 0.0F, 2047.0F},
    {"/Y", "Detector Y-center", "Enter detector Y-center (pixels)", "", kParamReal,
     kParamRequired, 0.0F, 2047.0F},
    {"$4", "Delta XY movement", "Enter delta XY movement (pixels)", "0.5", kParamReal,
     kParamRequired, 0.1F, 10.0F},
    {"/AUTO", "Auto mode (Y/N)",
     "Enter \"Y\" to perform L.S. calculation for detector parameters", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
    {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.0", kParamReal, kParamRequired,
     0.0F, 60.0F},
    {"/NOERASE", "No-erase", "Enter Y to suppress erasure of box on exit; N otherwise", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
}};

// One element per entry of kRows, in the same order: the form row it stands on. The fit's Y/N
// (entry 9) shares row 1 with the minimum intensity, and the three centre entries share row 4.
constexpr std::array<std::int32_t, kCalibrateEntries> kLayoutRows = {0, 1, 2, 2, 3, 3,
                                                                      4, 4, 4, 1, 6, 6};
constexpr std::array<std::int32_t, kCalibrateEntries> kLayoutStyles = {4, 2, 2, 2, 2, 2,
                                                                        2, 2, 2, 1, 2, 1};
constexpr std::array<std::int32_t, kCalibrateEntries> kLayoutWidths = {0,  10, 10, 10, 10, 10,
                                                                        10, 10, 10, 0,  0,  0};

// What outlives a single run: the parameter table with its current values, the services, and what
// the last display showed. The flag made tells whether the table and the services have been
// filled; calibrate_params does this on first use.
struct Module {
    ParamTable<kCalibrateEntries> params;
    bool made = false;
    CalibrateServices services;
    CalibrateShown shown;
};
Module g_module;

// The yes/no service hands its answer back in the status, where CALIBRATE_CMD takes 0 as yes.
// Being function objects, the services can be replaced through calibrate_services without touching
// the command.
void default_services(CalibrateServices& s) {
    s.ask_yes_no = [](TextIn question, StatusCode& status) { MSG_ASK_YES_NO(question, status); };
    s.audit_log = [](TextIn text) { return AUDIT_LOG(text); };
    s.tell = [](TextIn text) { (void)WINPRM_INFO_BOX(text, "CALIBRATE"); };
}

// Reads as many numbers as the array holds from one header item. The status is 0 on success; the
// caller decides whether a failure ends the command or, as for DETPAR, only means there is nothing
// to add.
template <std::size_t N>
StatusCode get_reals(HeaderIn header, TextIn key, std::array<float, N>& values) {
    StatusCode status = 0;
    HDR_GET_NUM(header, key, std::span<float>(values), status);
    return status;
}

// Formats the number in a field of w characters and strips the leading blanks. The min covers a
// text of blanks alone, where the search finds nothing and the whole text is erased.
std::string left_fixed(float value, int w, int d) {
    std::string s = cursor_f(value, w, d);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

// A real as a display pixel: (value - origin) x magnification, truncated and
// held to the 32-bit range.
std::int32_t to_display(double value, double origin, double magnification) {
    // With an origin of 100 and a magnification of 2, frame position 150 comes out at (150 - 100)
    // x 2 = 100.
    return conic_int((value - origin) * magnification);
}

// "SYSDATA:" as the program's logical name, followed by "*.std".
std::string standards_pattern() {
    FixedText<80> sysdata;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSDATA:", sysdata.span(), status);
    return std::string(text_trim(sysdata.view())) + "*.std";
}

// The ring display of one run.
class RingDisplay {
public:
    // Takes the origin and magnification of the display slot once, so the object serves for one
    // run on one slot. Slot numbers count from 1 and are held in range before they index the
    // array; the magnification is kept above zero.
    RingDisplay(const CursorStage& stage, std::int32_t nrows, std::span<const float, 3> zoom,
                const std::array<float, 4>& angles, const StandardRings& rings,
                std::int32_t line_width)
        : stage_(stage), nrows_(nrows), rings_(rings), line_width_(line_width) {
        std::copy(zoom.begin(), zoom.end(), zoom_.begin());
        angles_ = angles;
        const std::int32_t slot = std::clamp(stage.slot, 1, kDisplaySlots);
        const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
        origin_x_ = s.origin_column;
        origin_y_ = s.origin_row;
        magnification_ = std::max(static_cast<double>(s.magnification), 1e-6);
    }

    // Draw the rings of the geometry (erasing the previous ones first).
    void draw(float distance, float angle, float x, float y) {
        // The global geometry is set first because conic_from_two_theta reads it below. The old
        // rings are erased before the loop overwrites the stored shapes: erasing repaints those
        // same shapes, and with new ones in their place the old rings would stay on the screen.
        set_conic_geometry(distance, angle, x, y);
        if (drawn_)
            erase();
        else
            V_SET_DRAW_MODE(1);
        const ConicGeometry& g = conic_geometry();
        for (std::int32_t i = 0; i < rings_.count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            std::int32_t kind = 0, cx = 0, cy = 0, a = 0, b = 0;
            conic_from_two_theta(g, rings_.two_theta[k], kind, cx, cy, a, b);
            kinds_[k] = kind;
            // Centres are positions and lose the display origin; the axes are lengths and are only
            // magnified.
            cx_[k] = to_display(cx, origin_x_, magnification_);
            cy_[k] = to_display(cy, origin_y_, magnification_);
            a_[k] = conic_int(a * magnification_);
            b_[k] = conic_int(b * magnification_);
        }
        paint();
        drawn_ = true;
    }
    // Does nothing when no rings are on the screen, since in XOR mode a stray second painting
    // would draw them instead of removing them.
    void erase() {
        if (!drawn_) return;
        paint();
        drawn_ = false;
    }

    // ConicGeometry for the geometry: the row from the top, the distance in
    // pixels, both carried through the frame's ZOOM.
    void set_conic_geometry(float distance, float angle, float x, float y) {
        ConicGeometry& g = conic_geometry();
        // The centre's y counts from the bottom and the conics count rows from the top: with 512
        // rows, y = 200 becomes row 511 - 200 = 311.
        std::array<float, 2> centre{x, static_cast<float>(nrows_ - 1) - y};
        // The factor 0.001953125 is 1/512, so the converted distance is scaled to the frame's
        // rows: unchanged for 512 rows, doubled for 1024.
        float pixels = FRA_DIST_TO_PIXELS(distance) * static_cast<float>(nrows_) * 0.001953125F;
        ZOOM_TRANSFORM(centre, pixels, zoom_, nrows_);
        // The swing is the size of the angle without its sign; the sign is kept in angles[0],
        // which replaces the header's value by the working one. The other three angles stay as the
        // header gave them.
        g.swing = std::fabs(angle);
        g.distance = pixels;
        g.centre_x = centre[0];
        g.centre_y = centre[1];
        g.angles = angles_;
        g.angles[0] = angle;
    }

private:
    void paint() {
        // The point list's mode is global, so it is put back after drawing, as is the line width
        // of 1, for whatever draws next.
        ConicPointList& points = conic_point_list();
        const bool through_mode = points.through_mode;
        points.through_mode = true;  // drawn twice in XOR erases
        V_SET_LINE_STYLE(-1, line_width_);
        CALIBRATE_DRAW_RINGS(rings_.count, kinds_, cx_, cy_, a_, b_);
        V_SET_LINE_STYLE(-1, 1);
        points.through_mode = through_mode;
    }

    // The shapes last painted, in display pixels, are kept in the arrays below because erase needs
    // them unchanged. Only the first rings_.count elements are in use.
    CursorStage stage_;
    std::int32_t nrows_;
    std::array<float, 3> zoom_{};
    std::array<float, 4> angles_{};
    StandardRings rings_;
    std::int32_t line_width_;
    double origin_x_ = 0.0, origin_y_ = 0.0, magnification_ = 1.0;
    bool drawn_ = false;
    std::array<std::int32_t, kStandardMaxRings> kinds_{}, cx_{}, cy_{}, a_{}, b_{};
};

// The working values of the display and the two modes.
struct Working {
    // The base values change only when the user switches modes. The second row is worked out
    // afresh from them at each pointer move, so moves do not add up rounding errors and returning
    // the pointer to its reference restores the base exactly.
    float distance, angle, x, y;  // at the start of the mode
    float d, a, px, py;           // under the pointer offset
};

// Turns the pointer's offset from its reference into a geometry. In centre mode it shifts the
// centre and leaves distance and angle alone; otherwise sideways movement turns the detector and
// vertical movement changes the distance. Moving up 20 pixels (dy = -20) with a step of 0.05 cm
// takes 6.0 cm to 7.0 cm.
void apply_offset(Working& w, bool centre_mode, std::int32_t dx, std::int32_t dy,
                  float delta_distance, float delta_angle, float delta_xy) {
    w.d = w.distance;
    w.a = w.angle;
    w.px = w.x;
    w.py = w.y;
    if (centre_mode) {
        w.px = w.x + static_cast<float>(dx) * delta_xy;
        // Screen rows grow downwards and the centre's y upwards, hence the minus sign.
        w.py = w.y - static_cast<float>(dy) * delta_xy;
        return;
    }
    w.a = w.angle + static_cast<float>(dx) * delta_angle;
    // Keeps the angle within -180 to 180 degrees by going round: 180.15 becomes -179.85. The
    // distance is stopped at 1 cm instead, so that it cannot reach zero or change sign.
    if (w.a > 180.0F) w.a -= 360.0F;
    if (w.a < -180.0F) w.a += 360.0F;
    w.d = std::max(w.distance - static_cast<float>(dy) * delta_distance, 1.0F);
}

}  // namespace

// ---- Records ---------------------------------------------------------------------

ParamTable<kCalibrateEntries>& calibrate_params() {
    // Fills the table and the services on first use, and again after calibrate_reset, which clears
    // the flag. Later calls return the table with the values it holds.
    if (!g_module.made) {
        param_table_fill(g_module.params, kRows);
        default_services(g_module.services);
        g_module.made = true;
    }
    return g_module.params;
}

CalibrateServices& calibrate_services() {
    // Called for its effect: the default services must be in place before a caller uses or
    // replaces one, or a later first fill would overwrite the replacement.
    calibrate_params();
    return g_module.services;
}

const CalibrateShown& calibrate_shown() { return g_module.shown; }

// Puts back an empty state; the next access through calibrate_params or calibrate_services fills
// in the defaults again. A replaced service is lost with it.
void calibrate_reset() { g_module = Module{}; }

StatusCode CALIBRATE_SAVE_DEFAULTS() { return cfg_save_param_table(calibrate_params()); }
StatusCode CALIBRATE_LOAD_DEFAULTS() { return cfg_load_param_table(calibrate_params()); }

// ---- The chooser ------------------------------------------------------------------

std::vector<std::string> calibrate_standard_names(TextIn pattern) {
    // Translates the pattern into a full file specification and lists the files matching it,
    // without their extension. A search that cannot start gives an empty list, not an error.
    std::vector<std::string> names;
    FixedText<256> full;
    IOPEN_TRANSLATE(pattern, " ", full.span());
    OsDirSearch search;
    if (search.start(text_trim(full.view())) != 0) return names;
    OsFindEntry entry;
    while (search.next(entry) == 0) {
        if (entry.name == "." || entry.name == ".." || entry.directory || entry.readonly) continue;
        // Cuts at the last dot only: "a.b.std" gives "a.b". A name without a dot is kept whole,
        // since substr then runs to its end.
        names.push_back(entry.name.substr(0, entry.name.rfind('.')));
    }
    return names;
}

// The parameter form calls this to fill its list of choices. It returns 0 even when there is no
// standard to offer.
std::int32_t CALIBRATE_LIST_STANDARDS() {
    for (const std::string& name : calibrate_standard_names(standards_pattern()))
        WINPRM_ADD_CHOICE(1, name);
    return 0;
}

// ---- Drawing -------------------------------------------------------------------------

void CALIBRATE_DRAW_RINGS(std::int32_t count, std::span<const std::int32_t> kinds,
                          std::span<const std::int32_t> cx, std::span<const std::int32_t> cy,
                          std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    // A negative count draws nothing, and a count beyond the shortest array is cut to it, so the
    // loop never reads past an end.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)), kinds.size(),
                                    cx.size(), cy.size(), a.size(), b.size()});
    for (std::size_t i = 0; i < n; ++i) {
        switch (kinds[i]) {
            case kConicLine:
                // A conic that has become a straight line is drawn as a vertical line over the
                // full height of the viewport at column cx.
                V_LINE(cx[i], 0, cx[i], std::max(cursor_viewport().h - 1, 0));
                break;
            case kConicCircle: V_ELLIPSE(cx[i], cy[i], a[i], b[i]); break;
            case kConicEllipse: DRAW_ELLIPSE(cx[i], cy[i], a[i], b[i]); break;
            case kConicParabola: DRAW_PARABOLA(cx[i], cy[i], a[i]); break;
            case kConicHyperbola: DRAW_HYPERBOLA(cx[i], cy[i], a[i], b[i]); break;
            default: break;
        }
    }
}

// ---- The ring display -------------------------------------------------------------

StatusCode CALIBRATE_INTERACTIVE(std::int32_t command_mode, TextIn file, float min_intensity,
                                 float& distance, float delta_distance, float& angle,
                                 float delta_angle, float& x, float& y, float delta_xy,
                                 HeaderOut header, std::int32_t interactive,
                                 std::int32_t auto_mode, TextIn default_spec) {
    // The shorter form: lines one pixel wide, the rings erased on exit, and a wait of 0.05 s
    // before that.
    return CALIBRATE_INTERACTIVE(command_mode, file, min_intensity, distance, delta_distance,
                                 angle, delta_angle, x, y, delta_xy, header, interactive,
                                 auto_mode, default_spec, 1, 0, 0.05F);
}

// Distance, angle, x and y carry the start in and the result out; a successful fit changes them at
// once, the display on a normal end. Without interactive the rings are drawn once and the current
// geometry is returned. The exits all pass through cursor_track_end, which hands back the status.
StatusCode CALIBRATE_INTERACTIVE(std::int32_t command_mode, TextIn file, float min_intensity,
                                 float& distance, float delta_distance, float& angle,
                                 float delta_angle, float& x, float& y, float delta_xy,
                                 HeaderOut header, std::int32_t interactive,
                                 std::int32_t auto_mode, TextIn default_spec,
                                 std::int32_t line_width, std::int32_t no_erase, float delay) {
    const bool asks = interactive != 0;
    // Cleared first, so that an early failure does not leave the previous run's rings, or its mark
    // of a fit, to be reported as this one's.
    g_module.shown = CalibrateShown{};
    CursorStage stage;
    StatusCode status = cursor_stage(asks, stage);
    if (status != 0) return cursor_track_end(status);
    status = FRA_CHECK_UNWARPED(command_mode);
    if (status != 0) return cursor_track_end(status);

    std::array<float, 4> angles{};
    std::array<float, 3> wavelengths{};
    std::array<float, 3> zoom{};
    std::int32_t nrows = 0, ncols = 0;
    // Each read runs only if those before it succeeded, so the status tested after the last one
    // belongs to the first item that failed.
    status = get_reals(header, kHdrAngles, angles);
    if (status == 0) status = get_reals(header, kHdrWavelen3, wavelengths);
    if (status == 0) status = fra_get_int(header, kHdrNrows, nrows);
    if (status == 0) status = fra_get_int(header, kHdrNcols, ncols);
    if (status == 0) status = get_reals(header, kHdrZoom, zoom);
    if (status != 0) return cursor_track_end(status);
    nrows = std::clamp(nrows, 1, 2048);
    ncols = std::clamp(ncols, 1, 2048);
    const float lambda = wavelengths[0];

    // The frame's 2-theta extent under the working geometry.
    RingDisplay(stage, nrows, zoom, angles, StandardRings{}, line_width)
        .set_conic_geometry(distance, angle, x, y);
    {
        const ConicGeometry& g = conic_geometry();
        // The column lies distance x tan(angle) from the centre: none at angle 0, about 176 pixels
        // at 10 degrees and a distance of 1000 pixels. Whether it falls on the frame is passed on
        // to the search for the lowest and highest 2-theta.
        const double p = g.centre_x + g.distance * MTH_TAND_DBL(angle);
        integrate_frame_extent(g.centre_x, g.centre_y, g.distance, g.angles, lambda,
                               static_cast<float>(ncols - 1), static_cast<float>(nrows - 1),
                               p >= 0.0 && p < nrows, g_module.shown.lowest,
                               g_module.shown.highest);
    }

    std::array<float, kStandardMaxLines> d{};
    std::array<float, kStandardMaxLines> intensity{};
    // In: the room in the arrays. After the read it is the number of lines found, and the spans
    // below are cut to it.
    std::int32_t count = kStandardMaxLines;
    const std::string name(text_trim(file));
    if (const StatusCode st = CALIBRATE_READ_STANDARD(file, default_spec, count, d, intensity); st != 0) {
        // The file named, and what is wrong with it.
        CMD_SET_ERROR(std::string(kFileError) +
                      err_file_detail(name, st, kPendingDetailLength - kFileError.size()));
        return cursor_track_end(-1);
    }
    // Only rings that meet the minimum intensity and lie within the frame's extent are of use
    // here. With none left there is nothing to draw or to fit, and the command fails naming the
    // file.
    const StandardRings rings = calibrate_select_rings(
        std::span<const float>(d.data(), static_cast<std::size_t>(count)),
        std::span<const float>(intensity.data(), static_cast<std::size_t>(count)), lambda,
        min_intensity, g_module.shown.lowest, g_module.shown.highest, angle);
    g_module.shown.rings = rings;
    if (rings.count == 0) {
        CMD_SET_ERROR(std::string(kFileError) +
                      file_name_said(name, " - no standard lines", kPendingDetailLength - kFileError.size()));
        return cursor_track_end(-1);
    }

    // The fit reads the pixels of the frame itself, so it runs only where the header's zoom factor
    // is 1. Otherwise it is passed over without a message and the rings are shown at the geometry
    // given.
    if (auto_mode != 0 && zoom[2] == 1.0F) {
        conic_geometry().swing = std::fabs(angle);
        // Set before the fit runs, so it tells that a fit was tried, not that it succeeded.
        // CALIBRATE_CMD sees it only after a success, as a failed fit returns from here.
        g_module.shown.fitted = true;
        V_PUSH();
        const StatusCode fitted = CALIBRATE_FIT(
            std::span<const float>(rings.two_theta.data(), static_cast<std::size_t>(rings.count)),
            rings.ellipses, rings.count, distance, angle, x, y,
            std::span<const std::int32_t>(FrameImage), header, delta_angle, delta_distance, delta_xy,
            std::span<const float>(rings.intensity.data(), static_cast<std::size_t>(rings.count)),
            std::span<const float>(rings.other_two_theta.data(), static_cast<std::size_t>(rings.others)),
            [&rings, min_intensity](float beyond, const CalibrateOrderFixed& fixes) {
                return calibrate_more_rings(rings, min_intensity, beyond, fixes);
            });
        V_POP();
        // A failed fit has shown its message and left the frame as it was:
        // the command fails with it (in menu mode quietly).
        if (fitted != 0) return cursor_track_end(command_mode != 0 ? fitted : kInterruptedByUser);
        // The refined distance and centre keep their own resolution; only
        // the angle, which the fit does not change, goes to its step grid.
        delta_angle = std::max(delta_angle, 0.0001F);
        angle = INTEGRATE_SNAP_TO_STEP(angle, -180.0F, 180.0F, delta_angle);
    }

    RingDisplay rings_display(stage, nrows, zoom, angles, rings, line_width);
    const CursorViewport vp = stage.vp;
    std::int32_t px = kReference, py = kReference;
    // Without interaction the user's pointer is left where it is.
    auto place_pointer = [&] {
        if (asks) EV_SET_POINTER(vp.x + px, vp.y + py);
    };
    bool centre_mode = false;
    std::string_view message = kFirstMessage;
    // The text is remembered even when it is not shown, so that the print key's branch can put the
    // message of the current mode back.
    auto show_message = [&](std::string_view text) {
        message = text;
        if (asks) CMD_SHOW_MESSAGE(message);
    };
    place_pointer();
    show_message(kFirstMessage);

    // Built after the fit, so the pointer moves, and a restore returns to, the refined geometry.
    Working w{distance, angle, x, y, distance, angle, x, y};
    bool fresh = true;
    // One update: the geometry from the pointer's offset, the rings redrawn, the numbers in the
    // panel. A non-zero status ends the loop below.
    auto pass = [&]() -> StatusCode {
        apply_offset(w, centre_mode, px - kReference, py - kReference, delta_distance,
                     delta_angle, delta_xy);
        rings_display.draw(w.d, w.a, w.px, w.py);
        return cursor_panel_reals(fresh, stage.line,
                                  {{"Lambda  ", lambda},
                                   {"Distance", w.d},
                                   {"Angle   ", w.a},
                                   {"X-center", w.px},
                                   {"Y-center", w.py}});
    };
    // Puts the pointer back at its reference and redraws. With an offset of zero this shows the
    // values at the start of the current mode, so changes accepted by an earlier switch of modes
    // are kept.
    auto restore = [&] {
        px = py = kReference;
        place_pointer();
        return pass();
    };

    // Drawn once before any event is read; without interaction this is the whole display, since
    // the loop is then not entered.
    status = pass();
    bool done = !asks;
    while (status == 0 && !done) {
        std::int32_t type = 0, code = 0, ex = vp.x + px, ey = vp.y + py, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // An interrupt is handled like a button release. Bit 0 of the code ends the display; any
        // other code restores.
        const bool as_button = type == kEventButtonUp || CMD_CHECK_INTERRUPT() != 0;
        if (as_button) {
            if ((code & 1) != 0)
                done = true;
            else
                status = restore();
        } else if (type == kEventMouseMove) {
            px = ex - vp.x;
            py = ey - vp.y;
            // The pause limits redrawing to about ten times a second, and the flush drops the
            // events that gathered meanwhile, so the rings do not lag behind a fast mouse.
            TIME_SLEEP(0.1F);
            EV_FLUSH();
            status = pass();
        } else if (type == kEventKey && (code == 'C' || code == 'c')) {
            // The values reached become the new base before the mode changes. The restore that
            // follows zeroes the offset, and without this step it would throw them away.
            if (centre_mode) {
                w.x = w.px;
                w.y = w.py;
            } else {
                w.angle = w.a;
                w.distance = w.d;
            }
            centre_mode = !centre_mode;
            show_message(centre_mode ? kCentreMessage : kDetectorMessage);
            status = restore();
        } else if (type == kEventKey && code == kKeyPrint) {
            // Releases the pointer and confines it to the viewport again, then puts pointer and
            // message back. The geometry and the rings are not touched.
            EV_CLIP_POINTER(0, 0, 0, 0, 0);
            EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
            place_pointer();
            show_message(message);
        }
    }
    if (status != 0) return cursor_track_end(status);
    EV_FLUSH();
    if (delay > 0.0F) TIME_SLEEP(delay);
    if (no_erase == 0) rings_display.erase();
    // The result includes the pointer's offset at the moment of quitting. An error returns above
    // this point, so the moves made with the pointer do not reach the caller then.
    distance = w.d;
    angle = w.a;
    x = w.px;
    y = w.py;
    return cursor_track_end(0);
}

// ---- The verb --------------------------------------------------------------------------

StatusCode CALIBRATE_CMD(std::int32_t& command_mode) {
    ParamTable<kCalibrateEntries>& t = calibrate_params();
    // Menu mode does not ask for the delay and the no-erase entry, so values from an earlier
    // command line would still apply. They are therefore set back on each run, as text and as
    // number alike.
    t.values[10].set("0.0");
    t.numbers[10] = 0.0F;
    t.values[11].set("N");
    t.numbers[11] = 0.0F;

    StatusCode status = integrate_need_frame();
    if (status != 0) return status;
    std::int32_t nrows = 0;
    status = fra_get_int(FrameHeader, kHdrNrows, nrows);
    if (status != 0) return status;
    INTEGRATE_LOAD_ACTIVE_AREA();
    // The centre must lie on the frame: with 512 rows x and y may go up to 511.
    t.maxima[6] = t.maxima[7] = static_cast<float>(nrows - 1);

    std::array<float, 4> angles{};
    std::array<float, 2> centre{};
    std::array<float, 1> header_distance{};
    if ((status = get_reals(FrameHeader, kHdrAngles, angles)) != 0) return status;
    // Brings the header's angle into the entry's range: 350 degrees becomes -10. The same folded
    // value is subtracted when the result is stored, so the difference does not contain a full
    // turn.
    if (angles[0] > 180.0F) angles[0] -= 360.0F;
    if ((status = get_reals(FrameHeader, kHdrCenter, centre)) != 0) return status;
    if ((status = get_reals(FrameHeader, kHdrDistanc, header_distance)) != 0) return status;
    std::array<float, 6> detpar{};
    // A header without DETPAR counts as having no corrections. Its first four values are the
    // differences of x, y, distance and angle; the last two are carried through unchanged.
    const bool has_detpar = get_reals(FrameHeader, kHdrDetpar, detpar) == 0;
    if (!has_detpar) detpar.fill(0.0F);
    // The distance with 3 decimals, so that a calibrated distance starts the
    // next run at the 0.001 cm the fit gives.
    struct Start {
        std::size_t entry;
        float value;
        int decimals;
    };
    // Each start is the header's item plus its stored correction, so a second run begins where the
    // last calibration ended.
    const std::array<Start, 4> starts = {{
        {2, header_distance[0] + detpar[2], 3},
        {4, angles[0] + detpar[3], 2},
        {6, centre[0] + detpar[0], 2},
        {7, centre[1] + detpar[1], 2},
    }};
    for (const auto& [k, value, decimals] : starts) {
        t.values[k].set(left_fixed(value, 10, decimals));
        // The number is read back from the rounded text, so that it agrees with what the form
        // shows: 6.12345 cm is used as 6.123.
        t.numbers[k] = param_initial_number(t.values[k].view());
    }

    // A command line may set the whole table; the form of menu mode shows the first ten entries.
    const std::size_t n = command_mode != 0 ? kCalibrateEntries : 10;
    const std::string pattern = standards_pattern();
    CMD_FRAME_PATTERN(pattern);
    CMD_SET_DIALOG_TITLE("CALIBRATE");
    const ParamLayout layout{kLayoutRows, kLayoutStyles, kLayoutWidths, {}};
    ParamBlock block = param_block_part(t.block_with_whole_names(), 0, n);
    CMD_GET_PARAMS_FORM(command_mode, block, layout, kFormWidth, CALIBRATE_LIST_STANDARDS,
                        status);
    if (status != 0) return status;

    STR_LEFT_JUSTIFY(t.values[0].span());
    const FileNameText file(text_trim(param_text(t, 0)));
    float distance = t.numbers[2];
    float angle = t.numbers[4];
    float x = t.numbers[6];
    float y = t.numbers[7];
    const float delta_distance = t.numbers[3];
    const float delta_xy = t.numbers[8];
    const std::int32_t auto_mode = conic_nint(t.numbers[9]) != 0 ? 1 : 0;
    const float delay = t.numbers[10];
    const std::int32_t no_erase = conic_nint(t.numbers[11]);
    // Menu mode is always interactive. A command is so only if no file was given on it; otherwise
    // it draws, fits if asked and returns by itself.
    const std::int32_t interactive = command_mode == 0 || t.given[0] == 0 ? 1 : 0;

    WIN_SELECT(std::clamp(display_state().current_slot, 1, kDisplaySlots), status);
    if (status != 0) return status;
    status = CALIBRATE_INTERACTIVE(command_mode, file.view(), t.numbers[1], distance,
                                   delta_distance, angle, t.numbers[5], x, y, delta_xy,
                                   FrameHeader, interactive, auto_mode, pattern, 1, no_erase,
                                   delay);
    if (status != 0) return status;

    // The calibration as differences from the header's own items.
    const std::array<float, 6> result = {x - centre[0],         y - centre[1],
                                         distance - header_distance[0], angle - angles[0],
                                         detpar[4],             detpar[5]};
    HDR_PUT_NUM(FrameHeader, kHdrDetpar, std::span<const float>(result), status);
    if (status != 0) return status;
    FixedText<kTypeChars> type;
    // A separate status, so that a header without a readable TYPE does not fail the command.
    StatusCode type_status = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, type_status);
    std::string text = type_status == 0 ? std::string(text_trim(type.view())) : std::string();
    // TYPE keeps its 80 characters: the marker only when it fits.
    if (text.size() + kCalibrated.size() <= kTypeChars) {
        text += kCalibrated;
        HDR_PUT_TEXT(FrameHeader, kHdrType, text, 0, status);
        if (status != 0) return status;
    }

    // The instrument configuration, in menu mode with the service name set.
    SystemConfig& cfg = system_config();
    const float size = static_cast<float>(cfg.frame_size);
    // The configuration holds the beam in pixels of its own frame size, with rows counted from the
    // top. With a size of 512 and a frame of 1024 rows, x = 500 gives 250, and y = 523 gives 512 x
    // (1023 - 523) / 1024 = 250.
    const float xs = size * x / static_cast<float>(nrows);
    const float yr = size * (static_cast<float>(nrows - 1) - y) / static_cast<float>(nrows);
    // A change counts from half a step of the pointer: with the default steps, beyond 0.25 pixel
    // or 0.025 cm.
    const bool x_moved = std::fabs(cfg.beam_x - xs) > delta_xy / 2.0F;
    const bool y_moved = std::fabs(cfg.beam_y - yr) > delta_xy / 2.0F;
    const bool d_moved = std::fabs(cfg.distance_cm - distance) > delta_distance / 2.0F;
    const bool moved = x_moved || y_moved || d_moved;
    const bool service = command_mode == 0 && integrate_service_defined();
    if (moved && service) {
        StatusCode answer = 0;
        calibrate_services().ask_yes_no(
            "Update configuration with new distance and beam center?", answer);
        // Only a yes changes the configuration, all three values together, and leaves a record in
        // the audit log.
        if (answer == 0) {
            cfg.distance_cm = distance;
            cfg.beam_x = xs;
            cfg.beam_y = yr;
            FixedText<80> record("Calibrate: New detector parms:" + cursor_f(xs, 8, 2) +
                                 cursor_f(size - 1.0F - yr, 8, 2) +
                                 cursor_f(distance, 11, 2));
            STR_SQUEEZE_BLANKS(record.span());
            calibrate_services().audit_log(text_trim(record.view()));
        }
    }
    // Where the configuration is not offered the new values, the user is
    // told what differs and that later frames keep the configured values.
    std::vector<std::string> differs;
    if (moved && !service) {
        // The conversion above, backwards, so that both centres are told in this frame's pixels:
        // 250 at a size of 512 is 500 on 1024 rows. A configured size of zero is taken as scale 1
        // to avoid dividing by it.
        const float scale = size > 0.0F ? static_cast<float>(nrows) / size : 1.0F;
        const float cfg_x = cfg.beam_x * scale;
        const float cfg_y = static_cast<float>(nrows - 1) - cfg.beam_y * scale;
        if (d_moved)
            differs.push_back("distance " + left_fixed(distance, 10, 3) + " cm (configured " +
                              left_fixed(cfg.distance_cm, 10, 3) + " cm)");
        if (x_moved || y_moved)
            differs.push_back("beam centre " + left_fixed(x, 10, 2) + ", " + left_fixed(y, 10, 2) +
                              " (configured " + left_fixed(cfg_x, 10, 2) + ", " + left_fixed(cfg_y, 10, 2) + ")");
    }

    const CalibrateUncertainty& known = calibrate_fit_uncertainty();
    // The uncertainty comes from the fit's own record, so it is reported only if this run made a
    // fit and the fit could state one.
    const bool weighed = g_module.shown.fitted && known.known;
    // The fit's uncertainty: "centre 0.012 px, distance 0.008 %", each value
    // after sign ("+-" on the status line).
    const auto errors = [&known](std::string_view sign) {
        // A fit that kept the centre fixed has no error to give for it and says so instead of
        // showing a zero.
        return (known.centre ? "centre " + std::string(sign) + left_fixed(static_cast<float>(known.centre_px), 10, 3) +
                                   " px, "
                             : std::string("centre not refined, ")) +
               "distance " + std::string(sign) + left_fixed(static_cast<float>(known.distance_percent), 10, 3) +
               " %";
    };
    const std::string uncertainty = weighed ? errors("") : std::string();
    // A result that rests on one small ring says so; where the selection
    // held that ring alone, with what takes more rings (instead of the
    // warning of an uncertain result on the status line).
    const bool small_ring = weighed && known.small_ring();
    const bool one_selected = small_ring && g_module.shown.rings.count == 1;
    const std::string more_rings = one_selected ? calibrate_more_rings(g_module.shown.rings, t.numbers[1]) : std::string();
    if (LOG_ACTIVE()) {
        cursor_log_start("!> CALIBRATE Statistics:  ");
        cursor_log_line("!> Calibration file:   ", std::string(text_trim(file.view())));
        cursor_log_line("!> Detector distance:  ", cursor_f(distance, 10, 3));
        cursor_log_line("!> Detector angle:     ", cursor_f(angle, 10, 3));
        cursor_log_line("!> Detector center:    ", cursor_f(x, 10, 3) + cursor_f(y, 10, 3));
        if (weighed) {
            cursor_log_line("!> Uncertainty:        ", uncertainty);
            if (known.uncertain())
                cursor_log_line("!> WARNING:            ", std::string(kUncertain));
            // The log carries both warnings if both apply. The advice on how to get more rings
            // follows only where a single ring was selected; with several selected it would not
            // fit the case.
            if (small_ring) {
                cursor_log_line("!> WARNING:            ",
                                calibrate_one_ring_said(known.ring_d, known.ring_px) +
                                    ": too small a ring to give the distance better than " +
                                    left_fixed(static_cast<float>(known.ring_floor_percent()), 10, 2) + " %");
                if (one_selected) cursor_log_line("!>                     ", more_rings);
            }
        }
        if (g_module.shown.fitted && !calibrate_fit_orders().empty())
            cursor_log_line("!> Ring orders:        ", calibrate_fit_orders());
        // What the fit measured, per ring and for the slice's lines.
        if (g_module.shown.fitted)
            for (const CalibrateRingReport& r : calibrate_fit_report()) {
                const std::string used = cursor_i(r.used, 3) + " used; left out" + cursor_i(r.no_peak, 3) +
                                         " no peak," + cursor_i(r.faint, 3) + " faint," +
                                         cursor_i(r.off_ring, 3) + " off the ring";
                if (r.slice)
                    cursor_log_line("!> Slice lines:        ", used);
                else
                    cursor_log_line("!> Ring sectors:       ", cursor_f(r.two_theta, 7, 3) + " deg:" + used +
                                                                     (r.left_out ? "; ring left out" : ""));
            }
        for (const std::string& d : differs) cursor_log_line("!> Not configured:     ", d);
        if (!differs.empty()) {
            cursor_log_line("!>                     ", std::string(kKeepConfigured));
            cursor_log_line("!>                     ", std::string(kServiceTakesOver));
        }
    }
    // The user sees how well the fit went on the status line, whole within
    // its 80 columns: "centre +-0.012 px, distance +-0.008 %", a result known
    // worse than its tolerance with a warning first.
    if (one_selected) {
        // "WARNING: one ring of 10.0 px: centre +-0.031 px, distance +-0.304 %;
        // /MININT=43", the minimum left to the log where the line cannot hold it.
        std::string notice = "WARNING: one ring of " + left_fixed(static_cast<float>(known.ring_px), 10, 1) +
                             " px: " + errors("+-");
        // The advice up to its first blank, or all of it if it has none. It is added only if the
        // line stays within 80 columns: the example above has 67 characters, and "; /MININT=43"
        // brings it to 79.
        const std::string minimum = more_rings.substr(0, more_rings.find(' '));
        if (minimum.starts_with("/MININT=") && notice.size() + 2 + minimum.size() <= kNoticeColumns)
            notice += "; " + minimum;
        CMD_SHOW_NOTICE(notice);
    } else if (weighed) {
        CMD_SHOW_NOTICE((known.uncertain() ? "WARNING: " + std::string(kUncertainShort) : calibrate_fit_summary()) +
                        ": " + errors("+-"));
    }
    // The box waits for the user, so it is shown only in menu mode; a command leaves the
    // differences to the log.
    if (!differs.empty() && command_mode == 0) {
        std::string text = "The calibration differs from the configured geometry:";
        for (const std::string& d : differs) text += "\n  " + d;
        text += "\n" + std::string(kKeepConfigured) + " " + std::string(kServiceTakesOver);
        calibrate_services().tell(text);
    }
    // Reached only when the whole command succeeded. The table is recorded as entered, all twelve
    // entries; the refined geometry is not written back into it.
    cmd_record_command_whole("CALIBRATE", static_cast<std::int32_t>(kCalibrateEntries), t.names,
                             t.values, t.whole, t.flags);
    return 0;
}

}  // namespace drav
