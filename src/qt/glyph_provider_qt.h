// Screen glyphs from a real fixed-pitch font: DejaVu Sans Mono, weight 600,
// rendered without antialiasing and cut to 1-bit masks in the fixed cells of
// ui/glyphs.h.  Per cell the largest pixel size is taken whose height
// (ascent plus descent) and advance fit the cell; the glyph is centred
// horizontally and its line vertically.  Needs a QGuiApplication.
#pragma once

#include <QFont>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/glyphs.h"

namespace drav::gui {

class QtGlyphProvider : public GlyphProvider {
public:
    QtGlyphProvider();
    void glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) override;

    // The font used for a text size (for inspection).
    const QFont& font(int size, bool big);

private:
    struct Face {
        bool made = false;
        QFont font;
        int x0 = 0;        // left edge of the advance in the cell
        int baseline = 0;  // baseline row in the cell
        std::array<std::vector<std::uint8_t>, 256> cache;
    };
    Face& face(int size, bool big);
    std::array<Face, 2 * kTextSizes> faces_;
};

// The Unicode character of an ANSI (Windows-1252) code; 0 when none.
char16_t ansi_to_unicode(unsigned char c);

}  // namespace drav::gui
