// The detector-name table: goniometer types, detector codes, names and
// fiducial plates.
#include "frames/detector_names.h"

#include <gtest/gtest.h>

#include <string>

namespace drav {
namespace {

// Checks the lookups that take a goniometer type to its DETTYPE text, pixel scale and linear name,
// and a detector code to its name and fiducial plate. The tests run tables of cases through them
// and turn the results back into codes, since texts and names are read by separate functions that
// need not agree: "ZOLT" reads as 8 when it is a DETTYPE text and as 9 when it is a name. Types -1
// and 5 show what an unlisted number gets, a Multiwire row.
TEST(DetectorNames, RowsOfTheGoniometerTypes) {
    const struct {
        std::int32_t type;
        const char* dettype;
        float pixpercm, cmtogrid;
        const char* linear_name;
        std::int32_t code_read_back;  // the code the DETTYPE text reads as
    } cases[] = {
        {0, "NONE", 10.0F, 0.0F, "QUELTAR", 8},
        {1, "Multiwire", 47.5F, 2.0F, "QUELTAR", 1},
        {2, "KVB", 1024.0F / 27.0F, 5.592F, "KVB", 2},
        {8, "Multiwire", 47.5F, 2.0F, "CCD", 1},
        {9, "ZOLT", 40.0F, 1.5F, "ZOLT", 8},
        {-1, "Multiwire", 47.5F, 2.0F, "QUELTAR", 1},
        {5, "Multiwire", 47.5F, 2.0F, "QUELTAR", 1},
    };
    for (const auto& c : cases) {
        const DetectorTypeRow& row = detector_type_row(c.type);
        EXPECT_EQ(row.dettype, c.dettype) << c.type;
        EXPECT_FLOAT_EQ(row.scale.pixpercm, c.pixpercm) << c.type;
        EXPECT_FLOAT_EQ(row.scale.cmtogrid, c.cmtogrid) << c.type;
        EXPECT_FLOAT_EQ(fra_scale_of_detector(c.type).pixpercm, c.pixpercm) << c.type;
        EXPECT_EQ(row.linear_name, c.linear_name) << c.type;
        EXPECT_EQ(detector_code_of_dettype(row.dettype), c.code_read_back) << c.type;
    }
}

TEST(DetectorNames, NamesOfCodesReadBackAsTheirCodes) {
    const struct {
        std::int32_t code;
        const char* name;
    } cases[] = {{1, "QUELTAR"}, {2, "KVB"}, {8, "CCD"}, {9, "ZOLT"}, {-1, "UNKNOWN"}, {3, "UNKNOWN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(detector_name_of_code(c.code), c.name) << c.code;
        // Only the four named codes survive the round trip; 3 becomes "UNKNOWN", which reads back
        // as -1, not as 3.
        const std::int32_t back = c.code == 1 || c.code == 2 || c.code == 8 || c.code == 9 ? c.code : -1;
        EXPECT_EQ(detector_code_of_name(detector_name_of_code(c.code)), back) << c.code;
    }
    // Every code the DETTYPE texts give has a name that reads as the same
    // code, so a correction named from its fiducial frame matches that
    // detector's frames.
    for (const char* dettype : {"Multiwire", "KVB", "ZOLT", "NONE", "CCD-PXL", "CCD-LDI"}) {
        const std::int32_t code = detector_code_of_dettype(dettype);
        EXPECT_EQ(detector_code_of_name(detector_name_of_code(code)), code) << dettype;
    }
}

TEST(DetectorNames, PlatePitchInPixelsOfA512Frame) {
    // This scale differs from those of the other detectors, so a plate that wrongly used it, or
    // wrongly ignored it, would give a different spacing.
    const FraPixelScale frame{56.02F, 0.8F};
    const struct {
        std::int32_t code;
        float spacing_at_12cm;
    } cases[] = {
        {1, (2.0F / 12.0F + 1.0F) * 0.508F * 47.5F},
        {2, (5.592F / 12.0F + 1.0F) * 0.425F * 37.925926F},
        {8, (0.8F / 12.0F + 1.0F) * 0.254F * 56.02F},  // the frame's own scale
        {9, (1.5F / 12.0F + 1.0F) * 0.254F * 40.0F},
    };
    // For code 1 at 12 cm the spacing is (2 / 12 + 1) * 0.508 * 47.5, about 28.15 pixels.
    for (const auto& c : cases) {
        const auto plate = detector_plate(c.code);
        ASSERT_TRUE(plate.has_value()) << c.code;
        EXPECT_FLOAT_EQ(detector_plate_spacing(*plate, 12.0F, frame), c.spacing_at_12cm) << c.code;
    }
    // Dereferenced unchecked because the loop's ASSERT has already ended the test if code 8 has no
    // plate.
    EXPECT_TRUE(detector_plate(8)->frame_scale);
    EXPECT_FALSE(detector_plate(-1).has_value());
    EXPECT_FALSE(detector_plate(0).has_value());
}

}  // namespace
}  // namespace drav
