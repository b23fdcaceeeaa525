// A 640 x 480 main window (viewport 1) without a toolkit, with glyphs of
// simple bars, for the fuzz targets that draw.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "ui/glyphs.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav::fuzz {

class BarGlyphs : public GlyphProvider {
public:
    void glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) override {
        if (c == ' ') return;
        const GlyphCell cell = glyph_cell(size, big);
        for (int y = 0; y < cell.height; ++y) mask[static_cast<std::size_t>(y * cell.width + 1)] = 1;
    }
};

// Open the window once; later calls only select viewport 1 again.
inline void open_screen() {
    static const bool opened = [] {
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO$NOSTORE");
        vlib_reset();
        if (V_ALLOC_PALETTE() != 0) std::abort();
        if (V_OPEN(0, 0, 640, 480, 0, "", {}, 0) != 1) std::abort();
        v_install_glyph_provider(std::make_shared<BarGlyphs>());
        return true;
    }();
    (void)opened;
    StatusCode status = 0;
    V_SELECT(1, status);
    V_SET_COLOR(5);
}

}  // namespace drav::fuzz
