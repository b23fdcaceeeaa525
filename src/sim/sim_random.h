// Counter-based random numbers for the simulated instrument: every draw is a
// pure function of (seed, stream, counter), so a frame kernel gives the same
// numbers whatever the number of threads and whatever order the pixels are
// visited in.
#pragma once

#include <cmath>
#include <cstdint>

namespace drav {

// A 64-bit mix of one value (the finaliser of splitmix64).
constexpr std::uint64_t sim_mix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// 1 / k for k = 0..200 (0 for k = 0), for the Poisson inversion.
struct SimReciprocals {
    double values[201] = {};
    constexpr SimReciprocals() {
        for (int k = 1; k <= 200; ++k) values[k] = 1.0 / k;
    }
};
inline constexpr SimReciprocals kReciprocals{};

// The random source of one pixel (or channel) in one draw: a seed made from
// the world's seed, the stream (read-out number and purpose) and the pixel.
class SimRandom {
public:
    SimRandom(std::uint64_t seed, std::uint64_t stream, std::uint64_t index)
        : state_(sim_mix64(base_of(seed, stream) ^ index)) {}

    // The part of the seed shared by every pixel of one draw, so that a
    // frame kernel mixes it once: SimRandom::at(base_of(seed, stream), index)
    // is SimRandom(seed, stream, index).
    static constexpr std::uint64_t base_of(std::uint64_t seed, std::uint64_t stream) {
        return sim_mix64(seed ^ sim_mix64(stream));
    }
    static SimRandom at(std::uint64_t base, std::uint64_t index) { return SimRandom(sim_mix64(base ^ index)); }

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        return sim_mix64(state_);
    }
    // Uniform in (0, 1).
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
    double gaussian() {
        const double u = uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    // A Poisson number of mean lambda (0 for lambda <= 0).
    std::int64_t poisson(double lambda) {
        if (!(lambda > 0.0)) return 0;
        if (lambda < 30.0) {
            // Inversion: the first k whose cumulative probability reaches u
            // (the tail beyond 200 events, below 1e-100, is cut there).  The
            // first four steps are counted without branches.
            const double u = uniform();
            const double p0 = std::exp(-lambda);
            const double p1 = p0 * lambda;
            const double p2 = p1 * lambda * kReciprocals.values[2];
            const double p3 = p2 * lambda * kReciprocals.values[3];
            const double f0 = p0;
            const double f1 = f0 + p1;
            const double f2 = f1 + p2;
            double cumulative = f2 + p3;
            std::int64_t k = static_cast<std::int64_t>(u > f0) + static_cast<std::int64_t>(u > f1) +
                             static_cast<std::int64_t>(u > f2) +
                             static_cast<std::int64_t>(u > cumulative);
            if (k < 4) return k;
            double p = p3;
            k = 3;
            while (u > cumulative && k < 200) {
                ++k;
                p *= lambda * kReciprocals.values[k];
                cumulative += p;
            }
            return k;
        }
        // Transformed rejection (Hörmann's PTRS).
        const double slam = std::sqrt(lambda);
        const double loglam = std::log(lambda);
        const double b = 0.931 + 2.53 * slam;
        const double a = -0.059 + 0.02483 * b;
        const double inv_alpha = 1.1239 + 1.1328 / (b - 3.4);
        const double vr = 0.9277 - 3.6224 / (b - 2.0);
        for (;;) {
            const double u = uniform() - 0.5;
            const double v = uniform();
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2.0 * a / us + b) * u + lambda + 0.43);
            if (us >= 0.07 && v <= vr) return static_cast<std::int64_t>(k);
            if (k < 0.0 || (us < 0.013 && v > us)) continue;
            if (std::log(v) + std::log(inv_alpha) - std::log(a / (us * us) + b) <=
                -lambda + k * loglam - std::lgamma(k + 1.0))
                return static_cast<std::int64_t>(k);
        }
    }

private:
    explicit SimRandom(std::uint64_t state) : state_(state) {}

    std::uint64_t state_;
};

}  // namespace drav
