// The main window record, the palette and the colour setters.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ui/shell_calls.h"
#include "support/err.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"
#include "ui/viewport.h"

namespace drav {

namespace {

// These records are shared by the functions in this unit and handed out by reference through
// display_device(), drawing_state() and screen_metrics(), so a change made by a caller takes
// effect here at once.
DisplayDevice g_display;
DrawingState g_state;
ScreenMetrics g_metrics;
// While set, V_ALLOC_PALETTE takes its out-of-memory branch without trying to allocate; vlib_reset
// clears it.
bool g_fail_palette_alloc = false;

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, so rgb(128, 0, 0) is
// 0x800000. Nothing is masked: arguments outside 0..255 would spill into a neighbouring channel.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

std::array<std::uint32_t, 256> make_system_colours() {
    std::array<std::uint32_t, 256> t{};  // 10..245: black
    const std::uint32_t low[10] = {rgb(0, 0, 0),     rgb(128, 0, 0),     rgb(0, 128, 0),
                                   rgb(128, 128, 0), rgb(0, 0, 128),     rgb(128, 0, 128),
                                   rgb(0, 128, 128), rgb(192, 192, 192), rgb(192, 220, 192),
                                   rgb(166, 202, 240)};
    const std::uint32_t high[10] = {rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128),
                                    rgb(255, 0, 0),     rgb(0, 255, 0),     rgb(255, 255, 0),
                                    rgb(0, 0, 255),     rgb(255, 0, 255),   rgb(0, 255, 255),
                                    rgb(255, 255, 255)};
    // The two runs of ten go to the ends of the table: high[0] lands at 246 and high[9] at 255.
    for (int i = 0; i < 10; ++i) {
        t[static_cast<std::size_t>(i)] = low[i];
        t[static_cast<std::size_t>(246 + i)] = high[i];
    }
    return t;
}

// Keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255.
Rgb low_bytes(std::int32_t r, std::int32_t g, std::int32_t b) {
    return {static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>(g & 0xFF),
            static_cast<std::uint8_t>(b & 0xFF)};
}

// Colours 64..181 as they are when the window is created.
void default_window_colours(std::array<Rgb, kAppColours>& c) {
    // The same run of entries that V_SET_CURSOR_RGB rewrites, both ends included. Entries below
    // ncolors are not touched here; V_LOAD_COLORS fills those.
    for (int k = ncolors; k <= kCursorColour; ++k) c[static_cast<std::size_t>(k)] = {255, 255, 255};
    c[180] = {255, 255, 255};
    c[178] = {0, 0, 0};
    c[181] = {210, 0, 0};
    c[179] = {52, 192, 200};
    c[176] = {255, 255, 255};
    c[177] = {0, 0, 0};
}

// The table entries outside 64..245 show the system colours; the logical
// palette holds them ten entries lower.
void fill_system_entries(LogicalPalette& p) {
    const auto& sys = v_system_colours();
    for (int i = 0; i < 256; ++i) {
        // With the shift of ten, entry 0 takes system colour 10 and entry 236 takes 246. The clamp
        // gives entries 245 to 255 the last system colour, where i + 10 would run past the table.
        int shown = std::min(i + kPaletteDisplayShift, 255);
        std::uint32_t c = sys[static_cast<std::size_t>(shown)];
        p.entries[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(c >> 16),
                                                  static_cast<std::uint8_t>(c >> 8),
                                                  static_cast<std::uint8_t>(c), kPaletteNoCollapse};
    }
}

}  // namespace

const std::array<std::uint32_t, 256>& v_system_colours() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::array<std::uint32_t, 256> table = make_system_colours();
    return table;
}

DisplayDevice& display_device() { return g_display; }
DrawingState& drawing_state() { return g_state; }
ScreenMetrics& screen_metrics() { return g_metrics; }

void v_fail_palette_alloc_for_test(bool fail) { g_fail_palette_alloc = fail; }

void vlib_reset() {
    g_display = DisplayDevice{};
    g_state = DrawingState{};
    g_metrics = ScreenMetrics{};
    g_fail_palette_alloc = false;
    row_batch_reset();
    viewport_reset();
    v_install_glyph_provider(nullptr);
}

// ---- Palette -----------------------------------------------------------------------

StatusCode V_ALLOC_PALETTE() {
    // std::nothrow turns a failed allocation into a null pointer, so a real failure and the test
    // switch share one branch. That branch returns before g_display is touched, so an earlier
    // palette stays in use.
    LogicalPalette* p = g_fail_palette_alloc ? nullptr : new (std::nothrow) LogicalPalette;
    if (p == nullptr) {
        ERR_CONSOLE_LINE("<WM_CREATE> Not enough memory for palette.");
        return 8;  // ERROR_NOT_ENOUGH_MEMORY
    }
    // reset frees the palette of an earlier call. Only version and count are set here; the colours
    // come later from fill_system_entries and v_realize_palette.
    g_display.palette.reset(p);
    g_display.palette->version = 768;
    g_display.palette->count = 256;
    // The display counts as open from here on, before v_create_window has made a surface; created
    // is the separate flag for that.
    g_display.display_open = true;
    return 0;
}

std::int32_t V_IS_OPEN(std::int32_t& flag) {
    flag = g_display.display_open ? 1 : 0;
    return flag;
}

std::int32_t V_IS_OPEN() { return g_display.display_open ? 1 : 0; }

// Works in two stages: the application colours are copied into the logical palette, then the 256
// shown colours are rebuilt from it. Before the window is created only the first stage runs.
// Setters that change only g_display.colours need this call before their colour is shown.
void v_realize_palette() {
    if (g_display.palette) {
        for (int k = 0; k < kAppColours; ++k) {
            const Rgb& c = g_display.colours[static_cast<std::size_t>(k)];
            g_display.palette->entries[static_cast<std::size_t>(kPaletteFirstApp + k)] = {
                c.r, c.g, c.b, kPaletteNoCollapse};
        }
    }
    if (!g_display.created) return;
    // The table shows logical entry i at i + 10; entries 0..9 stay the
    // system's own.
    const auto& sys = v_system_colours();
    // Shown colour 10 comes from logical entry 0 and shown colour 255 from entry 245, so entries
    // 246 to 255 never appear. Without a palette the whole table holds the system colours.
    for (int v = 0; v < 256; ++v) {
        std::uint32_t c = sys[static_cast<std::size_t>(v)];
        if (v >= kPaletteDisplayShift && g_display.palette) {
            const PaletteEntry& e =
                g_display.palette->entries[static_cast<std::size_t>(v - kPaletteDisplayShift)];
            c = (static_cast<std::uint32_t>(e.r) << 16) | (static_cast<std::uint32_t>(e.g) << 8) | e.b;
        }
        g_display.shown[static_cast<std::size_t>(v)] = c;
    }
    g_display.first_realisation_pending = false;
    // Goes up with each rebuild, even when no colour came out different.
    ++g_display.palette_generation;
}

// ---- Window -----------------------------------------------------------------------

std::int32_t v_create_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             const char* title) {
    // A surface that cannot be created ends the call with 1 before created, window or the drawing
    // state are changed.
    DisplayDevice& d = g_display;
    // The window's surface: the framebuffer, filled below.
    if (!d.surface.create(w, h, 0)) return 1;
    // Has to be set before v_realize_palette runs below, which otherwise returns without filling
    // the shown colours.
    d.created = true;
    d.window = 1;
    d.window_x = x;
    d.window_y = y;
    if (title != nullptr)
        d.title.set(std::string_view(title, ::strnlen(title, FixedText<256>::size())));
    else
        d.title.clear();
    // The remote-control link connects and reports its text to this window;
    // without it the program runs on alone.
    (void)ui_net_connect_seam(d.window);

    d.client_w = w;
    d.client_h = h;
    // A big font already chosen stays chosen; the environment is asked only when the flag is still
    // off.
    d.big_font = d.big_font || v_big_font_from_env();
    d.fonts_big = d.big_font;
    for (int s = 1; s <= kTextSizes; ++s)
        d.fonts[static_cast<std::size_t>(s - 1)] = glyph_cell(s, d.fonts_big);

    // Palette: system colours, then the window colours from their defaults.
    if (d.palette) fill_system_entries(*d.palette);
    // Replaces only entries from ncolors upwards, so colours loaded before the window existed
    // survive and are realised below.
    default_window_colours(d.colours);
    d.first_realisation_pending = true;

    // Initial attributes.
    g_state.line_style = -1;
    g_state.line_width = 1;
    g_state.colour = 1;
    v_rebuild_pen();

    // Comes after the system entries and the default colours are in place, because it copies and
    // shows what it finds there.
    v_realize_palette();
    d.brush = g_state.background;
    g_state.clip_region = d.surface.bounds();
    // The framebuffer holds pixel values, not RGB colours, hence the conversion of the background
    // index. Marking the whole surface as changed afterwards makes the next v_take_changed hand
    // out all of it.
    fb_fill(d.surface, d.surface.bounds(), RasterOp::kCopy, v_pixel_value(g_state.background));
    ++d.pixels_generation;
    d.changed = d.surface.bounds();
    return 0;
}

// Undoes the window but keeps the palette and the colour table.
void V_CLOSE_DISPLAY() {
    DisplayDevice& d = g_display;
    d.surface.release();
    d.created = false;
    d.window = 0;
    d.client_w = d.client_h = 0;
    d.fonts = {};
    d.pen = Pen{};
    row_batch_reset();
    g_state.clip_region = {};
    v_mark_closed();
    d.display_open = false;
    // The generation moves on although nothing was drawn, so a FramebufferView taken earlier can
    // be told from the present state; its pixel pointer belongs to the released surface.
    ++d.pixels_generation;
    d.changed = {};
}

WindowHandle V_GET_HWND() { return g_display.window; }
std::int32_t V_NO_PALETTE() { return 0; }
void V_SET_ICON(std::int32_t choice) { g_display.icon_choice = choice; }
std::int32_t V_FRAME_WIDTH() { return g_metrics.frame_w; }
std::int32_t V_FRAME_HEIGHT() { return g_metrics.frame_h; }
std::int32_t V_SCREEN_WIDTH() { return g_metrics.screen_w; }
std::int32_t V_SCREEN_HEIGHT() { return g_metrics.screen_h; }

// ---- Colours -----------------------------------------------------------------------

void V_LOAD_COLORS(std::span<const std::uint8_t> table, std::int32_t, std::int32_t n) {
    // Stops zero and negative counts, which would turn into huge sizes in the cast below. The
    // palette is not realised in that case.
    if (n <= 0) return;
    // The smallest of the three limits wins, and an incomplete last triple is ignored: a table of
    // 10 bytes yields at most 3 colours.
    std::size_t count = std::min<std::size_t>({static_cast<std::size_t>(n),
                                                static_cast<std::size_t>(ncolors), table.size() / 3});
    for (std::size_t k = 0; k < count; ++k)
        g_display.colours[k] = {table[3 * k], table[3 * k + 1], table[3 * k + 2]};
    v_realize_palette();
}

// Changes the stored colour only; the logical palette and the shown table follow at the next
// v_realize_palette. The same holds for the four setters after it.
void V_SET_WINBG_RGB(std::int32_t r, std::int32_t g, std::int32_t b) {
    g_display.colours[static_cast<std::size_t>(V_COLOR_WINBG())] = low_bytes(r, g, b);
}
void V_SET_WINFG_RGB(std::int32_t r, std::int32_t g, std::int32_t b) {
    g_display.colours[static_cast<std::size_t>(V_COLOR_WINFG())] = low_bytes(r, g, b);
}
void V_SET_BORDER_RGB(std::int32_t r, std::int32_t g, std::int32_t b) {
    g_display.colours[static_cast<std::size_t>(V_COLOR_BORDER())] = low_bytes(r, g, b);
}
void V_SET_HIGHLIGHT_RGB(std::int32_t r, std::int32_t g, std::int32_t b) {
    g_display.colours[static_cast<std::size_t>(V_COLOR_HIGHLIGHT())] = low_bytes(r, g, b);
}
void V_SET_CURSOR_RGB(std::int32_t r, std::int32_t g, std::int32_t b) {
    // The cursor colour occupies a whole run of entries, and all of them must change together.
    for (int k = ncolors; k <= kCursorColour; ++k)
        g_display.colours[static_cast<std::size_t>(k)] = low_bytes(r, g, b);
}

void V_SET_TABLE_RGB(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t k,
                     std::span<std::uint8_t> table) {
    // Writes to the caller's table, not to the display's colours. Dividing the size by 3
    // guarantees room for all three bytes: a table of 8 bytes accepts k 0 and 1, and other indices
    // are ignored.
    if (k < 0 || static_cast<std::size_t>(k) >= table.size() / 3) return;
    std::size_t i = 3 * static_cast<std::size_t>(k);
    table[i] = static_cast<std::uint8_t>(r & 0xFF);
    table[i + 1] = static_cast<std::uint8_t>(g & 0xFF);
    table[i + 2] = static_cast<std::uint8_t>(b & 0xFF);
}

// Looks the background up with an empty table, so only window colours are found; another index
// reads as black and gets white text. For example, 210, 0, 0 has brightness 62.79 and gets white,
// while 52, 192, 200 has about 151.05 and gets black.
std::int32_t v_text_colour_on(std::int32_t background) {
    std::int32_t r = 0, g = 0, b = 0;
    v_get_table_rgb(r, g, b, background, {});
    // Relative brightness (ITU-R BT.601 weights), 0..255.
    const double brightness = 0.299 * r + 0.587 * g + 0.114 * b;
    return brightness > 140.0 ? V_COLOR_BLACK() : V_COLOR_WHITE();
}

void v_get_table_rgb(std::int32_t& r, std::int32_t& g, std::int32_t& b, std::int32_t k,
                     std::span<const std::uint8_t> table) {
    // Window colours take precedence: an index in this range is read from the display even when
    // the caller's table is long enough to hold it.
    if (k >= V_COLOR_WHITE() && k < kAppColours) {
        const Rgb& c = g_display.colours[static_cast<std::size_t>(k)];
        r = c.r;
        g = c.g;
        b = c.b;
        return;
    }
    // An index that neither source holds gives black, so the outputs are set on every path. The
    // sign is tested first because a negative k would become a huge size.
    if (k < 0 || static_cast<std::size_t>(k) >= table.size() / 3) {
        r = g = b = 0;
        return;
    }
    std::size_t i = 3 * static_cast<std::size_t>(k);
    r = table[i];
    g = table[i + 1];
    b = table[i + 2];
}

// ---- Drawing attributes ------------------------------------------------------------

void v_rebuild_pen() {
    // The pen is a derived copy of the drawing state. Code that changes the colour, mode, mask,
    // line style or width has to call this afterwards, or the pen keeps its old attributes.
    Pen& p = g_display.pen;
    p.colour = g_state.colour;
    p.dashed = g_state.line_style != -1;
    // Needs a solid line, mode 0, a width of at most 1 and all eight low mask bits. Width 2, or a
    // mask of 127, is enough to make it false.
    p.cosmetic = !p.dashed && g_state.mode == 0 && g_state.line_width <= 1 &&
                 (g_state.V_wmask & 0xFF) == 0xFF;
    // A width of 0 or less becomes 1.
    p.width = std::max(1, g_state.line_width);
}

void V_SET_COLOR(std::int32_t colour) {
    g_state.colour = colour;
    v_rebuild_pen();
}
std::int32_t V_GET_COLOR() { return g_state.colour; }

void V_SET_BACKGROUND(std::int32_t colour) {
    // The colour is held twice, in the state and as the display's brush, and the two have to stay
    // equal.
    g_state.background = colour;
    g_display.brush = colour;
}
std::int32_t V_GET_BACKGROUND() { return g_state.background; }

void V_SET_DRAW_MODE(std::int32_t mode) {
    g_state.mode = mode;
    RasterOp op;
    switch (mode) {
        // With ncolors at 64 the tested bits are 127: a mask of 255 or 127 contains them all and
        // selects kCopy, while a mask of 63 lacks bit 64 and selects kOr.
        case 0:
            // Copy under a mask that leaves out a plane below 128 only adds bits.
            op = ((2 * ncolors - 1) & g_state.V_wmask) == 2 * ncolors - 1 ? RasterOp::kCopy
                                                                           : RasterOp::kOr;
            break;
        case 1: op = RasterOp::kXor; break;
        case 2: op = RasterOp::kOr; break;
        default: op = g_state.pen_op; break;  // stored, operations unchanged
    }
    g_state.pen_op = op;
    g_state.blt_op = op;
    v_rebuild_pen();
}

void V_SET_WMASK(std::int32_t mask) {
    g_state.V_wmask = mask;
    // Setting the current mode again is what applies the mask: in mode 0 the raster operation
    // depends on it, and the pen is rebuilt from it too.
    V_SET_DRAW_MODE(g_state.mode);
}

// ---- For the window --------------------------------------------------------------

FramebufferView v_framebuffer() {
    const Framebuffer& fb = g_display.surface;
    // The view borrows the pixels of the surface, so it must not be used after the surface is
    // released or created anew.
    return {fb.width(), fb.height(), fb.stride(), fb.pixels(), g_display.pixels_generation};
}

PixelRect v_take_changed() {
    // Clips the collected area to the surface, then clears it, so each change is handed out once;
    // a second reader would miss what the first one took.
    const PixelRect r = rect_intersect(g_display.changed, g_display.surface.bounds());
    g_display.changed = {};
    return r;
}

// Refers to the live table, so a later v_realize_palette changes what an existing span shows.
std::span<const std::uint32_t, 256> v_shown_palette() { return g_display.shown; }
std::uint64_t v_palette_generation() { return g_display.palette_generation; }

}  // namespace drav
