// MASK /EDIT: painting the mask in memory with the mouse on the zoomed frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "corrections/mask_cmd.h"
#include "corrections/mask_store.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/scratch_buffer.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/screen_areas.h"
#include "ui/events.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr StatusCode kNoValidFrame = 1025;

// What the editing loop needs of the frame and its slot.
struct EditTarget {
    std::int32_t ncols = 0, nrows = 0;
    float scale = 1.0F, offset = 0.0F;  // LINEAR
    std::int32_t lo = 0, hi = 0;        // the slot's contrast limits
    std::int32_t x0 = 0, y0 = 0;
    double m = 1.0;
    CursorViewport vp;
    std::span<const std::byte> image;  // 4-byte pixels
    // The mask's pixels and its inactive ones as the edits leave them, and
    // whether the panel has yet to show a change.
    std::int64_t pixels = 0;
    mutable std::int64_t inactive = 0;
    mutable bool counts_changed = false;

    // The panel's counts, when an edit changed them.
    void show_counts() const {
        if (!counts_changed) return;
        counts_changed = false;
        mask_panel_counts(pixels - inactive, inactive);
    }

    // The pixel under a viewport position:
    // ANINT(origin + s / m - (m - 1) / (2 m)).
    std::int64_t pixel(std::int32_t s, std::int32_t origin) const {
        const double v = origin + s / m - (m - 1.0) / (2.0 * m);
        return static_cast<std::int64_t>(std::round(std::clamp(v, -1e9, 1e9)));
    }

    // The image level of a pixel as the display draws it.
    std::int32_t level(std::int32_t x, std::int32_t y) const {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(ncols) +
                              static_cast<std::size_t>(x);
        std::int32_t count = 0;
        if ((i + 1) * 4 <= image.size()) std::memcpy(&count, image.data() + i * 4, 4);
        const double c = std::trunc(static_cast<double>(count) * scale + offset);
        const double span = static_cast<double>(hi) - lo + 1.0;
        if (span <= 0.0) return c < lo ? 0 : 63;
        return static_cast<std::int32_t>(std::clamp(std::floor((c - lo) * 64.0 / span), 0.0, 63.0));
    }

    // Edit frame pixel (px, py) with button: odd inactive (overlay colour),
    // even active (its image level).  Pixels outside the frame are left
    // alone.
    void edit_pixel(std::int64_t x, std::int64_t y, std::int32_t button) const {
        if (x < 0 || y < 0 || x >= ncols || y >= nrows) return;
        const auto px = static_cast<std::int32_t>(x), py = static_cast<std::int32_t>(y);
        std::int32_t colour = V_OVERLAY_COLOR();
        const bool was_inactive = MSK_TEST_PIXEL(px, py) != 0;
        if ((button & 1) != 0) {
            MSK_SET_PIXEL(px, py);
        } else {
            MSK_CLEAR_PIXEL(px, py);
            colour = level(px, py);
        }
        const bool now_inactive = MSK_TEST_PIXEL(px, py) != 0;
        if (now_inactive != was_inactive) {
            inactive += now_inactive ? 1 : -1;
            counts_changed = true;
        }
        const std::int32_t block = std::max(1, static_cast<std::int32_t>(m));
        V_SET_BACKGROUND(colour);
        V_CLEAR(static_cast<std::int32_t>((px - x0) * m), static_cast<std::int32_t>((py - y0) * m),
                block, block);
    }

    // Edit every pixel on the straight path from the pixel under (fx, fy)
    // to the one under (sx, sy), both ends included: the pointer skips
    // pixels when it moves fast, and the stroke is to have no gaps.
    void stroke(std::int32_t fx, std::int32_t fy, std::int32_t sx, std::int32_t sy,
                std::int32_t button) const {
        std::int64_t x = pixel(fx, x0), y = pixel(fy, y0);
        const std::int64_t xe = pixel(sx, x0), ye = pixel(sy, y0);
        const std::int64_t dx = std::llabs(xe - x), dy = -std::llabs(ye - y);
        const std::int64_t stepx = x < xe ? 1 : -1, stepy = y < ye ? 1 : -1;
        std::int64_t err = dx + dy;
        for (;;) {
            edit_pixel(x, y, button);
            if (x == xe && y == ye) return;
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += stepx;
            }
            if (e2 <= dx) {
                err += dx;
                y += stepy;
            }
        }
    }

    // Edit the pixel under (sx, sy).
    void edit(std::int32_t sx, std::int32_t sy, std::int32_t button) const {
        edit_pixel(pixel(sx, x0), pixel(sy, y0), button);
    }
};

bool no_mask(TextIn name) {
    FixedText<80> given(name);
    STR_LEFT_JUSTIFY(given.span());
    return STR_LEN_NONBLANK(given.view()) == 0 || STR_COMPARE_NOCASE(given.view(), "$NULL", 5) == 0;
}

// The refusal of a shrunken display, naming the ZOOM magnification at which
// the whole frame width no longer needs shrinking in the slot's viewport.
std::string zoom_needed(std::int32_t slot) {
    StatusCode status = 0;
    std::int32_t nrows = 0, ncols = 0;
    if (fra_get_size(FrameHeader, nrows, ncols) != 0) ncols = 0;
    WIN_SELECT(slot, status);
    const CursorViewport vp = cursor_viewport();
    const std::int32_t side = std::max(1, std::min(vp.w, vp.h));
    const std::int32_t zoom = std::clamp((std::max(ncols, 1) + side - 1) / side, 2, 16);
    return "Must use Zoom command first: ZOOM with magnification " + std::to_string(zoom) +
           " or more.";
}

}  // namespace

namespace {
constexpr std::int32_t kKeyCtrlQ = 17;
}  // namespace

bool mask_edit_ends(std::int32_t type, std::int32_t code) {
    return type == kEventKey && (code == kKeyEsc || code == kKeyCtrlQ);
}

StatusCode MASK_EDIT(std::int32_t mode) {
    if (frame_memory().frame_invalid != 0) return kNoValidFrame;
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    if (no_mask(slot_mask_name(slot).view())) {
        mask_panel_show(slot_mask_name(slot).view());
        CMD_SET_ERROR("No active pixel mask present.");
        return -1;
    }
    const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    if (!(shown.magnification > 0.9F)) {
        CMD_SET_ERROR(zoom_needed(slot));
        return -1;
    }
    // Without the menu nothing reads the mouse: a script or a remote client
    // would wait for a break that nobody sends.
    if (mode != 0) {
        CMD_SET_ERROR("Editing the mask needs the mouse: use MASK /EDIT from the menu.");
        return -1;
    }

    StatusCode status = 0;
    WIN_SELECT(slot, status);
    if (status != 0) return status;
    status = MSK_DISPLAY(mode, "$MASK", scratch_buffer_bytes());
    if (status != 0) return status;

    const std::span<std::byte> image = frame_image_bytes();
    FRA_EXP32(image, FrameHeader, scratch_buffer_bytes(), status);
    if (status != 0) return status;
    EditTarget t;
    FrameGeometry g;
    status = fra_get_items(FrameHeader, g);
    t.ncols = g.ncols;
    t.nrows = g.nrows;
    std::array<float, 2> linear{1.0F, 0.0F};
    if (status == 0) HDR_GET_NUM(FrameHeader, kHdrLinear, std::span<float>(linear), status);
    if (status != 0) return status;
    // Only pixels of the mask (which MSK_DISPLAY found to be the frame's size).
    const ActivePixelMask& mask = active_pixel_mask();
    t.ncols = std::min(t.ncols, mask.nx);
    t.nrows = std::min(t.nrows, mask.ny);
    t.scale = linear[0];
    t.offset = linear[1];
    t.lo = display_state().lower[static_cast<std::size_t>(slot - 1)];
    t.hi = display_state().upper[static_cast<std::size_t>(slot - 1)];
    t.x0 = shown.origin_column;
    t.y0 = shown.origin_row;
    t.m = shown.magnification;
    t.image = image;
    t.pixels = msk_pixel_count(mask.nx, mask.ny);
    t.inactive = mask_inactive_count();
    mask_panel_show(slot_mask_name(slot).view());

    WIN_SELECT(slot, status);
    t.vp = cursor_viewport();
    CMD_SHOW_MESSAGE(kMaskEditPrompt);
    EV_CLIP_POINTER(1, t.vp.x, t.vp.y, std::max(t.vp.w, 1), std::max(t.vp.h, 1));
    V_PUSH();
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);

    std::int32_t ex = t.vp.x, ey = t.vp.y, cx = 0, cy = 0, cw = 0, ch = 0;
    EV_GET_POINTER(ex, ey, cx, cy, cw, ch);
    std::int32_t held = 0;  // the button pressed, 0 none
    std::int32_t lx = 0, ly = 0;  // where the held button last edited
    // ESC or Ctrl+Q (keys every keyboard has, as the prompt says) or a
    // break (Ctrl+Break, Ctrl+C) ends the editing.  In an unattended run,
    // where nobody can give either, nothing is edited.
    while (!ui_unattended() && CMD_CHECK_INTERRUPT() == 0) {
        std::int32_t type = 0, code = 0, ignored = 0;
        EV_WAIT_EVENT(0.25F, type, code, ex, ey, ignored);
        if (mask_edit_ends(type, code)) break;
        // Anything else as the keypad cursor takes it (EV_KEYPAD_CURSOR):
        // a cursor key moves the pointer.
        const bool key = type == kEventKey;
        const std::int32_t kx = ex, ky = ey;
        ev_apply_cursor_key(type, code, ex, ey);
        if (key && (ex != kx || ey != ky)) EV_SET_POINTER(ex, ey);
        const std::int32_t sx = ex - t.vp.x, sy = ey - t.vp.y;
        if (type == kEventButtonDown) {
            held = code;
            t.edit(sx, sy, held);
        } else if ((type == kEventMouseMove || type == kEventButtonUp) && held != 0) {
            t.stroke(lx, ly, sx, sy, held);
            if (type == kEventButtonUp) held = 0;
        }
        lx = sx;
        ly = sy;
        t.show_counts();
    }

    BRK_SET(0);
    V_POP();
    CMD_SHOW_MESSAGE(" ");
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    return 0;
}

}  // namespace drav
