// The straight-line walks (chi and 2-theta weights). (integration/walks.h)
#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

namespace {

// Sums pixels along a straight line with an integer error term, pairing each pixel visit with a
// step that supplies its weight. Modes other than 3 weight steps by length through WalkSide, while
// mode 3 uses the change in the supplied angle through AngleSteps. The two public functions differ
// only in that angle.
template <typename Angle>
float walk_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                const WalkFrame& frame, std::int32_t mode, Angle angle) {
    const double diagonal = diagonal_weight(mode);
    // After the swap x never decreases, so only y needs a signed step. It also fixes which end
    // mode 3 takes its reference from, whatever order the caller gave.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::int64_t sy = y1 > y2 ? -1 : 1;
    // Widened before subtracting, as the difference of two 32-bit ends can overflow 32 bits.
    const std::int64_t dx = static_cast<std::int64_t>(x2) - x1;
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
    const Pixels px(frame);
    WalkSums sums;
    WalkSide side;
    AngleSteps<Angle> angles(angle);
    if (mode == 3) {
        // The first step's change is taken against the pixel before the
        // line's start.
        const std::int64_t rx = dy <= dx ? x1 - std::int64_t{1} : x1, ry = dy <= dx ? y1 : y1 - sy;
        const double reference = angle(rx, ry);
        side.weight = std::fabs(angle(x1, y1) - reference);
        angles.start(rx, ry, reference);
    }
    std::int64_t x = x1, y = y1;
    const bool x_major = dy <= dx;
    const std::int64_t major = x_major ? dx : dy;
    const std::int64_t minor = x_major ? dy : dx;
    // A tie (e == 0) stays on the current row or column. From (0,0) to (4,2), e runs 0, 4, 0, 4, 0
    // and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
    std::int64_t e = 2 * minor - major;
    // Inclusive bound: major + 1 pixels, so both ends are visited and a line of zero length still
    // gives one.
    for (std::int64_t i = 0; i <= major; ++i) {
        double c = 0.0;
        const bool counted = add_pixel(x, y, px, c);
        if (mode == 3)
            angles.visit(side, sums, c, counted ? 1.0 : 0.0);
        else
            side.visit(sums, c, counted ? 1.0 : 0.0);
        double w = 0.5;
        if (e > 0) {
            if (x_major)
                y += sy;
            else
                x += 1;
            e += 2 * minor - 2 * major;
            w = diagonal;
        } else {
            e += 2 * minor;
        }
        // (Mode 3 takes the change to the place reached across the minor
        // axis, before the major step.)
        const std::int64_t ax = x, ay = y;
        if (x_major)
            x += 1;
        else
            y += sy;
        // This runs after the last pixel too, with x and y already one step past the end.
        if (mode == 3)
            angles.step(side, sums, ax, ay);
        else
            side.step(sums, w);
    }
    return sums.result(mode);
}

}  // namespace

float INTEGRATE_WALK_LINE_CHI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              const WalkFrame& frame, std::int32_t mode) {
    return walk_line(x1, y1, x2, y2, frame, mode,
                     [&frame](std::int64_t x, std::int64_t y) { return chi_at(frame, x, y); });
}

float INTEGRATE_WALK_LINE_2THETA(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2, const WalkFrame& frame, std::int32_t mode) {
    return walk_line(x1, y1, x2, y2, frame, mode,
                     [&frame](std::int64_t x, std::int64_t y) { return two_theta_at(frame, x, y); });
}

}  // namespace drav
