// The computations of a new flood-field correction.
#include "corrections/flood_build.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/rounding.h"
#include "support/worker_pool.h"

namespace drav {

namespace {

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

constexpr double kHalfPi = 1.5707963267948966;
constexpr std::int32_t kChannels = 16384;

// Pixel number of a real position: truncated toward zero, held to 0..s - 1.
std::int32_t pixel_of(double v, std::int32_t s) {
    if (!(v > 0.0)) return 0;  // NaN too
    if (v >= static_cast<double>(s - 1)) return s - 1;
    return static_cast<std::int32_t>(v);
}

// Run body(first_row, end_row) over row chunks on up to n threads.
template <typename Body>
void split_rows(std::int32_t rows, unsigned n, Body body) {
    if (n == 0) n = std::min(8U, static_cast<unsigned>(worker_all_cores()));
    n = std::min<unsigned>(n, static_cast<unsigned>(std::max(rows, 1)));
    if (n <= 1) {
        body(0, rows, 0U);
        return;
    }
    const std::int32_t step = (rows + static_cast<std::int32_t>(n) - 1) / static_cast<std::int32_t>(n);
    worker_run(static_cast<std::int32_t>(n), static_cast<std::int32_t>(n), [&](std::int32_t band) {
        const std::int32_t first = band * step;
        const std::int32_t end = std::min(rows, first + step);
        if (first < end) body(first, end, static_cast<unsigned>(band));
    });
}

}  // namespace

bool flood_image_factors(std::span<const std::int32_t> counts, std::int32_t size,
                         std::span<std::int32_t> factors, unsigned threads) {
    if (size < 1) return false;
    const std::size_t side = uz(size);
    if (counts.size() < side * side || factors.size() < side * side) return false;
    if (threads == 0) threads = std::min(8U, static_cast<unsigned>(worker_all_cores()));
    std::vector<std::int64_t> sums(threads, 0);
    std::vector<std::int64_t> numbers(threads, 0);
    split_rows(size, threads, [&](std::int32_t first, std::int32_t end, unsigned k) {
        std::int64_t sum = 0;
        std::int64_t number = 0;
        for (std::size_t i = uz(first) * side; i < uz(end) * side; ++i) {
            const std::int32_t v = counts[i];
            if (v > 0) {
                sum += v;
                ++number;
            }
        }
        sums[k] = sum;
        numbers[k] = number;
    });
    std::int64_t sum = 0;
    std::int64_t number = 0;
    for (unsigned k = 0; k < threads; ++k) {
        sum += sums[k];
        number += numbers[k];
    }
    if (number == 0) return false;
    const double mean = static_cast<double>(sum) / static_cast<double>(number);
    const auto factor = [mean](std::int32_t v) {
        if (v <= 0) return 0;
        const double r = mean / static_cast<double>(v);
        // r > 0: rounding half away from zero is a truncation of r x 1024 + 0.5.
        return r < 0.25 || r > 4.0 ? 0 : static_cast<std::int32_t>(r * 1024.0 + 0.5);
    };
    // The factors of the counts that can be kept (mean / 4 .. 4 x mean) come
    // from a table made with the same formula, when it is small beside the
    // frame; other counts are computed one by one.
    const std::int64_t lo = std::max<std::int64_t>(1, static_cast<std::int64_t>(mean / 4.0));
    const std::int64_t hi = static_cast<std::int64_t>(std::min(mean * 4.0 + 1.0, 2147483647.0));
    std::vector<std::int32_t> lut;
    if (hi - lo + 1 <= static_cast<std::int64_t>(side * side / 4)) {
        lut.resize(uz(hi - lo + 1));
        for (std::int64_t v = lo; v <= hi; ++v) lut[uz(v - lo)] = factor(static_cast<std::int32_t>(v));
    }
    split_rows(size, threads, [&](std::int32_t first, std::int32_t end, unsigned) {
        const bool with_lut = !lut.empty();
        for (std::size_t i = uz(first) * side; i < uz(end) * side; ++i) {
            const std::int32_t v = counts[i];
            factors[i] = with_lut && v >= lo && v <= hi ? lut[uz(v - lo)] : factor(v);
        }
    });
    return true;
}

namespace {

// Where a flat-response detector's flood counts lie along one axis: the
// share of a half of the active disc between its middle and tau channels out,
// G(tau) = integral from 0 to tau of sqrt(R^2 - t^2) / (d^2 + t^2) dt, the
// chord of the disc weighted by the point source's fall-off.  With
// t = R sin(theta) and k = sqrt(d^2 + R^2) / d it is k atan(k tan theta) -
// theta; without a distance it is the chord alone, theta + sin cos theta.
double disc_share(double tau, double radius, double distance) {
    const double theta = std::asin(std::clamp(tau / radius, 0.0, 1.0));
    if (!(distance > 0.0) || !std::isfinite(distance))
        return theta + std::sin(theta) * std::cos(theta);
    const double k = std::sqrt(distance * distance + radius * radius) / distance;
    if (theta >= kHalfPi) return (k - 1.0) * kHalfPi;
    return k * std::atan(k * std::tan(theta)) - theta;
}

// The distance tau from the disc's middle at which the share of the half is
// q (0..1), read off a table of the shares at whole channels, a pointer
// kept from call to call (q only grows along one half).
class ShareInverse {
public:
    ShareInverse(std::int32_t radius, double distance) : shares_(uz(radius) + 1) {
        for (std::int32_t i = 0; i <= radius; ++i)
            shares_[uz(i)] = disc_share(i, radius, distance);
        const double whole = shares_.back();
        for (double& v : shares_) v /= whole;
    }
    void restart() { at_ = 0; }
    double operator()(double q) {
        const std::size_t last = shares_.size() - 1;
        if (!(q > 0.0)) return 0.0;
        if (q >= 1.0) return static_cast<double>(last);
        while (at_ + 1 < last && shares_[at_ + 1] <= q) ++at_;
        const double a = shares_[at_];
        const double b = shares_[at_ + 1];
        return static_cast<double>(at_) + (b > a ? (q - a) / (b - a) : 0.0);
    }

private:
    std::vector<double> shares_;
    std::size_t at_ = 0;
};

}  // namespace

bool FLOOD_EQUALIZE_1D(std::span<const std::int32_t> counts, std::int32_t size, double distance,
                       std::int32_t first, std::int32_t width, std::span<std::int32_t> out) {
    const std::size_t n = counts.size();
    if (n < 2 || n % 2 != 0 || out.size() < n || size < 1 || width < 1) return false;
    const std::size_t middle = n / 2;
    std::int64_t left = 0;
    std::int64_t right = 0;
    for (std::size_t j = 0; j < n; ++j) (j < middle ? left : right) += std::max(counts[j], 0);
    const std::int64_t m = std::min(left, right);
    if (m <= 0) return false;
    const auto radius = static_cast<std::int32_t>(middle);
    ShareInverse place(radius, distance);
    const double scale = static_cast<double>(size) / static_cast<double>(width);
    const double mm = static_cast<double>(m);
    // A channel lies where the counts from the middle up to its own middle
    // put it; the pixel of that place in the window.
    const auto pixel = [&](double position) {
        return pixel_of((position - static_cast<double>(first)) * scale, size);
    };
    std::int64_t s = 0;
    for (std::size_t j = middle; j < n; ++j) {
        const std::int64_t c = std::max(counts[j], 0);
        out[j] = pixel(static_cast<double>(middle) +
                       place((static_cast<double>(s) + 0.5 * static_cast<double>(c)) / mm));
        s += c;
    }
    place.restart();
    s = 0;
    for (std::size_t j = middle; j-- > 0;) {
        const std::int64_t c = std::max(counts[j], 0);
        out[j] = pixel(static_cast<double>(middle) -
                       place((static_cast<double>(s) + 0.5 * static_cast<double>(c)) / mm));
        s += c;
    }
    return true;
}

FloodWindow flood_window(std::int32_t n, std::int32_t offset, std::int32_t mag, bool y) {
    mag = std::clamp(mag, 1, 32);
    FloodWindow win;
    win.width = n / mag;
    const double h = static_cast<double>(win.width) / 2.0;
    const double c0 = y ? static_cast<double>(n) - offset - win.width / 2 - 1
                        : static_cast<double>(offset) + win.width / 2;
    const double c = std::clamp(c0, h, static_cast<double>(n) - h);
    win.first = std::clamp(round_int(c - h), 0,
                           n - win.width);
    return win;
}

double flood_window_place(double p, std::int32_t size, std::int32_t n, const FloodWindow& w) {
    const double channel = (p + 0.5) * n / size;
    return (channel - w.first) * size / w.width - 0.5;
}

StatusCode flood_table_pixels(std::span<const std::int32_t> projections, std::int32_t size,
                              double distance, std::int32_t x_offset, std::int32_t y_offset,
                              std::int32_t mag, std::span<std::int32_t> tables,
                              std::string& detail) {
    const std::size_t n = uz(kChannels);
    if (projections.size() < 2 * n || tables.size() < 2 * n || size < 1) return -1;
    std::vector<std::int32_t> work(2 * n);
    for (int axis = 0; axis < 2; ++axis) {
        const FloodWindow win = flood_window(kChannels, axis == 0 ? x_offset : y_offset, mag, axis == 1);
        const std::span<std::int32_t> t = std::span(work).subspan(axis * n, n);
        if (!FLOOD_EQUALIZE_1D(projections.subspan(axis * n, n), size, distance, win.first,
                               win.width, t)) {
            detail = axis == 0 ? "No counts in one half of the X projection"
                               : "No counts in one half of the Y projection";
            return -1;
        }
        std::fill(t.begin(), t.begin() + win.first, 0);
        std::fill(t.begin() + win.first + win.width, t.end(), size - 1);
    }
    std::copy(work.begin(), work.end(), tables.begin());
    return 0;
}

}  // namespace drav
