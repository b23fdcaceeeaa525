/*
 * Lays out the screen as a fixed set of areas, opens a viewport for each, and switches and
 * repaints what they show. Area geometry is worked out from the current font on every request, so
 * creation needs no stored rectangles. Creation fills the viewport table that selecting, clearing
 * and redrawing look up by window id. The mode switch and the redraw reach frames, plots and
 * panels through a replaceable table of services. Both depend on the recorded screen mode, and the
 * image colours are set aside while a plot mode uses the palette.
 */
#include "ui/screen_areas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "settings/param_colour.h"
#include "settings/system_config.h"
#include "display/display_state.h"
#include "frames/frame_image.h"
#include "settings/run_modes.h"
#include "support/str.h"
#include "support/fspec.h"
#include "support/rounding.h"
#include "ui/panels.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"

namespace drav {

namespace {

ScreenAreaTable g_areas;
ScreenServices g_services;
bool g_services_set = false;

// The image screen's colours as they were when a plot screen replaced it:
// the colour table and the palette stretched to the contrast in force.
struct ImageColours {
    std::array<std::uint8_t, kDisplayPaletteBytes> table{};
    std::array<std::uint8_t, kDisplayPaletteBytes> palette{};
    // True from leaving image mode until the return to it; the copies mean nothing while it is
    // false.
    bool kept = false;
};
ImageColours g_image_colours;

// The defaults are fetched once, on first use, so binding the seam anew has no effect until
// screen_areas_reset fetches them again.
ScreenServices& services() {
    if (!g_services_set) {
        g_services = screen_services_defaults_seam();
        g_services_set = true;
    }
    return g_services;
}

// Clamps instead of wrapping: an upper limit of INT32_MAX plus one stays INT32_MAX rather than
// turning negative.
std::int32_t saturate(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::int32_t text_width(TextIn text, std::int32_t* height = nullptr) {
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT(text, w, h, d);
    if (height != nullptr) *height = h;
    return w;
}

struct RunModes {
    std::int32_t command_mode = 0;
    std::int32_t no_goniometer = 0;
};

RunModes run_modes() {
    RunModes r;
    std::int32_t reserved = 0;
    MAIN_GET_RUN_MODES(r.command_mode, reserved, r.no_goniometer);
    return r;
}

// The frame width of the frame in memory (header item NCOLS); 0 when the
// item does not read.
std::int32_t frame_columns() { return screen_frame_columns_seam(); }

// Relies on ids 1 to 5 (the image and its quadrants) being consecutive; these and the two halves
// get colour 0, every other area the window background.
std::int32_t area_background(std::int32_t id) {
    return (id >= kWinImage && id <= kWinQuadUpperRight) || id == kWinImageLower ||
                   id == kWinImageUpper
               ? 0
               : V_COLOR_WINBG();
}

// Drops the status because 0 already covers both cases, an id out of range and an area not created
// yet.
std::int32_t area_viewport(std::int32_t id) {
    std::int32_t viewport = 0;
    StatusCode status = 0;
    WIN_VIEWPORT(id, viewport, status);
    return viewport;
}

// Write the configured graph colours into entries 1..7 of the display colour
// table: entry 1 the graph colour, 2 and 3 the overlay colour, 4 to 7 the
// match colour (plane 3 over plane 2 over plane 1).
void set_graph_plane_colours() {
    const SystemConfig& cfg = system_config();
    const std::int32_t colours[3] = {cfg.graph_colour, cfg.overlay_colour, cfg.match1_colour};
    for (std::int32_t entry = 1; entry <= 7; ++entry) {
        // The entry number is read as plane bits and the highest set bit wins: entry 3 (planes 1
        // and 2) gives the overlay colour, entry 5 (planes 1 and 3) the match colour. Entry 0 is
        // left alone.
        const std::int32_t plane = entry >= 4 ? 2 : (entry >= 2 ? 1 : 0);
        std::int32_t r = 0, g = 0, b = 0;
        CONFIGURE_SPLIT_RGB(colours[plane], r, g, b);
        V_SET_TABLE_RGB(r, g, b, entry, DisplayPalette);
    }
}

// The frame of the current display slot shown again (the frame memory is
// valid and a slot 1..5 is recorded).
void redisplay_frame(std::int32_t s) {
    DisplayState& ds = display_state();
    const std::size_t i = static_cast<std::size_t>(s - 1);
    const std::int32_t lo = ds.lower[i];
    const std::int32_t hi = ds.upper[i];
    // Saved here and put back after the display call, so that a redraw leaves the flag as it found
    // it.
    const std::int32_t invalid = frame_memory().frame_invalid;
    // Only the stored limit is changed; the display call still gets the true lo and hi, and the
    // stored limit is restored at the end.
    ds.upper[i] = saturate(static_cast<long long>(hi) + 1);  // makes the display rebuild

    // The frame in memory is the one the slot shows again.
    DisplaySlot shown = display_slots().slot[i];
    // Changes a local copy, so the slot table keeps its own size; the copy serves only to work out
    // the centre.
    shown.rows = shown.columns = frame_columns();
    const DisplayCentre c = display_slot_centre(shown, s);

    ScreenServices& sv = services();
    if (sv.log_scale_on() != 0)
        sv.display_frame_with_background(257, "$FRAME", s - 1, lo, hi, c.x, c.y, c.magnification,
                                         " ", "+n", 0.0F, 1);
    else
        sv.display_frame(257, "$FRAME", s - 1, lo, hi, c.x, c.y, c.magnification);
    frame_memory().frame_invalid = invalid;
    ds.upper[i] = hi;
}

}  // namespace

ScreenAreaTable& screen_area_table() { return g_areas; }
ScreenServices& screen_services() { return services(); }

void screen_areas_reset() {
    g_areas = ScreenAreaTable{};
    g_image_colours = ImageColours{};
    g_services = screen_services_defaults_seam();
    g_services_set = true;
}

void WIN_AREA_RECT(std::int32_t id, std::int32_t& x, std::int32_t& y, std::int32_t& w,
                   std::int32_t& h, StatusCode& status) {
    // Checked before anything is assigned, so a bad id leaves the caller's rectangle as it was.
    if (id < 0 || id >= kScreenAreas) {
        status = -2;
        return;
    }
    std::int32_t ch = 0;
    const std::int32_t cw = text_width("0", &ch);
    const std::int32_t w5 = text_width("-0000");
    const std::int32_t w7 = text_width("9999999");

    // Room for the 512-pixel image and 35 character cells beside it, but at least 790: a cell 9
    // wide gives 315 + 512 = 827, one 7 wide gives 757 and so 790.
    const std::int32_t W0 = std::max(35 * cw + 512, 790);
    std::int32_t H0 = 550;
    // With the big font the height follows the cell: for ch = 15 it is 39 * 15 = 585, or without a
    // goniometer the larger of 544 and 525.
    if (v_logical_flag("TEKO$BIGFONT"))
        H0 = run_modes().no_goniometer != 0 ? std::max(2 * ch + 514, 35 * ch) : 39 * ch;

    struct Rect {
        std::int32_t x, y, w, h;
    };
    Rect r{};
    switch (id) {
        case kWinClient: r = {0, 0, W0, H0}; break;
        case kWinImage: r = {0, 0, 512, 512}; break;
        case kWinQuadLowerLeft:
        case kWinQuadLowerRight:
        case kWinQuadUpperLeft:
        case kWinQuadUpperRight: {
            // Integer division picks the row, with y growing downwards: lower left (q = 0) gives x
            // 0, y 256; upper right (q = 3) gives x 256, y 0.
            const std::int32_t q = id - kWinQuadLowerLeft;
            r = {(q % 2) * 256, 256 * ((3 - q) / 2), 256, 256};
            break;
        }
        // Leaves a third of the strip's width free at the right edge: with w7 = 63 and W0 = 827, x
        // is 827 - 63 - 21 = 743.
        case kWinColourScale: r = {W0 - w7 - (w7 * 2 / 6), 4 * ch, w7, H0 - 6 * ch}; break;
        case kWinCommandLine: r = {0, H0 - 2 * ch - 1, W0, ch}; break;
        case kWinMessageLine: r = {0, H0 - ch - 1, W0, ch}; break;
        case kWinReadout: r = {w5 / 5 + 512, 13 * ch, 4 * w5, 14 * ch}; break;
        case kWinFrameInfo: r = {cw + 512, 0, W0 - cw - 512, 13 * ch}; break;
        case kWinModulePanel: r = {W0 - 13 * cw, 3 * ch, W0 - 12 * cw, H0 - ch}; break;
        case kWinStatusPanel: r = {w5 / 5 + 512, H0 - 11 * ch - 4, 5 * w5, 9 * ch + 1}; break;
        case kWinSidePanel: r = {w5 / 5 + 512, 13 * ch, 4 * w5, 256}; break;
        case kWinImageLower: r = {0, 256, 512, 256}; break;
        case kWinImageUpper: r = {0, 0, 512, 256}; break;
        default: break;
    }
    x = r.x;
    y = r.y;
    w = r.w;
    h = r.h;
    status = 0;
}

void WIN_CREATE_ALL(std::int32_t x, std::int32_t y, StatusCode& status) {
    std::int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    WIN_AREA_RECT(kWinClient, ax, ay, aw, ah, status);
    if (status != 0) {
        status = kBadWindowId;
        return;
    }
    // Centring uses the outer size, frame included. When the window is larger than the screen the
    // position stops at 0, so its top left corner stays visible.
    const long long outer_w = static_cast<long long>(aw) + V_FRAME_WIDTH();
    const long long outer_h = static_cast<long long>(ah) + V_FRAME_HEIGHT();
    if (x == -1) x = saturate(std::max<long long>(0, (V_SCREEN_WIDTH() - outer_w) / 2));
    if (y == -1) y = saturate(std::max<long long>(0, (V_SCREEN_HEIGHT() - outer_h) / 2));

    const FixedText<128> banner(kProgramBanner);
    const FixedText<1> untitled;
    // Id 0 has to come first because it makes the main window. Only this area takes the caller's
    // position; the others keep their client coordinates.
    for (std::int32_t id = 0; id < kScreenAreas; ++id) {
        std::int32_t X = 0, Y = 0, W = 0, H = 0;
        WIN_AREA_RECT(id, X, Y, W, H, status);
        if (status != 0) {
            status = kBadWindowId;
            return;
        }
        if (id == kWinClient) {
            X = x;
            Y = y;
        }
        const std::int32_t viewport =
            V_OPEN(X, Y, W, H, area_background(id),
                   id == kWinClient ? banner.view() : untitled.view(), {}, 0);
        // Areas opened before the failure stay open and recorded in the table.
        if (viewport <= 0) {
            status = kBadWindowId;
            return;
        }
        g_areas.viewport[static_cast<std::size_t>(id)] = viewport;
        StatusCode selected = 0;
        // Makes the client area the selected viewport again after each open, so the loop also ends
        // with it selected.
        WIN_SELECT(kWinClient, selected);
    }
    status = 0;
}

void WIN_CREATE_ALL(StatusCode& status) { WIN_CREATE_ALL(0, 0, status); }

void WIN_SELECT(std::int32_t id, StatusCode& status) {
    if (id < 0 || id >= kScreenAreas) {
        status = -1;
        return;
    }
    V_SELECT(g_areas.viewport[static_cast<std::size_t>(id)], status);
}

void WIN_VIEWPORT(std::int32_t id, std::int32_t& viewport, StatusCode& status) {
    if (id < 0 || id >= kScreenAreas) {
        viewport = 0;
        status = -1;
        return;
    }
    viewport = g_areas.viewport[static_cast<std::size_t>(id)];
    status = 0;
}

void WIN_CLEAR() {
    V_PUSH();
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_CLEAR_VIEWPORT(area_viewport(kWinMessageLine));
    V_POP();
}

void WIN_SET_SCREEN_MODE(std::int32_t mode) {
    // The stored mode is never negative, so a negative request always passes this test; that is
    // how -1 repeats mode 1.
    if (mode == g_areas.screen_mode) return;
    const long long m = std::llabs(static_cast<long long>(mode));
    // Copied only on leaving image mode. A change between the two plot modes must not overwrite
    // the copy, since the palette then holds graph colours in entries 1 to 7.
    if (g_areas.screen_mode == kScreenImage && m != kScreenImage) {
        g_image_colours.table = ColourLut;
        g_image_colours.palette = DisplayPalette;
        g_image_colours.kept = true;
    }
    g_areas.screen_mode = saturate(m);
    ScreenServices& sv = services();
    const std::int32_t command_mode = run_modes().command_mode;

    if (m == kScreenImage) {
        sv.clear_screen_data(command_mode, "SCREEN", 0, 0, 0);
        // Must come before the restore below, which replaces the palette this call would leave in
        // force.
        sv.apply_colours(1);
        // The palette the image was shown with comes back, unless the colour
        // table itself changed meanwhile (then its contrast is applied anew).
        if (g_image_colours.kept && g_image_colours.table == ColourLut) {
            DisplayPalette = g_image_colours.palette;
            V_LOAD_COLORS(DisplayPalette, 0, ncolors);
        }
        g_image_colours.kept = false;
        const DisplayState& ds = display_state();
        // With no slot recorded (0) the limits of slot 1 are used.
        const std::size_t i = static_cast<std::size_t>(std::clamp(ds.current_slot, 1, kDisplaySlots) - 1);
        const std::int32_t n = frame_columns();
        // Shows the whole frame about its middle at magnification 1: 512 columns give the centre
        // 256, 256.
        sv.display_frame(257, "$FRAME", 0, ds.lower[i], ds.upper[i], n / 2, n / 2, 1);
        return;
    }
    if (m != kScreenPeaks && m != kScreenPlots) return;

    if (mode > 0) sv.clear_screen_data(command_mode, "SCREEN", 0, 0, 0);
    V_PUSH();
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_CLEAR_VIEWPORT(area_viewport(kWinColourScale));
    V_POP();

    std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, background = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    // Asked only for the depth, which sets how many colours are loaded: depth 8 loads 256. The
    // clamp below keeps the shift within a 32-bit integer.
    V_INQUIRE(1, inuse, vx, vy, vw, vh, background, depth, fixed, title);
    set_graph_plane_colours();
    V_LOAD_COLORS(DisplayPalette, 0, 1 << std::clamp(depth, 0, 30));

    if (m == kScreenPeaks) sv.trace_load_file(1, "$DATA", 1, 0);
}

void WIN_GET_SCREEN_MODE(std::int32_t& mode) { mode = g_areas.screen_mode; }

StatusCode SCR_REDRAW(std::int32_t) {
    ScreenServices& sv = services();
    V_PUSH();
    // Areas cleared in every plane, whatever mask and mode were left set.
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
    // Area 0 covers the whole client area, so it must be cleared first; the later areas then lay
    // their own background over it. The two image halves are left out, as area 1 already covers
    // them.
    for (std::int32_t id = 0; id <= kWinSidePanel; ++id) {
        const std::int32_t viewport = area_viewport(id);
        // Selecting viewport 0 would reach viewport 1, so areas not created are passed over.
        if (viewport == 0) continue;
        V_SET_BACKGROUND(area_background(id));
        V_CLEAR_VIEWPORT(viewport);
    }

    const RunModes modes = run_modes();
    if (g_areas.screen_mode == kScreenImage) {
        DisplayState& ds = display_state();
        const std::int32_t s = ds.current_slot;
        if (frame_memory().frame_invalid == 0 && s >= 1 && s <= kDisplaySlots) {
            redisplay_frame(s);
        } else {
            // Crossed limits are replaced in slot 1 itself, not just for this drawing, so later
            // displays see 0 to 512 too.
            if (ds.lower[0] > ds.upper[0]) {
                ds.lower[0] = 0;
                ds.upper[0] = 512;
            }
            StatusCode status = 0;
            sv.draw_colour_bar(area_viewport(kWinColourScale), ds.lower[0], ds.upper[0], status);
        }
    } else {
        const ScreenTrace trace = screen_trace_seam();
        // The service may be left empty, which counts as false; the curve in memory is then drawn
        // as a trace, if there is one.
        if (g_areas.screen_mode == kScreenPlots && sv.redraw_plots_curve &&
            sv.redraw_plots_curve(modes.command_mode)) {
            // the PLOTS plot is back
        } else if ((trace.present & 1) != 0) {
            sv.trace_draw_header();
            sv.trace_draw_axes(modes.command_mode, trace.plot_window, trace.plot_limits[0],
                               trace.plot_limits[1], trace.plot_limits[2], trace.plot_limits[3]);
        }
    }

    sv.panel_status_line();
    // The positions and shutter panels are drawn, and the shutter asked for its state, only when
    // there is a goniometer.
    if (modes.no_goniometer == 0) {
        sv.panel_positions_flags(0);
        std::int32_t state = 0;
        float second = 0.0F;
        sv.shutter_status(state, second);
        sv.panel_shutter(state);
    }

    // Has to follow the clearing loop, which wipes the message line.
    if (STR_LEN_NONBLANK(g_areas.redraw_text) > 0) sv.show_message(g_areas.redraw_text);

    if (modes.command_mode != 0) {
        // The prompt as the command reader shows it, so that the line does
        // not read differently after a redraw.
        FixedText<8> prompt;
        prompt.set("DRAV>  ");
        StatusCode status = 0;
        WIN_SELECT(kWinCommandLine, status);
        // Without this test a failed selection would put the prompt into whichever viewport was
        // selected before.
        if (status == 0) {
            V_SET_COLOR(V_COLOR_WINFG());
            V_TEXT(0, 0, prompt, -1, 1);
        }
    }
    V_POP();
    return 0;
}

// Stores the text without drawing it; it appears at the next redraw, and a blank text makes
// redraws show none.
void SCR_REDRAW_TEXT(TextIn text) { g_areas.redraw_text.set(text); }

}  // namespace drav
