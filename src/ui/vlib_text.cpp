// Text: drawing, extents, text size and the glyph provider.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/str.h"
#include "ui/glyphs.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"

namespace drav {

namespace {

// Shared by all text calls; draw_text asks it for the mask of each cell it draws. While it is null
// the masks stay zero, so opaque text still paints its paper and backed text its backing.
std::shared_ptr<GlyphProvider> g_provider;

constexpr std::size_t kMaxTextChars = 256;
// Fixed at compile time from the big font's cell at the largest text size; the mask array in
// draw_text relies on no other cell needing more bytes.
constexpr std::size_t kMaxGlyphBytes =
    static_cast<std::size_t>(glyph_cell(kTextSizes, true).width) * glyph_cell(kTextSizes, true).height;

// Decides what pixels off the glyph get: kTransparent leaves them, kOpaque paints the background
// colour, kBacked darkens what is there. In OR mode the first two act alike.
enum class TextFill { kTransparent, kOpaque, kBacked };

// Bytes of 0x80 and above fail whether char is signed or not. An empty text passes.
bool plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The cells of a text, at most `limit` of them.
std::string cells_of(std::string_view text, std::size_t limit) {
    // Here one byte is one cell, so the text is only cut and needs no conversion.
    if (plain_ascii(text)) return std::string(text.substr(0, std::min(text.size(), limit)));
    // A character takes at least one byte, an escape of a byte 4 cells: the
    // bytes beyond 4 * limit never show.
    const std::string line = str_one_line(text.substr(0, std::min(text.size(), 4 * limit)));
    std::string cells;
    for (std::size_t i = 0; i < line.size() && cells.size() < limit;) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80) {
            cells += static_cast<char>(b);
            ++i;
            continue;
        }
        // str_one_line leaves only whole UTF-8 characters above 0x7F.
        const Utf8Char c = str_utf8_char(line, i);
        const char32_t u = c.code;
        // A reported size of 0 still moves on one byte, so the loop always ends.
        i += std::max<std::size_t>(c.size, 1);
        // A character without a glyph is one cell too: the mark.
        const unsigned char code = glyph_code_of(u);
        cells += static_cast<char>(code != 0 ? code : kGlyphNoGlyph);
    }
    if (cells.size() > limit) cells.resize(limit);
    return cells;
}

// The text as the V_TEXT family shows it: at most 256 cells, without
// trailing blanks.
std::string cut(TextIn text) {
    std::string t = cells_of(text, kMaxTextChars);
    // Trimming comes after the cut, so blanks that end the first 256 cells go even if more text
    // followed them. A text left empty draws nothing.
    t.resize(static_cast<std::size_t>(STR_LEN_NONBLANK(t)));
    return t;
}

// text_size counts from 1 and fonts from 0; the clamp keeps the index inside the table.
GlyphCell current_cell() {
    const DisplayDevice& d = display_device();
    int size = std::clamp(drawing_state().text_size, 1, kTextSizes);
    return d.fonts[static_cast<std::size_t>(size - 1)];
}

// Before the device exists the result is one cell of size 1, whatever the number of characters; d
// is 0 in both cases.
void extent(std::size_t chars, std::int32_t& w, std::int32_t& h, std::int32_t& d) {
    d = 0;
    if (!display_device().created) {
        GlyphCell c = glyph_cell(1, display_device().big_font || v_big_font_from_env());
        w = c.width;
        h = c.height;
        return;
    }
    GlyphCell c = current_cell();
    // Multiplied in 64 bits and then capped, so a huge count gives INT32_MAX instead of wrapping
    // to a negative width.
    w = static_cast<std::int32_t>(std::min<unsigned long long>(
        static_cast<unsigned long long>(chars) * static_cast<unsigned long long>(c.width),
        INT32_MAX));
    h = c.height;
}

// Finds the top left corner from the justification, darkens the backing if asked, then draws cell
// by cell, clipping each pixel itself.
void draw_text(std::int32_t x, std::int32_t y, std::string_view chars, std::int32_t hjust,
               std::int32_t vjust, TextFill fill) {
    DisplayDevice& dev = display_device();
    if (!dev.created || chars.empty()) return;
    const DrawingState& s = drawing_state();
    std::int32_t w, h, d;
    extent(chars.size(), w, h, d);
    std::int32_t X, Y, W, H;
    V_TO_WINDOW(x, y, 0, 0, X, Y, W, H);
    // Held in 64 bits so that taking off a large width cannot overflow.
    long long px = X, py = Y;
    // 0 centres the text on x, 1 ends it there, other values start it there. An odd width rounds
    // up: 45 pixels move it left by 23.
    if (hjust == 0)
        px -= (w + 1) / 2;
    else if (hjust == 1)
        px -= w;
    // 0 centres the text on y, -1 puts it above, other values hang it below.
    if (vjust == 0)
        py -= (h + 1) / 2;
    else if (vjust == -1)
        py -= h;

    const GlyphCell cell = current_cell();
    // Already cut to the framebuffer, so the tests against clip below also keep the row accesses
    // in bounds.
    const PixelRect clip = v_clip();
    if (clip.empty()) return;
    const int size = std::clamp(s.text_size, 1, kTextSizes);
    const std::uint8_t ink = v_pixel_value(s.colour);
    const std::uint8_t paper = v_pixel_value(s.background);
    // In OR mode, or under the overlay mask, the text is staged on colour 0
    // and ORed onto the screen: the glyphs add the text colour's bits and the
    // pixels around them keep their planes.
    const bool or_block = s.mode == 2 || s.V_wmask == V_OVERLAY_MASK();
    const std::uint8_t stage = v_pixel_value(0);

    // Every cell comes from glyph_cell, so the largest (15 x 26) bounds it;
    // no allocation per text.
    std::array<std::uint8_t, kMaxGlyphBytes> mask_bytes;
    // Cut to the current cell: rows follow each other cell.width bytes apart, which is how the
    // mask is read below.
    const std::span<std::uint8_t> mask(mask_bytes.data(), static_cast<std::size_t>(cell.width) *
                                                              static_cast<std::size_t>(cell.height));
    Framebuffer& fb = dev.surface;
    // A backed text first gives its cells and a pixel round them the dark
    // backing; the glyphs go on it.
    const bool backed = fill == TextFill::kBacked;
    // Done in one pass before any glyph, so each pixel is darkened once and no ink is darkened.
    if (backed) {
        const PixelRect lim = rect_intersect(clip, fb.bounds());
        // right and y1 are exclusive. With px 100 and 3 cells of 15 pixels, right is 146 and
        // columns 99 to 145 are darkened: 45 plus one on each side.
        const long long right = px + static_cast<long long>(chars.size()) * cell.width + 1;
        const auto x0 = static_cast<int>(std::max<long long>(px - 1, lim.x));
        const auto y0 = static_cast<int>(std::max<long long>(py - 1, lim.y));
        const auto x1 = static_cast<int>(std::min<long long>(right, lim.x + lim.w));
        const auto y1 = static_cast<int>(std::min<long long>(py + cell.height + 1, lim.y + lim.h));
        for (int yy = y0; yy < y1; ++yy) {
            std::uint8_t* row = fb.row(yy);
            for (int xx = x0; xx < x1; ++xx) row[xx] = pixel_dark_backing(row[xx]);
        }
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const long long cx = px + static_cast<long long>(i) * cell.width;
        // Cells run left to right, so once one starts past the clip the rest do too.
        if (cx >= static_cast<long long>(clip.x) + clip.w) break;
        if (cx + cell.width <= clip.x) continue;
        // The mask is reused, so the previous character must be wiped first.
        std::fill(mask.begin(), mask.end(), std::uint8_t{0});
        // The cast keeps codes above 0x7F from turning negative where char is signed.
        if (g_provider)
            g_provider->glyph(static_cast<unsigned char>(chars[i]), size, dev.fonts_big, mask);
        for (int gy = 0; gy < cell.height; ++gy) {
            const long long yy = py + gy;
            if (yy < clip.y || yy >= static_cast<long long>(clip.y) + clip.h) continue;
            std::uint8_t* row = fb.row(static_cast<int>(yy));
            for (int gx = 0; gx < cell.width; ++gx) {
                const long long xx = cx + gx;
                if (xx < clip.x || xx >= static_cast<long long>(clip.x) + clip.w) continue;
                // The OR case is tested first and so overrides kOpaque. Backed text skips its off
                // pixels in either mode, which leaves the darkened pixels as they are.
                const bool on = mask[static_cast<std::size_t>(gy * cell.width + gx)] != 0;
                std::uint8_t& p = row[xx];
                if (or_block && (on || !backed))
                    p = pixel_or(p, on ? ink : stage);
                else if (backed && !on)
                    continue;
                else if (on)
                    p = ink;
                else if (fill == TextFill::kOpaque)
                    p = paper;
            }
        }
    }
    // Corners are inclusive, hence the -1; the margin of 1 takes in the border of the backing.
    v_touched_box(px, py, px + static_cast<long long>(chars.size()) * cell.width - 1, py + cell.height - 1,
                  backed ? 1 : 0);
}

// A zero-terminated text, all its cells.
std::string zview(const char* text) {
    // Null counts as an empty text. Unlike cut, this keeps trailing blanks, and they count in the
    // width and the justification.
    if (text == nullptr) return {};
    const std::string_view t(text);
    return cells_of(t, 4 * t.size());
}

}  // namespace

// After the swap the parameter holds the former provider, which goes back to the caller, who can
// install it again later. Null removes the current one.
std::shared_ptr<GlyphProvider> v_install_glyph_provider(std::shared_ptr<GlyphProvider> provider) {
    std::swap(g_provider, provider);
    return provider;
}

// The pointer does not own the provider; it may dangle once another one is installed.
GlyphProvider* v_glyph_provider() { return g_provider.get(); }

// The limit of 4 cells per byte covers the longest escape, so nothing is cut.
std::string v_text_cells(std::string_view text) { return cells_of(text, 4 * text.size()); }

bool v_big_font_from_env() {
    const char* v = std::getenv("TEKO$BIGFONT");
    // Tried only when the first name is unset; a first value that is not a number gives false
    // without coming here.
    if (v == nullptr) v = std::getenv("TEKO_BIGFONT");
    if (v == nullptr) return false;
    float value = 0.0F;
    if (STR_TO_REAL(std::string_view(v), value) != 0) return false;
    // 0.4 gives false, 0.5 and -1 give true.
    return std::fabs(value) >= 0.5F;  // nearest integer not 0
}

void v_text(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
            std::int32_t vjust) {
    // Opaque at text size 1 only.
    draw_text(x, y, zview(text), hjust, vjust,
              drawing_state().text_size == 1 ? TextFill::kOpaque : TextFill::kTransparent);
}

void v_text_opaque(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
                   std::int32_t vjust) {
    draw_text(x, y, zview(text), hjust, vjust, TextFill::kOpaque);
}

void v_text_transparent(std::int32_t x, std::int32_t y, const char* text, std::int32_t hjust,
                        std::int32_t vjust) {
    draw_text(x, y, zview(text), hjust, vjust, TextFill::kTransparent);
}

void v_text_extent(const char* text, std::int32_t& w, std::int32_t& h, std::int32_t& d) {
    // Measures the same cells that v_text draws, so the two agree on the width.
    extent(zview(text).size(), w, h, d);
}

void V_TEXT(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust, std::int32_t vjust) {
    // Opaque at text size 1 only.
    draw_text(x, y, cut(text), hjust, vjust,
              drawing_state().text_size == 1 ? TextFill::kOpaque : TextFill::kTransparent);
}

void V_TEXT_OPAQUE(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                   std::int32_t vjust) {
    draw_text(x, y, cut(text), hjust, vjust, TextFill::kOpaque);
}

void V_TEXT_TRANSPARENT(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                        std::int32_t vjust) {
    draw_text(x, y, cut(text), hjust, vjust, TextFill::kTransparent);
}

void V_TEXT_BACKED(std::int32_t x, std::int32_t y, TextIn text, std::int32_t hjust,
                   std::int32_t vjust) {
    draw_text(x, y, cut(text), hjust, vjust, TextFill::kBacked);
}

void V_TEXT_EXTENT(TextIn text, std::int32_t& w, std::int32_t& h, std::int32_t& d) {
    extent(cut(text).size(), w, h, d);
}

void V_SET_TEXT_SIZE(std::int32_t sx, std::int32_t sy, std::int32_t third) {
    // Both must be 9999; the pair acts as a switch and leaves the current size alone. A single
    // 9999 is clamped like any other size.
    if (sx == 9999 && sy == 9999) {
        display_device().big_font = true;  // takes effect when the fonts are made
        return;
    }
    DrawingState& s = drawing_state();
    s.text_sx = std::clamp(sx, 1, kTextSizes);
    s.text_sy = std::clamp(sy, 1, kTextSizes);
    s.text_third = third;
    // Fonts are picked by one number, so the larger of the two clamped sizes wins.
    s.text_size = std::max(s.text_sx, s.text_sy);
}

}  // namespace drav
