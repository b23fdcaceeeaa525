// Character glyphs of the screen text.
//
// Text on the screen is drawn from 1-bit glyph masks (no antialiasing) laid
// out on a fixed character cell per text size.  The screen areas are measured
// in these cells, so the cells are fixed here and every glyph provider renders
// into exactly them:
//
//   text size | cell (w x h) | cell with the big font
//   ----------+--------------+------------------------
//       1     |    9 x 14    |       10 x 15
//       2     |   10 x 16    |       11 x 18
//       3     |   12 x 20    |       13 x 22
//       4     |   14 x 24    |       15 x 26
//
// The heights are the font heights of the four text sizes; the widths are
// the smallest whole widths that hold the advance of a fixed-pitch font of
// that height (about 0.6 of the font size) with a one-pixel margin.
//
// The program installs a provider that renders a real fixed-pitch font
// (src/qt); without one, text cells are measured and filled but
// carry no ink.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace drav {

struct GlyphCell {
    int width = 0;
    int height = 0;
};

constexpr int kTextSizes = 4;

// The cell of text size 1..4 (clamped into that range), normal or big font.
constexpr GlyphCell glyph_cell(int size, bool big) {
    constexpr GlyphCell normal[kTextSizes] = {{9, 14}, {10, 16}, {12, 20}, {14, 24}};
    constexpr GlyphCell large[kTextSizes] = {{10, 15}, {11, 18}, {13, 22}, {15, 26}};
    int i = size < 1 ? 0 : (size > kTextSizes ? kTextSizes - 1 : size - 1);
    return big ? large[i] : normal[i];
}

// The character of glyph code c: the code point of the ANSI (Windows-1252)
// character c, 0 for the control codes and the five unused codes.  Texts
// are UTF-8; the text routines draw each character that has a glyph code as
// that code (ui/vlib.h, v_text_cells).
constexpr char32_t glyph_code_point(unsigned char c) {
    // 0x80..0x9F; the rest of 0xA0..0xFF is Latin-1.
    constexpr char32_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (c < 0x20 || c == 0x7F) return 0;
    if (c >= 0x80 && c < 0xA0) return high[c - 0x80];
    return c;
}

// The glyph code of the mark drawn, one cell each, for a character that has
// no glyph code (a letter the screen's font cannot draw): code 0x7F, which no
// character has, is the replacement mark U+FFFD.
constexpr unsigned char kGlyphNoGlyph = 0x7F;
constexpr char32_t kGlyphNoGlyphMark = 0xFFFD;

// The glyph code of code point u: the ANSI character with that code point
// beyond ASCII, 0 when there is none.
constexpr unsigned char glyph_code_of(char32_t u) {
    if (u >= 0xA0 && u <= 0xFF) return static_cast<unsigned char>(u);
    for (unsigned c = 0x80; c < 0xA0; ++c)
        if (glyph_code_point(static_cast<unsigned char>(c)) == u) return static_cast<unsigned char>(c);
    return 0;
}

// Whether a key's character code (the ANSI character it types) is one the
// screen shows: printable ASCII or an ANSI character with a glyph, not a
// control code, DEL or one of the five unused codes.
constexpr bool glyph_typed(std::int32_t code) {
    return code >= 0x20 && code <= 0xFF && glyph_code_point(static_cast<unsigned char>(code)) != 0;
}

// The UTF-8 bytes of glyph code c, as texts hold it; empty when c has no
// character.
inline std::string glyph_utf8(unsigned char c) {
    const char32_t u = glyph_code_point(c);
    std::string bytes;
    if (u == 0) return bytes;
    if (u < 0x80) {
        bytes += static_cast<char>(u);
    } else if (u < 0x800) {
        bytes += static_cast<char>(0xC0 | (u >> 6));
        bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (u >> 12));
        bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (u & 0x3F));
    }
    return bytes;
}

// Source of glyph masks.  glyph() fills `mask`, cell.width x cell.height
// bytes row by row (top row first), with 1 for ink and 0 elsewhere, for the
// glyph code c (the ANSI character c, glyph_code_point; kGlyphNoGlyph the
// mark kGlyphNoGlyphMark).  A character the font cannot show is left blank.  Called on the main thread only.
class GlyphProvider {
public:
    virtual ~GlyphProvider() = default;
    virtual void glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) = 0;
};

// Install the provider used by all text drawing; returns the previous one.
// nullptr removes it (cells without ink).
std::shared_ptr<GlyphProvider> v_install_glyph_provider(std::shared_ptr<GlyphProvider> provider);
GlyphProvider* v_glyph_provider();

}  // namespace drav
