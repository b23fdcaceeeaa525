/*
 * Computes intensity correction factors on a coarse grid of nodes around the beam centre and
 * multiplies a frame's counts by values interpolated between them. lpa_node_grid calls
 * GEO_LPA_TERMS for each node and folds the air, face-plate, Lorentz and reverse factors into one
 * number; the polarisation term is worked out too but does not enter that product. lpa_apply_grid
 * then spreads the grid over the inner pixels, in chunks of rows handed to workers. Both must be
 * given the same step, since the grid does not record it. Unusable values travel as a large marker
 * number, not as an error status.
 */
#include "corrections/lpa_terms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "corrections/correction_grid.h"
#include "frames/geo.h"
#include "support/rounding.h"
#include "support/worker_pool.h"

namespace drav {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Limits the polarisation factor to 10000, well below the invalid marker, so a vanishing
// denominator gives a large but usable value.
constexpr double kPolarisationFloor = 1.0e-4;
constexpr std::int32_t kRowsPerChunk = 16;

// A value equal to the marker passes through unchanged and is the marker, so callers test with >=.
// NaN and infinities of either sign become the marker as well.
float held_term(double v) {
    if (!std::isfinite(v) || v > static_cast<double>(kLpaTermInvalid)) return kLpaTermInvalid;
    return static_cast<float>(v);
}

// count x factor rounded to nearest (halves to even: no bias) and held to the
// 32-bit range: a truncated factor would take a count from every pixel whose
// factor is below 1.
inline std::int32_t rounded_product(std::int32_t count, float factor) {
    // The product is taken in double because a float holds whole numbers exactly only up to
    // 16777216, and larger counts would lose units before the rounding.
    return round_count_even(static_cast<double>(count) * static_cast<double>(factor));
}

// Wider vectors where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRAV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DRAV_WIDE_VECTORS
#endif

// Pixels [0, n) of a row run that uses the nodes t00 .. t11: blocks of a
// constant length without branches, so that they vectorise.
DRAV_WIDE_VECTORS void scale_run(std::int32_t* __restrict row, const float* __restrict fx,
                                 std::int32_t n, float fy, float t00, float t10, float t01,
                                 float t11) {
    constexpr std::int32_t kBlock = 8;
    std::int32_t x = 0;
    // A run of 20 pixels takes two blocks and leaves x at 16 for the loop below, which uses the
    // same expression.
    for (; x + kBlock <= n; x += kBlock) {
        std::int32_t* __restrict r = row + x;
        const float* __restrict f = fx + x;
        for (std::int32_t k = 0; k < kBlock; ++k)
            r[k] = rounded_product(r[k], interp_bilinear_values(f[k], fy, t00, t10, t01, t11));
    }
    for (; x < n; ++x)
        row[x] = rounded_product(row[x], interp_bilinear_values(fx[x], fy, t00, t10, t01, t11));
}

}  // namespace

void GEO_LPA_TERMS(float x, float y, float distance, std::span<const float, 4> angles,
                   std::span<const float, 6> /*detpar*/, std::span<const float, 3> plane_vector,
                   float mono_cos2, float air_mu, float face_k, float /*pixel_scale*/,
                   std::span<float, 3> vector, float& two_theta, float& polarisation,
                   float& lorentz, float& air, float& face_plate) {
    // Written as a negated test so that a NaN distance also ends here, before anything is divided
    // by it.
    if (!(distance > 0.0F)) {
        std::fill(vector.begin(), vector.end(), 0.0F);
        two_theta = 0.0F;
        polarisation = lorentz = air = face_plate = kLpaTermInvalid;
        return;
    }
    const double d = distance;
    const double alpha = static_cast<double>(angles[0]) * kDegree;
    // With no swing X = d and Y = -x; at 90 degrees X = x and Y = d. The swing is a pure rotation,
    // so r can be taken from the unrotated offsets.
    const double X = d * std::cos(alpha) + x * std::sin(alpha);
    const double Y = d * std::sin(alpha) - x * std::cos(alpha);
    const double Z = y;
    const double r = std::sqrt(d * d + static_cast<double>(x) * x + static_cast<double>(y) * y);
    // Rounding can push X / r just past 1 near the beam, where acos would return NaN; hence the
    // clamp.
    two_theta = static_cast<float>(std::acos(std::clamp(X / r, -1.0, 1.0)) / kDegree);
    GEO_LAB_TO_VECTOR(x, y, distance, angles, 1.0F, vector);

    // For d = 1000, x = 750, y = 0, r is 1250 and the ratio 1.25: Lorentz is 1.953, the air path
    // is 250 pixels longer, and with face_k 0.8 the face plate gives exp(0.2) = 1.221.
    const double ratio = r / d;
    lorentz = held_term(ratio * ratio * ratio);
    air = held_term(std::exp(static_cast<double>(air_mu) * (r - d)));
    face_plate = held_term(std::exp(static_cast<double>(face_k) * (ratio - 1.0)));

    // The field direction: square to the beam (1, 0, 0), unit length.
    double vy = plane_vector[1], vz = plane_vector[2];
    double norm = std::sqrt(vy * vy + vz * vz);
    // Dropping the x component leaves nothing of a vector along the beam, so the default direction
    // replaces it and the divisions below stay defined.
    if (!(norm > 1.0e-12)) {
        vy = 0.0;
        vz = 1.0;
        norm = 1.0;
    }
    vy /= norm;
    vz /= norm;
    // beam x v = (1, 0, 0) x (0, vy, vz) = (0, -vz, vy).
    const double c1 = (Y * vy + Z * vz) / r;
    const double c2 = (-Y * vz + Z * vy) / r;
    const double f = 1.0 / (1.0 + static_cast<double>(mono_cos2));
    // For v = (0, 0, 1) and mono_cos2 = 1, f is 0.5 and this reduces to (1 + cos^2 2-theta) / 2,
    // which is 1 on the beam.
    const double term = (1.0 - f) * (1.0 - c1 * c1) + f * (1.0 - c2 * c2);
    polarisation = held_term(1.0 / std::max(term, kPolarisationFloor));
}

void lpa_node_grid(const LpaGeometry& g, std::span<float> grid) {
    // Enters only the polarisation term, so it has no influence on the node values.
    const std::array<float, 3> field{0.0F, 0.0F, 1.0F};
    for (std::int32_t j = -kLpaHalf; j <= kLpaHalf; ++j)
        for (std::int32_t i = -kLpaHalf; i <= kLpaHalf; ++i) {
            std::array<float, 3> vector{};
            float two_theta = 0, polarisation = 0, lorentz = 0, air = 0, face = 0;
            // The row offset is negated because j grows downwards with the image rows while y
            // points up: j = -16 with a step of 16 gives y = 256, the top of the grid.
            GEO_LPA_TERMS(static_cast<float>(i * g.step), static_cast<float>(-j * g.step),
                          g.distance, g.angles, g.detpar, field, g.mono_cos2, g.air_mu,
                          kLpaFacePlate, g.pixel_scale, vector, two_theta, polarisation, lorentz,
                          air, face);
            double reverse = 1.0;
            if (!g.no_reverse) {
                const double c = std::cos(static_cast<double>(two_theta) * kDegree);
                reverse = 0.5 * (1.0 + static_cast<double>(g.mono_cos2) * c * c);
            }
            const double product = static_cast<double>(air) * face * lorentz * reverse;
            float node = held_term(product);
            // The terms are tested one by one because a factor below 1 could bring a marked
            // product back under the limit: 1e6 x 0.5 would look usable. The negated comparison
            // also catches NaN.
            if (air >= kLpaTermInvalid || face >= kLpaTermInvalid ||
                lorentz >= kLpaTermInvalid || !(product < kLpaTermInvalid))
                node = kLpaTermInvalid;
            // Row by row, 33 to a row: node (0, 0) is entry 16 x 33 + 16 = 544 and node (16, 16)
            // the last, 1088.
            grid[static_cast<std::size_t>((j + kLpaHalf) * (2 * kLpaHalf + 1) + i + kLpaHalf)] =
                node;
        }
}

bool lpa_apply_grid(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                    float cx, float cy, std::int32_t step, std::span<const float> grid,
                    std::int32_t threads) {
    // Without an inner pixel or a positive step the image is left untouched, and nothing counts as
    // flagged.
    if (nrows < 3 || ncols < 3 || step <= 0) return false;
    const float s = static_cast<float>(step);
    const float limit = static_cast<float>(kLpaHalf);
    struct Part {
        std::int32_t k0 = 0, k1 = 0;
        float f = 0.0F;
    };
    // The position / s, its held nodes and its fraction, as INTERP_BILINEAR
    // works them out.
    auto part = [&](float position) {
        const float q = position / s;
        const float floor = std::floor(q);
        // With s = 16, position -20 gives q = -1.25, nodes -2 and -1 and fraction 0.75. Position
        // 300 gives 18.75, so both nodes are held at 16 and the fraction no longer matters.
        // Clamping before the cast keeps far positions within the integer range.
        return Part{static_cast<std::int32_t>(std::clamp(floor, -limit, limit)),
                    static_cast<std::int32_t>(std::clamp(floor + 1.0F, -limit, limit)),
                    q - floor};
    };
    // The inner columns in runs that use the same two node columns, and each
    // column's fraction.
    struct Run {
        std::int32_t begin = 0, end = 0, k0 = 0, k1 = 0;
    };
    std::vector<Run> runs;
    std::vector<float> fx(static_cast<std::size_t>(ncols), 0.0F);
    for (std::int32_t x = 1; x <= ncols - 2; ++x) {
        const Part c = part(static_cast<float>(x) - cx);
        fx[static_cast<std::size_t>(x)] = c.f;
        // Node numbers never fall as x grows, so equal pairs are neighbours and one pass finds the
        // runs. Both are compared because floors of -17 and -16 share k0 = -16 but have k1 = -16
        // and -15.
        if (runs.empty() || runs.back().k0 != c.k0 || runs.back().k1 != c.k1)
            runs.push_back({x, x, c.k0, c.k1});
        runs.back().end = x + 1;
    }
    constexpr std::int32_t w = 2 * kLpaHalf + 1;
    auto node = [&](std::int32_t i, std::int32_t j) {
        return grid[static_cast<std::size_t>((j + kLpaHalf) * w + i + kLpaHalf)];
    };

    const std::int32_t rows = nrows - 2;
    const std::int32_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
    std::atomic<bool> flagged{false};
    // Each chunk writes only its own rows and just reads runs, fx and the grid, so neither the
    // order nor the number of threads changes the result.
    worker_run(chunks, threads, [&](std::int32_t chunk) {
        bool seen = false;
        const std::int32_t end = std::min(rows, (chunk + 1) * kRowsPerChunk);
        for (std::int32_t k = chunk * kRowsPerChunk; k < end; ++k) {
            const std::int32_t y = k + 1;
            const Part r = part(static_cast<float>(y) - cy);
            const float fy = r.f;
            std::int32_t* row = image.data() + static_cast<std::size_t>(y) * ncols;
            for (const Run& run : runs) {
                const float t00 = node(run.k0, r.k0), t10 = node(run.k1, r.k0);
                const float t01 = node(run.k0, r.k1), t11 = node(run.k1, r.k1);
                // Tested once per run on its four corner nodes, which keeps the pixel loop in
                // scale_run free of branches.
                seen = seen || t00 >= kGridInvalid || t10 >= kGridInvalid ||
                       t01 >= kGridInvalid || t11 >= kGridInvalid;
                scale_run(row + run.begin, fx.data() + run.begin, run.end - run.begin, fy,
                          t00, t10, t01, t11);
            }
        }
        // The flag only ever turns true and guards no other data, so relaxed order is enough.
        if (seen) flagged.store(true, std::memory_order_relaxed);
    });
    return flagged.load();
}

}  // namespace drav
