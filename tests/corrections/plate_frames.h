// Frames of a fiducial plate for the spatial correction tests: Gaussian
// spots on a square grid of holes of known pitch, moved by a known smooth
// distortion, over a flat background with seeded Poisson-like noise; some
// holes missing or weak, and everything outside a round active area 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corrections/spa_lib.h"
#include "frames/fra_scale.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "support/err.h"
#include "support/iopen.h"

namespace drav::test {

// The index of hole (I, J), from 1, on the 63 x 63 hole grid.
constexpr std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * 63 + (i - 1)); }

using Hole = std::pair<int, int>;  // (i, j) on the 63 x 63 hole grid

struct PlateFrame {
    int n = 512;
    float pitch = 0.0F;        // S in pixels of this frame
    float sigma = 1.5F;        // spot width
    float peak = 2000.0F;      // spot height above the background
    float background = 20.0F;
    float distortion = 0.0F;   // size of the distortion at the frame corners
    float radius = 0.0F;       // active area around the centre, 0: the whole frame
    std::set<Hole> missing;
    std::set<Hole> weak;       // holes of weak_peak height
    float weak_peak = 8.0F;
    unsigned seed = 7;

    float half() const { return static_cast<float>(n / 2); }
    // The ideal (nominal) position of hole (i, j).
    std::pair<float, float> ideal(int i, int j) const {
        return {half() + static_cast<float>(i - 32) * pitch,
                half() + static_cast<float>(j - 32) * pitch};
    }
    // The raw position where the detector shows the ideal position (x, y).
    std::pair<float, float> raw(float x, float y) const {
        const double u = (x - half()) / half();
        const double v = (y - half()) / half();
        const double dx = distortion * (0.6 * u * v + 0.4 * u * u * u);
        const double dy = distortion * (0.5 * u * u - 0.5 * v * v * v);
        return {static_cast<float>(x + dx), static_cast<float>(y + dy)};
    }
    std::pair<float, float> raw_of_hole(int i, int j) const {
        const auto [x, y] = ideal(i, j);
        return raw(x, y);
    }
    bool active(double x, double y) const {
        if (radius <= 0.0F) return true;
        const double dx = x - half(), dy = y - half();
        return dx * dx + dy * dy <= static_cast<double>(radius) * radius;
    }
    // The box of side b at the nearest pixel of (x, y) lies inside the frame
    // and the active area with a margin.
    bool box_inside(float x, float y, int b, int margin = 2) const {
        const int h = b / 2;
        const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
        const int x1 = xi - h - margin, x2 = xi + h - 1 + margin;
        const int y1 = yi - h - margin, y2 = yi + h - 1 + margin;
        if (x1 < 0 || y1 < 0 || x2 > n - 1 || y2 > n - 1) return false;
        return active(x1, y1) && active(x1, y2) && active(x2, y1) && active(x2, y2);
    }

    // The 4-byte counts, row-major.
    std::vector<std::int32_t> counts() const {
        std::vector<double> mean(static_cast<std::size_t>(n) * n, background);
        const int reach = static_cast<int>(std::ceil(5.0F * sigma));
        for (int j = 1; j <= 63; ++j)
            for (int i = 1; i <= 63; ++i) {
                if (missing.count({i, j})) continue;
                const double a = weak.count({i, j}) ? weak_peak : peak;
                const auto [cx, cy] = raw_of_hole(i, j);
                const int x0 = static_cast<int>(std::lround(cx)), y0 = static_cast<int>(std::lround(cy));
                for (int y = std::max(0, y0 - reach); y <= std::min(n - 1, y0 + reach); ++y)
                    for (int x = std::max(0, x0 - reach); x <= std::min(n - 1, x0 + reach); ++x) {
                        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        mean[static_cast<std::size_t>(y) * n + x] +=
                            a * std::exp(-r2 / (2.0 * sigma * sigma));
                    }
            }
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<std::int32_t> out(mean.size(), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t k = static_cast<std::size_t>(y) * n + x;
                const double m = mean[k];
                const double v = std::round(m + std::sqrt(m) * noise(gen));
                out[k] = active(x, y) ? static_cast<std::int32_t>(std::max(0.0, v)) : 0;
            }
        return out;
    }
};

// A header for an n x n frame of 4-byte pixels.
inline HeaderBuffer plate_header(int n, const std::string& dettype, float distance,
                                 const std::string& filenam = "plate_001.frm") {
    HeaderBuffer h;
    h.fill('#');
    StatusCode st = 0;
    HDR_INIT(-1, h, "plate", st);
    const std::int32_t size = n, four = 4, none = 0;
    HDR_PUT_NUM(h, kHdrNrows, std::span<const std::int32_t>(&size, 1), st);
    HDR_PUT_NUM(h, kHdrNcols, std::span<const std::int32_t>(&size, 1), st);
    HDR_PUT_NUM(h, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), st);
    HDR_PUT_NUM(h, kHdrNoverfl, std::span<const std::int32_t>(&none, 1), st);
    HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(&distance, 1), st);
    const float linear[2] = {1.0F, 0.0F};
    HDR_PUT_NUM(h, kHdrLinear, std::span<const float>(linear), st);
    HDR_PUT_TEXT(h, kHdrDettype, dettype, 0, st);
    HDR_PUT_TEXT(h, kHdrFilenam, filenam, 0, st);
    HDR_PUT_TEXT(h, kHdrCorrect, "flood_1._fl", 0, st);
    return h;
}

// Spatial correction tests start and end with no tables, no units, the
// start-up pixel scale and no pending error text.
class SpatialTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        spa_tables_reset();
        iopen_reset();
        fra_pixel_scale() = FraPixelScale{};
        pending_error_text().clear();
    }
};

}  // namespace drav::test
