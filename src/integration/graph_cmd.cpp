/*
 * Runs the GRAPH menu and two of its commands: plotting a data file, and plotting the counts along
 * a vector on the displayed frame. Each command takes its values from a parameter table that lasts
 * between calls, draws into the overlay planes of a selected window between V_PUSH and V_POP, and
 * records itself when a script is being logged. Both use the shared ScratchBuffer as work space,
 * so neither can count on its contents from an earlier command. The vector command also leaves its
 * profile in raw_trace, where the menu's Write option finds it.
 */
#include "integration/graph_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "display/frame_positions.h"
#include "display/cursor_circle_vector.h"
#include "display/cursors_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/frame_samples.h"
#include "frames/conic_geometry.h"
#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/integrate_pixel.h"
#include "integration/integrate_sum.h"
#include "patterns/curve_write.h"
#include "patterns/poster.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/graph_file.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// The values are the positions of the rows in kOptions counted from 1, with Exit as 1, so the two
// lists must change together.
enum Option : std::int32_t { kFile = 2, kVector, kPoster, kWrite };

constexpr std::array<OptionMenuRow, 5> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/FILE", "File", "Plot points from ASCII disk file"},
    {"/VECTOR", "Vector", "Plot profile along vector in displayed frame"},
    {"/POSTER", "Poster", "Interactively annotate displayed graph or frame"},
    {"/WRITE", "Write", "Write generated curve to file"},
}};

// Built on first use and handed out by reference, which lets graph_reset replace the menu in
// place.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("GRAPH", kOptions);
    return m;
}

// The work area GRF_PLOT_FILE is given.
constexpr std::int32_t kPlotWorkBytes = 4194304;
// The profile's samples start the ScratchBuffer, its curve follows here.
constexpr std::size_t kCurveOffset = 16384;
// 16384 / 4 = 4096 four-byte samples fill the bytes before the curve exactly; raising this without
// moving kCurveOffset would let the samples run into the curve.
constexpr std::size_t kMaxSamples = kCurveOffset / 4;

}  // namespace

// GRAPH_FILE reads these rows by index (0 the name, 1 the quadrant, 2 and 3 the clearing), so
// their order is fixed by that code.
GraphFileParams::GraphFileParams() {
    param_table_fill(
        table, std::array<ParamRow, 4>{{
                   {"$1", "Plot data filename", "Enter name of ASCII data file to graph",
                    "traceo.dat", kParamInputFile, kParamAsk, 0.0F, 0.0F},
                   {"/QUADRANT", "Quadrant", "Enter 0 for full screen graph, 1-4 for quadrant",
                    "0", kParamReal, kParamRequired, 0.0F, 4.0F},
                   {"/PRECLEAR", "Pre-clear? (Y/N)", "Enter Y to pre-clear quadrant; N otherwise",
                    "N", kParamTextYesNo, 0, 0.0F, 0.0F},
                   {"/NOCLEAR", "No-clear? (Y/N)", "Enter Y to suppress clearing previous graphics",
                    "N", kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

// Row order matters twice in GRAPH_VECTOR: it reads the numbers by index, and in menu mode it asks
// for the first five rows only, which is why the delay and no-erase rows stand last.
GraphVectorParams::GraphVectorParams() {
    param_table_fill(
        table, std::array<ParamRow, 7>{{
                   {"/QUADRANT", "Quadrant", "Enter 0 for full screen graph, 1-4 for quadrant",
                    "0", kParamReal, kParamRequired, 0.0F, 4.0F},
                   {"$1", "X-Origin", "Enter starting X of vector origin in pixels", "256",
                    kParamReal, kParamRequired | kParamAsk, 0.0F, 2047.0F},
                   {"$2", "Y-Origin", "Enter starting Y of vector origin in pixels", "256",
                    kParamReal, kParamRequired | kParamAsk, 0.0F, 2047.0F},
                   {"$3", "X-Length", "Enter starting X-length of vector in pixels", "32",
                    kParamReal, kParamRequired | kParamAsk, -2048.0F, 2048.0F},
                   {"$4", "Y-Length", "Enter starting Y-length of vector in pixels", "0",
                    kParamReal, kParamRequired | kParamAsk, -2048.0F, 2048.0F},
                   {"/DELAY", "Delay", "Enter # seconds to wait before exiting", "0.0",
                    kParamReal, kParamRequired, 0.0F, 15.0F},
                   {"/NOERASE", "No-erase (Y/N) ?",
                    "Enter Y to suppress erasure of box on exit; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

GraphFileParams& graph_file_params() {
    static GraphFileParams params;
    return params;
}
GraphVectorParams& graph_vector_params() {
    static GraphVectorParams params;
    return params;
}

// Assigns through the references, so the tables and the menu keep their addresses and only their
// contents return to the defaults.
void graph_reset() {
    graph_file_params() = GraphFileParams{};
    graph_vector_params() = GraphVectorParams{};
    menu() = option_menu_make("GRAPH", kOptions);
}

StatusCode GRAPH_MENU(std::int32_t& command_mode) {
    return option_menu_run(menu(), [&command_mode](std::int32_t option) -> StatusCode {
        // POSTER annotates whatever the screen shows (a frame or a curve);
        // the other options work on the image screen (File chooses its
        // screen by its file).
        if (option == kVector || option == kWrite) WIN_SET_SCREEN_MODE(kScreenImage);
        switch (option) {
            case kFile: return GRAPH_FILE(command_mode);
            case kVector: return GRAPH_VECTOR(command_mode);
            case kPoster: return POSTER_MENU(command_mode);
            case kWrite: return INTEGRATE_WRITE(command_mode);
            default: return 0;
        }
    });
}

// ---- GRAPH /FILE ----------------------------------------------------------------------

StatusCode GRAPH_PLOT_FILE(std::int32_t, TextIn file, std::int32_t quadrant,
                           std::int32_t clear_mode, std::int32_t& line) {
    line = 0;
    // Windows are numbered one above quadrants: 0, the full screen, is window 1 and quadrants 1 to
    // 4 are windows 2 to 5.
    const std::int32_t q = std::clamp(quadrant, 0, 4);
    V_PUSH();
    StatusCode status = 0;
    WIN_SELECT(q + 1, status);
    if (status != 0) {
        V_POP();
        return status;
    }
    if (clear_mode != kGraphClearNone) {
        V_SET_BACKGROUND(0);
        // An overlay clear of the full screen with V_NO_PALETTE nonzero is done by redrawing the
        // display; in a quadrant, or when image planes are to go too, the masked clear below is
        // used.
        if (clear_mode == kGraphClearOverlay && q == 0 && V_NO_PALETTE() != 0) {
            DISPLAY_REDRAW();
        } else {
            // The write mask picks the planes that the clear touches, so it has to be set first;
            // 255 opens all eight bits.
            V_SET_WMASK(clear_mode == kGraphClearAll     ? 255
                        : clear_mode == kGraphClearImage ? V_IMAGE_MASK()
                                                         : V_OVERLAY_MASK());
            if (clear_mode == kGraphClearAll || clear_mode == kGraphClearImage)
                display_state().current_slot = -1;  // no frame is displayed any more
            V_CLEAR(0, 0, 9999, 9999);
        }
    }
    // Curves go into the overlay planes only, whatever was cleared.
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_COLOR(V_OVERLAY_COLOR());
    // 4194304 bytes make 1048576 floats; whatever the ScratchBuffer held before is lost.
    const std::span<float> work(reinterpret_cast<float*>(ScratchBuffer.data()),
                                static_cast<std::size_t>(kPlotWorkBytes) / sizeof(float));
    GRF_PLOT_FILE(file, work, kPlotWorkBytes, line, status);
    V_POP();
    return status;
}

StatusCode GRAPH_FILE(std::int32_t command_mode) {
    ParamTable<4>& t = graph_file_params().table;
    CMD_FRAME_PATTERN("DRAV$FRAMES:");
    StatusCode status = 0;
    ParamBlock block = t.block_with_whole_names();
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    const std::string given(text_trim(param_text(t, 0)));
    FixedText<132> spec;
    CMD_ADD_DEFAULT_DIR(given, spec.span());
    // A name longer than a file name may be is refused, never cut.
    std::string full;
    // The length is tested on the completed name, with the default directory applied, and before
    // IOPEN_TRANSLATE writes it into a text of fixed size.
    detail::iopen_full_name(given, spec.view(), full);
    if (const StatusCode refused = file_name_refuse_long(full); refused != 0) return refused;
    FileNameText name;
    IOPEN_TRANSLATE(given, spec.view(), name.span());
    const std::int32_t quadrant = std::clamp(conic_nint(t.numbers[1]), 0, 4);
    // With both answers N the mode is 0; /PRECLEAR's number is used as the mode itself, and
    // /NOCLEAR adds kGraphClearNone to it.
    const std::int32_t clear_mode =
        conic_nint(t.numbers[2]) + (conic_nint(t.numbers[3]) != 0 ? kGraphClearNone : 0);
    // Prove that the file is there.
    StatusCode iostat = 0;
    // Opened and closed again at once, so that a missing file is reported while the screen still
    // shows what it did; GRF_PLOT_FILE is given the name, not this unit.
    const std::int32_t unit = IOPEN(name.view(), " ", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, iostat);
    if (unit < 0) {
        CMD_SET_ERROR(name.view());
        return iostat != 0 ? iostat : -1;
    }
    IOPEN_CLOSE(unit, status);
    if (status != 0) return status;
    // Annotations saved from a plot are drawn over that plot, and refused on
    // any other screen; every other file is drawn on the image screen.
    std::int32_t screen = kScreenImage;
    WIN_GET_SCREEN_MODE(screen);
    const std::int32_t drawn_over = poster_file_screen(name.view());
    if (drawn_over == kScreenPeaks || drawn_over == kScreenPlots) {
        // The right screen mode alone is not enough: a trace must be present (bit 0) and a plot
        // window set, or there is no plot to annotate.
        const bool plotted = (raw_trace().present & 1) != 0 && raw_trace().plot_window != 0;
        if (screen != drawn_over || !plotted) {
            CMD_SET_ERROR(std::string(text_trim(name.view())) + ": annotations of the " +
                          (drawn_over == kScreenPeaks ? "peaks plot (PEAKS)" : "PLOTS plot") +
                          "; show that plot first, then draw them over it");
            // Leaves before any change of screen mode, so the user stays on the screen they were
            // on.
            return -1;
        }
    } else {
        WIN_SET_SCREEN_MODE(kScreenImage);
    }
    CMD_SHOW_MESSAGE("Graphing...");
    std::int32_t line = 0;
    status = GRAPH_PLOT_FILE(command_mode, name.view(), quadrant, clear_mode, line);
    if (status == 0 && line == 0) {
        // Nothing drawn is said, never taken for a picture.
        CMD_SHOW_MESSAGE(" ");
        CMD_SET_ERROR(file_name_said(text_trim(name.view()), " is empty", 128));
        status = -1;
    } else if (status == 0) {
        CMD_SHOW_MESSAGE(" ");
    } else {
        // line is the one GRAPH_PLOT_FILE stopped at, and grf_refusal adds the reason if there is
        // one. The plot's own status is replaced by -1, the detail being carried by the text.
        const std::string where = "@line #" + readout_integer(line, 4) + " in " +
                                  std::string(text_trim(name.view()));
        // What is wrong with the line, after it.
        const std::string& why = grf_refusal();
        CMD_SET_ERROR("Error " + where + (why.empty() ? "" : ": " + why));
        status = -1;
    }
    // Reached after a failed plot as well, so that command is still logged; the refusals further
    // up return before it.
    if (LOG_SCRIPT_IS_ON())
        cmd_record_command_whole("GRAPH /FILE", 4, t.names, t.values, t.whole, t.flags);
    return status;
}

StatusCode GRAPH_FILE_SAVE_DEFAULTS() { return cfg_save_param_table(graph_file_params().table); }
StatusCode GRAPH_FILE_LOAD_DEFAULTS() { return cfg_load_param_table(graph_file_params().table); }

// ---- GRAPH /VECTOR --------------------------------------------------------------------

StatusCode GRAPH_VECTOR(std::int32_t command_mode) {
    ParamTable<7>& t = graph_vector_params().table;
    // Pairs each of rows 1 to 4 with the frame axis it is measured along. It has to come before
    // CMD_GET_PARAMS, which works with the table's limits and prompts.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{1, FrameAxis::columns}, {2, FrameAxis::rows}, {3, FrameAxis::columns}, {4, FrameAxis::rows}});
    // The delay and no-erase answers are put back on every call, so one /DELAY or /NOERASE does
    // not carry over to the next vector. The quadrant and the vector itself do carry over as
    // defaults.
    t.values[5].set("0.0");
    t.numbers[5] = 0.0F;
    t.values[6].set("N");
    t.numbers[6] = 0.0F;
    FixedText<80> item;
    float number = 0.0F;
    // "$4" is the last of the vector's four numbers; when the command line supplies it the vector
    // is complete and tracking is told not to be interactive.
    const std::int32_t interactive = SLAM_GET_ITEM("$4", item.span(), number) != 0 ? 0 : 1;
    ParamBlock block = t.block();
    if (command_mode == 0) block.n = 5;  // menu mode: quadrant, origin and lengths
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    const std::int32_t quadrant = std::clamp(conic_nint(t.numbers[0]), 0, 4);
    std::int32_t x = conic_nint(t.numbers[1]);
    std::int32_t y = conic_nint(t.numbers[2]);
    std::int32_t dx = conic_nint(t.numbers[3]);
    std::int32_t dy = conic_nint(t.numbers[4]);
    // A vector of no length would have no direction, so it becomes one pixel along the columns.
    if (dx == 0 && dy == 0) dx = 1;
    const float delay = t.numbers[5];
    const std::int32_t no_erase = conic_nint(t.numbers[6]);
    // The slot doubles as the window number. The clamp matters when no frame is displayed:
    // GRAPH_PLOT_FILE sets the slot to -1, which gives window 1 here.
    WIN_SELECT(std::clamp(display_state().current_slot, 1, 5), status);
    if (status != 0) return status;
    const std::int32_t weight = cursor_line_weight();
    CursorsVectorResults picked;
    status = CURSORS_VECTOR_TRACK(command_mode, x, y, dx, dy,
                                  std::span<const std::int32_t>(FrameImage), FrameHeader, picked,
                                  interactive, weight, no_erase, delay);
    // A fresh block over all seven rows, since the one above may have been cut to five. The vector
    // goes back into the table before status is tested, so it is the default next time even if
    // tracking failed.
    ParamBlock whole = t.block();
    cursor_store(whole, 1, x);
    cursor_store(whole, 2, y);
    cursor_store(whole, 3, dx);
    cursor_store(whole, 4, dy);
    if (status != 0) return status;
    // An interrupt is not an error: the command ends with status 0, and neither the curve in
    // memory nor the plot is touched.
    if (CMD_CHECK_INTERRUPT() != 0) return 0;

    FrameGeometry geometry;
    std::array<float, 2> linear{};
    status = fra_get_geometry(FrameHeader, geometry);
    if (status == 0) HDR_GET_NUM(FrameHeader, kHdrLinear, std::span<float>(linear), status);
    if (status != 0) return status;
    const auto [nrows, ncols, npixelb, noverfl] = geometry;
    // The overflow table follows the pixels; the set cuts it to FrameImage.
    const FraImageSet set = fra_image_set(std::as_bytes(std::span<const std::int32_t>(FrameImage)),
                                          nrows, ncols, npixelb, noverfl);
    // Samples take the first 16384 bytes and the curve starts right after them, so the loop below
    // can read one while it writes the other.
    const std::span<std::int32_t> samples = scratch_buffer_ints().first(kMaxSamples);
    std::int32_t count = 0;
    GRAPH_SAMPLE_VECTOR(set, nrows, ncols, picked.ox, picked.oy, picked.ex, picked.ey, linear[0],
                        linear[1], samples, count, status);
    const std::span<float> curve(reinterpret_cast<float*>(ScratchBuffer.data() + kCurveOffset),
                                 2 * kMaxSamples);
    // One sample per pixel along the longer axis: the samples stand the
    // line's length over that many steps apart.
    const double run_x = static_cast<double>(picked.ex) - picked.ox;
    const double run_y = static_cast<double>(picked.ey) - picked.oy;
    const double length = std::hypot(run_x, run_y);
    const double steps = std::max(std::fabs(run_x), std::fabs(run_y));
    // A line from (0, 0) to (30, 40) has length 50 over 40 steps, so samples stand 1.25 pixels
    // apart and sample 40 falls at 50. A line with no run takes 1.0 rather than dividing by zero.
    const double spacing = steps > 0.0 ? length / steps : 1.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        // Points are stored as x, y pairs, so count samples need 2 * count floats.
        curve[2 * i] = static_cast<float>(static_cast<double>(i) * spacing);
        curve[2 * i + 1] = static_cast<float>(samples[i]);
    }

    // The profile becomes the curve in memory (x in pixels along the line),
    // so that GRAPH's Write writes the curve shown, with the vector's start
    // (rows from the bottom), length and direction (degrees, y upward).
    if (count > 0) {
        RAW_FILL_FILE_HEADER(true);
        RawTrace& trace = raw_trace();
        // The curve in memory is cut at kRawMaxPoints, while the plot below draws all count
        // samples.
        const std::int32_t n = std::min(count, kRawMaxPoints);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            trace.intensities[i] = static_cast<float>(samples[i]);
        // The last x is that of the last point kept: 41 samples at 1.25 end at 40 * 1.25 = 50.
        integrate_complete_curve(kRawKindStrip, 0.0F, static_cast<float>((n - 1) * spacing),
                                 static_cast<float>(spacing));
        RAW_APPEND_COMMENT(integrate_frame_source());
        // Starts at zero, and a header without readable angles does not stop the plot.
        std::array<float, 4> angles{};
        StatusCode ignored = 0;
        HDR_GET_NUM(FrameHeader, kHdrAngles, std::span<float>(angles), ignored);
        // Rows count downward, so the sign of run_y is turned to give an angle with y upward. The
        // run (30, 40) points down the screen and gives about -53.13 degrees, passed on below as
        // -53130 thousandths.
        const double direction = std::atan2(-run_y, run_x) * 180.0 / std::numbers::pi;
        // The start row is turned over as well: in a frame of 512 rows, row 100 from the top
        // becomes 511 - 100 = 411 from the bottom.
        RAW_SET_INTEGRATION_RECORD(static_cast<float>(picked.ox),
                                   static_cast<float>(nrows - 1 - picked.oy),
                                   static_cast<float>(length), 0.0F,
                                   conic_nint(direction * 1000.0), angles);
    }

    CMD_SHOW_MESSAGE("Graphing...");
    // From here each way out needs a V_POP, the failed WIN_SELECT included.
    V_PUSH();
    WIN_SELECT(quadrant + 1, status);
    if (status != 0) {
        V_POP();
        return status;
    }
    V_SET_BACKGROUND(0);
    // The same choice as for an overlay clear in GRAPH_PLOT_FILE: the full screen with
    // V_NO_PALETTE nonzero is redrawn, anything else is cleared through the overlay mask.
    if (quadrant == 0 && V_NO_PALETTE() != 0) {
        DISPLAY_REDRAW();
        V_SET_WMASK(V_OVERLAY_MASK() & 255);
    } else {
        V_SET_WMASK(V_OVERLAY_MASK());
        V_CLEAR(0, 0, 512, 512);
    }
    V_SET_COLOR(V_OVERLAY_COLOR());
    std::int32_t inuse = 0, vx = 0, vy = 0, w = 0, h = 0, bg = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, vx, vy, w, h, bg, depth, fixed, title.span());
    // The rows GRAPH's option menu covers are left to it.
    std::int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    WIN_AREA_RECT(quadrant + 1, ax, ay, aw, ah, status);
    // The plot starts below the rows the menu takes and is shortened by as many, h - top, so its
    // lower edge stays at the window's.
    const std::int32_t top = button_menu_room(ax, ay, w, h);
    PLT_XY_PLOT(curve.first(2 * static_cast<std::size_t>(count)), 0, top, w, h - top, count, 0.0F, 0.0F,
                0.0F, 0.0F, "Distance (Pixels)", "Counts", 3, 2, -1, 1, 15, " ", 0);
    V_POP();
    CMD_SHOW_MESSAGE(" ");
    // The table now holds the vector as tracked, so the script repeats the line that was drawn.
    // Earlier returns skip this, so a vector that failed or was interrupted is not logged.
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("GRAPH /VECTOR", 7, t.names, t.values, t.flags);
    return 0;
}

StatusCode GRAPH_VECTOR_SAVE_DEFAULTS() { return cfg_save_param_table(graph_vector_params().table); }
StatusCode GRAPH_VECTOR_LOAD_DEFAULTS() { return cfg_load_param_table(graph_vector_params().table); }

}  // namespace drav
