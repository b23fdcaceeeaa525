/*
 * Averages the frame inside an upright rectangle, line by line, into the curve in memory. The
 * command sets up a temporary mask and octagon, reads the form, and passes whole-number edges to
 * the selection. The selection turns Y into image rows, runs the mouse and key loop when
 * interactive, and calls the summing routine once the edges are settled. The final edges travel
 * back through the reference arguments into the form table, which then feeds the log and the
 * recorded command. The walks read the mask store and octagon as shared state, so both must be set
 * before any summing.
 */
#include "integration/integrate_rectangle.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "display/frame_positions.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "frames/fra_pixels.h"
#include "frames/frame_image.h"
#include "integration/integrate_conic.h"
#include "integration/integrate_pixel.h"
#include "integration/integrate_sum.h"
#include "integration/walks.h"
#include "patterns/curve_params.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Stays on display while an edge follows the pointer too, because ENTER or the left button then
// still integrates at once.
constexpr std::string_view kIdleMessage =
    "1,2,3,4=Select edge; M=Move; ENTER,L button=Integrate; ESC,Other buttons=Quit";
constexpr std::string_view kMoveMessage = "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore";
constexpr std::int32_t kDrawXor = 1;
// Walk mode passed for each line. The result is a mean per pixel, so the curve's height does not
// grow with the length of the lines.
constexpr std::int32_t kAverage = 1;

// The mask store and the test octagon as the command found them, put back
// when it ends.
class ActiveAreaKeeper {
public:
    // Copies the whole mask store to the heap, and from the octagon its test values alone.
    ActiveAreaKeeper()
        : mask_(std::make_unique<ActivePixelMask>(active_pixel_mask())),
          octagon_(active_octagon().test) {}
    ~ActiveAreaKeeper() {
        active_pixel_mask_edit() = *mask_;
        active_octagon().test = octagon_;
    }
    // A copy would restore the saved state a second time from its own destructor, possibly over
    // later changes.
    ActiveAreaKeeper(const ActiveAreaKeeper&) = delete;
    ActiveAreaKeeper& operator=(const ActiveAreaKeeper&) = delete;

private:
    std::unique_ptr<ActivePixelMask> mask_;
    std::array<std::int32_t, 8> octagon_;
};

// Frame pixel to display unit, with the frame's n pixels spread over 512. The product is formed in
// 64 bits so that it cannot overflow, and n below 1 counts as 1. For n = 1024, pixels 510 and 511
// both give 255.
std::int32_t to_display(std::int64_t c, std::int32_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(c * 512 / std::max(n, 1), INT32_MIN, INT32_MAX));
}
// The inverse of to_display, but not an exact one: for n = 1024, pixel 511 is shown at 255, which
// comes back as 510. Callers therefore keep the frame value for as long as the display position
// has not changed.
std::int32_t to_frame(std::int64_t d, std::int32_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d * n / 512, INT32_MIN, INT32_MAX));
}

}  // namespace

// Row order fixes the indices used by the command: 0 and 1 are the X edges, 2 and 3 the Y edges, 4
// the direction. The limits of the four edges given here are passed to frame_position_limits with
// the current frame's header before each form.
IntegrateRectangleParams::IntegrateRectangleParams() {
    param_table_fill(
        table,
        std::array<ParamRow, 5>{{
            {"$1", "X start", "Enter X pixel of rectangle left side (0 to framesize-1)", "1.",
             kParamReal, kParamAsk | kParamRequired, 0.0F, 2047.0F},
            {"$2", "X end", "Enter X pixel of rectangle right side (0 to framesize-1)", "510.",
             kParamReal, kParamRequired, 0.0F, 2047.0F},
            {"$3", "Y start", "Enter Y pixel of rectangle bottom side (0 to framesize-1)", "1.",
             kParamReal, kParamRequired, 0.0F, 2047.0F},
            {"$4", "Y end", "Enter Y pixel of rectangle top side (0 to framesize-1)", "510.",
             kParamReal, kParamRequired, 0.0F, 2047.0F},
            {"/VERTICAL", "Vertical (Y/N)",
             "Enter \"Y\" to integrate vertical, \"N\" to integrate horizontal", "Y",
             kParamTextYesNo, kParamRequired, 0.0F, 0.0F},
        }});
}

// Built on the first call and kept until the program ends. A reset assigns into the same object,
// so references held by callers stay valid.
IntegrateRectangleParams& integrate_rectangle_params() {
    static IntegrateRectangleParams params;
    return params;
}

void integrate_rectangle_reset() { integrate_rectangle_params() = IntegrateRectangleParams{}; }

StatusCode INTEGRATE_RECTANGLE_SUM(std::int32_t x1, std::int32_t r1, std::int32_t x2,
                                   std::int32_t r2, bool vertical,
                                   std::span<const std::byte> image, std::int32_t rows,
                                   std::int32_t columns, std::int32_t npixelb,
                                   std::int32_t noverfl, float scale, float offset) {
    CMD_SHOW_MESSAGE("Integrating...");
    RAW_FILL_FILE_HEADER(true);
    const IntegrateFrameView view(image, rows, columns, npixelb, noverfl, scale, offset);
    const WalkFrame& frame = view.frame;
    // Distance between the first and last line. Image rows grow downwards, so the bottom edge r1
    // is the larger one and the horizontal case subtracts r2 from it.
    const std::int64_t span = vertical ? static_cast<std::int64_t>(x2) - x1
                                       : static_cast<std::int64_t>(r1) - r2;
    // One point per line, both edges included: columns 1 to 510 give 510 points. Edges in the
    // wrong order still give one point, and the upper limit keeps the index inside the trace.
    const std::int32_t count = static_cast<std::int32_t>(std::clamp<std::int64_t>(span + 1, 1, kRawMaxPoints));
    RawTrace& t = raw_trace();
    float minimum = 1.0e38F, maximum = 0.0F;
    std::int32_t done = count;
    for (std::int32_t i = 0; i < count; ++i) {
        // A user interruption abandons the run. Any other nonzero answer ends the loop early but
        // keeps the i points already stored, and the axis and plot below then cover just those.
        const StatusCode brk = integrate_break_before(i);
        if (brk == kInterruptedByUser) return brk;
        if (brk != 0) {
            done = i;
            break;
        }
        // Vertical steps through columns from the left and walks each from bottom to top.
        // Horizontal steps upwards from the bottom row, which is why r1 - i pairs with a Y that
        // increases by 1 per point.
        const float v = vertical ? INTEGRATE_WALK_LINE_CHI(x1 + i, r1, x1 + i, r2, frame, kAverage)
                                 : INTEGRATE_WALK_LINE_CHI(x1, r1 - i, x2, r1 - i, frame, kAverage);
        t.intensities[static_cast<std::size_t>(i)] = v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    // A negative value marks a line without a usable pixel. If every stored point is negative
    // there is no profile to show, so the header filled above is cleared and the run fails. A
    // count of zero ends here as well.
    if (std::all_of(t.intensities.begin(), t.intensities.begin() + done,
                    [](float v) { return v < 0.0F; })) {
        RAW_CLEAR_HEADER();
        CMD_SET_ERROR(kIntegrateNoUsablePixel);
        return -1;
    }
    // First axis value: the column itself, or the row counted from the bottom. With 1024 rows and
    // r1 = 1022 the axis starts at 1. The last value follows from the points stored, not from the
    // requested edge.
    const float first = static_cast<float>(vertical ? x1 : rows - 1 - r1);
    const float last = first + static_cast<float>(done - 1);
    integrate_plot_over_frame(done, first, last, minimum, maximum,
                              vertical ? "Vertical wire number" : "Horizontal wire number",
                              "Avg. Intensity");
    integrate_complete_curve(vertical ? kRawKindColumns : kRawKindRows, first, last);
    RAW_SET_SOURCE_TEXT(integrate_frame_source());
    return 0;
}

StatusCode INTEGRATE_RECTANGLE_SELECT(std::int32_t command_mode, std::int32_t& x1,
                                      std::int32_t& y1, std::int32_t& x2, std::int32_t& y2,
                                      bool vertical, std::span<const std::int32_t> image,
                                      HeaderIn header, bool interactive) {
    (void)command_mode;
    CursorStage stage;
    IntegrateFrameItems f;
    StatusCode status = integrate_select_begin(interactive, header, stage, f);
    if (status != 0) return cursor_track_end(status);
    // The row count sets the display scale for both X and Y.
    const std::int32_t n = f.nrows;
    // Frame edges (rows from the top: r1 the bottom edge, r2 the top edge)
    // and their display positions.
    std::array<std::int32_t, 4> edge{x1, x2, n - 1 - y1, n - 1 - y2};
    std::array<std::int32_t, 4> shown{};
    for (std::size_t k = 0; k < 4; ++k) shown[k] = to_display(edge[k], n);
    const CursorViewport vp = stage.vp;

    bool outline = false;
    // XOR drawing lets one routine both put the outline up and take it away; the flag records
    // which state the screen is in.
    auto toggle_outline = [&] {
        V_SET_DRAW_MODE(kDrawXor);
        INTEGRATE_PIXEL_DRAW({shown[0], shown[1], shown[1], shown[0]},
                             {shown[3], shown[3], shown[2], shown[2]});
        outline = !outline;
    };
    bool fresh = true;
    auto panel = [&] {
        if (cursor_panel_open(fresh) != 0) return;
        READOUT_INT("X begin ", edge[0], 0, 0);
        READOUT_INT("X end   ", edge[1], 0, stage.line);
        READOUT_INT("Y begin ", n - 1 - edge[2], 0, 2 * stage.line);
        READOUT_INT("Y end   ", n - 1 - edge[3], 0, 3 * stage.line);
        V_TEXT(0, 4 * stage.line, vertical ? "Vertical  " : "Horizontal", -1, 1);
        V_POP();
    };
    // The outline comes off before the plot is drawn. An edge may have been dragged past its
    // opposite one, so the pairs are ordered first: left before right, and bottom with the larger
    // image row. The ordered values are also what the caller gets back.
    auto integrate = [&] {
        if (outline) toggle_outline();
        if (edge[0] > edge[1]) std::swap(edge[0], edge[1]);
        if (edge[3] > edge[2]) std::swap(edge[2], edge[3]);
        return INTEGRATE_RECTANGLE_SUM(edge[0], edge[2], edge[1], edge[3], vertical,
                                       std::as_bytes(image), f.nrows, f.ncols, f.npixelb,
                                       f.noverfl, f.linear[0], f.linear[1]);
    };

    if (!interactive) {
        status = integrate();
    } else {
        auto idle = [&] {
            EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
            CMD_SHOW_MESSAGE(kIdleMessage);
        };
        idle();
        toggle_outline();
        panel();
        // 0 idle, 1..4 an edge follows the pointer (left, right, bottom,
        // top), 5 the whole rectangle does.
        std::int32_t mode = 0;
        std::array<std::int32_t, 4> kept_edge{}, kept_shown{};
        std::int32_t move_x = 0, move_y = 0;
        auto redraw = [&] {
            if (outline) toggle_outline();
            toggle_outline();
            panel();
        };
        for (;;) {
            std::int32_t type = 0, code = 0, ex = 0, ey = 0;
            if (integrate_next_event(type, code, ex, ey)) {
                if (outline) toggle_outline();
                status = kInterruptedByUser;
                break;
            }
            // During a whole-rectangle move a button or ENTER just ends the move, and an even code
            // puts the kept edges back. In every other mode, an edge edit included, an odd code
            // integrates and an even one quits.
            if (type == kEventButtonUp) {
                if (mode == 5) {
                    if ((code & 1) == 0) {
                        edge = kept_edge;
                        shown = kept_shown;
                        redraw();
                    }
                    mode = 0;
                    idle();
                    continue;
                }
                if ((code & 1) != 0) {
                    status = integrate();
                } else {
                    if (outline) toggle_outline();
                    status = kInterruptedByUser;
                }
                break;
            }
            // Key '3' gives mode 3 and index 2, the bottom edge. The pointer is confined to a
            // strip one pixel wide through the middle of the rectangle, so it can move just across
            // the chosen edge. It starts on that edge, and the clamps keep it in the viewport when
            // the rectangle reaches outside.
            if (type == kEventKey && code >= '1' && code <= '4') {
                mode = code - '0';
                const std::size_t k = static_cast<std::size_t>(mode - 1);
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                if (k < 2) {
                    const std::int32_t mid = std::clamp((shown[2] + shown[3]) / 2, 0, stage.vh - 1);
                    EV_CLIP_POINTER(1, vp.x, vp.y + mid, stage.vw, 1);
                    EV_SET_POINTER(vp.x + std::clamp(shown[k], 0, stage.vw - 1), vp.y + mid);
                } else {
                    const std::int32_t mid = std::clamp((shown[0] + shown[1]) / 2, 0, stage.vw - 1);
                    EV_CLIP_POINTER(1, vp.x + mid, vp.y, 1, stage.vh);
                    EV_SET_POINTER(vp.x + mid, vp.y + std::clamp(shown[k], 0, stage.vh - 1));
                }
                CMD_SHOW_MESSAGE(kIdleMessage);
            } else if (type == kEventKey && (code == 'M' || code == 'm')) {
                mode = 5;
                kept_edge = edge;
                kept_shown = shown;
                // The rectangle's centre is the anchor of the move: the pointer is placed there,
                // and later shifts are measured from it.
                move_x = std::clamp((shown[0] + shown[1]) / 2, 0, stage.vw - 1);
                move_y = std::clamp((shown[2] + shown[3]) / 2, 0, stage.vh - 1);
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                EV_SET_POINTER(vp.x + move_x, vp.y + move_y);
                CMD_SHOW_MESSAGE(kMoveMessage);
            } else if (type == kEventKey && code == kKeyPrint) {
                // The pointer is released and confined again without a change of mode, so a
                // running edit goes on. An edge edit then has the whole viewport, which does no
                // harm as it reads one coordinate.
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                if (mode == 5) {
                    EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                    CMD_SHOW_MESSAGE(kMoveMessage);
                } else {
                    idle();
                }
            } else if (type == kEventMouseMove) {
                EV_FLUSH();
                const std::int32_t px = std::clamp(ex - vp.x, 0, stage.vw - 1);
                const std::int32_t py = std::clamp(ey - vp.y, 0, stage.vh - 1);
                if (mode >= 1 && mode <= 4) {
                    const std::size_t k = static_cast<std::size_t>(mode - 1);
                    const std::int32_t d = k < 2 ? px : py;
                    // Without a real change of display position the frame value stays as it is, so
                    // a typed 511 on a 1024 frame is not rounded to 510 by merely selecting the
                    // edge.
                    if (d != shown[k]) {
                        shown[k] = d;
                        edge[k] = to_frame(d, n);
                        redraw();
                    }
                } else if (mode == 5) {
                    // Shifts are taken from the kept rectangle, not from the previous event, so
                    // truncation does not build up during a long drag. A zero shift keeps the
                    // exact frame value: a purely sideways move leaves both Y edges untouched.
                    const std::array<std::int32_t, 4> delta{px - move_x, px - move_x, py - move_y,
                                                            py - move_y};
                    for (std::size_t k = 0; k < 4; ++k) {
                        shown[k] = kept_shown[k] + delta[k];
                        edge[k] = delta[k] == 0 ? kept_edge[k] : to_frame(shown[k], n);
                    }
                    redraw();
                }
            }
        }
    }
    // Runs after a quit or break as well, so the caller receives the edges as last left by the
    // user.
    x1 = edge[0];
    x2 = edge[1];
    y1 = n - 1 - edge[2];
    y2 = n - 1 - edge[3];
    return cursor_track_end(status);
}

StatusCode INTEGRATE_RECTANGLE(std::int32_t command_mode) {
    // Must come before the mask and octagon are replaced below; its destructor then covers each
    // return from here on.
    const ActiveAreaKeeper keeper;
    (void)MSK_CREATE(kFrameMaxSide, kFrameMaxSide);
    active_octagon().test = {0, 0, 0, 2047, 2047, 4094, 2047, 2047};
    ParamTable<5>& t = integrate_rectangle_params().table;
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{0, FrameAxis::columns}, {1, FrameAxis::columns}, {2, FrameAxis::rows}, {3, FrameAxis::rows}});
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    // Corners typed the other way round are put in order.
    std::int32_t x1 = conic_nint(t.numbers[0]), x2 = conic_nint(t.numbers[1]);
    std::int32_t y1 = conic_nint(t.numbers[2]), y2 = conic_nint(t.numbers[3]);
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // The answer's text decides: the number of a built-in "Y" is not 1.
    const std::string_view answer = curve::trimmed(t.values[4].view());
    // An empty answer, or one starting with any letter but Y, means horizontal.
    const bool vertical = !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
    const bool interactive = t.given[0] == 0;
    // The clamp serves the window choice alone; the selection makes its own test of the current
    // slot and refuses with 1030.
    WIN_SELECT(std::clamp(display_state().current_slot, 1, kDisplaySlots), status);
    if (status != 0) return status;
    status = INTEGRATE_RECTANGLE_SELECT(command_mode, x1, y1, x2, y2, vertical,
                                        std::span<const std::int32_t>(FrameImage), FrameHeader,
                                        interactive);
    // Number and text are updated together and whatever the status, so the next form opens with
    // this rectangle. An edge of 46 is stored as 46.0 and "46.".
    const std::array<std::int32_t, 4> edges{x1, x2, y1, y2};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        t.numbers[k] = static_cast<float>(edges[k]);
        t.values[k].set(integrate_whole_text(edges[k]));
    }
    if (LOG_ACTIVE()) {
        cursor_log_start("!> RECTANGLE Integrate Statistics:  ");
        cursor_log_line("!> Rectangle X range:  ", cursor_i(x1) + cursor_i(x2));
        cursor_log_line("!> Rectangle Y range:  ", cursor_i(y1) + cursor_i(y2));
        cursor_log_line("!> Vertical:           ", answer.empty() ? " " : std::string(answer.substr(0, 1)));
    }
    // "Vertical" is an answer, recorded as it stands.
    if (cmd_services().script_is_on())
        cmd_record_command_whole("INTEGRATE /RECTANGLE", 5, t.names, t.values, {}, t.flags);
    return status;
}

}  // namespace drav
