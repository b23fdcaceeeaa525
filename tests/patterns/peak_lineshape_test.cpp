// The lineshape at a two-theta from a profile file: the walk through the
// profiles, the blend between two of them, the mirror for negative two-theta,
// the support and the refused files.
#include "patterns/peak_lineshape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "patterns/peak_model.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/test_files.h"

namespace drav {
namespace {

constexpr float kDataStep = 0.02F;
constexpr float kProfileStep = 0.005F;  // a quarter of the curve's step

// 256 values, maximum at point 128, unit sum: a Gaussian of the FWHM given
// (degrees), its right half `skew` times as wide.  Values at points with
// |k - 128| > cut are 0.
std::vector<float> gaussian(float fwhm, float skew = 1.0F, std::int32_t cut = 300) {
    std::vector<float> v(256);
    const double sigma = fwhm / 2.354820045;
    double sum = 0;
    for (std::int32_t k = 1; k <= 256; ++k) {
        const double d = (k - 128) * static_cast<double>(kProfileStep);
        const double s = d > 0 ? sigma * skew : sigma;
        const double g = std::abs(k - 128) > cut ? 0.0 : std::exp(-0.5 * (d / s) * (d / s));
        v[static_cast<std::size_t>(k - 1)] = static_cast<float>(g);
        sum += g;
    }
    for (float& x : v) x = static_cast<float>(x / sum);
    return v;
}

struct Profile {
    std::vector<float> values;
    float peak;
    float fwhm;
    float shift;
};

// The lineshape as the routine should give it: profile values scaled to the
// curve's step, mirrored about point 128 for negative two-theta.
std::vector<double> expected(const Profile& p, bool mirror) {
    const double scale = kDataStep / kProfileStep;
    std::vector<double> v(256);
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t from = mirror ? 254 - i : i;  // value k takes value 256 - k
        v[i] = (mirror && i == 255) ? 0.0 : p.values[from] * scale;
    }
    return v;
}

class PeakLineshape : public ::testing::Test {
protected:
    void SetUp() override {
        raw_trace_reset();
        raw_trace().x_step = kDataStep;
        peak_lineshape_reset();
        pending_error_text_reset();
        buffer.fill(-5.0F);
    }
    void TearDown() override {
        peak_lineshape_reset();
        raw_trace_reset();
    }

    std::string file(const std::string& name = "lines.pro") const { return dir / name; }

    StatusCode insert(const Profile& p, std::int32_t add, const std::string& name = "lines.pro",
                      std::size_t points = 256) const {
        const float first = p.peak - 127 * kProfileStep;
        const float last = first + static_cast<float>(points - 1) * kProfileStep;
        const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
        std::vector<float> v = p.values;
        v.resize(points, 0.0F);
        return PROFILE_INSERT(file(name), add, v, first, last, kProfileStep, w, 1.0F, "test",
                              p.peak, p.fwhm, p.shift);
    }

    StatusCode at(float t, const std::string& name = "lines.pro") {
        return PEAKS_INSTRUMENT_PROFILE(t, file(name), step, fwhm, shift, buffer, first, last);
    }

    void expect_lineshape(const std::vector<double>& want) const {
        const double big = *std::max_element(want.begin(), want.end());
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_NEAR(buffer[i], want[i], 1e-5 * big) << "point " << i + 1;
    }

    testing::TempDir dir;
    std::array<float, kPeakLineshapeBuffer> buffer{};
    float step = -1, fwhm = -1, shift = -1;
    std::int32_t first = -1, last = -1;
};

// Two profiles, at 20 and 80 degrees, of different widths and shifts; the
// one at 80 is asymmetric, so that its mirror shows.
const Profile kLow{gaussian(0.10F), 20.0F, 0.10F, 0.01F};
const Profile kHigh{gaussian(0.20F, 1.5F), 80.0F, 0.20F, 0.03F};

TEST_F(PeakLineshape, WalksAndBlendsBetweenTwoProfiles) {
    ASSERT_EQ(insert(kHigh, 0), 0);
    ASSERT_EQ(insert(kLow, 1), 0);
    struct Case {
        const char* name;
        std::vector<float> ts;  // asked for in this order; the last one is checked
        double g;               // weight of the profile at 80 (or -80)
        bool mirror;
        float t1;               // two-theta of the profile above, after the walk
    };
    const Case cases[] = {
        {"below the first", {10}, 0.0, false, 20},
        {"at the first", {20}, 0.0, false, 80},
        {"between", {35}, 0.25, false, 80},
        {"two two-theta between the same profiles", {35, 65}, 0.75, false, 80},
        {"at the last", {80}, 1.0, false, kPeakNoProfileAbove},
        {"beyond the last", {100}, 1.0, false, kPeakNoProfileAbove},
        {"decreasing", {65, 35}, 0.25, false, 80},
        {"decreasing from beyond the last", {100, 50}, 0.5, false, 80},
        {"reset in between", {65, 0, 35}, 0.25, false, 80},
        {"negative then positive", {-50, 35}, 0.25, false, 80},
        {"negative, between", {-50}, 0.5, true, -20},
        {"negative, beyond the last", {-90}, 1.0, true, -80},
        {"negative, above the first", {-10}, 0.0, true, kPeakNoProfileAbove},
        {"negative, decreasing", {-20, -50}, 0.5, true, -20},
        {"positive then negative", {50, -65}, 0.75, true, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_lineshape_reset();
        for (const float t : c.ts) ASSERT_EQ(at(t), 0) << t;
        const std::vector<double> lo = expected(kLow, c.mirror), hi = expected(kHigh, c.mirror);
        std::vector<double> want(256);
        for (std::size_t i = 0; i < 256; ++i) want[i] = (1 - c.g) * lo[i] + c.g * hi[i];
        expect_lineshape(want);
        EXPECT_NEAR(fwhm, (1 - c.g) * 0.10 + c.g * 0.20, 1e-6);
        EXPECT_NEAR(shift, (1 - c.g) * 0.01 + c.g * 0.03, 1e-6);
        EXPECT_FLOAT_EQ(step, kProfileStep);
        EXPECT_EQ(peak_lineshape_state().t0, c.ts.back());
        EXPECT_EQ(peak_lineshape_state().t1, c.t1);
    }
}

TEST_F(PeakLineshape, ScaledToSumOnePerCurveStep) {
    ASSERT_EQ(insert(kLow, 0), 0);
    ASSERT_EQ(at(30), 0);
    double sum = 0;
    for (std::size_t i = 0; i < 256; ++i) sum += buffer[i];
    EXPECT_NEAR(sum * kProfileStep / kDataStep, 1.0, 1e-5);
}

TEST_F(PeakLineshape, ModelOfAPeakSumsToItsIntensityOverTheCurve) {
    // The model on the curve's points (off the profile grid, width scale
    // 1.3) adds up to the peak's intensity: the lineshape's scale and the
    // model's 1 / s agree (to 0.2 %: the samples fall near every third
    // profile point, where the linear interpolation aliases a little).
    ASSERT_EQ(insert(kLow, 0), 0);
    ASSERT_EQ(at(20.3F), 0);
    const std::array<float, 3> w{1.0F, 0.0F, 0.0F}, o{0.0F, 0.0F, 0.0F};
    const std::array<float, 1> i{250.0F}, s{1.3F}, p{20.3037F};
    const std::array<PeakFlag, 1> flags{PeakFlag("V ")};
    std::array<float, 5> d{};
    std::array<float, 1> c{};
    float b = 0, m = 0;
    const std::span<const float, kPeakLineshapePoints> l(buffer.data(), kPeakLineshapePoints);
    double sum = 0;
    for (std::int32_t k = -100; k <= 100; ++k) {
        const float x = 20.3F + static_cast<float>(k) * kDataStep;
        PEAKS_EVAL_MODEL(x, w, 1, first, last, 19.0F, 21.0F, 0.0F, 0.0F, flags[0], flags[0], d, l,
                         o, c, flags, flags, flags, b, m, step, i, s, p, 1);
        sum += c[0];
    }
    EXPECT_NEAR(sum, 250.0, 0.5);
}

TEST_F(PeakLineshape, NegativeTwoThetaMirrorsAboutTheMaximum) {
    ASSERT_EQ(insert(kHigh, 0), 0);
    ASSERT_EQ(at(-30), 0);
    const auto top = std::max_element(buffer.begin(), buffer.begin() + 256) - buffer.begin() + 1;
    EXPECT_EQ(top, 128);
    // The wide side was on the right; mirrored, it is on the left.
    EXPECT_GT(buffer[127 - 20], buffer[127 + 20]);
    EXPECT_EQ(buffer[255], 0.0F);
    EXPECT_EQ(peak_lineshape_state().t1, kPeakNoProfileAbove);
    ASSERT_EQ(at(30), 0);
    EXPECT_LT(buffer[127 - 20], buffer[127 + 20]);
}

TEST_F(PeakLineshape, SupportEndsAtTheZerosAroundTheMaximum) {
    struct Case {
        const char* name;
        std::int32_t cut;
        float t;
        std::int32_t first, last;
    };
    const Case cases[] = {
        {"no zeros", 300, 30, 1, 256},
        {"zeros beyond 40 points", 40, 30, 88, 168},
        {"mirrored, no zeros", 300, -30, 1, 255},  // value 256 becomes 0
        {"mirrored, zeros beyond 40 points", 40, -30, 88, 168},
        {"zeros beyond 3 points", 3, 30, 125, 131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_lineshape_reset();
        // A wide Gaussian never reaches 0 within the table.
        ASSERT_EQ(insert({gaussian(5.0F, 1.0F, c.cut), 20.0F, 0.1F, 0.0F}, 0), 0);
        ASSERT_EQ(at(c.t), 0);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST_F(PeakLineshape, FilesThatCannotServeAreRefused) {
    // A missing file, a profile of another point count (alone or second in
    // the walk): the status, and a state that loads afresh next time.
    EXPECT_NE(at(30, "missing.pro"), 0);
    EXPECT_EQ(peak_lineshape_state().t0, 0.0F);

    ASSERT_EQ(insert(kLow, 0, "short.pro", 200), 0);
    EXPECT_EQ(at(30, "short.pro"), kProfileInvalid);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())), "Invalid PROFILE file");
    EXPECT_EQ(peak_lineshape_state().t0, 0.0F);

    ASSERT_EQ(insert(kLow, 0, "walk.pro"), 0);
    ASSERT_EQ(insert(kHigh, 1, "walk.pro", 300), 0);
    EXPECT_EQ(at(30, "walk.pro"), kProfileInvalid);  // the walk reads the second
    EXPECT_EQ(peak_lineshape_state().t0, 0.0F);

    // Two-theta 0 only resets: it reads nothing.
    EXPECT_EQ(at(0, "missing.pro"), 0);
}

}  // namespace
}  // namespace drav
