// The configuration records of the spatial correction: the tables record
// with its older layouts and refusals, and the /UNWARP defaults record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/spa_lib.h"
#include "corrections/spatial_cmd.h"
#include "config_fixture.h"

namespace drav::testing {
namespace {

// Tests write a file with texts() and tables(), close it, reopen it as "OLD" and call the loaders,
// which take the records in the order written. The two services are replaced so that a warning
// does not wait for a key: the waits are counted and the console lines kept for checking.
class SpatialConfigTest : public ConfigTest {
protected:
    SpatialConfigTest() {
        spatial_services().wait_for_key = [this](TextIn) { ++waits; };
        spatial_services().console = [this](TextIn text) { console.emplace_back(text); };
    }

    void open(const char* mode) {
        StatusCode st = -99;
        CFG_OPEN(spec("spatial._sc"), " ", mode, st);
        ASSERT_EQ(st, 0);
    }
    void close() {
        StatusCode st = -99;
        CFG_CLOSE(st);
        ASSERT_EQ(st, 0);
    }
    // Writes one record of 80-character texts. How many there are matters, since the loaders tell
    // older layouts from newer ones by the count, such as seven or five for /UNWARP.
    static void texts(const std::vector<std::string>& values) {
        std::vector<FixedText<80>> t(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) t[i].set(values[i]);
        StatusCode st = -99;
        CFG_WRITE_RECORD(static_cast<std::int32_t>(t.size()), std::span<const FixedText<80>>(t), st);
        ASSERT_EQ(st, 0);
    }
    // Four tables of `side` x `side` entries: entry (t, r, k) = value(t, r, k).
    template <typename F>
    static void tables(int side, F value) {
        // Four tables of 4-byte floats take 16 bytes an entry, rounded up to whole records; what
        // is left of the last one stays zero. Side 56 gives 3136 entries, 50176 bytes, 13 records.
        const std::size_t entries = static_cast<std::size_t>(side) * side;
        const std::size_t records = (16 * entries + kRecord - 1) / kRecord;
        std::vector<char> raw(records * kRecord, 0);
        for (int t = 0; t < 4; ++t)
            for (int r = 0; r < side; ++r)
                for (int k = 0; k < side; ++k) {
                    const float v = value(t, r, k);
                    std::memcpy(&raw[4 * (static_cast<std::size_t>(t) * entries +
                                          static_cast<std::size_t>(r * side + k))],
                                &v, 4);
                }
        StatusCode st = -99;
        CFG_WRITE_BLOCKS(raw, static_cast<std::int32_t>(records), st);
        ASSERT_EQ(st, 0);
    }
    static float identity(int t, int r, int k, float size = 512.0F) {
        // The grid starts at -20 with step 10 for a frame of 512, and both scale with the size.
        // Even tables (x) grow with the column, odd ones (y) with the row: column 3 of table 2
        // holds 10.
        const float s = size / 512.0F;
        return -20.0F * s + 10.0F * s * static_cast<float>(t % 2 == 0 ? k : r);
    }
    // A built correction to compare against after a refused record.
    static void install_earlier() {
        SPA_SET_TABLE_SIZE(512);
        // The identity grid for 512 holds multiples of 10, so a 7 still in the tables shows that a
        // refused record did not replace them.
        std::vector<float> t(kSpaTableLength, 7.0F);
        std::int32_t n2 = 0;
        StatusCode st = -99;
        puttables(kSpaTableLength, n2, t, t, t, t, st);
        ASSERT_EQ(st, 0);
        spatial_correction().name.set("earlier._ix");
    }
    void expect_earlier() const {
        EXPECT_TRUE(spa_tables().built);
        EXPECT_EQ(SPA_TABLE_SIZE(), 512);
        EXPECT_EQ(spa_tables().forward_x[100], 7.0F);
        EXPECT_EQ(spatial_correction().name.str(), "earlier._ix");
    }

    int waits = 0;
    std::vector<std::string> console;
};

TEST(SpatialNumberText, SevenSignificantDigits) {
    // Seven digits are kept whatever the size, so the decimals shrink as the value grows. 0.1 is
    // still written plainly, while 0.05, 1.0e7 and zero take an exponent.
    const struct {
        float v;
        const char* text;
    } cases[] = {{6.0F, "6.000000"},       {3136.0F, "3136.000"},     {512.0F, "512.0000"},
                 {12.0F, "12.00000"},      {0.1F, "0.1000000"},       {-256.0F, "-256.0000"},
                 {0.05F, "5.000000E-02"},  {1.0e7F, "1.000000E+07"},  {0.0F, "0.000000E+00"}};
    for (const auto& c : cases) EXPECT_EQ(spatial_number_text(c.v), c.text) << c.v;
}

TEST_F(SpatialConfigTest, ALinearConfigurationStoresIdentityGridsThatReadBackBuilt) {
    system_config().frame_size = 1024;
    EXPECT_EQ(SPATIAL_LINEAR(1), 0);
    EXPECT_FALSE(spa_tables().built);
    open("NEW");
    ASSERT_EQ(SPATIAL_SAVE_CONFIG(), 0);
    close();
    const std::string b = dir.read("spatial._sc");
    ASSERT_EQ(b.size(), 14 * kRecord);
    EXPECT_EQ(record_text(b, 0, 1), "LINEAR");
    EXPECT_EQ(record_text(b, 0, 2), "6.000000");
    EXPECT_EQ(record_text(b, 0, 3), "512.0000");
    EXPECT_EQ(record_text(b, 0, 6), "3136.000");
    EXPECT_EQ(record_text(b, 0, 8), "1024.000");
    EXPECT_EQ(record_text(b, 0, 9), "QUELTAR");
    // Four bytes into the second record is row 0, column 1 of the first table: -40 + 20.
    EXPECT_EQ(float_at(b, kRecord + 4), -20.0F);  // identity for 1024: origin -40, step 20

    spa_tables_reset();
    spatial_correction_reset();
    open("OLD");
    ASSERT_EQ(SPATIAL_LOAD_CONFIG(), 0);
    close();
    EXPECT_TRUE(spa_tables().built);
    EXPECT_EQ(SPA_TABLE_SIZE(), 1024);
    EXPECT_EQ(spatial_correction().name.str(), "LINEAR");
    EXPECT_EQ(spatial_correction().frame_size, 1024);
    EXPECT_EQ(spa_tables().forward_y[56], -20.0F);
    float x = 0, y = 0;
    StatusCode st = -1;
    SPA_FORWARD_POINT(300.25F, 700.5F, x, y, st);
    EXPECT_NEAR(x, 300.25F, 1e-3F);
    EXPECT_NEAR(y, 700.5F, 1e-3F);
}

TEST_F(SpatialConfigTest, EightTextsAnd3969EntriesAreCutTo56By56) {
    open("NEW");
    // The ninth text, the detector, is absent and the version is 5.0; after the load they read
    // "QUELTAR" and 6.0. The count 3969 is 63 x 63.
    texts({"brass._ix", "5.0", "500", "510", "10", "3969", "flood", "512"});
    // The value depends on table, row and column, so entries copied straight through in file order
    // would show. Row 3, column 5 holds 1.7 and sits at 194 in the file but at 173 in the cut
    // table; the file's own entry 173 holds 5.5.
    tables(63, [](int t, int r, int k) { return static_cast<float>(t * 1000 + r * 4 + k) * 0.1F; });
    close();
    open("OLD");
    ASSERT_EQ(SPATIAL_LOAD_CONFIG(), 0);
    close();
    EXPECT_TRUE(spa_tables().built);
    EXPECT_EQ(spatial_correction().detector.str(), "QUELTAR");
    EXPECT_EQ(spatial_correction().version, 6.0F);
    EXPECT_EQ(spatial_correction().beam_x, 500.0F);
    EXPECT_EQ(spatial_correction().flood_name.str(), "flood");
    // Entry (r, k) of the 56 x 56 table is entry (r, k) of the 63 x 63 one.
    EXPECT_FLOAT_EQ(spa_tables().inverse_x[3 * 56 + 5], static_cast<float>(3 * 4 + 5) * 0.1F);
    EXPECT_FLOAT_EQ(spa_tables().forward_y[55 * 56 + 55],
                    static_cast<float>(3000 + 55 * 4 + 55) * 0.1F);
}

TEST_F(SpatialConfigTest, ValuesOutOfRangeAreRefusedAndTheEarlierCorrectionStays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // One past twice the frame size, one below minus the frame size, and a NaN, for which
        // every "less than" or "greater than" a bound is false, so it has to be caught in another
        // way.
        float bad;
        const char* shown;
    } cases[] = {{2.0F * 512.0F + 1.0F, "1025"}, {-513.0F, "-513"}, {nan, "nan"}};
    for (const auto& c : cases) {
        install_earlier();
        console.clear();
        waits = 0;
        open("NEW");
        texts({"new._ix", "6.0", "256", "256", "12", "3136", "LINEAR", "512", "QUELTAR"});
        // The bad entry has index 2 * 3136 + 3 = 6275; the warning counts from 1 and shows 6276.
        tables(56, [&](int t, int r, int k) { return t == 2 && r == 0 && k == 3 ? c.bad : identity(t, r, k); });
        close();
        open("OLD");
        // A damaged value is not an error to the caller: the load returns 0, prints one warning,
        // waits once for a key and leaves the earlier tables and name in force.
        EXPECT_EQ(SPATIAL_LOAD_CONFIG(), 0);
        close();
        expect_earlier();
        EXPECT_EQ(waits, 1);
        ASSERT_EQ(console.size(), 1U);
        EXPECT_EQ(console[0], std::string("WARNING: Corrupted spatial table:  6276 ") + c.shown);
    }
}

TEST_F(SpatialConfigTest, RefusedVersionsOrCountsPassOverTheirRunAndTheNextRecordReads) {
    const struct {
        std::vector<std::string> record;
        // At 16 bytes an entry in whole records, 3136 entries need 13 and 3000 need 12. For the
        // count 5000 no run is written, so the loader must pass over nothing there.
        int records;  // the raw run its writer put after it
    } cases[] = {
        {{"x", "7.0", "256", "256", "12", "3136", "", "512", "QUELTAR"}, 13},
        {{"x", "6.0", "256", "256", "12", "3000", "", "512", "QUELTAR"}, 12},
        {{"x", "6.0", "256", "256", "12", "3136", "", "9e12", "QUELTAR"}, 13},
        {{"x", "6.0", "256", "256", "12", "5000", "", "512", "QUELTAR"}, 0},
    };
    for (const auto& c : cases) {
        install_earlier();
        open("NEW");
        texts(c.record);
        if (c.records > 0) {
            std::vector<char> raw(static_cast<std::size_t>(c.records) * kRecord, 0);
            StatusCode st = -99;
            CFG_WRITE_BLOCKS(raw, c.records, st);
            ASSERT_EQ(st, 0);
        }
        texts({"after._ix"});
        close();
        open("OLD");
        EXPECT_EQ(SPATIAL_LOAD_CONFIG(), kCfgParamMismatch) << c.record[1];
        // This load finds its text only if the refused one stopped exactly at the end of its run.
        // A record short, it would meet table bytes; a record further, it would miss the text.
        EXPECT_EQ(SPATIAL_LOAD_LOAD_DEFAULTS(), 0) << c.record[5];
        close();
        expect_earlier();
        EXPECT_EQ(spatial_params().load.values[0].str(), "after._ix");
    }
}

TEST_F(SpatialConfigTest, UnwarpDefaultsOfFiveAndOfTheOlderSeven) {
    open("NEW");
    texts({"in_0_000", "3", "out_0_000", "N", "32"});
    // In the older layout the fourth text is not the one that ends in values[3]; the seventh is,
    // hence "Y" here and "N" in the check.
    texts({"a", "2", "b", "Y", "16", "Y", "N"});
    close();
    open("OLD");
    ASSERT_EQ(SPATIAL_UNWARP_LOAD_DEFAULTS(), 0);
    const auto& t = spatial_params().unwarp;
    EXPECT_EQ(t.values[0].str(), "in_0_000");
    EXPECT_EQ(t.values[3].str(), "N");
    EXPECT_EQ(t.numbers[4], 32.0F);
    t.values[5].str();
    // Set to "Y" so that the "N" expected below must come from the second load and cannot be left
    // from before.
    spatial_params().unwarp.values[5].set("Y");
    ASSERT_EQ(SPATIAL_UNWARP_LOAD_DEFAULTS(), 0);
    close();
    EXPECT_EQ(t.values[0].str(), "a");
    EXPECT_EQ(t.values[3].str(), "N");  // the seventh text
    EXPECT_EQ(t.numbers[3], 0.0F);
    EXPECT_EQ(t.values[5].str(), "N");
    EXPECT_EQ(t.numbers[5], 0.0F);
}

TEST_F(SpatialConfigTest, NewDefaultsOfEightAndProcessDefaultsOfThreeOrTwo) {
    open("NEW");
    texts({"30:00", "300000", "63", "N", "plate", "Y", "4.0", "Y"});
    texts({"kvb", "4.0", "25"});
    texts({"old", "6.0"});
    texts({"30:00", "300000", "63", "N", "plate", "Y", "4.0"});  // seven: refused
    close();
    open("OLD");
    ASSERT_EQ(SPATIAL_NEW_LOAD_DEFAULTS(), 0);
    const auto& make = spatial_params().make;
    EXPECT_EQ(make.values[4].str(), "plate");
    EXPECT_EQ(make.values[7].str(), "Y");
    // "30:00" is read as minutes and seconds: 30 * 60 = 1800.
    EXPECT_EQ(make.numbers[0], 1800.0F);
    const auto& process = spatial_params().process;
    ASSERT_EQ(SPATIAL_PROCESS_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(process.values[0].str(), "kvb");
    EXPECT_EQ(process.numbers[2], 25.0F);
    ASSERT_EQ(SPATIAL_PROCESS_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(process.values[0].str(), "old");
    EXPECT_EQ(process.numbers[1], 6.0F);
    EXPECT_EQ(process.values[2].str(), "25");  // the third kept
    EXPECT_NE(SPATIAL_NEW_LOAD_DEFAULTS(), 0);
    close();
    EXPECT_EQ(make.values[4].str(), "plate");  // a refused record changes nothing

    // What is saved reads back.
    open("NEW");
    ASSERT_EQ(SPATIAL_NEW_SAVE_DEFAULTS(), 0);
    ASSERT_EQ(SPATIAL_PROCESS_SAVE_DEFAULTS(), 0);
    close();
    // Without this reset the values still in memory would pass the checks even if nothing was read
    // back.
    spatial_cmd_reset();
    open("OLD");
    ASSERT_EQ(SPATIAL_NEW_LOAD_DEFAULTS(), 0);
    ASSERT_EQ(SPATIAL_PROCESS_LOAD_DEFAULTS(), 0);
    close();
    // make and process were bound before the reset and are read again here, so the reset has to
    // refill the same objects and not put new ones in their place.
    EXPECT_EQ(make.values[6].str(), "4.0");
    EXPECT_EQ(process.values[0].str(), "old");
}

}  // namespace
}  // namespace drav::testing
