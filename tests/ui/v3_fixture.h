// A 640 x 480 window opened as the program opens it, a fresh 3-D state and
// helpers to compare drawings.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/err.h"
#include "support/test_env.h"
#include "ui/v3lib.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav::testing_support {

class V3Test : public ::testing::Test {
protected:
    static constexpr int kW = 640;
    static constexpr int kH = 480;

    void SetUp() override {
        for (const char* name : {"TEKO$NOSTORE", "TEKO_NOSTORE", "TEKO$BIGFONT", "TEKO_BIGFONT",
                                 "TEKO$DBGLEVEL", "TEKO_DBGLEVEL"})
            env_.unset(name);
        err_reset();
        vlib_reset();
        v3_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(V_OPEN(0, 0, kW, kH, 0, "3-D", {}, 0), 1);
        v_install_glyph_provider(std::make_shared<BarGlyphs>());
    }
    void TearDown() override {
        v3_reset();
        vlib_reset();
        err_reset();
    }

    // The 3-D viewport on the whole window and M := identity (mode 0): x'
    // and y' in -1..1 cover the window; the viewer looks along -z.
    static void use_screen() {
        ORTHO(-1, 1, -1, 1, -1, 1);
        SETMODE(0);
        SETMAT(V3State::identity());
    }
    static void set_debug_level(int level) {
        (void)DBG_LEVEL();  // read the environment first
        DBG_SET_LEVEL(level);
    }

    static std::uint8_t px(int x, int y) { return display_device().surface.at(x, y); }
    static std::vector<std::uint8_t> snapshot() {
        auto p = display_device().surface.pixels();
        return {p.begin(), p.end()};
    }
    static void clear_screen() {
        auto p = display_device().surface.pixels();
        std::fill(p.begin(), p.end(), v_pixel_value(0));
    }
    static int changed_pixels() {
        int n = 0;
        for (std::uint8_t v : display_device().surface.pixels()) n += v != v_pixel_value(0);
        return n;
    }
    static std::array<std::int32_t, 2> device(std::array<float, 3> p) {
        std::int32_t sx, sy;
        V3_PROJECT_POINT(p, sx, sy);
        return {sx, sy};
    }

    testing::EnvGuard env_;
};

inline bool near_matrix(const V3Matrix& a, const V3Matrix& b, float tolerance = 1e-5f) {
    for (std::size_t k = 0; k < 16; ++k)
        if (std::fabs(a[k] - b[k]) > tolerance) return false;
    return true;
}

}  // namespace drav::testing_support
