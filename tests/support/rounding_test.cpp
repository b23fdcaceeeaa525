#include "support/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace drav {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct RoundCase {
    double v;
    std::int32_t expected;
};

// The one rule: halves away from zero, NaN gives 0, beyond the range held to its ends.
constexpr RoundCase kCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {0.4, 0},
    {0.49999999999999994, 0},
    {0.5, 1},
    {1.5, 2},
    {2.5, 3},
    {-0.4, 0},
    {-0.5, -1},
    {-1.5, -2},
    {-2.5, -3},
    {1e-300, 0},
    {2147483646.5, 2147483647},
    {2147483647.0, kMax},
    {2147483647.4, kMax},
    {2147483647.5, kMax},
    {2147483648.0, kMax},
    {1e300, kMax},
    {kInf, kMax},
    {-2147483647.5, kMin},
    {-2147483648.0, kMin},
    {-2147483648.4, kMin},
    {-2147483649.0, kMin},
    {-1e300, kMin},
    {-kInf, kMin},
    {std::numeric_limits<double>::quiet_NaN(), 0},
    {-std::numeric_limits<double>::quiet_NaN(), 0},
};

TEST(Rounding, RoundIntFollowsTheOneRule) {
    for (const RoundCase& c : kCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_int(c.v), c.expected);
    }
}

TEST(Rounding, PixelLoopFormAgreesWithRoundInt) {
    // The vectorised form differs only at +-(0.5 - 2^-54).
    for (const RoundCase& c : kCases) {
        if (std::fabs(c.v) == 0.49999999999999994) continue;
        SCOPED_TRACE(c.v);
        EXPECT_EQ(pix_round_count(c.v), c.expected);
    }
}

TEST(Rounding, RoundIntOrGivesTheUnknownValueBeyondTheLimit) {
    struct Case {
        double v, limit;
        std::int32_t expected;
    };
    const Case cases[] = {
        {2.5, 2e9, 3},
        {-2.5, 2e9, -3},
        {2e9, 2e9, 2000000000},
        {-2e9, 2e9, -2000000000},
        // Beyond the limit, infinite or not a number: the unknown value,
        // never the range's end.
        {2e9 + 1.0, 2e9, 9999},
        {-3e9, 2e9, 9999},
        {kInf, 2e9, 9999},
        {-kInf, kRoundIntMax, 9999},
        {std::nan(""), 2e9, 9999},
        {kRoundIntMax, kRoundIntMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v << " within " << c.limit);
        EXPECT_EQ(round_int_or(c.v, c.limit, 9999), c.expected);
    }
}

TEST(Rounding, RoundIntHeldToAGivenRange) {
    struct Case {
        double v, lo, hi;
        std::int32_t expected;
    };
    const Case cases[] = {
        {2.5, -1e9, 1e9, 3},
        {-2.5, -1e9, 1e9, -3},
        {1e9 + 0.4, -1e9, 1e9, 1000000000},
        {3e9, -1e9, 1e9, 1000000000},
        {-3e9, -1e9, 1e9, -1000000000},
        {kInf, -2e9, 2e9, 2000000000},
        {-kInf, -2e9, 2e9, -2000000000},
        {std::nan(""), -1e8, 1e8, 0},
        // NaN gives 0, itself held when 0 lies outside the range.
        {std::nan(""), 1.0, 64.0, 1},
        {std::nan(""), -64.0, -1.0, -1},
        {63.5, 0.0, 64.0, 64},
        {64.5, 0.0, 64.0, 64},
        {-0.5, 0.0, 64.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v << " in " << c.lo << ".." << c.hi);
        EXPECT_EQ(round_int(c.v, c.lo, c.hi), c.expected);
    }
}

// Corrections' rule: halves to the even neighbour, the rest as round_int.
TEST(Rounding, CountsRoundHalvesToEven) {
    const RoundCase cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999999999999996, 2},
        {2.5000000000000004, 3},
        {0.49999999999999994, 0},
        {-7.25, -7},
        {1234567.5, 1234568},
        {1234568.5, 1234568},
        {2147483646.5, 2147483646},
        {-2147483647.5, -2147483648},
        {kInf, kMax},
        {-kInf, kMin},
        {1e300, kMax},
        {-1e300, kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_count_even(c.v), c.expected);
    }
    // Every value that is no half rounds as round_int does.
    for (const RoundCase& c : kCases) {
        if (std::isnan(c.v) || std::fabs(c.v - std::trunc(c.v)) == 0.5) continue;
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_count_even(c.v), c.expected);
    }
}

// Beyond the 32-bit range (the shares of a large count): halves to even up
// to 2^52, whole values from there on kept as they are.
TEST(Rounding, WideValuesRoundHalvesToEven) {
    const struct {
        double v;
        double expected;
    } cases[] = {
        {6442450943.5, 6442450944.0},
        {6442450944.5, 6442450944.0},
        {-6442450944.5, -6442450944.0},
        {4503599627370495.5, 4503599627370496.0},
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1
        {9007199254740994.0, 9007199254740994.0},
        {-4503599627370497.0, -4503599627370497.0},
        {1e300, 1e300},
        {kInf, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(round_even(c.v), c.expected);
    }
    EXPECT_TRUE(std::isnan(round_even(std::numeric_limits<double>::quiet_NaN())));
}

// The halves -999.5 .. 999.5 sum to 0, and so do their rounded values
// (halves away from zero would too: the bias shows on halves of one sign).
TEST(Rounding, CountHalvesAddNothing) {
    std::int64_t all = 0, positive = 0;
    for (std::int32_t k = -1000; k < 1000; ++k) all += round_count_even(k + 0.5);
    for (std::int32_t k = 0; k < 1000; ++k) positive += round_count_even(k + 0.5);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(positive, 500 * 1000);  // the halves 0.5 .. 999.5 sum to 500000
}

}  // namespace
}  // namespace drav
