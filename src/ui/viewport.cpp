/*
 * Keeps a table of viewports numbered from 1 and the current one, whose origin turns relative
 * coordinates into window pixels. V_OPEN takes a free slot, creates the main window or saves the
 * pixels underneath, draws a frame if there is a title, and makes the new viewport current;
 * V_CLOSE frees the slot and puts the pixels back or clears the area. V_SELECT moves the clip
 * window and the current rectangle together, and V_PUSH and V_POP keep the drawing state with its
 * viewport number. All of this works on g_current and g_table.
 */
#include "ui/viewport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/err.h"
#include "support/lnm.h"
#include "support/str.h"
#include "ui/message_pump.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"

namespace drav {

namespace {
// Number 0 means that no viewport is selected and coordinates count from the window's corner.
ViewportCurrent g_current;
ViewportTable g_table;

// Sums are formed in 64 bits and held to the 32-bit range here, so extreme coordinates stop at the
// limit instead of wrapping.
std::int32_t saturate(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Tests only the range of the number; callers check inuse themselves.
Viewport* slot(std::int32_t number) {
    if (number < 1 || number > kViewportSlots) return nullptr;
    return &g_table.slots[static_cast<std::size_t>(number - 1)];
}

// A rectangle in window pixels as coordinates relative to the current
// viewport.
PixelRect relative(PixelRect r) {
    // The drawing calls take coordinates relative to the current viewport, so its origin is taken
    // off here; the size stays.
    if (g_current.number == 0) return r;
    return {saturate(static_cast<long long>(r.x) - g_current.rect.x),
            saturate(static_cast<long long>(r.y) - g_current.rect.y), r.w, r.h};
}

// A rectangle relative to the current viewport, converted (moved inside and
// cut at the right and bottom), in window pixels.
PixelRect convert(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    PixelRect r;
    V_CLIP_TO_VIEWPORT(x, y, w, h, r.x, r.y, r.w, r.h);
    return r;
}

// A negative side counts as 0, so two negative sides cannot make a positive area.
long long area(std::int32_t w, std::int32_t h) {
    return static_cast<long long>(std::max(w, 0)) * static_cast<long long>(std::max(h, 0));
}

// The usable size of a save buffer: the size given, but never more than the
// buffer holds.
long long save_capacity(std::size_t buffer_bytes, std::int32_t savesize) {
    // A negative savesize gives a negative capacity, which is below every area, so nothing is
    // saved. Capacity is compared with width times height, one byte per pixel.
    return std::min<long long>(savesize, static_cast<long long>(std::min<std::size_t>(
                                             buffer_bytes, static_cast<std::size_t>(INT32_MAX))));
}

// The title box of a titled viewport whose outer box starts at X, Y (window
// pixels) around content of W x H.
void draw_title_frame(PixelRect outer, std::int32_t W, std::int32_t H, TextIn title) {
    // The title box has 20 rows and the content box starts on its last row, at Y + 19, so they
    // share one border line. Border and black line take rows 19 and 20, which puts the content at
    // Y + 21 and X + 2.
    const PixelRect o = relative(outer);
    const std::int32_t X = o.x, Y = o.y;
    V_SET_COLOR(V_COLOR_BORDER());
    V_RECT(X, Y, W + 4, 20);
    V_RECT(X, Y + 19, W + 4, H + 4);
    V_SET_COLOR(V_COLOR_BLACK());
    V_RECT(X + 1, Y + 1, W + 2, 18);
    V_RECT(X + 1, Y + 20, W + 2, H + 2);
    V_SET_BACKGROUND(V_COLOR_HIGHLIGHT());
    V_CLEAR(X + 2, Y + 2, W, 16);
    V_SET_COLOR(V_COLOR_WINBG());
    V_TEXT(X + 2, Y + 10, title, -1, 0);
}

// Read the pixels of r (window pixels, inside the current viewport) into the
// buffer, rows r.w bytes apart.
void save_pixels(PixelRect r, std::span<std::uint8_t> buffer) {
    const PixelRect rel = relative(r);
    V_GET_IMAGE(buffer, rel.x, rel.y, r.w, r.h);
}

void restore_pixels(PixelRect r, std::span<const std::uint8_t> buffer) {
    const PixelRect rel = relative(r);
    V_PUT_IMAGE(buffer, rel.x, rel.y, r.w, r.h);
    V_PUT_IMAGE({}, 0, 0, 0, 0);  // draws a pending single row
}

}  // namespace

// True when the name translates to a number that rounds to something other than 0: 0.5 and -1
// count, 0.4 does not. A failed translation or conversion gives false.
bool v_logical_flag(TextIn name) {
    FixedText<16> value;
    StatusCode status = 0;
    LNM_TRANSLATE(name, value, status);
    if (status != 0) return false;
    float number = 0.0F;
    if (STR_TO_REAL(value, number) != 0) return false;
    return std::fabs(number) >= 0.5F;  // nearest integer not 0
}

// ---- Current viewport and conversions ------------------------------------------

ViewportCurrent& viewport_current() { return g_current; }
void viewport_current_reset() { g_current = ViewportCurrent{}; }

// Does not touch the clip window; V_OPEN and V_SELECT set that alongside. For number 0 the
// rectangle is emptied.
void v_set_current_viewport(std::int32_t number, PixelRect rect) {
    g_current.number = number;
    g_current.rect = number == 0 ? PixelRect{} : rect;
}

// Only shifts by the viewport's origin; nothing is clipped, and the size passes through unchanged.
void V_TO_WINDOW(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t& X,
                 std::int32_t& Y, std::int32_t& W, std::int32_t& H) {
    long long ox = 0, oy = 0;
    if (g_current.number != 0) {
        ox = g_current.rect.x;
        oy = g_current.rect.y;
    }
    X = saturate(x + ox);
    Y = saturate(y + oy);
    W = w;
    H = h;
}

void V_CLIP_TO_VIEWPORT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                        std::int32_t& X, std::int32_t& Y, std::int32_t& W, std::int32_t& H) {
    PixelRect v = g_current.rect;
    if (g_current.number == 0) v = {0, 0, V_SCREEN_WIDTH(), V_SCREEN_HEIGHT()};
    // right and bottom are the last pixels inside, hence the - 1 here and the + 1 in the sizes.
    const long long right = static_cast<long long>(v.x) + v.w - 1;
    const long long bottom = static_cast<long long>(v.y) + v.h - 1;
    const long long x0 = static_cast<long long>(x) + v.x;
    const long long y0 = static_cast<long long>(y) + v.y;
    // In a viewport at x = 100 of width 200, x = 150 and w = 100 start at 250 and are cut to 50. x
    // = -10 and w = 30 move to 100 and keep their width. A start beyond the right edge gives width
    // 0.
    W = saturate(std::max<long long>(0, std::min<long long>(w, right - x0 + 1)));
    H = saturate(std::max<long long>(0, std::min<long long>(h, bottom - y0 + 1)));
    X = saturate(std::max<long long>(v.x, std::min(x0, right)));
    Y = saturate(std::max<long long>(v.y, std::min(y0, bottom)));
}

std::int32_t v_mark_closed() {
    // Makes the next V_OPEN create the main window again; the slots in the table stay as they are.
    g_current.window_not_created = true;
    return 0;
}

// ---- The viewport table -----------------------------------------------------------

ViewportTable& viewport_table() { return g_table; }

void viewport_reset() {
    g_table = ViewportTable{};
    viewport_current_reset();
}

std::int32_t V_OPEN(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    std::int32_t background, TextIn title, std::span<std::uint8_t> savebuffer,
                    std::int32_t savesize) {
    std::int32_t number = 0;
    // Takes the lowest free number, or returns -1 when no slot is free.
    for (std::int32_t n = 1; n <= kViewportSlots && number == 0; ++n)
        if (slot(n)->inuse <= 0) number = n;
    if (number == 0) return -1;
    Viewport& vp = *slot(number);
    vp.inuse = 1;
    vp.framed = false;
    vp.saved = {};

    // Otherwise a mode or line style left by earlier drawing, such as mode 1 from V_RUBBER_BAND,
    // would apply to the frame.
    V_SET_DRAW_MODE(0);
    V_SET_LINE_STYLE(-1, 1);

    const long long capacity = save_capacity(savebuffer.size(), savesize);
    const bool titled = STR_LEN_NONBLANK(title) > 0;
    PixelRect content;
    if (g_current.window_not_created) {
        // The main window itself.  TEKO$NOSTORE is accepted, but the
        // framebuffer is the window's own pixels and is always kept.
        if (v_logical_flag("TEKO$NOSTORE")) display_device().no_store = true;
        g_current.window_not_created = false;
        const TextIn head = title.substr(0, std::min<std::size_t>(title.size(), 256));
        const std::string caption(head.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(head))));
        V_SET_BACKGROUND(background);
        if (v_create_window(x, y, w, h, caption.c_str()) != 0) {
            // No window: the slot is not opened.
            vp.inuse = 0;
            // Set again so that the next V_OPEN tries once more to create the window.
            g_current.window_not_created = true;
            return -1;
        }
        content = {0, 0, w, h};
    } else {
        // Must come before V_SELECT: x and y are relative to the viewport current at the call, and
        // after it viewport 1 would be the reference.
        const PixelRect r = convert(x, y, w, h);
        StatusCode status = 0;
        V_SELECT(1, status);
        if (titled) {
            // x and y give the corner of the frame, w and h the size of the content. A 100 x 50
            // content at (10, 10) gets a 104 x 73 frame there and itself starts at (12, 31).
            const PixelRect outer = {r.x, r.y, saturate(static_cast<long long>(r.w) + 4),
                                     saturate(static_cast<long long>(r.h) + 23)};
            // The capacity is tested against the whole frame, though the part saved may be
            // smaller; V_CLOSE repeats the test with the same size.
            if (capacity >= area(outer.w, outer.h)) {
                // Only what lies inside viewport 1 can be read back.
                const PixelRect rel = relative(outer);
                vp.saved = convert(rel.x, rel.y, outer.w, outer.h);
                save_pixels(vp.saved, savebuffer);
            }
            // The clip window has to cover the frame while it is drawn; it is narrowed to the
            // content below.
            v_set_clip_window(outer);
            draw_title_frame(outer, r.w, r.h, title);
            vp.framed = true;
            content = {saturate(static_cast<long long>(r.x) + 2),
                       saturate(static_cast<long long>(r.y) + 21), r.w, r.h};
        } else {
            if (capacity >= area(r.w, r.h)) {
                vp.saved = r;
                save_pixels(vp.saved, savebuffer);
            }
            content = r;
        }
    }

    vp.title.set(title);
    vp.background = background;
    vp.rect = content;
    V_SET_BACKGROUND(background);
    V_SET_COLOR(V_COLOR_WINFG());
    // Clip window and current viewport are set before V_CLEAR, whose 0, 0 then means the corner of
    // the new content.
    v_set_clip_window(content);
    v_set_current_viewport(number, content);
    V_CLEAR(0, 0, content.w, content.h);
    return number;
}

void V_CLOSE(std::int32_t viewport, std::span<const std::uint8_t> savebuffer,
             std::int32_t savesize, StatusCode& status) {
    Viewport* vp = slot(viewport);
    if (vp == nullptr || vp->inuse <= 0) {
        status = -1;
        return;
    }
    // Viewport 1 is selected while the slot still counts as in use, so closing viewport 1 itself
    // also reports 0. If slot 1 is free, status is -1 but the closing goes on.
    if (slot(1)->inuse > 0)
        V_SELECT(1, status);
    else
        status = -1;

    vp->inuse = 0;
    // Rebuilds the outer box from the content, the reverse of the offsets in V_OPEN. The rectangle
    // is still readable although the slot is free.
    const PixelRect r = vp->framed ? PixelRect{saturate(static_cast<long long>(vp->rect.x) - 2),
                                               saturate(static_cast<long long>(vp->rect.y) - 21),
                                               saturate(static_cast<long long>(vp->rect.w) + 4),
                                               saturate(static_cast<long long>(vp->rect.h) + 23)}
                                   : vp->rect;
    // The same test as in V_OPEN decides whether pixels were saved, so the caller must pass the
    // buffer and size given there.
    if (save_capacity(savebuffer.size(), savesize) >= area(r.w, r.h)) {
        restore_pixels(vp->saved, savebuffer);
    } else {
        V_SET_BACKGROUND(0);
        const PixelRect rel = relative(r);
        V_CLEAR(rel.x, rel.y, r.w, r.h);
    }
}

void V_SELECT(std::int32_t viewport, StatusCode& status) {
    // 0 stands for viewport 1. A number that is out of range or not open leaves the current
    // viewport as it was.
    if (viewport == 0) viewport = 1;
    const Viewport* vp = slot(viewport);
    if (vp == nullptr || vp->inuse <= 0) {
        status = -1;
        return;
    }
    v_set_clip_window(vp->rect);
    v_set_current_viewport(viewport, vp->rect);
    status = 0;
}

// The viewport stays selected afterwards. V_SELECT does not bring back its stored background, and
// number 0 does nothing here.
void V_CLEAR_VIEWPORT(std::int32_t viewport) {
    const Viewport* vp = slot(viewport);
    if (vp == nullptr || vp->inuse <= 0) return;
    StatusCode status = 0;
    V_SELECT(viewport, status);
    V_CLEAR(0, 0, vp->rect.w, vp->rect.h);
}

void V_INQUIRE(std::int32_t viewport, std::int32_t& inuse, std::int32_t& x, std::int32_t& y,
               std::int32_t& w, std::int32_t& h, std::int32_t& background, std::int32_t& depth,
               std::int32_t& fixed, TextOut title) {
    // A negative number asks for the current viewport, and 0 for viewport 1. The defaults below
    // are what an unopened slot reports: the screen size less the window frame, and a blank title.
    if (viewport < 0) viewport = g_current.number;
    if (viewport == 0) viewport = 1;
    inuse = 0;
    x = 0;
    y = 0;
    w = saturate(static_cast<long long>(V_SCREEN_WIDTH()) - V_FRAME_WIDTH());
    h = saturate(static_cast<long long>(V_SCREEN_HEIGHT()) - V_FRAME_HEIGHT());
    background = 0;
    depth = 8;
    fixed = 32;
    text_blank(title);
    const Viewport* vp = slot(viewport);
    if (vp == nullptr) return;
    inuse = vp->inuse;
    if (vp->inuse <= 0) return;
    x = vp->rect.x;
    y = vp->rect.y;
    w = vp->rect.w;
    h = vp->rect.h;
    background = vp->background;
    text_set(title, vp->title);
}

std::int32_t V_GET_VIEWPORT() { return g_current.number; }

// Gives the outer box of a titled viewport from its content rectangle, with the same 2, 21, 4 and
// 23 as V_OPEN.
void V_FRAME_RECT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  std::int32_t& ox, std::int32_t& oy, std::int32_t& ow, std::int32_t& oh) {
    ox = saturate(static_cast<long long>(x) - 2);
    oy = saturate(static_cast<long long>(y) - 21);
    ow = saturate(static_cast<long long>(w) + 4);
    oh = saturate(static_cast<long long>(h) + 23);
}

// ---- Drawing-state stack ---------------------------------------------------------

void V_PUSH() {
    // On a full stack the state is not saved and the depth stays; only the console line appears.
    if (g_table.depth >= kStateStackDepth) {
        ERR_CONSOLE_LINE("V_LIB stack overflow !!!!!!!!!!!!");
    } else {
        g_table.stack[static_cast<std::size_t>(g_table.depth)] = {drawing_state(), g_current.number};
        ++g_table.depth;
    }
    v_post_wakeup();
}

void V_POP() {
    if (g_table.depth > 0) {
        --g_table.depth;
        const SavedDrawingState saved = g_table.stack[static_cast<std::size_t>(g_table.depth)];
        const DrawingState& s = saved.state;
        StatusCode status = 0;
        // A saved number 0 selects viewport 1. If the saved viewport has been closed meanwhile,
        // the current one stays, but colours, line style and the rest are still restored.
        V_SELECT(saved.viewport, status);
        V_SET_COLOR(s.colour);
        V_SET_BACKGROUND(s.background);
        V_SET_LINE_STYLE(s.line_style, s.line_width);
        V_SET_DRAW_MODE(s.mode);
        V_SET_TEXT_SIZE(s.text_sx, s.text_sy, s.text_third);
        V_SET_WMASK(s.V_wmask);
    }
    v_post_wakeup();
    v_pump_messages();
}

void V_FLUSH() {
    v_post_wakeup();
    v_pump_messages();
}

// ---- Graph planes -------------------------------------------------------------------

std::int32_t V_GRAPH_COLOR_1() { return 1; }
std::int32_t V_GRAPH_COLOR_2() { return 2; }

std::int32_t V_GRAPH_COLOR_N(std::int32_t n) {
    // n counts from -1, so -1, 0 and 1 give 1, 2 and 4, in step with V_GRAPH_COLOR_1 and
    // V_GRAPH_COLOR_2. A shift outside 0 to 31 would be undefined and gives 0.
    const long long shift = static_cast<long long>(n) + 1;
    if (shift < 0 || shift >= 32) return 0;
    return static_cast<std::int32_t>(std::uint32_t{1} << shift);
}

std::int32_t V_GRAPH_MASK_N(std::int32_t n) {
    // Looks for set bit number n + 2 of the image mask, from the lowest up. With mask 22 (bits 1,
    // 2 and 4), n = -1, 0 and 1 give 2, 4 and 16; n = 2 finds none and gives 256, a bit above the
    // eight searched.
    const long long wanted = static_cast<long long>(n) + 2;
    const std::int32_t mask = V_IMAGE_MASK();
    long long seen = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((mask & (1 << bit)) == 0) continue;
        if (++seen == wanted) return 1 << bit;
    }
    return 256;
}

std::int32_t V_GRAPH_MASK_1() { return V_GRAPH_MASK_N(-1); }
std::int32_t V_GRAPH_MASK_2() { return V_GRAPH_MASK_N(0); }

// ---- Small routines ----------------------------------------------------------------

void V_RUBBER_BAND(std::int32_t first, std::int32_t& a, std::int32_t& b, std::int32_t& c,
                   std::int32_t& d, RubberBandDraw draw) {
    // A nonzero first starts a new figure; later calls draw the remembered one again before the
    // new one. Draw mode 1 stays set afterwards, so the caller has to restore it.
    auto& last = g_table.rubber_band;
    if (first != 0) {
        V_SET_DRAW_MODE(1);
    } else if (draw != nullptr) {
        std::array<std::int32_t, 4> old = last;
        draw(old[0], old[1], old[2], old[3]);
    }
    if (draw != nullptr) draw(a, b, c, d);
    last = {a, b, c, d};
}

void V_CROSS(std::int32_t x, std::int32_t y, std::int32_t hx, std::int32_t hy) {
    // Each arm reaches hy - 1 or hx - 1 pixels from the centre: y = 100 with hy = 5 covers 96 to
    // 104.
    V_LINE(x, saturate(static_cast<long long>(y) - hy + 1), x,
           saturate(static_cast<long long>(y) + hy - 1));
    V_LINE(saturate(static_cast<long long>(x) - hx + 1), y,
           saturate(static_cast<long long>(x) + hx - 1), y);
}

std::int32_t V_COLOR_LIST(std::int32_t n, std::int32_t, std::span<std::int32_t> list,
                          std::int32_t& maxindex) {
    long long m = 0;
    // The list receives 0, 1, 2 and so on, 2^n entries but at most 256 and no more than it holds:
    // n = 4 gives 0 to 15. For n outside 0 to 31 nothing is written.
    if (n >= 0 && n < 32)
        m = 1LL << n;
    else if (n < 0 && n > -32)
        m = 1LL >> -n;  // 0 for every negative n
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::min<long long>(256, m)), list.size());
    for (std::size_t i = 0; i < count; ++i) list[i] = static_cast<std::int32_t>(i);
    maxindex = 255;
    return n > 256 ? -2 : 0;
}

// Returns the old value so that a caller can put it back later.
std::int32_t SET_SCAN_FRAME_FLAG(std::int32_t value) {
    const std::int32_t previous = g_table.scan_frame_flag;
    g_table.scan_frame_flag = value;
    return previous;
}

}  // namespace drav
