/*
 * Picks one of six cursor tools from the command's options or a menu, provides common steps for
 * starting, readout panels and logging, and carries out the box tool. For a box,
 * cursor_box_command reads the parameters and cursor_box_track draws the outline and follows the
 * pointer. Each pass refills one results struct, from which the area erase and the log read. An
 * upright box is kept as whole grid cells, and both its frame pixels and its outline are derived
 * from them. cursor_begin must come before tracking, because it selects the window whose viewport
 * the tracking measures. Services, box results and menu default persist until cursors_reset.
 */
#include "display/display_calls.h"
#include "display/frame_positions.h"
#include "display/cursors_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "frames/conic_geometry.h"
#include "display/cursor_circle_vector.h"
#include "display/cursor_conic.h"
#include "display/cursor_pixel.h"
#include "display/cursor_rbox.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/lnm.h"
#include "support/mth.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

CursorsServices g_services;
// False until the default services are installed; cursors_reset sets it back, so the next
// cursors_services call installs them afresh.
bool g_services_set = false;
CursorsBoxResults g_box_results;
// Passed to the option menu by reference, so whatever the menu writes here is the default the next
// time it opens.
std::int32_t g_default_option = 1;

constexpr std::size_t kMenuEntries = 7;
// The order is tied to kLabels and to the switch in CURSORS_MENU: option i is menu entry i + 2,
// since entry 1 is Exit. A new tool needs its place in all of these tables.
constexpr std::array<std::string_view, kMenuEntries - 1> kOptions = {
    "/BOX", "/CIRCLE", "/PIXEL", "/VECTOR", "/CONIC", "/RBOX"};
constexpr std::array<std::string_view, kMenuEntries> kLabels = {
    "Exit", "Box", "Circle", "Pixel", "Vector", "Conic", "RBox"};
constexpr std::array<std::string_view, kMenuEntries> kHelps = {
    "Return to master menu",
    "Display statistics of pixels in rectangular region",
    "Display position and size of circular cursor",
    "Show pixel positions and values in displayed frame",
    "Measure distances on displayed frame",
    "Display constant two-theta conic lines",
    "Display statistics of pixels in rectangular region"};

constexpr std::string_view kMoveMessage =
    "Move box w/ mouse; ENTER,L button=quit; ESC,other button=change size; CTRL-P=Print screen";
constexpr std::string_view kResizeMessage =
    "Change size w/ mouse; ENTER,L button=quit; ESC,other button=move box; CTRL-P=Print screen";
constexpr std::string_view kLoadOnly = "Frame must be read with LOAD to use this function";
constexpr std::int32_t kKeyErase = 339;

void install_default_services() {
    // The menu and the erase prompt go through replaceable functions, so a caller can put its own
    // in place of the screen dialogues. The scratch buffer lives just for the call.
    g_services.option_menu = [](std::int32_t viewport, TextIn title,
                                std::span<const FixedText<32>> labels,
                                std::span<const FixedText<64>> helps, std::int32_t n,
                                std::int32_t& default_option) {
        std::vector<std::uint8_t> scratch(4096);
        return UI_OPTION_MENU(viewport, title, labels, helps, n, default_option, scratch,
                              static_cast<std::int32_t>(scratch.size()));
    };
    // Wraps the general prompt list for a single required real: each argument becomes an array of
    // one. Text and value are copied back whatever the answer, so the caller has to look at the
    // answer before it uses them.
    g_services.erase_prompt = [](TextIn title, TextIn label, TextIn help, float minimum,
                                 float maximum, FixedText<80>& text, float& value) {
        std::array<FixedText<32>, 1> labels{FixedText<32>(label)};
        std::array<FixedText<80>, 1> helps{FixedText<80>(help)};
        std::array<std::int32_t, 1> kinds{kParamReal};
        std::array<std::int32_t, 1> flags{kParamRequired};
        std::array<float, 1> minima{minimum};
        std::array<float, 1> maxima{maximum};
        std::array<FixedText<80>, 1> texts{text};
        std::array<float, 1> values{value};
        std::vector<char> scratch(4096);
        const std::int32_t answer = UI_PROMPT_LIST(
            0, title, labels, helps, 1, scratch, static_cast<std::int32_t>(scratch.size()), 40,
            kinds, flags, minima, maxima, texts, values, 0, 0, 0, V_COLOR_WINFG(),
            V_COLOR_WINBG());
        text = texts[0];
        value = values[0];
        return answer;
    };
    g_services_set = true;
}

}  // namespace

// Installs the defaults on the first call and returns the live struct, so a function replaced
// through this reference stays replaced until cursors_reset.
CursorsServices& cursors_services() {
    if (!g_services_set) install_default_services();
    return g_services;
}

// ---- Shared parts ------------------------------------------------------------------

CursorViewport cursor_viewport() {
    // Only the rectangle is kept from V_INQUIRE; the other answers are dropped. The window has to
    // be selected first, which cursor_begin does for the box tools.
    CursorViewport v;
    std::int32_t inuse = 0, bg = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, v.x, v.y, v.w, v.h, bg, depth, fixed, title.span());
    return v;
}

// The width comes from a logical name. A missing name, text that is no number, or a value of 1 or
// less gives 1; larger values are rounded and held to 7, so 2.6 gives 3 and 12 gives 7.
std::int32_t cursor_line_weight() {
    FixedText<80> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$CURSWEIGHT", value.span(), status);
    float w = 0.0F;
    std::int32_t weight = 1;
    if (status == 0 && STR_TO_REAL(value.view(), w) == 0 && w > 1.0F) weight = conic_nint(w);
    return std::clamp(weight, 1, 7);
}

// Starts a cursor command: resets the two exit options, reads the parameters, runs the optional
// hook, then selects the current slot's window. The table must hold the no-erase entry directly
// after the delay entry, as it is addressed as delay_entry + 1. The first nonzero status ends the
// start and is returned.
StatusCode cursor_begin(std::int32_t command_mode, ParamBlock block, std::size_t delay_entry,
                        std::size_t last_positional, CursorRun& run,
                        const std::function<StatusCode()>& before_window) {
    // Delay and no-erase go back to their defaults before each read, so that a value given on one
    // command does not carry over to the next. The positional entries are left alone and keep the
    // last box.
    block.values[delay_entry].set("0.0");
    block.numbers[delay_entry] = 0.0F;
    block.values[delay_entry + 1].set("N");
    block.numbers[delay_entry + 1] = 0.0F;
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    run.delay = block.numbers[delay_entry];
    run.no_erase = conic_nint(block.numbers[delay_entry + 1]);
    // Giving the last positional parameter on the command makes the run non-interactive: the tool
    // draws and reads out once without waiting for the pointer.
    run.interactive = block.given[last_positional] != 0 ? 0 : 1;
    if (before_window) {
        status = before_window();
        if (status != 0) return status;
    }
    WIN_SELECT(std::clamp(display_state().current_slot, 1, 5), status);
    if (status != 0) return status;
    run.weight = cursor_line_weight();
    return 0;
}

// Writes a result back as the parameter's next default. Number and text must change together,
// because the number is used for computing and the text is what is recorded and saved. The leading
// blanks of the five-column format are stripped.
void cursor_store(ParamBlock block, std::size_t k, std::int32_t value) {
    block.numbers[k] = static_cast<float>(value);
    std::string text = readout_integer(value, 5);
    text.erase(0, text.find_first_not_of(' '));
    block.values[k].set(text);
}

// Collects what a tool needs before it tracks: slot, viewport and text line height. An invalid
// slot returns before the pointer is confined or the colour changed. Width and height are at least
// 1, so that they can serve as divisors.
StatusCode cursor_stage(bool confine, CursorStage& stage) {
    stage.slot = display_state().current_slot;
    if (stage.slot < 1 || stage.slot > kDisplaySlots) return kNoFrameDisplayed;
    stage.vp = cursor_viewport();
    stage.vw = std::max(stage.vp.w, 1);
    stage.vh = std::max(stage.vp.h, 1);
    if (confine) EV_CLIP_POINTER(1, stage.vp.x, stage.vp.y, stage.vw, stage.vh);
    V_SET_COLOR(V_OVERLAY_COLOR());
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    stage.line = th + td;
    return 0;
}

// Undoes what tracking leaves behind: drawing mode, pointer confinement and message line. The
// status passes through unchanged, so a tool can return this call directly. With clear_panel, a
// fresh panel is opened and closed again with no rows written.
StatusCode cursor_track_end(StatusCode status, bool clear_panel) {
    V_SET_DRAW_MODE(0);
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    if (clear_panel) {
        bool fresh = true;
        if (cursor_panel_open(fresh) == 0) V_POP();
    }
    return status;
}

StatusCode cursor_panel_open(bool& fresh) {
    // The panel is drawn in every plane, whatever planes the tool draws in.
    StatusCode s = 0;
    // On success the panel stays pushed and the caller must call V_POP once it has written its
    // rows. On failure the pop is done here, so the caller must not pop again.
    readout_panel_begin(fresh, s);
    if (s != 0) {
        V_POP();
        return s;
    }
    // Cleared only after a successful opening, so a failed first attempt still leaves the next one
    // to start a fresh panel.
    fresh = false;
    return 0;
}

// Writes the rows one below the other from row number first: with first 11 and a line height of
// 12, the first row is at 132 and the next at 144. It opens and closes the panel itself, so it
// must not be called inside an open one.
StatusCode cursor_panel_reals(bool& fresh, std::int32_t line,
                              std::initializer_list<CursorReadoutReal> rows, std::int32_t first) {
    const StatusCode opened = cursor_panel_open(fresh);
    if (opened != 0) return opened;
    std::int32_t at = first;
    for (const CursorReadoutReal& row : rows) READOUT_REAL(row.label, row.value, 0, at++ * line);
    V_POP();
    return 0;
}

std::string cursor_i(std::int64_t value, int w) { return readout_integer(value, w); }
std::string cursor_f(double value, int w, int d) { return readout_fixed(value, w, d); }

void cursor_log_start(TextIn title) {
    LOG_WRITE("!>", 0);
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, 5);
    std::string name(text_trim(display_slots().slot[static_cast<std::size_t>(slot - 1)].frame_name.view()));
    if (name.empty()) name = " ";
    FixedText<32> when;
    TIME_DATE_STRING(0, 0, 0, when.span());
    // The time is written from column 10 of the same buffer, behind the date, so the date call has
    // to come first.
    TIME_CLOCK_STRING(-1, 0, 0, when.span().subspan(10));
    std::string line(title);
    line += name + " " + std::string(text_trim(when.view()));
    LOG_WRITE(line.substr(0, 132), 0);
}

// Values start at column 23 so that the lines of a log entry align. The whole line is cut at 132
// characters.
void cursor_log_line(TextIn label, const std::string& values) {
    std::string line(label);
    if (line.size() < 23) line.resize(23, ' ');  // longer labels are kept whole
    line += values;
    if (line.size() > 132) line.resize(132);
    LOG_WRITE(line, 0);
}

// ---- The verb --------------------------------------------------------------------

StatusCode CURSORS_MENU(std::int32_t& command_mode) {
    // 0 means that no option was given. The loop does not stop at the first option found, so with
    // several the one latest in kOptions wins: /BOX with /PIXEL gives 4, the pixel tool.
    std::int32_t choice = 0;
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        FixedText<80> value;
        float number = 0.0F;
        if (SLAM_GET_ITEM(kOptions[i], value.span(), number) != 0)
            choice = static_cast<std::int32_t>(i) + 2;
    }
    const bool from_menu = choice == 0;
    // Without an operator the menu could not be answered, so an unattended run without an option
    // ends here instead of waiting.
    if (from_menu && ui_unattended()) return option_menu_unanswered("CURSORS", kOptions);
    for (;;) {
        if (from_menu) {
            StatusCode s = 0;
            WIN_SELECT(kWinModulePanel, s);
            std::int32_t viewport = 0;
            WIN_VIEWPORT(kWinMessageLine, viewport, s);
            std::array<FixedText<32>, kMenuEntries> labels;
            std::array<FixedText<64>, kMenuEntries> helps;
            for (std::size_t k = 0; k < kMenuEntries; ++k) {
                labels[k].set(kLabels[k]);
                helps[k].set(kHelps[k]);
            }
            choice = cursors_services().option_menu(viewport, "CURSORS", labels, helps,
                                                    static_cast<std::int32_t>(kMenuEntries),
                                                    g_default_option);
        }
        StatusCode status = 0;
        // The numbers are menu positions, not tool numbers: 1 is Exit and falls to the default
        // with every other unlisted answer. The order of the cases does not matter.
        switch (choice) {
            case 2: status = CURSORS_BOX(command_mode); break;
            case 3: status = CURSORS_CIRCLE(command_mode); break;
            case 5: status = CURSORS_VECTOR(command_mode); break;
            case 6: status = CURSORS_CONIC(command_mode); break;
            case 7: status = CURSORS_RBOX(command_mode); break;
            case 4: status = CURSORS_PIXEL(command_mode); break;
            default: return 0;  // Exit, a closed menu
        }
        if (!from_menu) return status;
        // When started from the menu, a tool that ended normally or was cancelled (1029) leads
        // back to the menu, and so does an interrupt. The break flag is cleared first so that it
        // does not end the next tool at once. Any other status leaves the verb.
        if (status == 0 || status == 1029) {
            BRK_SET(0);
            continue;
        }
        if (CMD_CHECK_INTERRUPT() != 0) {
            BRK_SET(0);
            continue;
        }
        return status;
    }
}

// ---- The box -----------------------------------------------------------------------

CursorsBoxParams::CursorsBoxParams() {
    param_table_fill(
        table,
        std::array<ParamRow, 6>{{
            {"$1", "X-center", "Enter X center in pixels (0 to frame size-1)", "256", kParamReal,
             kParamRequired, 0.0F, 2047.0F},
            {"$2", "Y-center", "Enter Y center in pixels (0 to frame size-1)", "256", kParamReal,
             kParamRequired, 0.0F, 2047.0F},
            {"$3", "Width", "Enter width of box in pixels (1 to frame size-1)", "32", kParamReal,
             kParamRequired, 1.0F, 2047.0F},
            {"$4", "Height", "Enter height of box in pixels (1 to frame size-1)", "32",
             kParamReal, kParamRequired, 1.0F, 2047.0F},
            {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.0", kParamReal,
             kParamRequired, 0.0F, 60.0F},
            {"/NOERASE", "No-erase", "Enter Y to suppress erasure of box on exit; N otherwise",
             "N", kParamTextYesNo, 0, 0.0F, 0.0F},
        }});
}

// Made at the first use, not during static initialisation.
CursorsBoxParams& cursors_box_params() {
    static CursorsBoxParams params;
    return params;
}
CursorsBoxResults& cursors_box_results() { return g_box_results; }

void cursors_reset() {
    // Restores the state held here and then that of the other cursor tools. References obtained
    // earlier from the accessors stay valid, since the objects are assigned to and not replaced.
    cursors_box_params() = CursorsBoxParams{};
    g_box_results = CursorsBoxResults{};
    g_services = CursorsServices{};
    g_services_set = false;
    g_default_option = 1;
    cursors_conic_reset();
    cursors_circle_vector_reset();
    cursors_rbox_reset();
    cursors_pixel_reset();
}

// The resize limit is 64 unless the logical name translates to a nonzero number, which raises it
// to 256. For the upright box it bounds the half-size in screen pixels; for the turned box it is
// first scaled by the magnification.
std::int32_t cursors_box_limit() {
    FixedText<80> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$NOBOXLIM", value.span(), status);
    float v = 0.0F;
    if (status == 0 && STR_TO_REAL(value.view(), v) == 0 && v != 0.0F) return 256;
    return 64;
}

void CURSORS_DRAW_BOX(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                      std::int32_t& height) {
    // Position is the centre, so the corner is half the size back. Integer halving matches
    // box_outline_of: cells 10 to 14 at 4 screen pixels each give width 20 and centre 50, and the
    // rectangle starts at 40 again.
    V_RECT(x - width / 2, y - height / 2, width, height);
}

// Asks for the fill value with the given one as proposal. Cancelling returns 1029 and leaves value
// as it was; otherwise the answer is rounded into it. The upper bound of 2e9 keeps the rounded
// number within 32 bits.
void CURSORS_BOX_ERASE_AREA(std::int32_t command_mode, std::int32_t& value, StatusCode& status) {
    V_PUSH();
    StatusCode s = 0;
    WIN_SELECT(kWinClient, s);
    FixedText<80> text;
    std::string proposal = readout_integer(value, 5);
    proposal.erase(0, proposal.find_first_not_of(' '));
    text.set(proposal);
    // Command mode 2 gives the prompt the configured timeout, if one is set, so that it need not
    // wait without end.
    if (command_mode == 2) {
        float seconds = 0.0F;
        if (CONFIGURE_GET_TIMEOUT(seconds) == 0 && seconds != 0.0F) UI_SET_PROMPT_TIMEOUT(seconds);
    }
    float number = static_cast<float>(value);
    const std::int32_t answer = cursors_services().erase_prompt(
        "CURSOR /BOX:  ERASE AREA", "Value to fill with",
        "Set pixels in box to this value; ENTER=OK, ESC to cancel", 0.0F, 2e9F, text, number);
    if (answer == -1) {
        status = 1029;
    } else {
        value = conic_nint(number);
        status = 0;
    }
    V_POP();
}

namespace {

// floor(a / b) for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Clamps before narrowing, so that a huge typed box saturates at the 32-bit limits rather than
// wrapping round.
std::int32_t held32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Builds the cell grid from the magnification. Enlarged, a cell is one frame pixel shown on
// several screen pixels: 4 gives screen 4. Reduced, it is several frame pixels on one screen
// pixel: 0.25 gives frame 4. Counts use whole division, so a partial cell at the right or lower
// edge is not part of the grid, and they may be 0 but never negative.
BoxGrid box_grid(float magnification, std::int32_t origin_column, std::int32_t origin_row,
                 std::int32_t ncols, std::int32_t nrows, std::int32_t vw, std::int32_t vh) {
    BoxGrid g;
    if (magnification >= 1.0F) {
        g.screen = std::max(conic_nint(magnification), 1);
    } else if (magnification > 0.0F) {
        g.frame = std::max(conic_nint(1.0 / magnification), 1);
    }
    g.x0 = std::clamp(origin_column, 0, std::max(ncols - 1, 0));
    g.y0 = std::clamp(origin_row, 0, std::max(nrows - 1, 0));
    g.columns = std::max(0, std::min(vw / g.screen, (ncols - g.x0) / g.frame));
    g.rows = std::max(0, std::min(vh / g.screen, (nrows - g.y0) / g.frame));
    return g;
}

// Turns an inclusive range of frame pixels into the cells that contain it, cut to the grid. With
// origin 0 and 4 pixels per cell, 240 to 271 become cells 60 to 67. The ends may come in either
// order. A range outside the grid gives a last cell before the first, which callers must test for
// before using the result.
BoxCells box_cells_of(const BoxGrid& g, std::int64_t x1, std::int64_t x2, std::int64_t y1,
                      std::int64_t y2) {
    BoxCells b;
    b.c1 = held32(std::max<std::int64_t>(floor_div(std::min(x1, x2) - g.x0, g.frame), 0));
    b.c2 = held32(std::min<std::int64_t>(floor_div(std::max(x1, x2) - g.x0, g.frame), g.columns - 1));
    b.r1 = held32(std::max<std::int64_t>(floor_div(std::min(y1, y2) - g.y0, g.frame), 0));
    b.r2 = held32(std::min<std::int64_t>(floor_div(std::max(y1, y2) - g.y0, g.frame), g.rows - 1));
    return b;
}

// The inverse of box_cells_of for whole cells: cells 60 to 67 at 4 pixels each give 240 to 271,
// both ends included. The last pixel is the one before the next cell begins.
BoxPixels box_pixels_of(const BoxGrid& g, const BoxCells& b) {
    BoxPixels p;
    p.x1 = g.x0 + b.c1 * g.frame;
    p.x2 = g.x0 + (b.c2 + 1) * g.frame - 1;
    p.y1 = g.y0 + b.r1 * g.frame;
    p.y2 = g.y0 + (b.r2 + 1) * g.frame - 1;
    return p;
}

// Gives the outline as centre and size in screen pixels, relative to the viewport, in the form
// CURSORS_DRAW_BOX takes.
BoxOutline box_outline_of(const BoxGrid& g, const BoxCells& b) {
    BoxOutline o;
    o.width = (b.c2 - b.c1 + 1) * g.screen;
    o.height = (b.r2 - b.r1 + 1) * g.screen;
    o.x = b.c1 * g.screen + o.width / 2;
    o.y = b.r1 * g.screen + o.height / 2;
    return o;
}

// Fills the frame description from the header. Type, angles, sizes, zoom and linearisation are
// required, and the first failure is returned. The detector geometry is optional: without it, or
// with a matrix that cannot be inverted, hkl_on stays false and the call still succeeds.
StatusCode cursor_read_frame(HeaderIn header, CursorFrame& f) {
    StatusCode status = 0;
    FixedText<16> type;
    HDR_GET_TEXT(header, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    f.unwarped = STR_COMPARE_NOCASE(type.view().substr(0, 8), "UNWARPED", 8) == 0;
    HDR_GET_NUM(header, kHdrAngles, std::span<float>(f.angles), status);
    if (status == 0) status = fra_get_geometry(header, f);
    if (status == 0) HDR_GET_NUM(header, kHdrZoom, std::span<float>(f.zoom), status);
    if (status == 0) HDR_GET_NUM(header, kHdrLinear, std::span<float>(f.linear), status);
    if (status != 0) return status;
    // The geometry has to be told the frame size before it is asked for its values just below.
    FRA_SET_GEOMETRY_SIZE(f.ncols);
    std::int32_t source = 0;
    std::array<float, 9> matrix{};
    StatusCode g = 0;
    FRA_GET_GEOMETRY(source, f.gx, f.gy, f.gdistance, f.glambda, matrix, f.detector, g);
    f.hkl_on = false;
    if (g == 0) {
        float det = 0.0F;
        StatusCode inv = 0;
        // The matrix is inverted in place, so the copy keeps the inverse. A zero or non-finite
        // determinant turns the index readout off even if the inversion reports success.
        f.inverse = matrix;
        MTH_SQMAT_INVERT(f.inverse, 3, det, inv);
        f.hkl_on = inv == 0 && det != 0.0F && std::isfinite(det);
    }
    return 0;
}


// Runs one box from drawing to removal. Position and size come in as frame pixels with y counted
// upward, and go back the same way. Interactive runs loop over events until a quit button; others
// make one pass. Both shapes share the loop, but the upright box is held in cells and the turned
// box directly in screen pixels (xd, yd, wd, hd).
StatusCode cursor_box_track(BoxShape shape, std::int32_t command_mode, std::int32_t& x,
                            std::int32_t& y, std::int32_t& width, std::int32_t& height,
                            std::span<std::int32_t> image, HeaderIn header, CursorsBoxResults& r,
                            std::int32_t interactive, std::int32_t line_weight,
                            std::int32_t no_erase, float delay) {
    const bool turned = shape == BoxShape::turned;
    const RubberBandDraw draw = turned ? CURSORS_DRAW_RBOX : CURSORS_DRAW_BOX;
    StatusCode status = 0;
    const bool asks = interactive != 0;
    // Captures status by reference, so each exit returns the value it has at that moment. Every
    // return goes through here, so that the confinement and drawing mode are always released.
    auto finish = [&] { return cursor_track_end(status, asks); };
    const std::int32_t limit = cursors_box_limit();
    const std::int32_t slot = display_state().current_slot;
    if (slot < 1 || slot > 5) {
        status = kNoFrameDisplayed;
        return finish();
    }
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t L = th + td;
    CursorFrame f;
    status = cursor_read_frame(header, f);
    if (status == 0 && turned) status = cursors_rbox_rotation_centre(header, f.nrows, f.angles[0]);
    if (status != 0) return finish();
    // Marks the indices as not computed. The log in cursor_box_command leaves out its HKL line
    // while this value stands.
    r.hkl[0] = -9999.0F;
    const CursorViewport vp = cursor_viewport();
    const std::int32_t vw = std::max(vp.w, 1);
    const std::int32_t vh = std::max(vp.h, 1);
    // Multiplies in 64 bits before dividing, to keep precision and avoid overflow. With a
    // 1024-column frame in a 512-pixel viewport, x = 256 becomes 128.
    auto scaled = [](std::int64_t v, std::int64_t num, std::int64_t den) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v * num / den, INT32_MIN, INT32_MAX));
    };
    std::int32_t xd = scaled(x, vw, f.ncols);
    // Given y counts up from the bottom row while screen rows count down: in 1024 rows, y = 0 is
    // row 1023.
    std::int32_t yd = scaled(static_cast<std::int64_t>(f.nrows) - y - 1, vh, f.nrows);
    std::int32_t wd = std::max(1, scaled(width, vw, f.ncols));
    std::int32_t hd = std::max(1, scaled(height, vh, f.nrows));
    bool move_mode = true;
    // The turned box as given, in frame pixels, until the pointer moves or
    // sizes it.
    bool typed = true;
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    // The lower bound keeps the divisions by m defined when the slot has no magnification.
    const double m = std::max(static_cast<double>(shown.magnification), 1e-6);
    const double x0 = shown.origin_column, y0 = shown.origin_row;
    std::int32_t hlim = 0;  // the turned box's resize range

    // The upright box is whole cells of the grid the slot shows its frame
    // on: its outline encloses the screen pixels of its frame pixels and no
    // other, at every magnification, and the pixels read out are those.  A
    // box given in frame pixels takes the cells that hold them, cut to the
    // part of the frame shown.
    const BoxGrid grid = box_grid(shown.magnification, shown.origin_column, shown.origin_row,
                                  f.ncols, f.nrows, vw, vh);
    BoxCells cells;
    auto outline_cells = [&] {
        const BoxOutline o = box_outline_of(grid, cells);
        xd = o.x;
        yd = o.y;
        wd = o.width;
        hd = o.height;
    };
    if (!turned) {
        // The same halving as when the result is handed back, so a box can be entered again
        // unchanged: centre 256 and width 32 cover 240 to 271, and the read-out centre is 240 + 16
        // = 256.
        const std::int64_t x1 = static_cast<std::int64_t>(x) - width / 2;
        const std::int64_t y1 = static_cast<std::int64_t>(f.nrows) - 1 - y - height / 2;
        cells = box_cells_of(grid, x1, x1 + std::max(width, 1) - 1, y1, y1 + std::max(height, 1) - 1);
        if (cells.empty()) {
            CMD_SET_ERROR("The box " + std::to_string(width) + " x " + std::to_string(height) +
                          " at " + std::to_string(x) + ", " + std::to_string(y) +
                          " lies outside the part of the frame shown");
            status = -1;
            return finish();
        }
        outline_cells();
    }
    // The part of the viewport the box may lie in.
    const std::int32_t gw = turned ? vw : grid.columns * grid.screen;
    const std::int32_t gh = turned ? vh : grid.rows * grid.screen;

    // Sets pointer range, pointer position and message for the current mode. It must run after
    // each change of mode and after anything that may have disturbed the pointer, since the event
    // loop reads positions relative to this set-up. Non-interactive runs leave the pointer alone.
    auto reestablish = [&] {
        if (!asks) return;
        V_PUSH();
        V_SET_DRAW_MODE(0);
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        if (move_mode) {
            // The pointer is the box centre, so it is kept half a box away from each edge. With a
            // range of 512 and a width of 32 it may move from 16 over 480 pixels, and the box
            // cannot leave the frame.
            EV_CLIP_POINTER(1, vp.x + wd / 2, vp.y + hd / 2, gw - 2 * (wd / 2), gh - 2 * (hd / 2));
            EV_SET_POINTER(vp.x + xd, vp.y + yd);
            CMD_SHOW_MESSAGE(kMoveMessage);
        } else if (turned) {
            // Absolute pointer positions: x is the width, the height runs
            // up from the bottom of the range.
            const std::int32_t mlim = std::max(1, conic_nint(m)) * limit;
            // The half-size may reach neither past the nearer edge nor past the limit. With a
            // centre at 100, a viewport of 512 and a limit of 128, wlim is 100 and the width can
            // grow to 200.
            const std::int32_t wlim = std::min({xd, mlim, vw - xd});
            hlim = std::min({yd, mlim, vh - yd});
            EV_CLIP_POINTER(1, vp.x + 2, vp.y + 2, 2 * wlim, 2 * hlim);
            // Must stay the inverse of the size computed on a mouse move. With hlim 64 and hd 32
            // the pointer is put at 128 - 32 + 3 = 99, and the move gives 128 - 99 + 3 = 32 again,
            // so the box does not jump when the mode changes.
            EV_SET_POINTER(vp.x + wd, vp.y + 2 * hlim - hd + 3);
            CMD_SHOW_MESSAGE(kResizeMessage);
        } else {
            // The pointer is held to the quarter right of and above the centre, and its distance
            // from the centre is the half-size. The range ends at the nearer edge, so the box
            // grows evenly on both sides.
            const std::int32_t wmax = std::min({limit, gw - xd, xd});
            const std::int32_t hmax = std::min({limit, gh - yd, yd});
            EV_CLIP_POINTER(1, vp.x + xd + 1, vp.y + yd - hmax + 1, wmax, hmax);
            EV_SET_POINTER(vp.x + xd + wd / 2, vp.y + yd - hd / 2);
            CMD_SHOW_MESSAGE(kResizeMessage);
        }
        V_POP();
    };
    reestablish();
    V_SET_COLOR(V_OVERLAY_COLOR());

    const std::span<const std::byte> bytes = std::as_bytes(image);
    const FraImageSet set = fra_image_set(bytes, f.nrows, f.ncols, f.npixelb, f.noverfl);
    std::int32_t first = 1;
    bool fresh = true;
    std::array<std::int32_t, 4> corner_x{}, corner_y{};  // frame pixels
    StatusCode panel_status = 0;

    // Draws the outline, computes the results and rewrites the panel. It returns false only if the
    // upright box's panel cannot be opened, which ends the tracking. erase_area depends on the
    // edges, corners and background left by the latest pass.
    auto pass = [&]() -> bool {
        V_SET_LINE_STYLE(-1, line_weight);
        // The band and its drawing function take references, so they get copies and the box's own
        // numbers stay untouched. The first call has nothing to take away; later ones replace the
        // previous outline.
        std::int32_t a = xd, b = yd, c = wd, d = hd;
        V_RUBBER_BAND(first, a, b, c, d, draw);
        first = 0;
        V_SET_LINE_STYLE(-1, 1);
        panel_status = cursor_panel_open(fresh);
        if (panel_status != 0) {
            // The turned box goes on without its panel for this pass.
            if (turned) return true;
            status = panel_status;
            return false;
        }
        if (turned) {
            // Edges of the unturned box, from screen to frame pixels through magnification and
            // origin. With m = 2, origin 0, centre 100 and width 32, the left edge is (100 - 16) /
            // 2 = 42.
            r.x1 = conic_int((xd - wd / 2) / m + x0);
            r.x2 = conic_int((xd - wd / 2 + wd - 1) / m + x0);
            r.y1 = conic_int((yd - hd / 2) / m + y0);
            r.y2 = conic_int((yd - hd / 2 + hd - 1) / m + y0);
            r.xc = conic_int(xd / m + x0);
            r.yc = conic_int(yd / m + y0);
        } else {
            const BoxPixels p = box_pixels_of(grid, cells);
            r.x1 = p.x1;
            r.x2 = p.x2;
            r.y1 = p.y1;
            r.y2 = p.y2;
            // The centre is half the size after the first pixel, as the conversion at the start
            // assumes.
            r.xc = p.x1 + (p.x2 - p.x1 + 1) / 2;
            r.yc = p.y1 + (p.y2 - p.y1 + 1) / 2;
        }
        FraBoxStats st;
        std::int64_t w = 0, h = 0;
        if (turned) {
            const CursorsRboxCentre centre = cursors_rbox_centre();
            std::array<std::int32_t, 4> dx{}, dy{};
            // Corners are found on the screen, where the rotation centre is stored, and only then
            // converted to frame pixels. They are kept outside the pass because the erase fills
            // the same four corners.
            CURSORS_RBOX_CORNERS(dx, dy, xd, yd, wd, hd, centre.x, centre.y);
            for (std::size_t k = 0; k < 4; ++k) {
                corner_x[k] = conic_int(dx[k] / m + x0);
                corner_y[k] = conic_int(dy[k] / m + y0);
            }
            FRA_BOX_STATS(corner_x, corner_y, f.ncols, set, f.linear[0], f.linear[1], 2, st);
            w = conic_int(wd / m);
            h = conic_int(hd / m);
            r.mean = st.mean;
        } else {
            FRA_BOX_CENTROID(r.x1, r.y1, r.x2, r.y2, f.ncols, set, f.linear[0], f.linear[1], 2, st);
            // Both edges belong to the box, hence the + 1: 240 to 271 is 32 pixels wide. The mean
            // is the total over this pixel count, with a divisor of at least 1.
            w = std::llabs(static_cast<long long>(r.x2) - r.x1 + 1);
            h = std::llabs(static_cast<long long>(r.y2) - r.y1 + 1);
            r.mean = static_cast<float>(static_cast<double>(st.total) /
                                        static_cast<double>(std::max<std::int64_t>(1, w * h)));
        }
        r.total = st.total;
        r.intensity = st.net;
        r.background = st.background;
        r.sigma = st.noise;
        r.centroid_x = st.centroid_x;
        r.centroid_y = st.centroid_y;
        r.maximum = st.peak;
        // The unwarped position starts as the centroid itself, which is right for a frame whose
        // type is already UNWARPED; other frames are mapped through the zoom.
        float ux = r.centroid_x, uy = r.centroid_y;
        if (!f.unwarped) {
            StatusCode ignored = 0;
            display_map_point_seam(r.centroid_x, r.centroid_y, f.ncols, f.zoom, ux, uy, ignored);
        }
        if (f.hkl_on) {
            float q = 0.0F;
            // Takes offsets from the beam position, with y turned round because rows count
            // downward while the geometry's y counts upward.
            GEO_PIXEL_TO_HKL(ux - f.gx, f.gy - uy, f.gdistance, f.angles, f.glambda, f.detector,
                             f.inverse, r.hkl, q);
        }
        const std::int32_t rows_up = f.nrows - 1;
        READOUT_INT_PAIR("XY-Pixel", r.xc, rows_up - r.yc, 0, 0);
        READOUT_INT_PAIR("Width,Ht", static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 0, L);
        READOUT_INT("TotalCts", r.total, 0, 2 * L);
        READOUT_INT("Maximum ", r.maximum, 0, 3 * L);
        READOUT_REAL("Mean    ", r.mean, 0, 4 * L);
        READOUT_REAL("I       ", r.intensity, 0, 5 * L);
        READOUT_REAL("Sigma(I)", r.sigma, 0, 6 * L);
        // Dividing by at least 1 keeps the ratio finite when sigma is 0. The log uses the same
        // rule, so panel and log agree.
        READOUT_REAL("I/SigmaI", r.intensity / std::max(r.sigma, 1.0F), 0, 7 * L);
        READOUT_REAL("Backgnd ", r.background, 0, 8 * L);
        READOUT_REAL("XCntroid", r.centroid_x, 0, 9 * L);
        READOUT_REAL("YCntroid", static_cast<float>(rows_up) - r.centroid_y, 0, 10 * L);
        // The indices take the place of the unwarped position, beginning at the same row.
        if (f.hkl_on) {
            READOUT_REAL("H       ", r.hkl[0], 0, 11 * L);
            READOUT_REAL("K       ", r.hkl[1], 0, 12 * L);
            READOUT_REAL("L       ", r.hkl[2], 0, 13 * L);
        } else {
            READOUT_REAL("XUnwarpd", ux, 0, 11 * L);
            READOUT_REAL("YUnwarpd", static_cast<float>(rows_up) - uy, 0, 12 * L);
        }
        V_POP();
        return true;
    };

    // Fills the box with a value asked for, then brings the total count, the display and the
    // cursor into line with the changed pixels. It applies only to a frame with 4-byte pixels in
    // slot 1; otherwise it reports a message and leaves status alone. A cancelled prompt puts 1029
    // in status but tracking goes on, and CURSORS_MENU takes that code as a normal end.
    auto erase_area = [&] {
        if (f.npixelb != 4 || slot != 1) {
            V_PUSH();
            MSG_REPORT_ERROR(-1, kLoadOnly);
            V_POP();
            return;
        }
        // The background of the last pass, rounded, is the proposed fill value.
        std::int32_t value = conic_nint(r.background);
        StatusCode s = 0;
        CURSORS_BOX_ERASE_AREA(command_mode, value, s);
        if (s != 0) {
            status = s;
            return;
        }
        if (turned) {
            CURSORS_RBOX_FILL(corner_x, corner_y, value, image, f.ncols, f.nrows);
        } else {
            // Edges are held inside the frame and put in order before the fill. The index is row
            // times columns plus column, so row 2, column 5 of a 1024-column frame is 2053, and it
            // is checked against the buffer as well.
            const std::int32_t c1 = std::max(0, std::min(r.x1, f.ncols - 1));
            const std::int32_t c2 = std::max(0, std::min(r.x2, f.ncols - 1));
            const std::int32_t r1 = std::max(0, std::min(r.y1, f.nrows - 1));
            const std::int32_t r2 = std::max(0, std::min(r.y2, f.nrows - 1));
            for (std::int32_t row = std::min(r1, r2); row <= std::max(r1, r2); ++row)
                for (std::int32_t col = std::min(c1, c2); col <= std::max(c1, c2); ++col) {
                    const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(f.ncols) +
                                          static_cast<std::size_t>(col);
                    if (i < image.size()) image[i] = value;
                }
        }
        // The frame's counts are those of its pixels now.
        if (image.data() == FrameImage.data()) {
            const std::size_t n = std::min(image.size(), static_cast<std::size_t>(f.nrows) *
                                                             static_cast<std::size_t>(f.ncols));
            s = FRA_PUT_NCOUNTS(FrameHeader, fra_pixel_sum(image.first(n)));
            if (s != 0) {
                status = s;
                return;
            }
        }
        V_PUSH();
        V_SET_WMASK(255);
        V_SET_DRAW_MODE(0);
        WIN_SELECT(kWinClient, s);
        status = DISPLAY_FRAME(command_mode, "$FRAME", 0, 0, -2, 256, 256, 1);
        V_POP();
        // The redisplay took the cursor away: draw it once, so that the
        // rubber band's next erase finds it.
        std::int32_t a = xd, b = yd, c = wd, d = hd;
        draw(a, b, c, d);
    };

    bool ok = pass();
    while (ok && asks) {
        // The pointer position starts at the box centre, so the variables hold a usable position
        // before the event call fills them.
        std::int32_t type = 0, code = 0, ex = vp.x + xd, ey = vp.y + yd, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // Releasing the middle button counts as the Delete key and so erases the area. This has to
        // come before the button test below, which would otherwise take it as a quit or a change
        // of mode.
        if (type == kEventButtonUp && code == kButtonMiddle) {
            type = kEventKey;
            code = kKeyDelete;
        }
        if (type != kEventButtonUp && CMD_CHECK_INTERRUPT() != 0) type = kEventButtonUp;
        if (type == kEventButtonUp) {
            // A release with an odd button code ends the tracking; an even one switches between
            // moving and resizing and sets the pointer up for the new mode.
            if ((code & 1) != 0) break;
            move_mode = !move_mode;
            reestablish();
        } else if (type == kEventMouseMove) {
            // From here on the box belongs to the pointer, so the turned box is handed back from
            // its screen position and no longer as it was given.
            typed = false;
            if (turned) {
                // No clamping: the confinement keeps the box inside.
                if (move_mode) {
                    xd = ex - vp.x;
                    yd = ey - vp.y;
                } else {
                    // Reads width and height back from the pointer positions reestablish set up.
                    // hlim is the value of the last switch to resizing, and the size never falls
                    // below 1.
                    wd = std::max(1, ex - vp.x);
                    hd = std::max(1, 2 * hlim - (ey - vp.y) + 3);
                }
            } else {
                // The cell under the pointer becomes the box's centre, or
                // its distance from the centre the box's half-size.
                const std::int32_t pc = std::clamp(ex - vp.x, 0, gw - 1) / grid.screen;
                const std::int32_t pr = std::clamp(ey - vp.y, 0, gh - 1) / grid.screen;
                std::int32_t nc = cells.c2 - cells.c1 + 1, nr = cells.r2 - cells.r1 + 1;
                const std::int32_t cc = cells.c1 + nc / 2, rc = cells.r1 + nr / 2;
                if (move_mode) {
                    // Moving keeps the size: at an edge the first cell is clamped and the box
                    // slides along. For 8 cells with the pointer in cell 2, the start would be -2
                    // and becomes 0, giving cells 0 to 7.
                    cells.c1 = std::clamp(pc - nc / 2, 0, std::max(grid.columns - nc, 0));
                    cells.r1 = std::clamp(pr - nr / 2, 0, std::max(grid.rows - nr, 0));
                } else {
                    // Resizing gives odd cell counts so that the centre cell stays in the middle:
                    // a pointer 3 cells to the right gives 1 + 2 * 3 = 7. A pointer on or before
                    // the centre gives 1.
                    nc = std::max(1, 1 + 2 * (pc - cc));
                    nr = std::max(1, 1 + 2 * (rc - pr));
                    cells.c1 = std::max(cc - nc / 2, 0);
                    cells.r1 = std::max(rc - nr / 2, 0);
                }
                cells.c2 = std::min(cells.c1 + nc - 1, grid.columns - 1);
                cells.r2 = std::min(cells.r1 + nr - 1, grid.rows - 1);
                // The outline always follows from the cells, so it must be refreshed after each
                // change and before the pass that draws it.
                outline_cells();
            }
            // The pause limits redrawing to about 20 passes a second while the pointer moves.
            TIME_SLEEP(0.05F);
            EV_FLUSH();
            ok = pass();
        } else if (type == kEventKey && code == kKeyPrint) {
            reestablish();
        } else if (type == kEventKey &&
                   (code == kKeyDelete || code == kKeyBackspace || code == kKeyErase)) {
            erase_area();
            reestablish();
        }
    }
    // Only a failed upright panel comes this way; it skips the delay, the removal of the outline
    // and the return of the box.
    if (!ok) return finish();
    // A panel the last pass could not select.
    if (turned && panel_status != 0 && status == 0) status = panel_status;
    if (delay > 0.0F) {
        V_FLUSH();
        TIME_SLEEP(delay);
    }
    // Drawing the same outline once more takes it away, so it needs the line weight of the passes.
    // It has to happen before finish, which resets the drawing mode.
    if (no_erase == 0) {
        V_SET_LINE_STYLE(-1, line_weight);
        draw(xd, yd, wd, hd);
        V_SET_LINE_STYLE(-1, 1);
    }
    if (!turned) {
        // The box read out, in frame pixels.
        x = r.xc;
        y = f.nrows - 1 - r.yc;
        width = r.x2 - r.x1 + 1;
        height = r.y2 - r.y1 + 1;
    } else if (!typed) {
        x = scaled(xd, f.ncols, vw);
        y = f.nrows - scaled(yd, f.nrows, vh) - 1;
        width = std::max(1, scaled(wd, f.ncols, vw));
        height = std::max(1, scaled(hd, f.nrows, vh));
    }
    return finish();
}

StatusCode CURSORS_BOX_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                             std::int32_t& width, std::int32_t& height,
                             std::span<std::int32_t> image, HeaderIn header,
                             CursorsBoxResults& r, std::int32_t interactive,
                             std::int32_t line_weight, std::int32_t no_erase, float delay) {
    return cursor_box_track(BoxShape::upright, command_mode, x, y, width, height, image, header,
                            r, interactive, line_weight, no_erase, delay);
}

// The command around the tracking, used with the table and results of the shape in question. Once
// the parameters are read, the box is stored and logged whatever status the tracking returns, and
// that status is handed back at the end.
StatusCode cursor_box_command(BoxShape shape, std::int32_t command_mode, ParamTable<6>& t,
                              CursorsBoxResults& r, TextIn title, TextIn record) {
    CursorRun run;
    // Fits the limits and prompts of the four positional entries to the loaded frame. It must come
    // before cursor_begin, which reads the parameters against them.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{0, FrameAxis::columns}, {1, FrameAxis::rows}, {2, FrameAxis::columns}, {3, FrameAxis::rows}});
    StatusCode status = cursor_begin(command_mode, t.block(), 4, 3, run);
    if (status != 0) return status;
    std::int32_t x = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    std::int32_t w = conic_nint(t.numbers[2]);
    std::int32_t h = conic_nint(t.numbers[3]);
    status = cursor_box_track(shape, command_mode, x, y, w, h,
                              std::span<std::int32_t>(FrameImage), FrameHeader, r,
                              run.interactive, run.weight, run.no_erase, run.delay);
    // The final box becomes the default of the next use, and also the text that the script record
    // below writes, so that a replay uses the box where it ended.
    cursor_store(t.block(), 0, x);
    cursor_store(t.block(), 1, y);
    cursor_store(t.block(), 2, w);
    cursor_store(t.block(), 3, h);
    CMD_SHOW_MESSAGE(" ");
    bool recorded = true;
    if (LOG_ACTIVE()) {
        cursor_log_start(title);
        const std::int32_t slot = std::clamp(display_state().current_slot, 1, 5);
        const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
        // Results hold rows counted from the top; the log shows y counted from the bottom, as the
        // panel does. In 1024 rows, row 383 is logged as 640.
        const std::int32_t up = s.rows - 1;
        cursor_log_line("!> X, Y, Total Counts: ",
                        cursor_i(r.xc) + cursor_i(static_cast<std::int64_t>(up) - r.yc) +
                            cursor_i(r.total));
        cursor_log_line("!> I, Sigma(I), Bkgnd: ", cursor_f(r.intensity, 10, 2) +
                                                       cursor_f(r.sigma, 10, 2) +
                                                       cursor_f(r.background, 10, 2));
        cursor_log_line("!> I/Sigma(I):         ",
                        cursor_f(r.intensity / std::max(r.sigma, 1.0F), 10, 2));
        cursor_log_line("!> X,Y Centroid:       ",
                        cursor_f(r.centroid_x, 10, 2) + cursor_f(up - r.centroid_y, 10, 2));
        std::array<float, 3> zoom{};
        StatusCode zs = 0;
        HDR_GET_NUM(FrameHeader, kHdrZoom, std::span<float>(zoom), zs);
        // Without the zoom the unwarped position cannot be logged. The log entry ends here, the
        // command is not recorded, and the failure is returned unless an earlier status is already
        // set.
        if (zs != 0) {
            if (status == 0) status = zs;
            recorded = false;
        } else {
            FixedText<16> type;
            StatusCode ts = 0;
            HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, ts);
            float ux = r.centroid_x, uy = r.centroid_y;
            if (STR_COMPARE_NOCASE(type.view().substr(0, 8), "UNWARPED", 8) != 0) {
                StatusCode ignored = 0;
                display_map_point_seam(r.centroid_x, r.centroid_y, s.columns, zoom, ux, uy, ignored);
            }
            cursor_log_line("!> X,Y Unwarped:       ",
                            cursor_f(ux, 10, 2) + cursor_f(up - uy, 10, 2));
            cursor_log_line("!> Maximum counts:     ", cursor_i(r.maximum));
            cursor_log_line("!> Average counts:     ", cursor_f(r.mean, 10, 2));
            if (r.hkl[0] != -9999.0F)
                cursor_log_line("!> HKL:                ", cursor_f(r.hkl[0], 10, 2) +
                                                              cursor_f(r.hkl[1], 10, 2) +
                                                              cursor_f(r.hkl[2], 10, 2));
        }
    }
    // Recorded even when logging is off, since the flag starts out true and only the failed zoom
    // lookup clears it.
    if (recorded && LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND(record, 6, t.names, t.values, t.flags);
    return status;
}

StatusCode CURSORS_BOX(std::int32_t command_mode) {
    return cursor_box_command(BoxShape::upright, command_mode, cursors_box_params().table,
                              g_box_results, "!> BOX Statistics:  ", "CURSORS /BOX");
}

StatusCode CURSORS_BOX_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_box_params().table); }

StatusCode CURSORS_BOX_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_box_params().table); }

std::int32_t CURSORS_POLE_NONE() { return 0; }

}  // namespace drav
