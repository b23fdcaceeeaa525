// MASK /OCTAGON, its mouse editor and its configuration record.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_store.h"
#include "corrections/octagon_shape.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "frames/fra_layout.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/print.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "support/rounding.h"

namespace drav {

namespace {

// Returned by MASK_OCTAGON_MOUSE when the current slot lies outside 1 to kDisplaySlots, before
// anything is drawn.
constexpr StatusCode kNoDisplaySlot = 1030;
constexpr std::string_view kPickText =
    "1,2,3,4,5,6,7,8=Select edge; ENTER,L button=Quit; CTRL-P=Print screen";
constexpr std::string_view kMoveText =
    "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore; CTRL-P=Print screen";
// Entry k belongs to edge k + 1 and to limits[k]. The log labels, the parameter table and the
// configuration record use the same order, so none can be reordered alone.
constexpr std::array<std::string_view, 8> kReadoutLabels = {
    "Min X   ", "Min X+Y ", "Min Y   ", "Max X-Y ", "Max X   ", "Max X+Y ", "Max Y   ", "Max Y-X "};
constexpr std::array<std::string_view, 8> kLogLabels = {
    "!> Min X:              ", "!> Min X+Y:            ", "!> Min Y:              ",
    "!> Max X-Y:            ", "!> Max X:              ", "!> Max X+Y:            ",
    "!> Max Y:              ", "!> Max Y-X:            "};

// A real truncated towards zero, held to the 32-bit range.
std::int32_t truncated(double v) {
    // NaN and infinities become 0, and the clamp comes before the cast, because casting a value
    // outside the integer's range is undefined. So -2.7 gives -2 and 3e9 gives 2147483647.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// One decimal, as the form and the configuration record show a limit.
FixedText<80> one_decimal(std::int32_t v) {
    // 255 becomes "255.0". The longest result, "-2147483648.0", has 13 characters, well inside the
    // array.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", static_cast<double>(v));
    return FixedText<80>(text.data());
}

// The octagon drawn over a slot: limits, the slot's origin and magnification
// and the viewport (client coordinates).  Every side is drawn in
// exclusive-or, so drawing a side again erases it.
struct OctagonDrawing {
    OctagonLimits limits{};
    // The origin is in frame pixels and m is viewport units per pixel. m must not be 0, since
    // pixel_x and pixel_y divide by it.
    std::int32_t x0 = 0, y0 = 0;
    double m = 1.0;
    CursorViewport vp;

    ScreenPoint corner(std::int32_t k) const {
        return octagon_screen_corner(limits, k, x0, y0, m);
    }
    void side(std::int32_t e) const {
        const auto [a, b] = octagon_side_corners(e);
        const ScreenPoint p = corner(a), q = corner(b);
        V_LINE(p.x, p.y, q.x, q.y);
    }
    void all() const {
        for (std::int32_t e = 1; e <= 8; ++e) side(e);
    }
    // The sides that move with edge e: its own and its two neighbours'.
    void around(std::int32_t e) const {
        // The numbering wraps: edge 1 redraws 8, 1 and 2, edge 8 redraws 7, 8 and 1. A change of a
        // limit needs one call before it, to erase, and one after, to draw.
        for (const std::int32_t s : {e == 1 ? 8 : e - 1, e, e == 8 ? 1 : e + 1}) side(s);
    }
    ScreenPoint middle(std::int32_t e) const {
        const auto [a, b] = octagon_side_corners(e);
        const ScreenPoint p = corner(a), q = corner(b);
        // The sum is taken in 64 bits because two 32-bit coordinates can overflow together. Ends
        // at 10 and 15 give 12.
        return {static_cast<std::int32_t>((static_cast<std::int64_t>(p.x) + q.x) / 2),
                static_cast<std::int32_t>((static_cast<std::int64_t>(p.y) + q.y) / 2)};
    }
    // The pixel under a viewport position, rounded towards zero.
    std::int32_t pixel_x(std::int32_t sx) const { return truncated(sx / m + x0); }
    // With m = 4 and y0 = 100, position 30 gives 30 / 4 + 100 = 107.5, hence pixel 107.
    std::int32_t pixel_y(std::int32_t sy) const { return truncated(sy / m + y0); }
};

// The eight values in screen area 9 (cleared first when asked).
void show_readouts(const OctagonLimits& limits, bool clear = false) {
    const std::int32_t line = mask_readout_panel(clear);
    for (std::size_t k = 0; k < limits.size(); ++k)
        READOUT_INT(kReadoutLabels[k], limits[k], 0, static_cast<std::int32_t>(k) * line);
    V_POP();
}

// The XOR drawing state over the slot's viewport.
void begin_xor_drawing() {
    // Leaves the drawing state pushed: the caller must finish its drawing and then call V_POP, as
    // MASK_OCTAGON_MOUSE does after erasing the octagon.
    V_PUSH();
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_DRAW_MODE(1);
    V_SET_COLOR(V_OVERLAY_COLOR());
}

// The cross must be drawn and erased with the same size, or the exclusive-or leaves remains on the
// screen.
constexpr std::int32_t kCrossHalf = 6;

// The interactive part: edges picked with keys 1 to 8 and moved with the
// pointer.  Returns 0, or the status of a failing print.
StatusCode edit_edges(OctagonDrawing& d) {
    // At least 1 each way, so the pointer is never confined to an empty rectangle.
    const std::int32_t vw = std::max(d.vp.w, 1), vh = std::max(d.vp.h, 1);
    auto confine = [&] { EV_CLIP_POINTER(1, d.vp.x, d.vp.y, vw, vh); };
    confine();
    CMD_SHOW_MESSAGE(kPickText);
    show_readouts(d.limits);

    std::int32_t selected = 0;  // edge 1..8, 0 none
    std::int32_t saved_value = 0;
    ScreenPoint mark;  // the edge's middle when it was picked
    // ex and ey are client coordinates, while mark is relative to the viewport; d.vp.x and d.vp.y
    // convert between the two.
    std::int32_t ex = d.vp.x, ey = d.vp.y, cx = 0, cy = 0, cw = 0, ch = 0;
    EV_GET_POINTER(ex, ey, cx, cy, cw, ch);

    // Needs a selected edge, since the index is selected - 1.
    auto put_value = [&](std::int32_t value) {
        const std::size_t k = static_cast<std::size_t>(selected - 1);
        // An unchanged value is left alone, which spares a needless erase and redraw.
        if (d.limits[k] == value) return;
        // The first call erases the three sides with the old limits still in place, the second
        // draws them with the new one. Storing the value first would leave the old sides on the
        // screen.
        d.around(selected);
        d.limits[k] = value;
        d.around(selected);
        show_readouts(d.limits);
    };
    auto release = [&] {
        // A second cross at the same mark erases the one pick drew, so mark must not change in
        // between. The edge keeps whatever value it has now.
        V_CROSS(mark.x, mark.y, kCrossHalf, kCrossHalf);
        selected = 0;
        CMD_SHOW_MESSAGE(kPickText);
    };
    auto pick = [&](std::int32_t e) {
        selected = e;
        // Kept for the restore branch, which puts this value back when a button other than the
        // left is released.
        saved_value = d.limits[static_cast<std::size_t>(e - 1)];
        mark = d.middle(e);
        // ex and ey follow the pointer to the middle of the edge, so the next pass compares
        // against the new place and does not take the jump for a move by the user.
        ex = d.vp.x + mark.x;
        ey = d.vp.y + mark.y;
        EV_SET_POINTER(ex, ey);
        V_CROSS(mark.x, mark.y, kCrossHalf, kCrossHalf);
        CMD_SHOW_MESSAGE(kMoveText);
    };

    StatusCode status = 0;
    for (;;) {
        // An interrupt ends the loop here only with no edge selected. With one selected it is
        // turned into a left-button release below, so the edge is let go first.
        if (selected == 0 && CMD_CHECK_INTERRUPT() != 0) break;
        const std::int32_t last_x = ex, last_y = ey;
        std::int32_t type = 0, code = 0, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // A break acts as a release of the left button.
        if (CMD_CHECK_INTERRUPT() != 0) {
            type = kEventButtonUp;
            code = kButtonLeft;
        }
        if (type == kEventButtonUp) {
            // With no edge selected, the left button ends the editing and the other buttons do
            // nothing. With one selected, the left button keeps the moved value and the others
            // restore it.
            if (selected == 0) {
                if ((code & 1) != 0) break;
            } else if ((code & 1) != 0) {
                release();
            } else {
                ex = d.vp.x + mark.x;
                ey = d.vp.y + mark.y;
                EV_SET_POINTER(ex, ey);
                // Comes before release, which sets selected to 0 while put_value still needs it.
                put_value(saved_value);
                release();
            }
        } else if (type == kEventKey && code >= '1' && code <= '8') {
            // Picking another edge directly keeps the value of the previous one and erases its
            // cross. Key '3' then selects edge 3, Min Y.
            if (selected != 0) release();
            pick(code - '0');
        } else if (type == kEventKey && code == kKeyPrint) {
            std::int32_t print_mode = 2;
            status = PRINT_CMD(print_mode);
            if (status != 0) break;
            // After a print the confinement, the pointer position and the message are set up
            // again, the message according to whether an edge is selected.
            EV_CLIP_POINTER(0, 0, 0, 0, 0);
            confine();
            EV_SET_POINTER(ex, ey);
            CMD_SHOW_MESSAGE(selected == 0 ? kPickText : kMoveText);
        } else if (selected != 0 && (ex != last_x || ey != last_y)) {
            // Runs only when the pointer moved, so other events leave the limit alone. With the
            // viewport at x = 200, ex = 300, m = 2 and x0 = 50, the pixel is 100 / 2 + 50 = 100.
            put_value(octagon_edge_value(selected, d.pixel_x(ex - d.vp.x),
                                         d.pixel_y(ey - d.vp.y)));
        }
    }
    // Only a failed print gets here with an edge selected. Its cross has to go before the caller
    // erases the octagon.
    if (selected != 0) release();
    return status;
}

}  // namespace

// Draws the octagon over the current slot, lets edit_edges change a private copy of the limits if
// interactive is non-zero, and erases it again. The caller's limits are written only on success,
// so a failed edit leaves them as they were. The first argument is not used.
StatusCode MASK_OCTAGON_MOUSE(std::int32_t, std::span<std::int32_t, 8> limits,
                              std::int32_t interactive) {
    const std::int32_t slot = display_state().current_slot;
    if (slot < 1 || slot > kDisplaySlots) return kNoDisplaySlot;
    StatusCode status = 0;
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    OctagonDrawing d;
    std::copy(limits.begin(), limits.end(), d.limits.begin());
    d.x0 = shown.origin_column;
    d.y0 = shown.origin_row;
    // A magnification of 0 or less counts as 1, which keeps the divisions in pixel_x and pixel_y
    // defined.
    d.m = shown.magnification > 0.0F ? shown.magnification : 1.0;
    d.vp = cursor_viewport();

    begin_xor_drawing();
    d.all();
    if (interactive != 0) status = edit_edges(d);
    // Erases with the edited limits, not the initial ones. This works because put_value redraws
    // the sides at every change, so the screen always matches d.limits.
    d.all();  // erased
    V_POP();
    // Reached after a failed edit too, so the pointer does not stay confined to the viewport.
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    if (status == 0) std::copy(d.limits.begin(), d.limits.end(), limits.begin());
    return status;
}

// Takes the limits from the parameters or the mouse, then puts them in force: first the frame
// header, then the in-memory edit, the mask name and an all-active pixel mask. Each of these steps
// runs only if those before it succeeded. The configuration, display, log and command record
// follow once the mask is created.
StatusCode MASK_OCTAGON(std::int32_t mode) {
    ParamTable<8>& t = mask_params().octagon;
    std::int32_t nrows = 0;
    // The configured frame size serves when the header has no positive row count.
    std::int32_t n = system_config().frame_size;
    const bool has_rows = fra_get_int(FrameHeader, kHdrNrows, nrows) == 0 && nrows > 0;
    if (has_rows) n = nrows;
    // The upper bound keeps 2 * n - 1 within 32 bits and exact as a float.
    n = std::clamp(n, 1, 1 << 20);
    // For n = 512 the ranges are Min X and Min Y 0-255, Min X+Y, Max X-Y and Max Y-X 0-511, Max X
    // and Max Y 256-511, and Max X+Y 512-1023.
    const std::array<float, 8> lows = {0.0F, 0.0F, 0.0F, 0.0F, static_cast<float>(n / 2),
                                       static_cast<float>(n), static_cast<float>(n / 2), 0.0F};
    const std::array<float, 8> highs = {
        static_cast<float>(n / 2 - 1), static_cast<float>(n - 1), static_cast<float>(n / 2 - 1),
        static_cast<float>(n - 1),     static_cast<float>(n - 1), static_cast<float>(2 * n - 1),
        static_cast<float>(n - 1),     static_cast<float>(n - 1)};
    t.minima = lows;
    t.maxima = highs;
    // The prompts name the ranges of this frame's size.
    for (std::size_t k = 0; k < t.prompts.size(); ++k) {
        const std::string_view prompt = t.prompts[k].view();
        // Cutting at the first parenthesis removes the range an earlier call added, so ranges do
        // not pile up. A prompt without one is kept whole.
        const std::string_view head = prompt.substr(0, prompt.find('('));
        t.prompts[k].set(std::string(head) + "(" + std::to_string(static_cast<int>(lows[k])) + "-" +
                         std::to_string(static_cast<int>(highs[k])) + " pixels)");
    }

    OctagonLimits offered{};
    StatusCode status = 0;
    HDR_GET_NUM(FrameHeader, kHdrOctmask, std::span<std::int32_t>(offered), status);
    // A header without a readable octagon offers the configured limits instead.
    if (status != 0) offered = active_octagon().limits;
    for (std::size_t k = 0; k < offered.size(); ++k) {
        // The text and the number of each parameter are set together, so both forms start from the
        // same limit.
        t.values[k] = one_decimal(offered[k]);
        t.numbers[k] = static_cast<float>(offered[k]);
    }
    ParamBlock block = t.block();
    status = 0;
    CMD_GET_PARAMS(mode, block, status);
    // Leaves before the header or the mask is touched.
    if (status != 0) return status;
    std::array<std::int32_t, 8> limits{};
    for (std::size_t k = 0; k < limits.size(); ++k) limits[k] = truncated(t.numbers[k]);

    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    WIN_SELECT(slot, status);
    // Once the first value is given, the octagon is only drawn and erased; otherwise the limits
    // can be edited with the mouse.
    status = MASK_OCTAGON_MOUSE(mode, limits, t.given[0] != 0 ? 0 : 1);
    if (status != 0) return status;

    CMD_SHOW_MESSAGE(" ");
    HDR_PUT_NUM(FrameHeader, kHdrOctmask, std::span<const std::int32_t>(limits), status);
    if (status == 0) {
        active_octagon().frame_edit = limits;
        active_octagon().frame_edited = true;
    }
    if (status == 0) HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "$NULL", 0, status);
    std::int32_t ncols = 0;
    if (status == 0) status = fra_get_int(FrameHeader, kHdrNcols, ncols);
    // The earlier read of the row count was optional; here a failure stops the command, because
    // MSK_CREATE and the scaling below need the number.
    if (status == 0) status = fra_get_int(FrameHeader, kHdrNrows, nrows);
    // The octagon is the alternate mask: the pixel mask becomes all active,
    // and masked pixels it held (beam stop, edits) are no longer excluded.
    const bool replaced = status == 0 && mask_has_inactive_pixels();
    // replaced has to be worked out before this call, which makes every pixel active and so
    // destroys the evidence.
    if (status == 0) status = MSK_CREATE(ncols, nrows);
    if (status != 0) return status;

    if (mode == 0) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Update configuration with new integration mask settings?", answer);
        if (answer == 0) {
            slot_mask_name(slot).set("$NULL");
            // The stored limits refer to the configured frame size. With a frame size of 1024 and
            // 512 rows the scale is 2, so a limit of 255 is stored as 510.
            const double scale = static_cast<double>(system_config().frame_size) / nrows;
            for (std::size_t k = 0; k < limits.size(); ++k)
                active_octagon().limits[k] = round_int(limits[k] * scale);
        }
    }

    // A mask shown over the frame gives way to the one now in force, and
    // the read-out panel shows the octagon's values in place of what it
    // said of an earlier mask.
    status = msk_display_again(mode, "$NULL");
    if (status != 0) return status;
    show_readouts(limits, true);

    if (LOG_ACTIVE()) {
        cursor_log_start("!> MASK Integrate Statistics:  ");
        for (std::size_t k = 0; k < limits.size(); ++k)
            cursor_log_line(kLogLabels[k], cursor_i(limits[k]));
    }
    // The mouse may have changed the limits, so the final ones go into the parameter block before
    // the command is recorded.
    for (std::size_t k = 0; k < limits.size(); ++k) cursor_store(block, k, limits[k]);
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("MASK /OCTAGON", 8, t.names, t.values, t.flags);
    if (replaced) CMD_SHOW_NOTICE(kOctagonReplacesMask);
    return 0;
}

// ---- Configuration record -----------------------------------------------------------------

StatusCode MASK_OCTAGON_SAVE_DEFAULTS() {
    std::array<FixedText<80>, 8> values;
    // Written in the order of the limits; MASK_OCTAGON_LOAD_DEFAULTS relies on the same order and
    // the same count of 8.
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = one_decimal(active_octagon().limits[k]);
    StatusCode status = 0;
    CFG_WRITE_RECORD(8, std::span<const FixedText<80>>(values), status);
    return status;
}

StatusCode MASK_OCTAGON_LOAD_DEFAULTS() {
    std::array<FixedText<80>, 8> values;
    std::array<float, 8> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(8, std::span<FixedText<80>>(values), std::span<float>(numbers), status);
    // A failed read leaves the limits in force as they are.
    if (status != 0) return status;
    for (std::size_t k = 0; k < numbers.size(); ++k)
        active_octagon().limits[k] = truncated(numbers[k]);
    return 0;
}

}  // namespace drav
