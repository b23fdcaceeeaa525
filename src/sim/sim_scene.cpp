/*
 * Turns a description of an X-ray detector scene into an image of relative intensities, and such
 * an image into integer counts. The first pass over the rows fills each pixel and a reference sum
 * per row; a second pass divides the image by the total of those sums. Sampling is a separate call
 * that takes the finished image and a scale, so one expected image can serve several draws. Both
 * kernels split their work into bands of rows that write disjoint elements, which keeps results
 * independent of the thread count. Ring lists must be in ascending angle, the order the ring
 * builder here returns.
 */
#include "sim/sim_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frames/detgeo.h"
#include "sim/sim_random.h"
#include "sim/sim_rows.h"

namespace drav {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
constexpr double kAirWidth = 3.0;        // degrees of 2-theta where the air falls to half
constexpr double kFwhmToSigma = 1.0 / 2.3548200450309493;
constexpr double kRingPixels = 2.0;      // FWHM of a ring, pixels
constexpr double kRingReach = 6.0;       // sigmas of a ring evaluated
constexpr double kPlateLeak = 0.02;      // through the brass between the holes
constexpr double kHoleSigma = 0.06;      // of the pitch
constexpr int kPlateHalf = 31;           // holes each side of the centre one

// The small-angle curve of a sample, its constants computed once.
struct Curve {
    bool on = false;
    double g = 0.0;
    double guinier = 0.0;  // Rg^2 / 3
    double b = 0.0;
    double erf_scale = 0.0;  // Rg / sqrt 6
    double p = 4.0;

    // With rg at zero or below, b and erf_scale stay 0, and erf_scale is what later selects the
    // flat curve.
    explicit Curve(const SimSaxs& saxs) {
        on = saxs.strength > 0.0;
        g = saxs.strength;
        p = saxs.exponent;
        if (saxs.rg > 0.0) {
            guinier = saxs.rg * saxs.rg / 3.0;
            b = g * p * std::tgamma(p / 2.0) / std::pow(saxs.rg, p);
            erf_scale = saxs.rg / std::sqrt(6.0);
        }
    }
    double operator()(double q) const {
        if (!on) return 0.0;
        if (erf_scale <= 0.0) return g;
        double v = g * std::exp(-q * q * guinier);
        // The tail goes as erf cubed over q, which tends to 0 with q, so skipping it near zero
        // avoids 0 / 0 and loses nothing for a positive exponent.
        if (q > 1.0e-12) {
            const double e = std::erf(q * erf_scale);
            const double t = e * e * e / q;
            v += b * (p == 4.0 ? (t * t) * (t * t) : std::pow(t, p));
        }
        return v;
    }
};

// The rings within reach of 2-theta tt with sigma s (degrees).
double rings_at(const std::vector<SimRing>& rings, double tt, double s) {
    const double reach = kRingReach * s;
    // The binary search needs rings sorted by two_theta; unsorted input would silently drop rings.
    // At the cut of 6 sigma a ring is down to exp(-18), about 1.5e-8 of its peak.
    auto it = std::lower_bound(rings.begin(), rings.end(), tt - reach,
                               [](const SimRing& r, double v) { return r.two_theta < v; });
    double sum = 0.0;
    const double inv_s = 1.0 / s;
    for (; it != rings.end() && it->two_theta <= tt + reach; ++it) {
        const double z = (tt - it->two_theta) * inv_s;
        sum += it->weight * std::exp(-0.5 * z * z);
    }
    // Normalises each Gaussian to unit area over degrees, so a ring's weight is its integral
    // whatever the local sigma.
    return sum * inv_s * (1.0 / std::sqrt(2.0 * kPi));
    return sum;
}

bool setup_ok(const SimSceneSetup& s) { return s.size >= 1 && s.size <= kGeoMaxFrameSide; }

}  // namespace

std::vector<SimRing> sim_rings_of_standard(std::span<const SimStandardLine> lines, double lambda,
                                           double strength) {
    std::vector<SimRing> rings;
    for (const SimStandardLine& line : lines) {
        const double t = lambda / (2.0 * line.d);
        // t is sin(theta). The negated comparison also rejects a NaN, and the test on d rejects
        // zero and negative spacings. At lambda 1.54184, d = 3.0 gives t = 0.257 and a ring at
        // 29.78 degrees, while d = 0.7 gives t = 1.10 and is left out.
        if (!(line.d > 0.0) || !(t <= 1.0)) continue;
        rings.push_back({2.0 * std::asin(t) / kDegree, strength * line.intensity / 100.0});
    }
    std::sort(rings.begin(), rings.end(),
              [](const SimRing& a, const SimRing& b) { return a.two_theta < b.two_theta; });
    return rings;
}

double sim_plate_pitch_cm(std::int32_t detector_type) {
    if (detector_type == 2) return 0.425;
    if (detector_type == 9) return 0.254;
    return 0.508;
}

std::vector<double> sim_scene_expected(const SimSceneSetup& scene, std::int32_t threads) {
    if (!setup_ok(scene)) return {};
    const std::int32_t n = scene.size;
    const std::size_t pixels = static_cast<std::size_t>(n) * n;
    std::vector<double> image(pixels, 0.0);
    // One slot per row, written only by the band owning that row. Adding them later in row order
    // gives the same floating-point total for any number of bands, which sums per band would not.
    std::vector<double> row_reference(static_cast<std::size_t>(n), 0.0);

    // Keeps r2 above zero for a pixel exactly on the beam centre.
    const double D = std::max(scene.distance, 1.0e-6);
    const DetectorState state = geo_detector_state(static_cast<float>(D),
                                                   static_cast<float>(scene.swing),
                                                   static_cast<float>(scene.lambda));
    const double sin_a = state.sin_alpha;
    const double mid = (n - 1) / 2.0;
    const double edge = n / 2.0;
    // Chosen so that the shift k m^3 equals the distortion at m = edge. With size 512 and
    // distortion 5, f there is 1 - 5/256 = 0.9805, a shift of 5 pixels inward.
    const double k = scene.distortion / (edge * edge * edge);
    const double circle = edge * edge;
    const bool tube = scene.source == SimSource::kTube;
    const bool plate = scene.source == SimSource::kPlate;
    const Curve sample(scene.sample);
    const Curve carbon(scene.carbon ? scene.carbon_curve : SimSaxs{});
    const bool curves = tube && (sample.on || carbon.on);
    const bool rings = tube && !scene.rings.empty();
    const double t_sample = scene.t_sample;
    const double t_carbon = scene.carbon ? scene.t_carbon : 1.0;
    const double stop2 = scene.beam_stop * scene.beam_stop;
    // Half-width of the arm, at least one pixel: a stop of radius 20 gives 6, a radius of 2 gives
    // 1.
    const double arm = std::max(0.3 * scene.beam_stop, 1.0);
    const double pitch = scene.plate_spacing;
    // The spot sigma never falls below half a pixel, so hole_factor stays finite; a pitch of 25
    // gives 1.5.
    const double hole = std::max(kHoleSigma * pitch, 0.5);
    const double hole_factor = -0.5 / (hole * hole);
    const double gain = scene.gain_variation;
    const double q_factor = 4.0 * kPi / scene.lambda;
    // The gain map's column and row factors.
    std::vector<double> gain_column(static_cast<std::size_t>(n), 0.0);
    std::vector<double> gain_row(static_cast<std::size_t>(n), 0.0);
    // The map is a product of a row and a column factor, so 2n sines replace n x n. The amplitude
    // sits in the row factor alone and must not be applied again.
    for (std::int32_t i = 0; i < n && gain > 0.0; ++i) {
        gain_column[static_cast<std::size_t>(i)] = std::sin(2.0 * kPi * (1.3 * i / n + 0.15));
        gain_row[static_cast<std::size_t>(i)] = gain * std::sin(2.0 * kPi * (0.9 * i / n + 0.35));
    }

    const auto band = [&](std::int32_t begin, std::int32_t end) {
        for (std::int32_t r = begin; r < end; ++r) {
            double reference = 0.0;
            const double my = r - mid;
            for (std::int32_t c = 0; c < n; ++c) {
                const double mx = c - mid;
                const double m2 = mx * mx + my * my;
                // A skipped pixel keeps its initial 0 and adds nothing to the reference either;
                // the beam stop test below does the same.
                if (scene.round_area && (c + 0.5 - edge) * (c + 0.5 - edge) +
                                                (r + 0.5 - edge) * (r + 0.5 - edge) >
                                            circle)
                    continue;
                // The true position and the area factor of the distortion.
                const double f = 1.0 - k * m2;
                // The Jacobian of the distortion: f is the tangential stretch and 1 - 3 k m^2 the
                // radial one. In the example of 5 pixels at edge 256 it is 0.9805 x 0.9414 =
                // 0.923.
                const double area = f * (1.0 - 3.0 * k * m2);
                const double x = mid + mx * f - scene.centre_x;  // plane, upward y
                const double y = scene.centre_y - (mid + my * f);
                if (tube && scene.beam_stop > 0.0 &&
                    (x * x + y * y <= stop2 || (y < 0.0 && std::fabs(x) <= arm)))
                    continue;
                const double r2 = D * D + x * x + y * y;
                const double inv_r = 1.0 / std::sqrt(r2);
                const double inv_r3 = inv_r * inv_r * inv_r;
                double w = D * inv_r3 * area;  // solid angle
                if (gain > 0.0)
                    w *= 1.0 + gain_row[static_cast<std::size_t>(r)] *
                                   gain_column[static_cast<std::size_t>(c)];
                if (!tube) {
                    double v = w;
                    if (plate) {
                        // Index of the nearest hole, held to the plate's extent. At pitch 25, x =
                        // 60 picks hole 2 with dx = 10; x = 800 is held to hole 31 with dx = 25,
                        // where only the leak remains.
                        const double i = std::clamp(std::nearbyint(x / pitch), -1.0 * kPlateHalf,
                                                    1.0 * kPlateHalf);
                        const double j = std::clamp(std::nearbyint(y / pitch), -1.0 * kPlateHalf,
                                                    1.0 * kPlateHalf);
                        const double dx = x - i * pitch;
                        const double dy = y - j * pitch;
                        v *= kPlateLeak +
                             (1.0 - kPlateLeak) * std::exp(hole_factor * (dx * dx + dy * dy));
                    }
                    image[static_cast<std::size_t>(r) * n + c] = v;
                    // The reference takes w without the plate's factor, so a plate image sums to
                    // the fraction that gets through.
                    reference += w;
                    continue;
                }
                // The component of the sample-to-pixel vector along the beam; divided by r it is
                // cos 2-theta.
                const double X = D * state.cos_alpha + x * sin_a;
                const double cos2t = X * inv_r;
                w *= 0.5 * (1.0 + cos2t * cos2t);  // polarisation
                const double tt = geo_two_theta(state, static_cast<float>(x), static_cast<float>(y));
                const double a = tt * (1.0 / kAirWidth);
                const double air = 1.0 / (1.0 + a * a);
                // Leaves out transmissions, curves and rings. With both transmissions 1 and no
                // sample, v equals air and the scaled image sums to 1.
                reference += w * air;
                double v = air * t_sample * t_carbon;
                if (curves) {
                    // Uses sin^2(theta) = (1 - cos 2-theta) / 2; the max stops rounding from
                    // giving a negative root.
                    const double q = q_factor * std::sqrt(std::max(0.0, 0.5 * (1.0 - cos2t)));
                    v += sample(q) * t_carbon + carbon(q) * t_sample;
                }
                if (rings) {
                    // The angular width of a pixel here: |grad 2-theta|.
                    const double gx = sin_a * inv_r - X * x * inv_r3;
                    // The true derivative is negative, but only its square is used.
                    const double gy = X * y * inv_r3;
                    const double s2t = std::sqrt(std::max(0.0, 1.0 - cos2t * cos2t));
                    // Dividing the gradient of cos 2-theta by sin 2-theta gives radians per pixel.
                    // On the beam both vanish, so the limit 1 / D is used.
                    const double width =
                        s2t > 1.0e-9 ? std::sqrt(gx * gx + gy * gy) / s2t : 1.0 / D;
                    // At D = 1000 on the beam, the width of 0.001 rad gives a FWHM of 0.115
                    // degrees and a sigma of 0.049.
                    const double sigma = kRingPixels * width / kDegree * kFwhmToSigma;
                    v += rings_at(scene.rings, tt, sigma) * t_carbon;
                }
                image[static_cast<std::size_t>(r) * n + c] = w * v;
            }
            row_reference[static_cast<std::size_t>(r)] = reference;
        }
        // The integer tally has no use here; the floating-point sums travel through row_reference.
        return SimTally{};
    };
    sim_over_rows(sim_thread_count(threads, n), n, band);

    double total = 0.0;
    for (const double v : row_reference) total += v;
    // Happens when every pixel is masked, for instance; a zero image is returned instead of
    // dividing by zero.
    if (!(total > 0.0)) {
        std::fill(image.begin(), image.end(), 0.0);
        return image;
    }
    const double scale = 1.0 / total;
    sim_over_rows(sim_thread_count(threads, n), n, [&](std::int32_t begin, std::int32_t end) {
        for (std::size_t p = static_cast<std::size_t>(begin) * n;
             p < static_cast<std::size_t>(end) * n; ++p)
            image[p] *= scale;
        return SimTally{};
    });
    return image;
}

std::vector<std::int32_t> sim_scene_sample(std::span<const double> expected, double scale,
                                           bool noise, std::uint64_t seed, std::uint64_t stream,
                                           std::int32_t threads) {
    std::vector<std::int32_t> counts(expected.size(), 0);
    // Bands of whole 1024-pixel rows whatever the frame's shape.
    constexpr std::size_t kRow = 1024;
    // Rounded up, so 1500 pixels make 2 rows and the last is cut at the end of the data. Empty
    // input makes 0 rows and returns an empty vector.
    const auto rows = static_cast<std::int32_t>((expected.size() + kRow - 1) / kRow);
    sim_over_rows(sim_thread_count(threads, rows), rows, [&](std::int32_t begin, std::int32_t end) {
        const std::size_t last = std::min(expected.size(), static_cast<std::size_t>(end) * kRow);
        const std::uint64_t base = SimRandom::base_of(seed, stream);
        for (std::size_t p = static_cast<std::size_t>(begin) * kRow; p < last; ++p) {
            const double mu = expected[p] * scale;
            std::int64_t k = 0;
            // Also catches NaN, which would otherwise reach the rounding or the draw.
            if (!(mu > 0.0)) {
                k = 0;
            } else if (noise) {
                // A fresh generator keyed by the pixel's index, so the number of values one pixel
                // consumes cannot shift its neighbours' draws.
                k = SimRandom::at(base, p).poisson(mu);
            } else {
                // llround has no defined result beyond the int64 range, so larger means go
                // straight to the maximum.
                k = mu < 9.0e18 ? std::llround(mu) : std::numeric_limits<std::int64_t>::max();
            }
            // The limit is applied in 64 bits before narrowing, so large counts end at 2147483647
            // instead of wrapping.
            counts[p] = static_cast<std::int32_t>(
                std::min<std::int64_t>(k, std::numeric_limits<std::int32_t>::max()));
        }
        return SimTally{};
    });
    return counts;
}

}  // namespace drav
