/*
 * Runs a cross-hair over the displayed frame and works out counts, beam offset, 2-theta and
 * d-spacing for the pixel under it. CURSORS_PIXEL reads the parameters, picks the tracker by frame
 * type, stores the final position back and writes the log and script record. The tracker repeats
 * one pass, cross-hair then panel, as the pointer moves, and opens the dump window on request.
 * Results travel in g_pixel, where -9999 in dump[0] or hkl[0] means that part was not filled.
 * Drawing is XOR, so a cross-hair goes away only when drawn again in the same place.
 */
#include "display/display_calls.h"
#include "display/frame_positions.h"
#include "display/cursor_pixel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "settings/system_config.h"
#include "frames/conic_geometry.h"
#include "display/cursor_circle_vector.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "frames/beam_geometry.h"
#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/mth.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Outlives the command, so cursors_pixel_results still gives the last run's values afterwards.
CursorsPixelResults g_pixel;

constexpr std::string_view kMoveMessage =
    "Move crosshair w/ mouse; ENTER or L button=quit; ESC or other button=dump pixels; "
    "CTRL-P=print screen";
constexpr std::string_view kDumpLogMessage =
    "ENTER or L-button=write to log file; CTRL-P=print screen; other=continue";
constexpr std::string_view kDumpMessage = "Press mouse or key to continue ...";
constexpr double kDeg = M_PI / 180.0;
constexpr std::int32_t kCrossHalf = 512;
// What the dump window may save of the screen it covers.
constexpr std::int32_t kDumpSaveBytes = 8388608;

// Gives V_CROSS the four-reference form that V_RUBBER_BAND is handed as its drawing routine.
void cross_proc(std::int32_t& x, std::int32_t& y, std::int32_t& hx, std::int32_t& hy) {
    V_CROSS(x, y, hx, hy);
}

// The cursors' frame values, DISTANC (which must be present), and the beam
// centre and distance carried into the frame's coordinates.
StatusCode read_pixel_frame(HeaderIn header, CursorFrame& f) {
    StatusCode status = cursor_read_frame(header, f);
    if (status != 0) return status;
    // Read for its status only: a header without the entry ends the cursor here, while the
    // geometry uses f.gdistance.
    std::array<float, 1> distance_cm{};
    HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance_cm), status);
    if (status != 0) return status;
    std::array<float, 2> centre{f.gx, f.gy};
    ZOOM_TRANSFORM(centre, f.gdistance, f.zoom, f.nrows);
    f.gx = centre[0];
    f.gy = centre[1];
    return 0;
}

// (x, y) through the spatial correction unless the frame is unwarped.
void unwarp(bool unwarped, std::int32_t ncols, std::span<const float, 3> zoom, float x, float y,
            float& ux, float& uy) {
    // The input is the answer for an unwarped frame. Otherwise the correction works on these
    // values, and its status is dropped, so callers cannot see a failure.
    ux = x;
    uy = y;
    if (unwarped) return;
    StatusCode ignored = 0;
    display_map_point_seam(x, y, ncols, zoom, ux, uy, ignored);
}

std::string i4(std::int64_t v) { return readout_integer(v, 4); }

}  // namespace

std::int32_t cursor_pixel_under(double d, double m, std::int32_t origin, std::int32_t length,
                                std::int32_t side) {
    // Inverse of the placement in CURSORS_PIXEL_TRACK. At m = 4 and origin 100, display pixel 6
    // gives 1.5 + 100 - 0.375 = 101.125, so pixel 101; display pixels 4 to 7 all round to it. A
    // side of 1 also goes this way, since the spread below divides by side - 1.
    if (m >= 1.0 || side <= 1) return conic_nint(d / m + origin - (m - 1.0) / (2.0 * m));
    // Each display pixel stands for 1/m pixels: the first and the last display
    // pixel take the region's edges and those between spread evenly, always
    // onto a pixel of their own block.
    const std::int64_t shown = std::clamp<std::int64_t>(std::llround(side / m), 1,
                                                        std::max(length - origin, 1));
    // With m = 0.25, side 512, origin 0 and length 2048, shown is 2048: d = 0 gives 0, d = 1 gives
    // 4 and d = 511 gives 2047. The upper limit of shown keeps the result inside the frame, and
    // its floor of 1 keeps the clamp's bounds in order.
    return origin + conic_nint(d * static_cast<double>(shown - 1) / (side - 1));
}

namespace {

// The I4 row of a dump, each value followed by a blank when spaced.
std::string dump_row(std::span<const std::int32_t, kPixelDumpCount> dump, std::size_t row,
                     bool spaced) {
    std::string text;
    for (std::size_t c = 0; c < static_cast<std::size_t>(kPixelDumpSide); ++c) {
        text += i4(dump[row * kPixelDumpSide + c]);
        if (spaced) text += ' ';
    }
    return text;
}

// Handed to cursor_begin as a callback; the text it fills later decides between the pole-figure
// tracker and the ordinary one.
StatusCode read_type(FixedText<80>& type) {
    StatusCode s = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, s);
    return s;
}

}  // namespace

// The row order is a contract: CURSORS_PIXEL reads numbers 0, 1 and 2 as X, Y and /DUMP and stores
// the final position into rows 0 and 1. A row put in front of these shifts all of them.
CursorsPixelParams::CursorsPixelParams() {
    param_table_fill(
        table, std::array<ParamRow, 5>{{
                   {"$1", "Pixel X", "Enter X of pixel position (0 to frame size-1)", "256",
                    kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"$2", "Pixel Y", "Enter Y of pixel position (0 to frame size-1)", "256",
                    kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"/DUMP", "Display pixel dump (Y/N) ?",
                    "Enter Y to display pixel & surrounding pixels; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
                   {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.05",
                    kParamReal, kParamRequired, 0.0F, 60.0F},
                   {"/NOERASE", "No-erase (Y/N) ?",
                    "Enter Y to suppress erasure of box on exit; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

// Built at the first call, so it does not depend on the order of static initialisation between
// source files.
CursorsPixelParams& cursors_pixel_params() {
    static CursorsPixelParams params;
    return params;
}
CursorsPixelResults& cursors_pixel_results() { return g_pixel; }

void cursors_pixel_reset() {
    cursors_pixel_params() = CursorsPixelParams{};
    g_pixel = CursorsPixelResults{};
}

// ---- Tracking -------------------------------------------------------------------------

StatusCode CURSORS_PIXEL_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                               std::span<const std::int32_t> image, HeaderIn header,
                               CursorsPixelResults& res, std::int32_t interactive,
                               std::int32_t line_weight, std::int32_t no_erase, float delay) {
    const bool asks = interactive != 0;
    const bool dump_flag = (command_mode & kPixelDumpFlag) != 0;
    CursorStage stage;
    StatusCode status = cursor_stage(asks, stage);
    // Every return of the tracker goes through here. It captures status by reference, so the value
    // at the moment of the call is the one passed on.
    auto finish = [&] { return cursor_track_end(status, asks); };
    if (status != 0) return finish();
    CursorFrame f;
    status = read_pixel_frame(header, f);
    if (status != 0) return finish();
    const CursorViewport vp = stage.vp;
    const std::int32_t vw = stage.vw, vh = stage.vh, lh = stage.line;
    std::int32_t cw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", cw, th, td);
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(stage.slot - 1)];
    // The floor keeps the divisions by m below, and in cursor_pixel_under, away from zero.
    const double m = std::max(static_cast<double>(shown.magnification), 1e-6);
    const double x0 = shown.origin_column, y0 = shown.origin_row;
    // Shift from a pixel to the middle of its displayed block, in frame pixels. At m = 3 it is
    // 1/3, one display pixel into a block of three; at m = 1 it is 0.
    const double half = (m - 1.0) / (2.0 * m);
    const FraImageSet set =
        fra_image_set(std::as_bytes(image), f.nrows, f.ncols, f.npixelb, f.noverfl);
    // The middle of the displayed pixel.
    std::int32_t xd = conic_nint((x - x0 + half) * m);
    // y counts from the bottom row, the display from the top. With 512 rows, y = 10 is row 501; at
    // m = 3 and origin 0 that gives 501.333 * 3 = 1504, the middle of display rows 1503 to 1505.
    std::int32_t yd = conic_nint((static_cast<double>(f.nrows) - y - 1 - y0 + half) * m);

    // Puts the pointer on the cross-hair so that the two agree before the next event. A scripted
    // run leaves the pointer alone.
    auto show_move = [&] {
        if (!asks) return;
        EV_SET_POINTER(vp.x + xd, vp.y + yd);
        CMD_SHOW_MESSAGE(kMoveMessage);
    };
    show_move();

    std::int32_t first = 1;
    bool fresh = true;
    double fxr = 0.0, fyr = 0.0;
    std::int32_t fx = 0, fy = 0;
    // The pixel as given (rows from the top), until the pointer moves: a
    // shrunken display cannot place the cross-hair on every pixel.
    const std::int32_t typed_x = x, typed_y = f.nrows - 1 - y;
    // At m = 0.25 on a 2048-pixel frame shown in 512, typed pixel 101 lands on display pixel 25,
    // which reads back as 100. While this is set the typed pixel is used instead; the first
    // pointer move clears it.
    bool typed = true;
    // The cross-hair, then the panel for the pixel under it.
    auto pass = [&]() -> bool {
        V_SET_LINE_STYLE(-1, line_weight);
        // Copies are handed over, so xd and yd remain the position at which cross_again must draw.
        std::int32_t a = xd, b = yd, c = kCrossHalf, d = kCrossHalf;
        V_RUBBER_BAND(first, a, b, c, d, cross_proc);
        first = 0;
        V_SET_LINE_STYLE(-1, 1);
        status = cursor_panel_open(fresh);
        if (status != 0) return false;
        // The pixel under the cross-hair, whose own position the geometry
        // takes: number, counts and angles name the same pixel.
        fx = typed ? typed_x : cursor_pixel_under(xd, m, shown.origin_column, f.ncols, vw);
        fy = typed ? typed_y : cursor_pixel_under(yd, m, shown.origin_row, f.nrows, vh);
        fxr = fx;
        fyr = fy;
        float ux = 0.0F, uy = 0.0F;
        unwarp(f.unwarped, f.ncols, f.zoom, static_cast<float>(fxr), static_cast<float>(fyr), ux, uy);
        // Rows grow downward, hence the reversed order for dy: with the beam at row 256, a point
        // at row 200 has dy = 56, above the centre.
        res.dx = ux - f.gx;
        res.dy = f.gy - uy;
        std::array<float, 3> v{};
        GEO_PIXEL_TO_VECTOR(res.dx, res.dy, f.gdistance, f.angles, f.glambda, f.detector, v);
        const double length = std::sqrt(static_cast<double>(v[0]) * v[0] +
                                        static_cast<double>(v[1]) * v[1] +
                                        static_cast<double>(v[2]) * v[2]);
        // Bragg's law with the vector's length as 1/d: sin(theta) is half the wavelength times the
        // length. For wavelength 1.5 and length 0.5 this is 0.375, so 2-theta is about 44.05
        // degrees and d is 2. The limit of 1 keeps asin from returning NaN.
        res.two_theta = static_cast<float>(
            2.0 * std::asin(std::min(1.0, 0.5 * f.glambda * length)) / kDeg);
        // A zero vector has no finite spacing; 0 is reported instead of dividing.
        res.d_spacing = length > 0.0 ? static_cast<float>(1.0 / length) : 0.0F;
        // A position off the frame reads as 0 counts; the test comes first so that FRA_GET_PIXEL
        // is not asked for a pixel outside the image.
        res.counts = fx >= 0 && fx < f.ncols && fy >= 0 && fy < f.nrows
                         ? frame_sample_value(FRA_GET_PIXEL(fx, fy, f.ncols, set), f.linear[0],
                                              f.linear[1])
                         : 0;
        const std::int32_t up = f.nrows - 1;
        READOUT_INT_PAIR("XY-Pixel", fx, up - fy, 0, 0);
        READOUT_INT("Counts  ", res.counts, 0, lh);
        READOUT_REAL("X-Unwarp", ux, 0, 2 * lh);
        READOUT_REAL("Y-Unwarp", static_cast<float>(up) - uy, 0, 3 * lh);
        READOUT_REAL("DX      ", res.dx, 0, 4 * lh);
        READOUT_REAL("DY      ", res.dy, 0, 5 * lh);
        READOUT_REAL("2-Theta ", res.two_theta, 0, 6 * lh);
        READOUT_REAL("Angstrms", res.d_spacing, 0, 7 * lh);
        // Without a matrix res.hkl is not touched, so the -9999 set by CURSORS_PIXEL survives and
        // the log leaves out the HKL line.
        if (f.hkl_on) {
            MTH_SQMAT_VEC_MUL(v, f.inverse, 3, res.hkl);
            READOUT_REAL("H       ", res.hkl[0], 0, 9 * lh);
            READOUT_REAL("K       ", res.hkl[1], 0, 10 * lh);
            READOUT_REAL("L       ", res.hkl[2], 0, 11 * lh);
        }
        V_POP();
        return true;
    };
    // Lifts the pointer's confinement and sets it to the viewport again; used after the
    // print-screen key.
    auto confine_again = [&] {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, vp.x, vp.y, vw, vh);
    };

    // The cross-hair (XOR) once more: away, or back.
    auto cross_again = [&] {
        // Weight, position and arm length must equal those used in pass, or the second XOR drawing
        // leaves pixels behind.
        V_SET_LINE_STYLE(-1, line_weight);
        V_CROSS(xd, yd, kCrossHalf, kCrossHalf);
        V_SET_LINE_STYLE(-1, 1);
    };
    // The dump window; false when the cursor is to end.  The window keeps
    // what it covers as colours, which the XOR pixels of the cross-hair over
    // the system colours are not: the cross-hair is taken away while the
    // window is open (the window hides it anyway) and drawn again after.
    auto pixel_dump = [&]() -> bool {
        cross_again();
        V_PUSH();
        V_SET_DRAW_MODE(0);
        StatusCode s = 0;
        // From here on each way out must pop the drawing state and draw the cross-hair back, as
        // this failure branch does.
        WIN_SELECT(kWinClient, s);
        if (s != 0) {
            V_POP();
            cross_again();
            status = s;
            return false;
        }
        pixel_dump_window(fx, fy, f.nrows, f.ncols, set, res.dump);
        res.dump_factor = pixel_dump_scale(res.dump, f.linear[0], f.linear[1]);
        const std::string title = "Pixel dump at " + i4(fx) + "," + i4(f.nrows - 1 - fy) +
                                  ".  Counts x " + readout_fixed(res.dump_factor, 7, 3);
        // The shared scratch buffer holds the covered screen until V_CLOSE gets the same span
        // back. Nothing may use the buffer while the window is open, and it must hold at least
        // kDumpSaveBytes.
        const std::span<std::uint8_t> save(reinterpret_cast<std::uint8_t*>(ScratchBuffer.data()),
                                           static_cast<std::size_t>(kDumpSaveBytes));
        // Each value takes four characters and a blank, so 17 columns need 86 character widths;
        // rows stand two lines apart, giving 35 lines.
        const std::int32_t window =
            V_OPEN(0, 0, (5 * kPixelDumpSide + 1) * cw, (2 * kPixelDumpSide + 1) * lh,
                   V_COLOR_WINBG(), title, save, kDumpSaveBytes);
        V_SET_COLOR(V_COLOR_WINFG());
        std::int32_t row_y = lh / 2;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kPixelDumpSide); ++i) {
            V_TEXT(0, row_y, dump_row(res.dump, i, true), -1, 1);
            // Row 8 and column 8 are the middle of 0 to 16. The column starts at character 40, and
            // the box leaves 2 display pixels around its four characters.
            if (i == 8) V_RECT(5 * cw * 8 - 2, row_y - 2, 4 * cw + 4, lh + 4);
            row_y += 2 * lh;
        }
        const bool log_wanted = LOG_ACTIVE();
        CMD_SHOW_MESSAGE(log_wanted ? kDumpLogMessage : kDumpMessage);
        float timeout = 0.0F;
        // Only a dump asked for by the flag takes the configured timeout. When it runs out, the
        // loop below treats it as the right button, which closes the window without logging.
        if (dump_flag) s = CONFIGURE_GET_TIMEOUT(timeout);
        if (s != 0) {
            status = s;
        } else {
            std::int32_t type = 0, code = 0, ex = 0, ey = 0, ignored = 0;
            for (;;) {
                EV_WAIT_EVENT(timeout, type, code, ex, ey, ignored);
                if (type == kEventTimeout) {
                    type = kEventButtonUp;
                    code = kButtonRight;
                }
                if (type == kEventKey || type == kEventButtonUp) break;
            }
            const bool write = (type == kEventKey && code == kKeyEnter) ||
                               (type == kEventButtonUp && code == kButtonLeft);
            // A scripted dump is logged once, by the command.
            if (write && asks && log_wanted) {
                CURSORS_PIXEL_LOG(header, fx, f.nrows - 1 - fy, res);
                CURSORS_PIXEL_DUMP_LOG(fx, f.nrows - 1 - fy, res.dump_factor, res.dump);
            }
            if (type == kEventKey && code == kKeyPrint && asks) confine_again();
        }
        StatusCode closed = 0;
        // The window must be closed before cross_again, so that the cross-hair is XORed onto the
        // restored frame. The closing status is kept apart, so an earlier error is still the one
        // returned.
        V_CLOSE(window, save, kDumpSaveBytes, closed);
        if (asks) CMD_SHOW_MESSAGE(kMoveMessage);
        V_POP();
        cross_again();
        return status == 0 && CMD_CHECK_INTERRUPT() == 0;
    };

    bool ok = pass();
    // Makes a scripted run end: with /DUMP the first turn acts as the right button and opens the
    // dump, the second as the left button and quits. Without /DUMP the first turn quits.
    bool event_since_pass = false;
    while (ok) {
        std::int32_t type = kEventButtonUp, code = 1;
        std::int32_t ex = vp.x + xd, ey = vp.y + yd, ignored = 0;
        if (!asks) {
            code = dump_flag && !event_since_pass ? kButtonRight : kButtonLeft;
        } else {
            EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
            if (type != kEventButtonUp && CMD_CHECK_INTERRUPT() != 0) type = kEventButtonUp;
        }
        event_since_pass = true;
        if (type == kEventButtonUp) {
            // Odd button codes quit and even ones open the dump, so the codes set for scripted
            // runs must keep that parity.
            if ((code & 1) != 0) break;
            if (!pixel_dump()) {
                ok = false;
                break;
            }
        } else if (type == kEventMouseMove) {
            xd = ex - vp.x;
            yd = ey - vp.y;
            typed = false;
            // The pause and the flush keep redrawing from falling behind a fast pointer.
            TIME_SLEEP(0.05F);
            EV_FLUSH();
            ok = pass();
            event_since_pass = false;
        } else if (type == kEventKey && code == kKeyPrint) {
            confine_again();
            show_move();
            ok = pass();
            event_since_pass = false;
        }
    }
    // A cursor ended by an error or interrupt leaves x and y as the caller gave them.
    if (!ok) return finish();
    if (delay > 0.0F) {
        // Pending drawing is sent out first, so that the cross-hair is visible during the delay.
        V_FLUSH();
        TIME_SLEEP(delay);
    }
    if (no_erase == 0) cross_again();
    x = conic_nint(fxr);
    y = f.nrows - conic_nint(fyr) - 1;
    return finish();
}

// Shares the tracker's signature so that CURSORS_PIXEL can call either through one pointer.
StatusCode CURSORS_PIXEL_POLE_TRACK(std::int32_t, std::int32_t&, std::int32_t&,
                                    std::span<const std::int32_t>, HeaderIn,
                                    CursorsPixelResults&, std::int32_t, std::int32_t,
                                    std::int32_t, float) {
    return kPoleFramesNotSupported;
}

// ---- Log blocks -----------------------------------------------------------------------

void CURSORS_PIXEL_LOG(HeaderIn header, std::int32_t x, std::int32_t y,
                       const CursorsPixelResults& res) {
    std::int32_t nrows = 0, ncols = 0;
    std::array<float, 3> zoom{};
    StatusCode ignored = 0;
    fra_get_int(header, kHdrNrows, nrows);
    fra_get_int(header, kHdrNcols, ncols);
    HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), ignored);
    FixedText<16> type;
    HDR_GET_TEXT(header, kHdrType, type.span(), 0, ignored);
    const bool unwarped = STR_COMPARE_NOCASE(type.view().substr(0, 8), "UNWARPED", 8) == 0;
    float ux = 0.0F, uy = 0.0F;
    // Worked out again from the header, since the results carry only the offsets from the beam.
    // The row is turned to count from the top here, and uy is turned back for printing.
    unwarp(unwarped, ncols, zoom, static_cast<float>(x), static_cast<float>(nrows - 1 - y), ux, uy);
    cursor_log_start("!> PIXEL Statistics:  ");
    cursor_log_line("!> Xraw, Yraw, Counts: ", cursor_i(x) + cursor_i(y) + cursor_i(res.counts));
    cursor_log_line("!> X, Y (Unwarped):    ",
                    cursor_f(ux, 10, 2) + cursor_f(static_cast<double>(nrows - 1) - uy, 10, 2));
    // Counted from the opposite edges: in 512 columns, x = 10 is written as 501.
    cursor_log_line("!> X, Y (PARVEN):      ",
                    cursor_i(std::int64_t{ncols} - x - 1) + cursor_i(std::int64_t{nrows} - y - 1));
    cursor_log_line("!> DX, DY:             ", cursor_f(res.dx, 10, 2) + cursor_f(res.dy, 10, 2));
    cursor_log_line("!> 2-Theta, Angstroms: ",
                    cursor_f(res.two_theta, 10, 3) + cursor_f(res.d_spacing, 10, 3));
    if (res.hkl[0] != -9999.0F)
        cursor_log_line("!> HKL:                ", cursor_f(res.hkl[0], 10, 2) +
                                                      cursor_f(res.hkl[1], 10, 2) +
                                                      cursor_f(res.hkl[2], 10, 2));
}

void CURSORS_PIXEL_POLE_LOG(HeaderIn, std::int32_t, std::int32_t, const CursorsPixelResults&) {}

void CURSORS_PIXEL_DUMP_LOG(std::int32_t x, std::int32_t y, float factor,
                            std::span<const std::int32_t, kPixelDumpCount> dump) {
    LOG_WRITE("!>", 0);
    const std::string heading = "!> Pixel dump at (" + i4(x) + "," + i4(y) + ")." + " Counts x " +
                                readout_fixed(factor, 7, 3) + ":";
    // Lines are cut at 132 characters. The rows below go without the blanks used in the window.
    LOG_WRITE(heading.substr(0, 132), 0);
    for (std::size_t r = 0; r < static_cast<std::size_t>(kPixelDumpSide); ++r)
        LOG_WRITE(("!> " + dump_row(dump, r, false)).substr(0, 132), 0);
}

// ---- The command ----------------------------------------------------------------------

StatusCode CURSORS_PIXEL(std::int32_t command_mode) {
    ParamTable<5>& t = cursors_pixel_params().table;
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts, {{0, FrameAxis::columns}, {1, FrameAxis::rows}});
    CursorRun run;
    FixedText<80> type;
    StatusCode status =
        cursor_begin(command_mode, t.block(), 3, 1, run, [&] { return read_type(type); });
    if (status != 0) return status;
    std::int32_t x = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    const bool dump_flag = conic_nint(t.numbers[2]) != 0;
    const bool pole = cursor_is_pole_figure(type.view());
    // Set before tracking, or a dump or indices left from an earlier run would be logged as this
    // one's.
    g_pixel.dump[0] = -9999;
    g_pixel.hkl[0] = -9999.0F;
    const auto track = pole ? CURSORS_PIXEL_POLE_TRACK : CURSORS_PIXEL_TRACK;
    // Adding acts as setting the bit only while command_mode does not already carry
    // kPixelDumpFlag.
    status = track(command_mode + (dump_flag ? kPixelDumpFlag : 0), x, y,
                   std::span<const std::int32_t>(FrameImage), FrameHeader, g_pixel,
                   run.interactive, run.weight, run.no_erase, run.delay);
    // Stored whatever the status, so the block and the recorded command hold the position the
    // tracker left.
    cursor_store(t.block(), 0, x);
    cursor_store(t.block(), 1, y);
    CMD_SHOW_MESSAGE(" ");
    const bool dumped = g_pixel.dump[0] != -9999;
    if (LOG_ACTIVE()) {
        if (pole) {
            CURSORS_PIXEL_POLE_LOG(FrameHeader, x, y, g_pixel);
        } else {
            CURSORS_PIXEL_LOG(FrameHeader, x, y, g_pixel);
            if (dumped && run.interactive == 0)
                CURSORS_PIXEL_DUMP_LOG(x, y, g_pixel.dump_factor, g_pixel.dump);
        }
    }
    if (LOG_SCRIPT_IS_ON()) {
        // A dump opened without /DUMP is named, so that a replay shows it.
        const std::string verb =
            std::string("CURSORS /PIXEL") + (dumped && !dump_flag ? " /DUMP  " : "        ");
        // Both endings of the verb are eight characters long, so its length does not depend on the
        // dump.
        CMD_RECORD_COMMAND(verb, 5, t.names, t.values, t.flags);
    }
    return status;
}

StatusCode CURSORS_PIXEL_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_pixel_params().table); }

StatusCode CURSORS_PIXEL_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_pixel_params().table); }

}  // namespace drav
