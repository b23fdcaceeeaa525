// The window and drawing layer: the main window's display record, the
// colour-index model (182 application colours, image and overlay bit planes,
// the write mask and the drawing modes) and the drawing primitives.
//
// Colour model.  Application colour k is stored in the framebuffer as pixel
// value k + 64, so pixel values 64..245 show colours 0..181.  Bits 0-5 of a
// pixel are the image planes (image level, or the graph planes of the plot
// screens), bits 6 and 7 the overlay planes.  The drawing modes combine pixel
// values bit by bit: copy, XOR and OR; copy behaves as OR whenever the write
// mask does not hold every plane below 128 ((127 AND V_wmask) != 127).
//
// The colour table that shows the framebuffer has 256 entries: 64..245 are
// the application colours; the others are fixed system colours:
//   0..9     black, dark red, dark green, dark yellow, dark blue, dark
//            magenta, dark cyan, light grey (192,192,192), pale green
//            (192,220,192), pale blue (166,202,240)
//   10..63   black
//   246..255 cream (255,251,240), grey (160,160,164), dark grey
//            (128,128,128), red, green, yellow, blue, magenta, cyan, white
// (the dark colours are 128 in their components, the bright ones 255).
//
// The framebuffer is the backing store of the window: every primitive draws
// into it, and the window repaints by copying it through the colour table.
// Changing a colour changes the colour buffer only; the table shows it at the
// next realisation (V_LOAD_COLORS, a repaint).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/text.h"
#include "ui/framebuffer.h"
#include "ui/glyphs.h"

namespace drav {

// ---- Colour indices --------------------------------------------------------

constexpr std::int32_t ncolors = 64;           // image colour levels
constexpr std::int32_t kAppColours = 182;      // application colours 0..181
constexpr std::int32_t kPixelOffset = 64;      // pixel value = colour + 64
constexpr std::int32_t kCursorColour = 175;

constexpr std::int32_t V_COLOR_WHITE() { return 176; }
constexpr std::int32_t V_COLOR_BLACK() { return 177; }
constexpr std::int32_t V_COLOR_WINBG() { return 178; }
constexpr std::int32_t V_COLOR_BORDER() { return 179; }
constexpr std::int32_t V_COLOR_WINFG() { return 180; }
constexpr std::int32_t V_COLOR_HIGHLIGHT() { return 181; }
constexpr std::int32_t V_OVERLAY_COLOR() { return 2 * ncolors; }
constexpr std::int32_t V_IMAGE_MASK() { return 255 - 3 * ncolors; }
constexpr std::int32_t V_OVERLAY_MASK() { return 3 * ncolors; }

// Pixel value of a colour index: index + 64, held to 0..255.
constexpr std::uint8_t v_pixel_value(std::int32_t colour) {
    long long v = static_cast<long long>(colour) + kPixelOffset;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
// Colour index of a pixel value: value - 64, 0 below 64.
constexpr std::uint8_t v_colour_index(std::uint8_t pixel) {
    return static_cast<std::uint8_t>(pixel < kPixelOffset ? 0 : pixel - kPixelOffset);
}

// ---- Records ------------------------------------------------------------------

// Opaque handle of the main window (0: no window).
using WindowHandle = std::intptr_t;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// The logical palette: version 768, 256 entries of red, green, blue and a
// flag byte (4: each entry its own slot).  Entries 54..235 hold colours
// 0..181; the display shows logical entry i at table entry i + 10.
struct PaletteEntry {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t flags = 0;
};
struct LogicalPalette {
    std::uint16_t version = 768;
    std::uint16_t count = 256;
    std::array<PaletteEntry, 256> entries{};
};
constexpr int kPaletteFirstApp = 54;     // logical entry of colour 0
constexpr int kPaletteDisplayShift = 10; // logical entry i shows at table entry i + 10
// Values 10..63 show black: the dark backing of texts over the image.
static_assert(kPaletteDisplayShift == kFirstBlackValue);
constexpr std::uint8_t kPaletteNoCollapse = 4;

// The fixed system colours of the colour table (0xRRGGBB).
const std::array<std::uint32_t, 256>& v_system_colours();

// The pen, rebuilt from colour, line style, line width and mode.
struct Pen {
    std::int32_t colour = 0;
    bool dashed = false;
    bool cosmetic = true;  // one-pixel solid pen: copy mode, width 1, full mask
    std::int32_t width = 1;
};

// One per process.
struct DisplayDevice {
    WindowHandle window = 0;
    bool created = false;
    Framebuffer surface;  // the window's pixels, which are also its backing store
    std::int32_t window_x = 0;  // outer top-left corner on the screen
    std::int32_t window_y = 0;
    std::int32_t client_w = 0;
    std::int32_t client_h = 0;
    FixedText<256> title;
    std::array<GlyphCell, kTextSizes> fonts{};  // cells of text sizes 1..4
    bool fonts_big = false;                     // fonts made with the big font
    std::array<Rgb, kAppColours> colours{};     // the colour buffer
    std::unique_ptr<LogicalPalette> palette;    // allocated by V_ALLOC_PALETTE
    std::array<std::uint32_t, 256> shown = v_system_colours();  // realised table, 0xRRGGBB
    Pen pen;
    std::int32_t brush = 0;  // colour of the background brush
    bool no_store = false;   // TEKO$NOSTORE: accepted; the framebuffer is always kept
    bool big_font = false;
    bool no_close = false;
    bool display_open = false;
    bool first_realisation_pending = true;
    std::int32_t icon_choice = 1;
    // Change counters for the window that shows the framebuffer.
    std::uint64_t pixels_generation = 0;
    std::uint64_t palette_generation = 0;
    // The pixels changed since the window last took them (v_take_changed).
    PixelRect changed;
};

// The current drawing attributes (what the drawing-state stack saves).
struct DrawingState {
    std::int32_t colour = 0;
    std::int32_t background = 0;
    std::int32_t mode = 0;  // 0 copy, 1 XOR, 2 OR (other values stored only)
    std::int32_t V_wmask = -1;
    std::int32_t line_style = -1;  // -1 solid, other values dashed
    std::int32_t line_width = 1;
    std::int32_t text_sx = 1;
    std::int32_t text_sy = 1;
    std::int32_t text_third = 0;
    std::int32_t text_size = 1;  // max(text_sx, text_sy)
    // The clip rectangle as last given to V_SET_CLIP (viewport-relative).
    std::int32_t clip_x = 0;
    std::int32_t clip_y = 0;
    std::int32_t clip_w = 1024;
    std::int32_t clip_h = 768;
    PixelRect clip_region;  // in window pixels
    RasterOp pen_op = RasterOp::kCopy;  // lines, fills
    RasterOp blt_op = RasterOp::kCopy;  // image blocks
};

// Screen metrics of the platform (set by the window layer).
struct ScreenMetrics {
    std::int32_t screen_w = 1280;
    std::int32_t screen_h = 1024;
    std::int32_t frame_w = 8;   // twice the sizing frame
    std::int32_t frame_h = 46;  // twice the sizing frame, menu bar and caption
};

DisplayDevice& display_device();
DrawingState& drawing_state();
ScreenMetrics& screen_metrics();

// Reset every record of the drawing layer (display, drawing state, row
// batch, current viewport, screen metrics, glyph provider) for tests.
void vlib_reset();

// ---- Main window, palette and colours ----------------------------------------

// Allocate the palette, write its header and set the display-open flag.  0,
// or 8 (not enough memory) after the console line "<WM_CREATE> Not enough
// memory for palette.".
StatusCode V_ALLOC_PALETTE();
// flag := the display-open flag (1 between V_ALLOC_PALETTE and
// V_CLOSE_DISPLAY, else 0); also returned.
std::int32_t V_IS_OPEN(std::int32_t& flag);
std::int32_t V_IS_OPEN();
// Create the window with a w x h client area, its outer corner at x, y; title
// NUL-terminated (at most 256 characters are kept).  0, or 1 when the window
// cannot be made (w or h negative or above Framebuffer::kMaxSide, no memory).
std::int32_t v_create_window(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             const char* title);
void V_CLOSE_DISPLAY();
WindowHandle V_GET_HWND();
std::int32_t V_NO_PALETTE();
void V_SET_ICON(std::int32_t choice);
std::int32_t V_FRAME_WIDTH();
std::int32_t V_FRAME_HEIGHT();
std::int32_t V_SCREEN_WIDTH();
std::int32_t V_SCREEN_HEIGHT();

// Write colours 0..181 into the palette and realise it in the colour table.
void v_realize_palette();

// Copy the first min(n, 64) red-green-blue triples of table (only those it
// holds completely) into colours 0.. and realise; nothing for n <= 0.
void V_LOAD_COLORS(std::span<const std::uint8_t> table, std::int32_t ignored, std::int32_t n);
void V_SET_WINBG_RGB(std::int32_t r, std::int32_t g, std::int32_t b);
void V_SET_WINFG_RGB(std::int32_t r, std::int32_t g, std::int32_t b);
void V_SET_BORDER_RGB(std::int32_t r, std::int32_t g, std::int32_t b);
void V_SET_HIGHLIGHT_RGB(std::int32_t r, std::int32_t g, std::int32_t b);
// Colours 64..174 and 175.
void V_SET_CURSOR_RGB(std::int32_t r, std::int32_t g, std::int32_t b);
// Entry k (3 bytes each) of a caller's colour table; nothing outside it.
void V_SET_TABLE_RGB(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t k,
                     std::span<std::uint8_t> table);
// Entry k of the caller's table; for k = 176..181 the current colour k.
// 0, 0, 0 for an entry outside the table.
void v_get_table_rgb(std::int32_t& r, std::int32_t& g, std::int32_t& b, std::int32_t k,
                     std::span<const std::uint8_t> table);

// The text colour readable on a window colour (176..181): white or black,
// whichever stands out more from the background's current RGB.
std::int32_t v_text_colour_on(std::int32_t background);

void V_SET_COLOR(std::int32_t colour);
std::int32_t V_GET_COLOR();
void V_SET_BACKGROUND(std::int32_t colour);
std::int32_t V_GET_BACKGROUND();
void V_SET_DRAW_MODE(std::int32_t mode);
void V_SET_WMASK(std::int32_t mask);

// ---- Drawing primitives ----------------------------------------------------------

void V_SET_LINE_STYLE(std::int32_t style, std::int32_t width);
std::int32_t V_GET_LINE_STYLE();
std::int32_t V_GET_LINE_WIDTH();

void V_SET_CLIP(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void V_GET_CLIP(std::int32_t& x, std::int32_t& y, std::int32_t& w, std::int32_t& h);
// Clip to a rectangle given in window pixels, remembered as given (the
// viewport selection uses it).
void v_set_clip_window(PixelRect r);

// Point lists are pairs of 16-bit x, y; only the pairs the list holds are used.
void V_POINT(std::int32_t x, std::int32_t y);
void V_POINT_COLOR(std::int32_t x, std::int32_t y, std::int32_t colour, std::int32_t ignored);
void v_points(std::span<const std::int16_t> list, std::int32_t n);
// The n points as one shape of one-pixel pen footprints drawn through the
// drawing mode (in XOR each pixel of the list changes once, so drawing the
// same list twice restores the screen).
void v_points_through_mode(std::span<const std::int16_t> list, std::int32_t n);
void V_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
void V_POLYLINE(std::span<const std::int16_t> list, std::int32_t n);
void V_RECT(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void V_ELLIPSE(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry);
void V_CIRCLE(std::int32_t x, std::int32_t y, std::int32_t r);
void V_FILL_POLYGON(std::span<const std::int16_t> list, std::int32_t n);

// The cells a text shows, one glyph code each (ui/glyphs.h): the text is
// UTF-8 and shown on one line as str_one_line writes it (line breaks and
// NULs as blanks, other control characters and bytes that are no part of a
// UTF-8 character as "\xNN"); each character with a glyph code is that
// code (Latin-1 and the other ANSI characters: "\xC3\xBC" is the one cell
// 0xFC), any other as the one cell kGlyphNoGlyph, the replacement mark (the
// standard error and the log keep the character itself).  Every text
// routine below draws and measures texts so.
std::string v_text_cells(std::string_view text);

// Text: at most the first 256 characters (cells), trailing blanks dropped.  hjust 0
// centres, 1 ends the text at x, other values start it there; vjust 0
// centres, -1 puts its bottom at y, other values its top.
void V_TEXT(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust, std::int32_t vjust);
void V_TEXT_OPAQUE(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                   std::int32_t vjust);
void V_TEXT_TRANSPARENT(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                        std::int32_t vjust);
// The text on a dark backing over its cells and a pixel round them
// (pixel_dark_backing: black, the level kept for the overlay clear), the
// glyphs as V_TEXT_TRANSPARENT draws them: text in the overlay that reads on
// any part of the image.
void V_TEXT_BACKED(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                   std::int32_t vjust);
void V_TEXT_EXTENT(TextIn text, std::int32_t& w, std::int32_t& h, std::int32_t& d);
// The same for a zero-terminated text, drawn and measured as it is.
void v_text(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
            std::int32_t vjust);
void v_text_opaque(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
                   std::int32_t vjust);
void v_text_transparent(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
                        std::int32_t vjust);
void v_text_extent(const char* text, std::int32_t& w, std::int32_t& h, std::int32_t& d);
void V_SET_TEXT_SIZE(std::int32_t sx, std::int32_t sy, std::int32_t third);
// The big-font setting of the environment: TEKO$BIGFONT, or failing that
// TEKO_BIGFONT, read as a number whose nearest integer is not 0.
bool v_big_font_from_env();

// Image blocks of colour indices, rows top to bottom.  Row r of the caller's
// block starts at data + r * w; a block cut at the viewport's edge uses the
// first W bytes of each row.  Only rows that data holds completely are used.
void V_PUT_IMAGE(std::span<const std::uint8_t> data, std::int32_t x, std::int32_t y,
                 std::int32_t w, std::int32_t h);
// H rows of W colour indices (after rectangle conversion), top row first;
// only the rows that data can hold are written.
void V_GET_IMAGE(std::span<std::uint8_t> data, std::int32_t x, std::int32_t y, std::int32_t w,
                 std::int32_t h);
// The same, bottom row first, rows padded with zeros to a multiple of 4 bytes.
void v_read_pixels(std::span<std::uint8_t> buffer, std::int32_t x, std::int32_t y,
                   std::int32_t w, std::int32_t h);
void V_CLEAR(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// ---- For the window that shows the framebuffer -----------------------------------

struct FramebufferView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::span<const std::uint8_t> pixels;
    std::uint64_t generation = 0;  // grows with every change of the pixels
};
FramebufferView v_framebuffer();
// The rectangle holding every pixel changed since the last call (empty when
// none), and forget it: what the window has to copy again.
PixelRect v_take_changed();
// The realised 256-entry colour table (0xRRGGBB) and its change counter.
std::span<const std::uint32_t, 256> v_shown_palette();
std::uint64_t v_palette_generation();

}  // namespace drav
