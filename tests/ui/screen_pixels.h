// Test helper: the framebuffer's pixel values of one screen area.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav::test {

// The pixels of screen area id, row by row.
inline std::vector<std::uint8_t> screen_area_pixels(std::int32_t id) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(id, x, y, w, h, st);
    std::vector<std::uint8_t> p;
    const Framebuffer& fb = display_device().surface;
    for (std::int32_t r = y; r < y + h; ++r)
        for (std::int32_t c = x; c < x + w; ++c) p.push_back(fb.at(c, r));
    return p;
}

}  // namespace drav::test
