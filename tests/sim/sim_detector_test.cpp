// The simulated detector in virtual time: collections, flood-field and
// rate-meter readings of an even scene, the flood tables and the wire
// modulation, the PDC, the CCD kinds, counting statistics, dead time, count
// limits, timing and the detector faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "os/clock.h"
#include "sim/det_lib.h"
#include "sim/sim_detector.h"
#include "sim/sim_instrument.h"

namespace drav {
namespace {

// Runs the simulated detector through its det_ calls on a virtual clock, so that long exposures
// pass without waiting and end at a known time. The fixture opens the detector and its shutter in
// a noise-free world. A test then loads or clears the library's image, starts a collection, polls
// until the status is no longer 1 and reads the image out; the final poll stays in `last` for the
// checks on counts and elapsed time. The world behind sim_instrument() is shared state: start()
// replaces it, and direct changes to shutter, voltage or faults must follow start().
StatusCode det(int code) { return kFacSimDetector * 65536 + code; }

std::string text_of(StatusCode status) {
    // One byte longer than the length passed on and zeroed throughout, so a text of the full 80
    // characters still ends in a terminator.
    char buffer[81] = "";
    det_get_error_text(status, buffer, 80);
    return buffer;
}

// What one det_get_status call hands back. The status starts at -99 so that a poll never made can
// pass neither for a finished collection (0) nor for a running one (1).
struct Outputs {
    StatusCode status = -99;
    std::int32_t overflow = 0;
    std::int32_t counts = 0;
    std::int32_t on_time = 0;
    std::int32_t flags = 0;
    float elapsed = 0.0F;
};

using Image = std::vector<std::int32_t>;

std::int64_t sum_of(const Image& image) {
    // The type of the start value is the type of the running sum. A plain 0 would add in 32 bits,
    // whose limit of 2147483647 is close to the 2.0e9 events per second one test asks for.
    return std::accumulate(image.begin(), image.end(), std::int64_t{0});
}

class SimDetector : public ::testing::Test {
protected:
    void SetUp() override { start(quiet()); }
    void TearDown() override { sim_instrument_reset(); }

    // Settings of a world whose counts are the rounded expected ones.
    static SimSettings quiet() {
        SimSettings s;
        // Without noise an exposure repeats exactly, which lets tests compare two collections or
        // reckon a base image back from an increment.
        s.noise = false;
        s.dead_time = 0.0F;
        return s;
    }
    // A world of settings: the detector open, the shutter open.
    void start(const SimSettings& settings) {
        // Configuring leaves the detector closed, as NoCollectionYet checks, so the opening has to
        // come after it.
        sim_instrument_configure(settings);
        // A failure here leaves start() only. A test that calls start() itself runs on with the
        // shutter not yet opened by it.
        ASSERT_EQ(det_open(), 0);
        sim_instrument().shutter = 1;
    }
    double now_s() { return static_cast<double>(clock.steady_us()) * 1.0e-6; }
    Outputs poll() {
        Outputs o;
        o.status = det_get_status(o.overflow, o.counts, o.on_time, o.flags, o.elapsed);
        return o;
    }
    // Poll every millisecond until the collection ends (at most limit_s).
    Outputs wait(double limit_s = 100.0) {
        // The limit is in virtual seconds. A collection that never ends comes back with status 1,
        // which the callers' checks for 0 then report.
        const double until = now_s() + limit_s;
        Outputs o = poll();
        // Any status other than 1 ends the loop, so error codes reach the caller as they are.
        while (o.status == 1 && now_s() < until) {
            // This step moves virtual time on between polls and bounds how late an end is noticed:
            // at most one millisecond.
            clock.sleep_ms(1);
            o = poll();
        }
        return o;
    }
    // One timed collection onto an empty image; the image read out.
    Image collect(std::int32_t size, float seconds, std::int32_t limit = 0) {
        Image image(static_cast<std::size_t>(size) * size, 0);
        // Counts are added to the loaded image, so zeros are needed for the sum to be this
        // exposure's alone. The size must be the one passed to the start, which refuses any other.
        EXPECT_EQ(det_update_frameimagebuffer(image, size), 0);
        EXPECT_EQ(det_start_collect(limit, seconds, size, 0), 0);
        // The margin of ten seconds leaves room for an end by time; a count limit may end the wait
        // sooner.
        last = wait(seconds + 10.0);
        EXPECT_EQ(det_read_frameimagebuffer(image, size), 0);
        return image;
    }
    // One flood-field collection into the cleared library image.
    Image flood(std::int32_t size, float seconds) {
        Image image(static_cast<std::size_t>(size) * size, 0);
        EXPECT_EQ(det_clear_frameimagebuffer(), 0);
        EXPECT_EQ(det_start_floodfield(0, seconds, size), 0);
        last = wait(seconds + 10.0);
        EXPECT_EQ(det_read_frameimagebuffer(image, size), 0);
        return image;
    }
    // One rate-meter reading: its counts.
    std::int32_t rate(float seconds, std::int32_t size = 256) {
        EXPECT_EQ(det_start_ratemeter(-1, seconds, size, 0), 0);
        // Jumps over the whole reading, so the first poll already finds it over: a reading of 100
        // s takes one poll instead of 100000.
        clock.advance_us(static_cast<std::int64_t>(seconds * 1.0e6F));
        last = wait(10.0);
        EXPECT_EQ(last.status, 0);
        return last.counts;
    }

    // Has to stand before `scope`, which is built from it: members are built in this order and
    // destroyed in reverse.
    VirtualClock clock{1000000};
    ScopedClock scope{clock};
    Outputs last;
};

// Relative spread of the pixels of the central square (half the frame wide).
double central_spread(const Image& image, std::int32_t size) {
    // For a 512 frame this gathers x and y from 128 to 383, 65536 pixels, and so keeps the frame's
    // edges out of the spread.
    std::vector<double> v;
    for (std::int32_t y = size / 4; y < 3 * size / 4; ++y)
        for (std::int32_t x = size / 4; x < 3 * size / 4; ++x)
            v.push_back(image[static_cast<std::size_t>(y) * size + x]);
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double var = 0.0;
    for (double x : v) var += (x - mean) * (x - mean);
    // An empty image gives 0 / 0, a NaN, which fails a check for a spread above a bound as well as
    // one for a spread below it.
    return std::sqrt(var / static_cast<double>(v.size())) / mean;
}

// Tables that give every pixel the same share of the modulated projection,
// with the projection of an unmodulated detector as the geometry.
std::vector<std::int32_t> equalising_tables(const Image& modulated, const Image& plain,
                                            std::int32_t size) {
    // The X entries of the channels come first, then as many Y entries; `base` picks the half.
    std::vector<std::int32_t> tables(2 * static_cast<std::size_t>(kSimChannels));
    for (int axis = 0; axis < 2; ++axis) {
        const std::size_t base = static_cast<std::size_t>(axis) * kSimChannels;
        // Each channel's share of events relative to an unmodulated detector. A channel without
        // plain counts takes 1.0, which avoids a division by zero and leaves it an ordinary width.
        std::vector<double> e(kSimChannels);
        for (std::int32_t ch = 0; ch < kSimChannels; ++ch)
            e[ch] = plain[base + ch] > 0
                        ? static_cast<double>(modulated[base + ch]) / plain[base + ch]
                        : 1.0;
        const double total = std::accumulate(e.begin(), e.end(), 0.0);
        double before = 0.0;
        for (std::int32_t ch = 0; ch < kSimChannels; ++ch) {
            // The channel goes to the pixel in which the middle of its share falls. With shares 1,
            // 1, 1, 3 and two pixels, the middles 0.5, 1.5, 2.5 and 4.5 of 6 become 0.17, 0.5,
            // 0.83 and 1.5, so the pixels are 0, 0, 0 and 1 and both receive 3. The minimum keeps
            // rounding from going past the last pixel.
            const auto index = std::min<std::int32_t>(
                size - 1, static_cast<std::int32_t>((before + e[ch] / 2) / total * size));
            // Entries are byte offsets of 32-bit pixels, a Y step being a whole row. In a 512
            // frame x = 10 and y = 3 give 40 + 6144 = 6184, which is 4 x (3 x 512 + 10).
            tables[base + ch] = 4 * index * (axis == 0 ? 1 : size);
            before += e[ch];
        }
    }
    return tables;
}

// ---- Flood tables and the wire modulation ---------------------------------------------------

TEST_F(SimDetector, LinearTablesGiveStripesAndEqualisingTablesAnEvenFrame) {
    constexpr std::int32_t size = 512;
    SimSettings settings = quiet();
    // High enough for thousands of counts a pixel, so that rounding to whole counts stays far
    // below the spreads of 2 and 4 per cent tested here.
    settings.flux = 2.0e9F;
    // The flood source far away: an even scene.
    settings.attachment = "flood";
    settings.positions[kAxisDistance] = 150.0F;
    // With the distortion off, the two worlds differ in the wire modulation alone.
    settings.wire_distortion = 0.0F;
    Image raw[2];  // projections: plain, then modulated
    for (int k = 0; k < 2; ++k) {
        settings.wire_modulation = k == 0 ? 0.0F : 0.1F;
        start(settings);
        // The image is dropped; the collection is run for the projections it leaves to be read
        // through the table call.
        flood(size, 1.0F);
        raw[k].assign(2 * static_cast<std::size_t>(kSimChannels), 0);
        ASSERT_EQ(det_read_floodfieldtables(raw[k]), 0);
    }
    // The modulated projection shows the wires; the plain one is smooth.
    const auto wiggle = [](const Image& p) {
        // The second difference over 40 channels cancels a steady slope and keeps a ripple: 1100
        // between two neighbours of 900 gives (2200 - 1800) / 1100 = 0.36. The range 6000 to 9999
        // keeps both neighbours inside the X half.
        double most = 0.0;
        for (std::int32_t ch = 6000; ch < 10000; ++ch)
            most = std::max(most, std::fabs(2.0 * p[ch] - p[ch - 40] - p[ch + 40]) / p[ch]);
        return most;
    };
    EXPECT_GT(wiggle(raw[1]), 0.1);
    EXPECT_LT(wiggle(raw[0]), 0.01);

    // The world is still the modulated one of the second pass, which the tables below are made
    // for.
    const Image striped = flood(size, 1.0F);  // linear tables: none accepted yet
    EXPECT_GT(central_spread(striped, size), 0.04);
    ASSERT_EQ(det_update_floodfieldtables(equalising_tables(raw[1], raw[0], size)), 0);
    const Image even = flood(size, 1.0F);
    EXPECT_LT(central_spread(even, size), 0.02);
    // Tables move events between pixels without losing them, so the total has to survive the
    // change from stripes to an even frame.
    EXPECT_NEAR(static_cast<double>(sum_of(even)), static_cast<double>(sum_of(striped)),
                1.0e-3 * static_cast<double>(sum_of(striped)));
}

TEST_F(SimDetector, AnEntryOutsideTheFrameLosesItsEvent) {
    constexpr std::int32_t size = 512;
    struct Case {
        const char* name;
        std::int32_t entry;  // X entry of the right half of the channels
    };
    // For 512 pixels the frame holds 1048576 bytes, and Y entries inside it run from 0 to 4 x 511
    // x 512 = 1046528. No such Y entry brings one of these X entries back: the negative one
    // reaches -2048 at most. 2000000000 plus the largest Y entry still fits in 32 bits.
    const Case cases[] = {
        {"past the end", 4 * size * size},
        {"far past the end", 2000000000},
        {"negative", -4 * size * size},
    };
    const Image whole = flood(size, 10.0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> tables = sim_linear_tables(size);
        // Starts from fresh linear tables in each case and changes X entries only; the Y half,
        // from kSimChannels on, stays linear.
        for (std::int32_t ch = kSimChannels / 2; ch < kSimChannels; ++ch) tables[ch] = c.entry;
        ASSERT_EQ(det_update_floodfieldtables(tables), 0);
        const Image half = flood(size, 10.0F);
        for (std::int32_t y = 0; y < size; ++y)
            for (std::int32_t x = size / 2; x < size; ++x)
                ASSERT_EQ(half[static_cast<std::size_t>(y) * size + x], 0) << x << "," << y;
        EXPECT_NEAR(static_cast<double>(sum_of(half)), sum_of(whole) / 2.0, sum_of(whole) * 0.002);
        // The reported count leaves the lost events out as well, so it agrees with the image and
        // not with what struck the detector.
        EXPECT_EQ(last.counts, sum_of(half));
    }
}

// ---- PDC -------------------------------------------------------------------------------------

TEST_F(SimDetector, PdcSetupAndReset) {
    std::array<std::int32_t, 5> pdc{};
    // The three arguments come back as the first three status values. -1 keeps a setting as it is,
    // while -2 is refused below.
    ASSERT_EQ(det_pdc_setup(1, -1, 1), 0);
    ASSERT_EQ(det_pdc_status(pdc), 0);
    EXPECT_EQ(pdc[0], 1);
    EXPECT_EQ(pdc[1], 2);  // unchanged
    EXPECT_EQ(pdc[2], 1);
    EXPECT_EQ(det_pdc_setup(4, 2, 0), det(kDetBadPdc));
    EXPECT_EQ(det_pdc_setup(0, -2, 0), det(kDetBadPdc));
    ASSERT_EQ(det_pdc_reset(), 0);
    ASSERT_EQ(det_pdc_status(pdc), 0);
    EXPECT_EQ(pdc[0], 0);
    EXPECT_EQ(pdc[1], 2);
    EXPECT_EQ(pdc[2], 0);

    // Applied to the running world without a new start; from here on both setup and reset give the
    // same error.
    sim_instrument_apply_faults("pdc-manual");
    const StatusCode manual = det_pdc_setup(0, 2, 0);
    EXPECT_EQ(text_of(manual), "Can't set up PDC. It's set to MANUAL.");
    EXPECT_EQ(det_pdc_reset(), manual);

    SimSettings ccd = quiet();
    ccd.detector_type = kDetectorCcd;
    start(ccd);
    EXPECT_EQ(det_pdc_setup(0, 2, 0), det(kDetNoPdc));
}

TEST_F(SimDetector, BiasAndHighVoltage) {
    struct Case {
        const char* name;
        const char* target;
        const char* attachment;
        std::int32_t bias;
        std::int32_t high_voltage;
        double xray_share;  // of the X-rays counted
    };
    const Case cases[] = {
        {"Cu tube, Cu bias", "Cu", "none", 0, 1, 1.0},
        {"Cu tube, Fe bias", "Cu", "none", 1, 1, 0.5},
        {"Mo tube, Fe bias", "Mo", "none", 1, 1, 0.5},
        {"Cr tube, Fe bias", "Cr", "none", 1, 1, 1.0},
        {"Fe tube, Cu bias", "Fe", "none", 0, 1, 0.5},
        {"flood source, Fe bias", "Cu", "flood", 1, 1, 1.0},
        {"flood source, Cu bias", "Cu", "flood", 0, 1, 0.5},
        {"high voltage off", "Cu", "none", 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSettings settings = quiet();
        settings.tube_target = c.target;
        settings.attachment = c.attachment;
        start(settings);
        // Changes the bias and leaves the other two settings alone.
        ASSERT_EQ(det_pdc_setup(-1, -1, c.bias), 0);
        // Set directly in the world's state, since the setup call above has no argument for the
        // high voltage.
        sim_instrument().pdc[3] = c.high_voltage;
        const double background = c.high_voltage != 0 ? kSimBackgroundRate : 0.0;
        const double expected = (settings.flux * c.xray_share + background) * 2.0;
        // The extra count of tolerance covers rounding, and is the whole tolerance when the high
        // voltage is off and nothing, not even background, is expected.
        EXPECT_NEAR(rate(2.0F, 1024), expected, expected * 1.0e-4 + 1.0);
    }
}

TEST_F(SimDetector, EnergyChannelsGiveAPulseHeightBlob) {
    constexpr std::int32_t size = 512;
    const auto at = [](const Image& image, std::int32_t x, std::int32_t y) {
        return image[static_cast<std::size_t>(y) * size + x];
    };
    SimSettings settings = quiet();
    settings.flux = 1.0e8F;
    start(settings);
    const Image position = flood(size, 1.0F);
    // These two pixels near the edges must hold counts here, or finding them empty in the energy
    // frame would prove nothing.
    EXPECT_GT(at(position, size / 2, 60), 0);
    EXPECT_GT(at(position, 60, size / 2), 0);
    ASSERT_EQ(det_pdc_setup(1, 3, -1), 0);
    const Image energy = flood(size, 1.0F);
    EXPECT_GT(at(energy, size / 2, size / 2), 10 * at(position, size / 2, size / 2));
    EXPECT_EQ(at(energy, size / 2, 60), 0);
    EXPECT_EQ(at(energy, 60, size / 2), 0);
    // The same events are only placed differently, so the totals agree.
    EXPECT_NEAR(static_cast<double>(sum_of(energy)), static_cast<double>(sum_of(position)),
                sum_of(position) * 0.001);
}

// ---- CCD kinds ----------------------------------------------------------------------------------

TEST_F(SimDetector, CcdKindsRefuseTheTableAndCountOnlyInRateReadings) {
    for (const std::int32_t type : {2, 8, 9}) {
        SCOPED_TRACE(type);
        SimSettings settings = quiet();
        settings.detector_type = type;
        settings.flux = 1.0e8F;
        start(settings);
        // The table itself is well formed, so the refusal comes from the detector kind.
        EXPECT_EQ(det_update_floodfieldtables(sim_linear_tables(256)), det(kDetFloodRefused));
        const Image image = collect(256, 1.0F);
        EXPECT_EQ(last.status, 0);
        EXPECT_EQ(last.counts, -1);
        EXPECT_EQ(last.on_time, -1);
        const double expected = settings.flux + kSimBackgroundRate;
        EXPECT_NEAR(static_cast<double>(sum_of(image)), expected, expected * 1.0e-4);
        // CCD flood collections leave the table alone.
        flood(256, 1.0F);
        EXPECT_EQ(last.counts, -1);
        // The 7s are a marker: the read reports success yet leaves the buffer untouched.
        std::vector<std::int32_t> table(2 * static_cast<std::size_t>(kSimChannels), 7);
        EXPECT_EQ(det_read_floodfieldtables(table), 0);
        EXPECT_EQ(table.front(), 7);
        EXPECT_EQ(table.back(), 7);
        // The rate meter: the read-out's sum; the image stays as it was.
        Image before(256 * 256);
        ASSERT_EQ(det_read_frameimagebuffer(before, 256), 0);
        // Unlike the collections above, which report -1, a rate reading does return counts on
        // these kinds.
        EXPECT_NEAR(rate(1.0F), expected, expected * 1.0e-4);
        Image after(256 * 256);
        ASSERT_EQ(det_read_frameimagebuffer(after, 256), 0);
        EXPECT_EQ(before, after);
    }
}

TEST_F(SimDetector, CountsAccumulateOntoTheBaseAndOverflowAbove65535) {
    SimSettings settings = quiet();
    settings.detector_type = kDetectorCcd;
    settings.flux = 1.0e8F;  // 1526 counts a pixel of a 256 frame on average
    start(settings);
    // With the noise off, the second exposure adds the same increments, so a base can be chosen to
    // land a pixel on an exact value.
    const Image increment = collect(256, 1.0F);  // onto nothing
    // Without counts in this pixel the accumulation check at the end would hold trivially.
    ASSERT_GT(increment[4], 100);
    Image base(256 * 256, 100);
    base[0] = 65526 - increment[0];                     // reaches 65526
    base[1] = 65536 - increment[1];                     // reaches 65536
    base[2] = 70000;
    base[3] = std::numeric_limits<std::int32_t>::max();  // stays there
    ASSERT_EQ(det_update_frameimagebuffer(base, 256), 0);
    ASSERT_EQ(det_start_collect(0, 1.0F, 256, 0), 0);
    clock.advance_us(1000000);
    const Outputs o = wait();
    EXPECT_EQ(o.status, 0);
    // Counts pixels 1, 2 and 3 at 65536, about 70000 and the 32-bit maximum; pixel 0 at 65526
    // stays below the bound.
    EXPECT_EQ(o.overflow, 3);
    Image image(256 * 256, 0);
    ASSERT_EQ(det_read_frameimagebuffer(image, 256), 0);
    EXPECT_EQ(image[0], 65526);
    EXPECT_EQ(image[1], 65536);
    EXPECT_EQ(image[2], 70000 + increment[2]);
    EXPECT_EQ(image[3], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(image[4], 100 + increment[4]);
}

TEST_F(SimDetector, CcdReadNoiseIsClippedAtZero) {
    SimSettings settings;
    settings.detector_type = kDetectorCcd;
    settings.read_noise = 5.0F;
    start(settings);
    // Takes away the background too, so the pixels hold read noise alone.
    sim_instrument_apply_faults("no-xrays");
    const Image image = collect(256, 1.0F);
    EXPECT_EQ(*std::min_element(image.begin(), image.end()), 0);
    const double zeros = static_cast<double>(std::count(image.begin(), image.end(), 0));
    // A value rounds to 0 or is clipped there when it lies below 0.5, a tenth of sigma above the
    // mean: a share of 0.5398.
    EXPECT_NEAR(zeros / static_cast<double>(image.size()), 0.54, 0.02);  // P(N(0, 5) < 0.5)
    // E[max(0, round(N(0, 5)))] is near 5 / sqrt(2 pi).
    EXPECT_NEAR(static_cast<double>(sum_of(image)) / static_cast<double>(image.size()), 2.0, 0.1);
}

TEST_F(SimDetector, TheRateMeterCountsOnly) {
    Image image(256 * 256, 3);
    ASSERT_EQ(det_update_frameimagebuffer(image, 256), 0);
    EXPECT_GT(rate(1.0F), 0);
    Image after(256 * 256);
    ASSERT_EQ(det_read_frameimagebuffer(after, 256), 0);
    EXPECT_EQ(after, image);
}

// ---- Counts follow time ----------------------------------------------------------------------

TEST_F(SimDetector, FloodSumsGrowWithTime) {
    start(SimSettings{});
    const double s1 = static_cast<double>(sum_of(flood(256, 1.0F)));
    const double s2 = static_cast<double>(sum_of(flood(256, 2.0F)));
    const double s4 = static_cast<double>(sum_of(flood(256, 4.0F)));
    ASSERT_GT(s1, 1000.0);
    // The difference s2 - 2 s1 has variance s2 + 4 s1, as doubling a count quadruples its
    // variance. For 10000 and 20000 counts sigma is 245 and the bound 735.
    EXPECT_LT(std::fabs(s2 - 2.0 * s1), 3.0 * std::sqrt(s2 + 4.0 * s1));
    EXPECT_LT(std::fabs(s4 - 2.0 * s2), 3.0 * std::sqrt(s4 + 4.0 * s2));
    EXPECT_NE(s2, 2.0 * s1);  // there is noise
}

TEST_F(SimDetector, DeadTimeOfTheWholeDetector) {
    for (const float flux : {1.0e4F, 1.0e6F, 1.0e7F}) {
        SCOPED_TRACE(flux);
        SimSettings settings = quiet();
        settings.flux = flux;
        settings.dead_time = 1.0e-6F;
        start(settings);
        const double n = flux + kSimBackgroundRate;
        // Each counted event blocks the whole detector for a microsecond. Leaving out the
        // background, 1.0e4 events per second give 9901, 1.0e6 give 500000 and 1.0e7 give 909091.
        const double counted = n / (1.0 + n * 1.0e-6);
        EXPECT_NEAR(rate(1.0F, 1024), counted, 1.0);
        // Late events: those within the read-out latency of another.
        const double late = 1.0 - std::exp(-counted * kSimReadoutLatency);
        // Reads `last` as left by the rate reading above; on_time holds the events that were not
        // late.
        EXPECT_NEAR(last.counts - last.on_time, last.counts * late, 1.0);
    }
}

TEST_F(SimDetector, CountsWhileRunningAreTheExpectedTotalSoFar) {
    Image image(512 * 512, 0);
    ASSERT_EQ(det_update_frameimagebuffer(image, 512), 0);
    ASSERT_EQ(det_start_collect(0, 4.0F, 512, 0), 0);
    clock.advance_us(1000000);
    Outputs o = poll();
    ASSERT_EQ(o.status, 1);
    // Hides the fixture's rate() for the rest of this test.
    const double rate = SimSettings{}.flux + kSimBackgroundRate;
    EXPECT_NEAR(o.counts, rate, 1.0);
    EXPECT_FLOAT_EQ(o.elapsed, 1.0F);
    // A read-out draws the increments so far.
    ASSERT_EQ(det_read_frameimagebuffer(image, 512), 0);
    EXPECT_NEAR(static_cast<double>(sum_of(image)), rate, 0.01 * rate);
    clock.advance_us(1000000);
    // The read-out in between neither stops the collection nor restarts its count.
    EXPECT_NEAR(poll().counts, 2.0 * rate, 1.0);
}

TEST_F(SimDetector, ACountLimitEndsNearIt) {
    start(SimSettings{});
    const std::int32_t limit = 100000;
    const Image image = collect(512, 100.0F, limit);
    EXPECT_EQ(last.status, 0);
    // Three standard deviations of a Poisson count: 949 for a limit of 100000.
    EXPECT_LT(std::abs(last.counts - limit), 3.0 * std::sqrt(limit));
    EXPECT_EQ(sum_of(image), last.counts);
    const SimRates r = sim_detector_rates(sim_instrument());
    // The limit is reached at the rate left after dead time; at 50000 counted per second it would
    // end at 2 s.
    EXPECT_NEAR(last.elapsed, limit / r.counted, 1.0e-3);
}

// On a CCD kind the limit is on the counts the image gains: the gain and
// the read noise (clipped at 0, so it adds about 2 counts to every dark
// pixel) count too.
TEST_F(SimDetector, ACcdCountLimitHoldsForTheImageCounts) {
    struct Case {
        float gain;
        float read_noise;
        std::int32_t limit;
    };
    // In the last case the clipped noise supplies about 2 x 65536 = 131072 of the 200000 counts,
    // so X-rays make up only the rest.
    const Case cases[] = {{1.0F, 0.0F, 100000}, {3.0F, 0.0F, 300000}, {1.0F, 5.0F, 200000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gain) + " " + std::to_string(c.read_noise));
        SimSettings settings;
        settings.detector_type = kDetectorCcd;
        settings.gain = c.gain;
        settings.read_noise = c.read_noise;
        start(settings);
        const Image image = collect(256, 100.0F, c.limit);
        EXPECT_EQ(last.status, 0);
        // Shows that the limit ended the collection and not the 100 s exposure.
        EXPECT_LT(last.elapsed, 99.0F);
        const std::int64_t sum = sum_of(image);
        // A gain g on N events spreads by g sqrt(N), and N is limit / g, which gives sqrt(limit x
        // g): 949 for the limit of 300000 at gain 3.
        EXPECT_LE(sum, c.limit + 3 * std::sqrt(c.limit * c.gain));
        // The noise is reckoned as on the image before: an upper bound.
        EXPECT_GE(sum, c.read_noise > 0.0F ? c.limit * 3 / 4 : c.limit - c.limit / 20);
    }
}

TEST_F(SimDetector, ShutterAndGenerator) {
    struct Case {
        const char* name;
        std::int32_t shutter;
        float kv;
        const char* fault;
        double xrays;  // events per second of the X-rays
    };
    const float flux = SimSettings{}.flux;
    // The fault case carries minus the background so that the sum below comes to 0, as the fault
    // removes both.
    const Case cases[] = {
        {"open", 1, 40.0F, "", flux},
        {"attenuator", 3, 40.0F, "", flux / 100.0},
        {"closed", 0, 40.0F, "", 0.0},
        {"generator below the K edge", 1, 8.9F, "", 0.0},
        {"no X-rays", 1, 40.0F, "no-xrays", -kSimBackgroundRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(quiet());
        SimInstrument& s = sim_instrument();
        s.shutter = c.shutter;
        // The target is set with the present value, so the generator is already where it is meant
        // to be.
        s.kv = s.kv_target = c.kv;
        sim_instrument_apply_faults(c.fault);
        const double expected = (c.xrays + kSimBackgroundRate) * 100.0;
        EXPECT_NEAR(rate(100.0F, 1024), expected, expected * 1.0e-4 + 1.0);
    }
    // The tube's output: mA x (kV - 8.98)^1.6 for copper.
    start(quiet());
    SimInstrument& s = sim_instrument();
    s.kv = s.kv_target = 50.0F;
    s.ma = s.ma_target = 10.0F;
    // Scales from 20 mA and 40 kV: half the current times (41.02 / 31.02)^1.6 = 1.564 gives 0.782
    // of the flux.
    const double expected = flux * 10.0 * std::pow(50.0 - 8.98, 1.6) / (20.0 * std::pow(40.0 - 8.98, 1.6));
    EXPECT_NEAR(rate(1.0F, 1024), expected + kSimBackgroundRate, expected * 1.0e-4 + 1.0);
}

TEST_F(SimDetector, TheSameImageOnAnyNumberOfThreads) {
    const std::int32_t threads[] = {1, 3, 8};
    Image images[3];
    for (int k = 0; k < 3; ++k) {
        SimSettings settings;
        settings.threads = threads[k];
        settings.sample = "agbeh";  // a scene with structure: rings, stop, distortion
        start(settings);
        images[k] = collect(512, 1.0F);
    }
    // Exact equality with noise on means that the random draws must not depend on how the work is
    // divided among threads.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
    // Three empty images would also be equal.
    EXPECT_GT(sum_of(images[0]), 0);
}

// ---- Timing -----------------------------------------------------------------------------------

TEST_F(SimDetector, ACollectionEndsWithinOnePollAndAnAbortAtOnce) {
    for (const float seconds : {0.5F, 1.0F, 2.5F}) {
        SCOPED_TRACE(seconds);
        Image image(256 * 256, 0);
        ASSERT_EQ(det_update_frameimagebuffer(image, 256), 0);
        const double t0 = now_s();
        ASSERT_EQ(det_start_collect(0, seconds, 256, 0), 0);
        const Outputs o = wait();
        EXPECT_EQ(o.status, 0);
        EXPECT_FLOAT_EQ(o.elapsed, seconds);
        EXPECT_GE(now_s() - t0, seconds - 1.0e-9);
        // One polling step of a millisecond is allowed; 1.0e-9 absorbs the rounding of the clock's
        // seconds.
        EXPECT_LE(now_s() - t0, seconds + 0.001 + 1.0e-9);

        ASSERT_EQ(det_start_collect(0, seconds, 256, 0), 0);
        // Half the exposure in microseconds: 1250000 for 2.5 s.
        clock.advance_us(static_cast<std::int64_t>(seconds * 5.0e5F));
        EXPECT_EQ(poll().status, 1);
        ASSERT_EQ(det_request_abort(), 0);
        // The clock has not moved since the abort, so the end must show at once, with status 0 as
        // after a normal end.
        const Outputs aborted = poll();
        EXPECT_EQ(aborted.status, 0);
        EXPECT_FLOAT_EQ(aborted.elapsed, seconds / 2.0F);
    }
}

TEST_F(SimDetector, NoCollectionYet) {
    const Outputs o = poll();
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.counts, 0);
    // Replaces the world opened by SetUp with a closed one. Loading and starting are then refused,
    // while a status poll still answers 0.
    sim_instrument_configure(quiet());  // not opened
    Image image(16, 0);
    EXPECT_EQ(det_update_frameimagebuffer(image, 4), det(kDetNotOpen));
    EXPECT_EQ(det_start_collect(0, 1.0F, 4, 0), det(kDetNotOpen));
    EXPECT_EQ(poll().status, 0);
}

// ---- Sizes and buffers ---------------------------------------------------------------------------

TEST_F(SimDetector, SizesAndBuffersAreChecked) {
    Image image(512 * 512, 0);
    ASSERT_EQ(det_update_frameimagebuffer(image, 512), 0);
    const StatusCode bad = det(kDetBadSize);
    // One entry short of both axes, the nearest miss in length.
    std::vector<std::int32_t> short_table(2 * static_cast<std::size_t>(kSimChannels) - 1, 0);
    EXPECT_EQ(det_update_frameimagebuffer(image, 0), bad);
    EXPECT_EQ(det_update_frameimagebuffer(image, 2049), bad);
    EXPECT_EQ(det_update_frameimagebuffer(std::span(image).first(512 * 511), 512), bad);
    EXPECT_EQ(det_start_collect(0, 1.0F, 256, 0), bad);   // not the image's size
    EXPECT_EQ(det_start_collect(0, 1.0F, -1, 0), bad);
    // NaN compares false with every number, so a check for negative seconds alone would let it
    // through.
    EXPECT_EQ(det_start_collect(0, std::nanf(""), 512, 0), bad);
    EXPECT_EQ(det_start_floodfield(0, 1.0F, 4096), bad);
    EXPECT_EQ(det_start_ratemeter(-1, 1.0F, 0, 0), bad);
    EXPECT_EQ(det_read_frameimagebuffer(std::span(image).first(100), 512), bad);
    EXPECT_EQ(det_read_frameimagebuffer(image, 256), bad);  // not the library's size
    EXPECT_EQ(det_update_floodfieldtables(short_table), bad);
    EXPECT_EQ(det_read_floodfieldtables(short_table), bad);
    // The refusals have left the loaded 512 image in place, so a correct start still works.
    EXPECT_EQ(det_start_collect(0, 1.0F, 512, 0), 0);
}

// ---- Faults -------------------------------------------------------------------------------------

TEST_F(SimDetector, DetectorFaults) {
    struct Case {
        const char* fault;
        StatusCode end;        // of det_get_status once the collection is over
        StatusCode read;       // of the read-out after it
        std::int32_t counts;   // -1, or 1 for "some", 0 for none
        std::int32_t flags;
        const char* text;      // of the end's status
    };
    // The end and the read-out fail independently: a timeout still leaves a readable image, a read
    // fault follows a normal end, and a detector that drops out fails both.
    const Case cases[] = {
        {"", 0, 0, 1, 0, ""},
        {"detector-timeout", det(kDetTimeout), 0, 1, 0, "Detector timed out"},
        {"detector-read", 0, det(kDetReadFailed), 1, 0, ""},
        {"counts-unknown", 0, 0, -1, 0, ""},
        {"series-end", 0, 0, 1, 2, ""},
        {"no-xrays", 0, 0, 0, 0, ""},
        {"pdc-off", 0, 0, 0, 0, ""},
        {"detector-drop=0.5", det(kDetNoAnswer), det(kDetNoAnswer), 0, 0, "Detector does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh world for each case, so that no fault carries over into the next.
        start(SimSettings{});
        sim_instrument_apply_faults(c.fault);
        Image image(256 * 256, 0);
        ASSERT_EQ(det_update_frameimagebuffer(image, 256), 0);
        ASSERT_EQ(det_start_collect(0, 1.0F, 256, 0), 0);
        const double t0 = now_s();
        const Outputs o = wait();
        EXPECT_EQ(o.status, c.end);
        EXPECT_EQ(text_of(o.status), c.text);
        if (c.end == det(kDetTimeout)) {
            // The end comes only after the exposure of 1 s and the timeout; the tolerance is one
            // polling step and a little rounding.
            EXPECT_NEAR(now_s() - t0, 1.0 + kSimTimeoutSeconds, 0.0011);
        }
        EXPECT_EQ(det_read_frameimagebuffer(image, 256), c.read);
        // With no answer from the detector, the counts and flags of the last poll are not held to
        // anything.
        if (c.end == det(kDetNoAnswer)) continue;
        EXPECT_EQ(o.flags, c.flags);
        if (c.counts == 1) {
            EXPECT_GT(o.counts, 0);
        } else {
            EXPECT_EQ(o.counts, c.counts);
        }
    }
}

}  // namespace
}  // namespace drav
