// Calibration standard files read from small files, and the choice of the
// rings that fall on a frame.
#include "integration/calibrate_standard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav {
namespace {

struct Pair {
    float d, intensity;
};

// One file body and what reading it must give. For a refused file, pairs lists the lines before
// the bad one, since those are still counted and stored.
struct ReadCase {
    const char* what;
    std::string body;  // after the title line
    StatusCode status;
    std::vector<Pair> pairs;
    const char* words = "";  // what the refusal says of the file
};

// Gives a test its own directory and resets the iopen state on both sides of it, so nothing set by
// one test reaches the next.
class StandardFile : public ::testing::Test {
protected:
    void SetUp() override { iopen_reset(); }
    void TearDown() override { iopen_reset(); }
    // Reads a file of the test directory with room for kStandardMaxLines pairs. The count passed
    // in is overwritten, so a test of a smaller maximum has to call CALIBRATE_READ_STANDARD
    // itself.
    StatusCode read(const std::string& name, std::int32_t& count, std::vector<float>& d,
                    std::vector<float>& intensity) {
        // No case expects -1, so an entry that is counted but never stored fails the comparison.
        d.assign(kStandardMaxLines, -1.0F);
        intensity.assign(kStandardMaxLines, -1.0F);
        count = kStandardMaxLines;
        return CALIBRATE_READ_STANDARD(dir / name, " ", count, d, intensity);
    }
    testing::TempDir dir;
};

TEST_F(StandardFile, LinesAsTheReaderTakesThem) {
    // "3.5" fills columns 1 to 3 and the blanks 4 to 29, which leaves columns 30 to 32 for "123";
    // the "45" falls outside.
    const std::string cut_line = "3.5" + std::string(26, ' ') + "12345";  // 32 columns end in "123"
    const ReadCase cases[] = {
        {"blanks and commas", "3.5 62\n2.5,96\n2.0 ,  44\n  1.5   7\n", 0,
         {{3.5F, 62.0F}, {2.5F, 96.0F}, {2.0F, 44.0F}, {1.5F, 7.0F}}},
        {"whole numbers and exponents", "3 62\n2.5E0 9.6e1\n", 0, {{3.0F, 62.0F}, {2.5F, 96.0F}}},
        {"an empty field reads as 0", ",50\n3.5,,\n", 0, {{0.0F, 50.0F}, {3.5F, 0.0F}}},
        {"one number has intensity 0", "3.5\n", 0, {{3.5F, 0.0F}}},
        {"a blank line is the pair 0, 0", "\n3.5 10\n", 0, {{0.0F, 0.0F}, {3.5F, 10.0F}}},
        {"only 32 columns count", cut_line + "\n", 0, {{3.5F, 123.0F}}},
        {"a long field is read whole", "123456789012 5\n", 0, {{123456789012.0F, 5.0F}}},
        {"a value single precision cannot hold", "3.5 10\n1e99 5\n", 2064, {{3.5F, 10.0F}},
         "line 3: \"1e99\" is beyond the range of a real"},
        {"not a number", "3.5 abc\n", 2064, {}, "line 2: \"abc\" is not a number"},
        {"a word for the spacing", "3.5 10\n2.5 20\nx1,4\n", 2064, {{3.5F, 10.0F}, {2.5F, 20.0F}},
         "line 4: \"x1\" is not a number"},
        {"title only", "", 0, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("s.std", "A standard\n" + c.body);
        std::int32_t count = 0;
        std::vector<float> d, intensity;
        const StatusCode status = read("s.std", count, d, intensity);
        EXPECT_EQ(status, c.status);
        // The words are compared after a refusal only; a case that succeeds leaves them empty.
        if (status != 0) {
            EXPECT_EQ(err_status_words(status), c.words);
        }
        // Checked for refused files too. It has to stop the test on a mismatch, because the loop
        // below would otherwise compare entries that were not read.
        ASSERT_EQ(count, static_cast<std::int32_t>(c.pairs.size()));
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_FLOAT_EQ(d[i], c.pairs[i].d) << i;
            EXPECT_FLOAT_EQ(intensity[i], c.pairs[i].intensity) << i;
        }
    }
}

TEST_F(StandardFile, ThreeHundredLinesAtMostAndMissingFiles) {
    std::string body = "title\n";
    // One line more than the maximum. Line i has d = i, so d[299] = 300 shows that the first 300
    // were kept in file order, and the surplus line is no error.
    for (int i = 1; i <= 301; ++i) body += std::to_string(i) + " 50\n";
    dir.write("long.std", body);
    std::int32_t count = 0;
    std::vector<float> d, intensity;
    EXPECT_EQ(read("long.std", count, d, intensity), 0);
    EXPECT_EQ(count, 300);
    EXPECT_FLOAT_EQ(d[299], 300.0F);

    // The caller's maximum, and the default spec completing a bare name.
    count = 2;
    // count goes in as the maximum and comes back as the number read. The arrays still have their
    // full size from the read above, so it is count that stops the reading at 2.
    EXPECT_EQ(CALIBRATE_READ_STANDARD("long", dir.path() + "/*.std", count, d, intensity), 0);
    EXPECT_EQ(count, 2);

    // read() sets count to the maximum before the call, so the 0 below comes from the failed read.
    EXPECT_EQ(read("none.std", count, d, intensity), 2029);
    EXPECT_EQ(count, 0);
}

TEST(StandardNumber, TakesTheFirstFieldAndShiftsTheRest) {
    // rest is what stays in the line once the first field and its separator are gone. A refused
    // field is shifted out as well: "x1 2" leaves "2".
    struct Case {
        const char* line;
        StatusCode status;
        float value;
        const char* rest;
    };
    const Case cases[] = {
        {"  3.48 , 62", 0, 3.48F, "62"}, {"3.48,62", 0, 3.48F, "62"}, {"3.48   62 7", 0, 3.48F, "62 7"},
        {",62", 0, 0.0F, "62"},          {".", 0, 0.0F, ""},          {"x1 2", 2064, -7.0F, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh copy for each case, as the call changes the line in place.
        FixedText<32> line(c.line);
        // A refused field must leave the value alone, so -7 is what the "x1 2" case expects back.
        float value = -7.0F;
        EXPECT_EQ(CALIBRATE_PARSE_NUMBER(line.span(), value), c.status);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(std::string(text_trim(line.view())), c.rest);
    }
}

// ---- Ring selection ----------------------------------------------------------------

float two_theta(float lambda, float d) {
    // Bragg's law, sin(theta) = lambda / 2d. The ratio is held to 1 to stay within the domain of
    // asin: d = 0.5 gives 1.5418, held to 1, and so 180 degrees.
    return static_cast<float>(2.0 * std::asin(std::min(1.0, lambda / (2.0 * d))) * 180.0 / M_PI);
}

TEST(StandardRingsTest, IntensityRangeOrderCapAndTheOthers) {
    const float lambda = 1.5418F;
    struct Case {
        const char* what;
        std::vector<float> d, intensity;
        float min_intensity, lowest, highest, swing;
        std::vector<float> expected_d;  // d of the rings chosen, in order
        std::int32_t ellipses;
        std::vector<float> other_d;  // d of the other lines within the range, in order
        std::string more;            // what takes more rings
    };
    std::vector<float> many_d, many_i;
    // d runs from 4.0 down to 2.1 at equal intensity, so the cap of 15 alone divides the list: 4.0
    // to 2.6 are chosen, 2.5 to 2.1 become the others.
    for (int i = 0; i < 20; ++i) {
        many_d.push_back(4.0F - 0.1F * static_cast<float>(i));
        many_i.push_back(50.0F);
    }
    const std::vector<float> first15(many_d.begin(), many_d.begin() + 15);
    const std::vector<float> beyond15(many_d.begin() + 15, many_d.end());
    const std::string none = "no fainter line of the standard on the frame";
    // At this wavelength d = 3.48, 2.55, 1.6 and 1.0 lie at about 25.6, 35.2, 57.6 and 100.9
    // degrees. With the detector swung by 50, only 25.6 + 50 stays below 90, hence one ellipse
    // among three rings. The suggested /MININT is rounded down so that it still admits the line:
    // 4.9 becomes 4.
    const Case cases[] = {
        {"minimum intensity is inclusive", {3.48F, 2.55F, 2.38F}, {4.9F, 5.0F, 80.0F}, 5.0F, 0.0F,
         90.0F, 0.0F, {2.55F, 2.38F}, 2, {3.48F}, "/MININT=4 takes 3 rings"},
        {"outside the frame's range", {3.48F, 2.55F, 1.0F}, {50, 50, 50}, 0.0F, 30.0F, 60.0F, 0.0F,
         {2.55F}, 1, {}, none},
        {"d too small for the wavelength gives 180", {0.5F}, {50}, 0.0F, 0.0F, 180.0F, 0.0F,
         {0.5F}, 0, {}, none},
        {"d of 0 is never chosen", {0.0F, -1.0F, 3.48F}, {50, 50, 50}, 0.0F, 0.0F, 180.0F, 0.0F,
         {3.48F}, 1, {}, none},
        {"at most 15, the first in file order", many_d, many_i, 0.0F, 0.0F, 180.0F, 0.0F, first15,
         15, beyond15, none},
        {"swung detector: open conics", {3.48F, 1.6F, 1.0F}, {50, 50, 50}, 0.0F, 0.0F, 180.0F,
         -50.0F, {3.48F, 1.6F, 1.0F}, 1, {}, none},
        {"one line kept, the fainter below 1 %", {3.48F, 2.55F, 2.38F}, {100.0F, 0.67F, 0.5F}, 99.0F, 0.0F,
         90.0F, 0.0F, {3.48F}, 1, {2.55F, 2.38F}, "/MININT=0.67 takes 2 rings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StandardRings r = calibrate_select_rings(c.d, c.intensity, lambda, c.min_intensity,
                                                       c.lowest, c.highest, c.swing);
        ASSERT_EQ(r.count, static_cast<std::int32_t>(c.expected_d.size()));
        for (std::size_t i = 0; i < c.expected_d.size(); ++i)
            EXPECT_NEAR(r.two_theta[i], two_theta(lambda, c.expected_d[i]), 1e-4) << i;
        EXPECT_EQ(r.ellipses, c.ellipses);
        // Lines within the range that were passed over for their intensity or by the cap. Those
        // outside the range, or with d of 0 or less, appear in neither list.
        ASSERT_EQ(r.others, static_cast<std::int32_t>(c.other_d.size()));
        for (std::size_t i = 0; i < c.other_d.size(); ++i)
            EXPECT_NEAR(r.other_two_theta[i], two_theta(lambda, c.other_d[i]), 1e-4) << i;
        EXPECT_EQ(calibrate_more_rings(r, c.min_intensity), c.more);
    }
    // Behind a beam stop reaching 3.5 degrees only the lines beyond it count:
    // silver behenate's second order (43 %) lies behind it too, the third
    // (23 %) is the first that takes a ring.
    {
        // The four orders lie at about 1.5, 3.0, 4.5 and 6.1 degrees, so a stop at 3.5 hides two
        // of them and one at 7.0 hides them all.
        const std::vector<float> d{58.38F, 29.19F, 19.46F, 14.595F};
        const std::vector<float> intensity{100.0F, 43.51F, 23.01F, 12.48F};
        const StandardRings r = calibrate_select_rings(d, intensity, lambda, 50.0F, 0.0F, 90.0F, 0.0F);
        EXPECT_EQ(calibrate_more_rings(r, 50.0F), "/MININT=43 takes 2 rings");
        EXPECT_EQ(calibrate_more_rings(r, 50.0F, 3.5F), "/MININT=23 takes 1 ring beyond the stop");
        EXPECT_EQ(calibrate_more_rings(r, 50.0F, 7.0F), "no fainter line of the standard beyond the stop");
    }
    // The upper limit of the range is inclusive: a ring held to 180 is still chosen when highest
    // is 180.
    EXPECT_FLOAT_EQ(calibrate_select_rings(std::vector<float>{0.5F}, std::vector<float>{50.0F},
                                           lambda, 0.0F, 0.0F, 180.0F, 0.0F)
                        .two_theta[0],
                    180.0F);
}

}  // namespace
}  // namespace drav
