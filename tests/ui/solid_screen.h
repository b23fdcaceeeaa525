// A screen with all its areas, drawn with glyphs whose whole cell is ink,
// so that a test can tell from the framebuffer where text was drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "ui/glyphs.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav::test {

class SolidGlyphs : public GlyphProvider {
public:
    void glyph(unsigned char c, int, bool, std::span<std::uint8_t> mask) override {
        if (c != ' ') std::fill(mask.begin(), mask.end(), std::uint8_t{1});
    }
};

// Allocates the palette, installs the solid glyphs and opens every screen
// area in a centred window; call after vlib_reset and screen_areas_reset.
inline void open_solid_screen() {
    ASSERT_EQ(V_ALLOC_PALETTE(), 0);
    v_install_glyph_provider(std::make_shared<SolidGlyphs>());
    StatusCode status = 1;
    WIN_CREATE_ALL(-1, -1, status);
    ASSERT_EQ(status, 0);
}

}  // namespace drav::test
