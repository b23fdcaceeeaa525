// Heights and colour indices of the 3-D surface view: the count under a
// vertex of the polar mesh mapped linearly or logarithmically between the
// display limits to a height 0..R and a colour index 0..63.
#pragma once

#include <cstdint>
#include <span>

namespace drav {

struct SurfaceScale {
    float radius = 0.0F;  // R, the height of the upper limit
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    bool log = false;
    bool flat = true;  // every height and colour index 0
    double factor = 0.0;  // F of the logarithmic scale
    std::int64_t level_lower = 0;  // L(l) and L(u)
    std::int64_t level_upper = 0;

    // v is held to lower..upper first.
    float height(std::int32_t v) const;
    std::int32_t colour(std::int32_t v) const;
    // L(max(v, 1)) of the logarithmic scale, v - lower of the linear one.
    std::int64_t level(std::int32_t v) const;
    std::int64_t span() const;
};

// Linear: height (v - lower) R / (upper - lower), colour INT((v - lower) 63 /
// (upper - lower)); flat when upper <= lower.  Logarithmic: with u =
// max(upper, 1), l = max(lower, 1), F = 63 / ln(u / l) (an integer division)
// and L(t) = INT(F ln(t) + 0.5); where the integer ratio is 1, F takes the
// real ratio u / l; flat when L(u) = L(l) or u <= l.
SurfaceScale surface_scale(float radius, std::int32_t lower, std::int32_t upper, std::int32_t log);

// The value under the mesh point (x, z) turned by the rotation (c = cos, s =
// sin): row INT(x s + z c + R), column INT(x c - z s + R), both held inside
// the frame, index row x cols + column; the count less 1 when positive.
std::int32_t surface_value_under(std::span<const std::int32_t> image, std::int32_t rows,
                                 std::int32_t cols, float radius, float c, float s, float x,
                                 float z);

}  // namespace drav
