/*
 * Redraws the frame of the current display slot magnified around a centre that is picked with a
 * cross or given with the command. ZOOM_CMD gathers the parameters, runs ZOOM_INTERACTIVE and
 * writes the results back to the parameter table. ZOOM_INTERACTIVE holds the centre as a window
 * position u, v; its readout step turns that into the frame pixel c, r, which ZOOM_DRAW needs, so
 * a readout has to precede a draw. ZOOM_DRAW stores the new origin and magnification in the
 * display slot, where the next readout finds them.
 */
#include "display/zoom_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "display/cursors_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/frame_positions.h"
#include "display/img_draw.h"
#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/rounding.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/print.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

ZoomParams g_params;
ZoomMenuState g_menu_state;
ZoomOptionMenu g_menu;
// While this is false, the next zoom_option_menu call installs the built-in menu; once true, a
// menu assigned through the returned reference stays until zoom_reset.
bool g_menu_set = false;

constexpr std::int32_t kCtrlP = -12;
constexpr std::int32_t kCrossHalf = 512;
constexpr std::int32_t kMenuEntries = 6;
// kLabels, kHelps and kMagnification share one order, and a menu pick counts from 1, so pick p
// belongs to index p - 1. The 0 under Exit is not used as a magnification.
constexpr std::array<std::string_view, kMenuEntries> kLabels = {"Exit", "1x", "2x",
                                                               "4x",   "8x", "16x"};
constexpr std::array<std::string_view, kMenuEntries> kHelps = {
    "Return to master menu",    "Set magnification to 1:1",  "Set magnification to 2:1",
    "Set magnification to 4:1", "Set magnification to 8:1", "Set magnification to 16:1"};
constexpr std::array<std::int32_t, kMenuEntries> kMagnification = {0, 1, 2, 4, 8, 16};

std::int32_t truncated(double v) {
    // Clamped before the cast, since a value outside the int32 range, such as a pixel divided by a
    // tiny magnification, has no defined conversion.
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

void cross_proc(std::int32_t& x, std::int32_t& y, std::int32_t& hx, std::int32_t& hy) {
    V_CROSS(x, y, hx, hy);
}

// Keeps the number and the text of an entry in step: ZOOM_CMD reads the numbers, while the script
// record and the saved defaults take the texts.
void record_entry(std::size_t k, std::int32_t value) {
    g_params.table.numbers[k] = static_cast<float>(value);
    g_params.table.values[k].set(std::to_string(value));
}

}  // namespace

ZoomParams::ZoomParams() {
    table.names = {FixedText<16>("$1"), FixedText<16>("$2"), FixedText<16>("$3")};
    table.labels = {FixedText<32>("Zoom X-center"), FixedText<32>("Zoom Y-center"),
                    FixedText<32>("Magnification")};
    table.prompts = {FixedText<80>("Enter X of zoom position (0 to frame size-1)"),
                     FixedText<80>("Enter Y of zoom position (0 to frame size-1)"),
                     FixedText<80>("Enter magnification (1-16)")};
    table.types = {kParamReal, kParamReal, kParamReal};
    table.flags = {kParamRequired, kParamRequired, kParamRequired};
    table.minima = {0.0F, 0.0F, 1.0F};
    table.maxima = {2047.0F, 2047.0F, 16.0F};
    table.values = {FixedText<80>("256"), FixedText<80>("256"), FixedText<80>("2")};
    table.numbers = {256.0F, 256.0F, 2.0F};
}

ZoomParams& zoom_params() { return g_params; }
ZoomMenuState& zoom_menu_state() { return g_menu_state; }

ZoomOptionMenu& zoom_option_menu() {
    if (!g_menu_set) {
        g_menu = [](std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
                    std::span<const FixedText<64>> helps, std::int32_t n,
                    std::int32_t highlighted) {
            // The menu works on a copy, so the caller's highlighted entry changes only where
            // ZOOM_INTERACTIVE sets it.
            std::int32_t option = highlighted;
            const std::int32_t picked =
                UI_OPTION_MENU(viewport, title, labels, helps, n, option,
                               std::span<std::uint8_t>(
                                   reinterpret_cast<std::uint8_t*>(ScratchBuffer.data()),
                                   kScratchBufferBytes),
                               static_cast<std::int32_t>(kScratchBufferBytes));
            return picked;
        };
        g_menu_set = true;
    }
    return g_menu;
}

void zoom_reset() {
    g_params = ZoomParams{};
    g_menu_state = ZoomMenuState{};
    g_menu_set = false;
}

std::int32_t zoom_next_highlight(std::int32_t entry) {
    switch (entry) {
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 2;
        default: return 3;
    }
}

void V_LINE_PROC(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) {
    V_LINE(x1, y1, x2, y2);
}

void V_RECT_PROC(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) {
    V_RECT(x, y, width, height);
}

StatusCode ZOOM_CMD(std::int32_t& command_mode) {
    const DisplayState& ds = display_state();
    // The clamp only keeps the array index valid. ZOOM_INTERACTIVE reads current_slot again
    // without it and reports an out-of-range slot as kNoFrameDisplayed.
    const std::int32_t slot = std::clamp(ds.current_slot, 1, kDisplaySlots);
    const float shown = display_slots().slot[static_cast<std::size_t>(slot - 1)].magnification;
    // Puts the slot's present magnification into the table before the parameters are fetched. A
    // shrunken frame, say 0.33, is entered as 1, the smallest value the table allows.
    record_entry(2, shown < 1.0F ? 1 : truncated(shown));
    ParamTable<3>& t = g_params.table;
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{0, FrameAxis::columns}, {1, FrameAxis::rows}});
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    std::int32_t x = round_int(t.numbers[0]);
    std::int32_t y = round_int(t.numbers[1]);
    std::int32_t m = round_int(t.numbers[2]);
    // A magnification given with the command means zooming at once; without one the user picks the
    // centre and the magnification.
    const std::int32_t interactive = t.given[2] == 0 ? 1 : 0;
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    status = ZOOM_INTERACTIVE(command_mode, x, y, m,
                              std::span<const std::uint8_t>(
                                  reinterpret_cast<const std::uint8_t*>(FrameImage.data()),
                                  kFrameImageBytes),
                              FrameHeader, interactive);
    // Stored before the script record is made, so that the record and a later ZOOM_SAVE_DEFAULTS
    // carry the values the zoom ended with.
    record_entry(0, x);
    record_entry(1, y);
    record_entry(2, m);
    CMD_SHOW_MESSAGE(" ");
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("ZOOM", 3, t.names, t.values, t.flags);
    return status;
}

// Runs the picking loop. The outer loop refreshes the readout once per handled event, and the
// inner loop goes on waiting, without a refresh, while events are of no interest. Without
// interaction a made-up button release takes the same path through readout and ZOOM_DRAW exactly
// once.
StatusCode ZOOM_INTERACTIVE(std::int32_t, std::int32_t& x, std::int32_t& y,
                            std::int32_t& magnification, std::span<const std::uint8_t> image,
                            HeaderIn header, std::int32_t interactive) {
    StatusCode status = 0;
    const std::int32_t slot = display_state().current_slot;
    const bool asks = interactive != 0;
    // Each return below goes through here, so the pointer is not left confined to the viewport and
    // the prompt does not stay on the message line, whatever the status.
    auto finish = [&] {
        V_SET_DRAW_MODE(0);
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        CMD_SHOW_MESSAGE(" ");
        return status;
    };
    if (slot < 1 || slot > kDisplaySlots) {
        status = kNoFrameDisplayed;
        return finish();
    }
    const std::int32_t weight = cursor_line_weight();
    const CursorViewport vp = cursor_viewport();
    // At least 1, because W and H are divisors when the final position is worked out.
    const std::int32_t W = std::max(vp.w, 1);
    const std::int32_t H = std::max(vp.h, 1);
    // The pointer lives in client coordinates: confine it to this viewport.
    if (asks) EV_CLIP_POINTER(1, vp.x, vp.y, W, H);
    V_SET_COLOR(V_OVERLAY_COLOR());
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t L = th + td;

    std::int32_t nrows = 0, ncols = 0;
    std::array<float, 3> zoom{};
    std::array<float, 2> linear{};
    status = fra_get_size(header, nrows, ncols);
    if (status == 0) HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), status);
    if (status == 0) HDR_GET_NUM(header, kHdrLinear, std::span<float>(linear), status);
    if (status != 0) return finish();
    if (nrows < 1 || ncols < 1) {
        status = fra_status(kFraArrayTooSmall);
        return finish();
    }

    // Scales a frame position to the window in 64 bits, as the product could overflow 32. In a
    // frame 512 wide shown in a window 1024 wide, x = 256 gives u = 512. The row is flipped
    // because y counts from the bottom and v from the top: with 512 rows and H = 512, y = 0 gives
    // v = 511.
    std::int32_t u = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * W / ncols);
    std::int32_t v = static_cast<std::int32_t>(static_cast<std::int64_t>(nrows - y - 1) * H / nrows);
    // Set to 1 when no cross stands on the current picture, at the start and again before each
    // zoom; the first successful readout clears it.
    std::int32_t fresh = 1;
    std::int32_t hx = kCrossHalf, hy = kCrossHalf;
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];

    auto draw_cross = [&](bool with_pointer) {
        if (asks && with_pointer) {
            EV_SET_POINTER(vp.x + u, vp.y + v);
            CMD_SHOW_MESSAGE(
                "Pick center of region w/ mouse; Press ENTER or L button for options; "
                "CTRL-P=Print screen");
        }
        V_SET_LINE_STYLE(-1, weight);
        // Copies, since V_RUBBER_BAND hands its values on by reference and u, v must remain the
        // true cross position.
        std::int32_t a = u, b = v;
        V_RUBBER_BAND(fresh, a, b, hx, hy, cross_proc);
        V_SET_LINE_STYLE(-1, 1);
    };
    auto erase_cross = [&] {
        // The cross goes away by being drawn once more in the same place and weight, so this has
        // to run before u or v changes.
        V_SET_LINE_STYLE(-1, weight);
        V_CROSS(u, v, kCrossHalf, kCrossHalf);
        V_SET_LINE_STYLE(-1, 1);
    };
    std::int32_t c = 0, r = 0;
    // Shows the pixel under the cross and leaves it in c and r for ZOOM_DRAW. False means the
    // panel could not be opened; status is then set and the caller must stop. Both exits call
    // V_POP.
    auto readout = [&]() -> bool {
        StatusCode s = 0;
        readout_panel_begin(fresh != 0, s);
        if (s != 0) {
            V_POP();
            status = s;
            return false;
        }
        fresh = 0;
        // Single precision, as the region was drawn: with a shrink by 3
        // (magnification 0.33333334) window pixel 3 is frame pixel 9.
        const float mag = std::max(shown.magnification, 1e-6F);
        // Undoes the present magnification and adds the region's origin: with origin column 100
        // and magnification 2, u = 50 is frame column 125. The lower bound on mag prevents a
        // division by zero.
        c = truncated(static_cast<float>(u) / mag + static_cast<float>(shown.origin_column));
        r = truncated(static_cast<float>(v) / mag + static_cast<float>(shown.origin_row));
        READOUT_INT("X-pixel ", c, 0, 0);
        // r counts from the top, but the user sees Y counted from the bottom, as in the command's
        // parameters.
        READOUT_INT("Y-pixel ", nrows - r - 1, 0, L);
        READOUT_INT("Mag     ", magnification, 0, 2 * L);
        V_POP();
        return true;
    };

    draw_cross(true);
    bool done = false;
    while (!done) {
        if (!readout()) return finish();
        bool wait = true;
        while (wait) {
            wait = false;
            // The event position starts out at the present cross, in client coordinates; u and v
            // are relative to the viewport.
            std::int32_t type = 0, code = 0, ex = vp.x + u, ey = vp.y + v;
            std::int32_t ignored = 0;
            if (asks) {
                EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
            } else {
                // Stands in for a click. The button branches that open the menu or leave require
                // asks, so this release falls through to the one that zooms.
                type = kEventButtonUp;
                code = kButtonLeft;
            }
            if (CMD_CHECK_INTERRUPT() != 0) {
                // An interrupt ends the command with status still 0, so it does not count as a
                // failure.
                erase_cross();
                done = true;
                break;
            }
            bool zoom_now = false;
            if (type == kEventMouseMove) {
                // With wait left false the inner loop ends, so c and r are worked out anew before
                // a button can start a zoom.
                u = ex - vp.x;
                v = ey - vp.y;
                EV_FLUSH();
                draw_cross(false);
            } else if (type == kEventKey && code == kCtrlP) {
                std::int32_t print_mode = 2;
                PRINT_CMD(print_mode);
                // Confines the pointer afresh after printing and puts the cross back where it
                // stood.
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                EV_CLIP_POINTER(1, vp.x, vp.y, W, H);
                draw_cross(true);
            } else if (type == kEventButtonUp && asks && (code & 1) != 0) {
                // The low bit of the code selects the options menu; a release without it ends the
                // command further down. The push and pop let the menu select other windows and
                // then return to the frame's drawing state.
                V_PUSH();
                StatusCode s = 0;
                WIN_SELECT(kWinModulePanel, s);
                std::int32_t menu_viewport = 0;
                WIN_VIEWPORT(kWinMessageLine, menu_viewport, s);
                std::array<FixedText<32>, kMenuEntries> labels;
                std::array<FixedText<64>, kMenuEntries> helps;
                for (std::size_t k = 0; k < kMenuEntries; ++k) {
                    labels[k].set(kLabels[k]);
                    helps[k].set(kHelps[k]);
                }
                const std::int32_t picked = zoom_option_menu()(
                    menu_viewport, "ZOOM", labels, helps, kMenuEntries, g_menu_state.highlighted);
                V_POP();
                if (picked == -1) {
                    // Nothing has changed, so the loop waits for the next event without a new
                    // readout.
                    wait = true;  // closed without a choice
                } else if (picked >= 2 && picked <= kMenuEntries) {
                    // Pick 4, for example, is index 3 and gives magnification 4; the highlight
                    // then moves to entry 5, so repeated picks step through the magnifications.
                    magnification = kMagnification[static_cast<std::size_t>(picked - 1)];
                    g_menu_state.highlighted = zoom_next_highlight(picked);
                    zoom_now = true;
                } else {
                    // Exit and picks outside the list end up here. The highlight returns to "2x"
                    // for the next ZOOM.
                    g_menu_state.highlighted = 3;
                    erase_cross();
                    done = true;
                }
            } else if (type == kEventButtonUp && asks) {
                g_menu_state.highlighted = 3;
                erase_cross();
                done = true;
            } else if (type == kEventButtonUp) {
                zoom_now = true;
            } else {
                wait = true;
            }
            if (zoom_now) {
                // The cross is removed while u and v still hold the place where it was drawn; they
                // are recomputed after the draw.
                erase_cross();
                fresh = 1;
                StatusCode s = 0;
                ZOOM_DRAW(image, header, slot, c, r, magnification, s);
                if (s == 0) DISPLAY_INFO_PANEL_MAG(magnification, slot - 1);
                if (s == 0 && asks) {
                    // shown refers to the slot that ZOOM_DRAW has just updated, so this puts the
                    // cross on the same frame pixel in the new picture. Near an edge that is not
                    // the window's middle: column 100 of 512 at magnification 2 has origin 0 and
                    // lands at u = 200.
                    u = round_int((c - shown.origin_column) * static_cast<double>(shown.magnification));
                    v = round_int((r - shown.origin_row) * static_cast<double>(shown.magnification));
                    draw_cross(true);
                } else {
                    // Reached after a failed draw and also after the single draw of a zoom without
                    // interaction, where s is 0 on success.
                    status = s;
                    done = true;
                }
            }
        }
    }
    x = static_cast<std::int32_t>(static_cast<std::int64_t>(u) * ncols / W);
    y = nrows - static_cast<std::int32_t>(static_cast<std::int64_t>(v) * nrows / H) - 1;
    return finish();
}

// Computes the region, stores its origin, then draws it and stores the magnification it was drawn
// with. Each way out pops the state pushed at the start.
void ZOOM_DRAW(std::span<const std::uint8_t> image, HeaderIn header, std::int32_t slot,
               std::int32_t column, std::int32_t row, std::int32_t magnification,
               StatusCode& status) {
    V_PUSH();
    FrameGeometry g;
    status = fra_get_items(header, g);
    const std::int32_t nrows = g.nrows, ncols = g.ncols, npixelb = g.npixelb;
    if (status != 0 || nrows < 1 || ncols < 1 || slot < 1 || slot > kDisplaySlots) {
        // Nothing to compute the region from.
        if (status == 0) status = fra_status(kFraArrayTooSmall);
        V_POP();
        return;
    }
    // Held to 1..16 so that the divisions below cannot be by zero, whatever the command passed.
    const std::int32_t k = std::clamp(magnification, 1, 16);
    const std::int32_t R = nrows / k;
    const std::int32_t C = ncols / k;
    // The region is centred on the pick and then pushed back inside the frame. With 1024 columns
    // at magnification 4, C is 256; a pick at column 1000 would start at 872 and is held to 768.
    // The same is done for the rows.
    const std::int32_t x0 = std::clamp(column - C / 2, 0, std::max(ncols - C, 0));
    const std::int32_t y0 = std::clamp(row - R / 2, 0, std::max(nrows - R, 0));
    DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    s.origin_column = x0;
    s.origin_row = y0;
    StatusCode selected = 0;
    WIN_SELECT(slot, selected);
    if (selected != 0) {
        status = selected;
        V_POP();
        return;
    }
    V_SET_DRAW_MODE(0);
    FixedText<80> type;
    StatusCode type_status = 0;
    HDR_GET_TEXT(header, kHdrType, type.span(), 0, type_status);
    if (type_status != 0) {
        // An unreadable type does not stop the drawing: the frame is treated as no pole figure,
        // and the error still reaches the caller through status.
        type.clear();
        status = type_status;
    }
    // Only the first eight characters count, in either case, so longer type texts starting this
    // way also get the circle mask.
    const bool pole = STR_COMPARE_NOCASE(type.view().substr(0, 8), "POLE FIG", 8) == 0;
    IMG_SET_CIRCLE_MASK(pole ? 1 : 0);
    IMG_SET_LOG_SCALE(-1);
    const DisplayState& ds = display_state();
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    // The zoom is expressed by the region's size, C x R, not by this value. The slot receives
    // whatever drawn holds after the call, and the readout depends on that to convert window
    // positions.
    float drawn = s.magnification;
    IMG_DRAW_FRAME(image, ncols, nrows, npixelb, x0, y0, C, R, ds.lower[i], ds.upper[i], drawn,
                   CMD_CHECK_INTERRUPT);
    const CursorViewport vp = cursor_viewport();
    // The border comes after the image, which would otherwise cover it.
    V_SET_COLOR(V_COLOR_BORDER());
    V_RECT(0, 0, vp.w, vp.h);
    s.magnification = drawn;
    V_POP();
}

StatusCode ZOOM_SAVE_DEFAULTS() {
    StatusCode status = 0;
    // Only the texts are written; ZOOM_LOAD_DEFAULTS passes both the texts and the numbers to be
    // filled.
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(g_params.table.values), status);
    return status;
}

StatusCode ZOOM_LOAD_DEFAULTS() {
    StatusCode status = 0;
    CFG_READ_RECORD(3, std::span<FixedText<80>>(g_params.table.values),
                    std::span<float>(g_params.table.numbers), status);
    return status;
}

}  // namespace drav
