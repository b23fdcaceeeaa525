/*
 * Builds grids of relative absorption factors for flat and cylindrical samples and interpolates in
 * such grids. Both builders turn each node into a diffracted direction, work out the transmission
 * along it, and store the inverse of its ratio to the straight-through transmission; finish_table
 * then prints and checks the result. The cylinder builder first cuts the cross-section into cells,
 * once, and sums over them for every node. VEC_ROTATE_3 is independent of the grids.
 */
#include "corrections/correction_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/console_sink.h"
#include "support/err.h"

namespace drav {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// The inverse of this floor, 1.0e6, equals kGridInvalid, so a node that lets nothing through is
// marked unusable rather than given a huge factor.
constexpr float kFloor = 1.0e-6F;
constexpr float kMaxCylinderRadius = 64.0F;
constexpr std::int32_t kCellSamples = 16;

// The node's diffracted direction for a detector square to the beam.
struct Direction {
    double x, y, z;
};

// With a step of 1 and a distance of 120, node (30, 40) has r = 130 and the direction (0.923,
// -0.231, -0.308). A positive distance keeps r above 0.
Direction node_direction(std::int32_t i, std::int32_t j, std::int32_t step, double distance) {
    const double x = static_cast<double>(i) * step;
    const double y = static_cast<double>(j) * step;
    const double r = std::sqrt(distance * distance + x * x + y * y);
    return {distance / r, -x / r, -y / r};
}

// 1 / max(T / T0, floor), kept below the invalid mark's overflow.
float table_entry(double t, double t0) {
    const double normalised = t0 > 0.0 ? t / t0 : 0.0;
    const double v = 1.0 / std::max(normalised, static_cast<double>(kFloor));
    // A NaN ratio passes through std::max as its first argument and ends here, where it becomes
    // the invalid mark.
    return static_cast<float>(std::isfinite(v) ? v : 1.0 / kFloor);
}

// The limit of 256 on h keeps the node step 256 / h at 1 or more. A NaN distance fails the first
// comparison, an infinite one the second.
bool grid_usable(std::int32_t h, float distance, std::span<const float> table) {
    return h >= 1 && h <= 256 && distance > 0.0F && std::isfinite(distance) &&
           static_cast<std::int64_t>(table.size()) == grid_elements(h);
}

// Show the table at debug level 1 or more; -1 when an entry is invalid.
std::int32_t finish_table(std::int32_t h, std::span<const float> table) {
    const std::int64_t w = 2 * static_cast<std::int64_t>(h) + 1;
    if (DBG_LEVEL() >= 1) {
        console_write("Absorption table:\n");
        for (std::int64_t j = 0; j < w; ++j) {
            std::string line;
            for (std::int64_t i = 0; i < w; ++i) {
                char field[16];
                std::snprintf(field, sizeof field, "%9.4f", static_cast<double>(table[static_cast<std::size_t>(j * w + i)]));
                line += field;
            }
            line += '\n';
            console_write(line);
        }
    }
    // Written as a negated "less than" so that NaN also counts as invalid. The table is already
    // filled when -1 is returned.
    for (float v : table)
        if (!(v < kGridInvalid)) return -1;
    return 0;
}

// Slab transmission for the path cosines c0 (incident) and c1 (diffracted).
double slab_transmission(double mut, double c0, double c1) {
    if (c0 <= 0.0 || c1 <= 0.0) return 0.0;
    if (mut <= 0.0) return 1.0;
    // As c1 nears c0 the quotient below tends to 0 / 0; this is its limit. Away from it, mut = 1,
    // c0 = 1 and c1 = 0.5 give (0.3679 - 0.1353) / 1 = 0.2325.
    if (std::fabs(c0 - c1) < 0.001) return std::exp(-mut / c0);
    return (std::exp(-mut / c0) - std::exp(-mut / c1)) / (mut * (1.0 / c1 - 1.0 / c0));
}

}  // namespace

float INTERP_BILINEAR(float x, float y, std::int32_t h, std::span<const float> table,
                      std::int32_t& flag) {
    // Rounding down, not towards zero, keeps the fractions in step for negative positions: y =
    // -0.5 gives row -1 and fy = 0.5.
    const float xf = std::floor(x);
    const float yf = std::floor(y);
    const float fx = x - xf;
    const float fy = y - yf;
    const float limit = static_cast<float>(h);
    // Held as reals first, so a position far outside cannot overflow.
    const auto i0 = static_cast<std::int32_t>(std::clamp(xf, -limit, limit));
    // Past the edge both indices meet: with h = 8, x = 8.5 gives i0 = i1 = 8, so the fraction
    // blends a node with itself.
    const auto i1 = static_cast<std::int32_t>(std::clamp(xf + 1.0F, -limit, limit));
    const auto j0 = static_cast<std::int32_t>(std::clamp(yf, -limit, limit));
    const auto j1 = static_cast<std::int32_t>(std::clamp(yf + 1.0F, -limit, limit));
    const std::int64_t w = 2 * static_cast<std::int64_t>(h) + 1;
    auto at = [&](std::int32_t i, std::int32_t j) {
        return table[static_cast<std::size_t>((j + h) * w + (i + h))];
    };
    // All four nodes count, even one of zero weight: at x = 2.0 exactly, an invalid node in column
    // 3 still sets the flag.
    flag = (at(i0, j0) >= kGridInvalid || at(i1, j0) >= kGridInvalid ||
            at(i0, j1) >= kGridInvalid || at(i1, j1) >= kGridInvalid)
               ? -1
               : 0;
    return interp_bilinear_values(fx, fy, at(i0, j0), at(i1, j0), at(i0, j1), at(i1, j1));
}

std::int32_t ABS_TABLE_PLATE(std::int32_t h, float distance, float tilt, float mu,
                             float thickness, std::span<float> table) {
    if (!grid_usable(h, distance, table)) return -1;
    const std::int32_t step = 256 / h;
    const double nx = std::cos(tilt * kDegree);
    const double ny = std::sin(tilt * kDegree);
    const double mut = static_cast<double>(mu) * thickness;
    const double c0 = nx;
    // The centre node looks along the beam, where c1 equals c0, so its entry becomes 1. A tilt
    // that makes c0 negative gives t0 = 0 and every node the invalid mark.
    const double t0 = slab_transmission(mut, c0, c0);
    const std::int64_t w = 2 * static_cast<std::int64_t>(h) + 1;
    for (std::int32_t j = -h; j <= h; ++j)
        for (std::int32_t i = -h; i <= h; ++i) {
            const Direction k = node_direction(i, j, step, distance);
            // The slab's normal has no vertical part, so k.z does not enter.
            const double c1 = nx * k.x + ny * k.y;
            table[static_cast<std::size_t>((j + h) * w + (i + h))] =
                table_entry(slab_transmission(mut, c0, c1), t0);
        }
    return finish_table(h, table);
}

std::int32_t ABS_CIRCLE_CELLS(float radius, std::span<AbsCell> cells, std::int32_t& count) {
    count = 0;
    // The negated range test also turns away a NaN radius. A radius of 0 is accepted and yields no
    // cells.
    if (!(radius >= 0.0F && radius <= kMaxCylinderRadius)) return -1;
    const auto reach = static_cast<std::int32_t>(std::ceil(radius));
    const double r2 = static_cast<double>(radius) * radius;
    std::int32_t needed = 0;
    std::int32_t written = 0;
    for (std::int32_t b = -reach; b < reach; ++b)
        for (std::int32_t a = -reach; a < reach; ++a) {
            double area = 0.0, sx = 0.0, sy = 0.0;
            for (std::int32_t v = 0; v < kCellSamples; ++v)
                for (std::int32_t u = 0; u < kCellSamples; ++u) {
                    // Samples sit at the middles of the 16 x 16 subdivisions, the first at a +
                    // 0.03125.
                    const double x = a + (u + 0.5) / kCellSamples;
                    const double y = b + (v + 0.5) / kCellSamples;
                    if (x * x + y * y > r2) continue;
                    area += 1.0;
                    sx += x;
                    sy += y;
                }
            // Skips cells without a sample inside the circle, which also keeps the centroid
            // division below from dividing by zero.
            if (area == 0.0) continue;
            // Counting goes on after the span is full, so the caller learns the size it needs.
            ++needed;
            if (static_cast<std::size_t>(written) < cells.size()) {
                cells[static_cast<std::size_t>(written)] = {
                    static_cast<float>(sx / area), static_cast<float>(sy / area),
                    static_cast<float>(area / (kCellSamples * kCellSamples))};
                ++written;
            }
        }
    if (needed > written) {
        count = needed;
        return -1;
    }
    count = written;
    return 0;
}

double ABS_CYLINDER_SUM(std::span<const AbsCell> cells, float radius, float mu, float kx,
                        float ky) {
    const double s = std::sqrt(static_cast<double>(kx) * kx + static_cast<double>(ky) * ky);
    // A nearly vertical exit ray has no usable horizontal direction, and the divisions by s would
    // blow up.
    if (s < 1.0e-6) return 0.0;
    const double ux = kx / s;
    const double uy = ky / s;
    const double r2 = static_cast<double>(radius) * radius;
    double sum = 0.0, area = 0.0;
    for (const AbsCell& c : cells) {
        const double px = c.x, py = c.y;
        const double inside = std::max(r2 - px * px - py * py, 0.0);
        // The ray enters on the negative x side. For radius 5 and centroid (2, 3), the half chord
        // is 4 and l_in is 6.
        const double l_in = px + std::sqrt(std::max(r2 - py * py, 0.0));
        const double pu = px * ux + py * uy;
        // The positive root of the circle equation along the exit direction. For the same point
        // leaving along (1, 0), pu = 2 and inside = 12, so l_out = -2 + 4 = 2; with l_in that
        // makes the full chord of 8.
        const double l_out = (-pu + std::sqrt(pu * pu + inside)) / s;
        sum += c.area * std::exp(-static_cast<double>(mu) * (std::max(l_in, 0.0) + l_out));
        area += c.area;
    }
    return area > 0.0 ? sum / area : 0.0;
}

std::int32_t ABS_TABLE_CYLINDER(std::int32_t h, float distance, float radius, float mu,
                                std::span<float> table) {
    if (!grid_usable(h, distance, table) || !(radius >= 0.5F && radius <= kMaxCylinderRadius))
        return -1;
    const auto reach = static_cast<std::size_t>(std::ceil(radius));
    // ABS_CIRCLE_CELLS scans a square of 2 x reach cells a side, so this size always suffices.
    std::vector<AbsCell> cells(4 * reach * reach);
    std::int32_t count = 0;
    if (ABS_CIRCLE_CELLS(radius, cells, count) != 0) return -1;
    const std::span<const AbsCell> used(cells.data(), static_cast<std::size_t>(count));
    const std::int32_t step = 256 / h;
    const double t0 = ABS_CYLINDER_SUM(used, radius, mu, 1.0F, 0.0F);
    const std::int64_t w = 2 * static_cast<std::int64_t>(h) + 1;
    for (std::int32_t j = -h; j <= h; ++j)
        for (std::int32_t i = -h; i <= h; ++i) {
            const Direction k = node_direction(i, j, step, distance);
            // k.z is left out because the sum takes the elevation from the length of (kx, ky).
            const double t = ABS_CYLINDER_SUM(used, radius, mu, static_cast<float>(k.x),
                                              static_cast<float>(k.y));
            table[static_cast<std::size_t>((j + h) * w + (i + h))] = table_entry(t, t0);
        }
    return finish_table(h, table);
}

void VEC_ROTATE_3(std::span<const float, 3> v, std::span<const float, 4> angles,
                  std::span<float, 3> out) {
    const double a = angles[1] * kDegree;
    const double b = angles[2] * kDegree;
    const double g = angles[3] * kDegree;
    // Copied before out is written, so out may be the same storage as v. With all angles 0 the
    // vector comes back unchanged; alpha = 90 alone turns (1, 0, 0) into (0, 1, 0).
    const double x = v[0], y = v[1], z = v[2];
    const double m = std::cos(b) * x + std::sin(b) * y;
    const double n = std::sin(b) * x - std::cos(b) * y;
    const double o = std::cos(g) * n - std::sin(g) * z;
    out[0] = static_cast<float>(std::cos(a) * m + std::sin(a) * o);
    out[1] = static_cast<float>(std::sin(a) * m - std::cos(a) * o);
    out[2] = static_cast<float>(std::cos(g) * z + std::sin(g) * n);
}

}  // namespace drav
