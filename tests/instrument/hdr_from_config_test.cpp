// The default header of a new frame.
#include "instrument/hdr_from_config.h"

#include <gtest/gtest.h>

#include <string>

#include "frames/frame_test_util.h"
#include "instrument/temperature_settings.h"
#include "settings/correction_state.h"
#include "settings/project_info.h"
#include "settings/system_config.h"
#include "sim/sim_instrument.h"

namespace drav {
namespace {

// Builds frame headers from the program's shared settings and reads the fields back to check where
// each value came from. A case changes the configuration, corrections, project, temperature or
// simulated detector state, then calls build(), which hands a fresh buffer to
// HDR_INIT_FROM_CONFIG; text() and reals() fetch fields by key, and hdr_line gives the raw line
// where layout matters. Settings must be in place before build(), because a header already
// returned does not follow later changes. The settings are shared by the whole process, so the
// fixture resets them on both sides of a case.
class NewHeaderTest : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        reset();
    }
    void TearDown() override { reset(); }
    static void reset() {
        system_config_reset();
        correction_state_reset();
        temperature_settings_reset();
        project_info_reset();
        sim_instrument_reset();
    }

    // The buffer starts full of '#' and the status at -1, so an initialiser that relies on a blank
    // buffer, or returns without setting its status, shows up here instead of passing by luck.
    HeaderBuffer build(std::string_view title = "New Frame") {
        HeaderBuffer h;
        h.fill('#');
        StatusCode st = -1;
        HDR_INIT_FROM_CONFIG(-1, h, title, st);
        EXPECT_EQ(st, 0);
        return h;
    }
    // `line` picks the occurrence of a key that has several lines, as the title does, counting
    // from 0. Padding is trimmed before the comparison, so cases compare the bare value.
    static std::string text(const HeaderBuffer& h, TextIn key, int line = 0) {
        std::array<char, 80> t{};
        StatusCode st = 0;
        HDR_GET_TEXT(h, key, t, line, st);
        EXPECT_EQ(st, 0);
        return std::string(text_trim(std::string_view(t.data(), t.size())));
    }
    // N is the number of values asked for under the key, so it must suit the field. The -99 fill
    // makes an element that was never written differ from a genuine 0, which several fields hold.
    template <std::size_t N>
    static std::array<float, N> reals(const HeaderBuffer& h, TextIn key) {
        std::array<float, N> v{};
        v.fill(-99.0F);
        StatusCode st = 0;
        HDR_GET_NUM(h, key, std::span<float>(v), st);
        EXPECT_EQ(st, 0);
        return v;
    }
};

TEST_F(NewHeaderTest, BuiltInConfiguration) {
    const HeaderBuffer h = build();
    EXPECT_EQ(reals<2>(h, kHdrCenter), (std::array<float, 2>{512.0F, 512.0F}));
    EXPECT_EQ(test::hdr_int(h, kHdrNrows), 1024);
    EXPECT_EQ(test::hdr_int(h, kHdrNcols), 1024);
    EXPECT_EQ(test::hdr_int(h, kHdrLowtemp), 0);
    // The search starts at index 8, past the key at the head of the line, so only a TEMP: appended
    // among the values can match.
    EXPECT_EQ(test::hdr_line(h, 52).find("TEMP:", 8), std::string::npos);
    EXPECT_EQ(text(h, kHdrCorrect), "LINEAR");
    EXPECT_EQ(text(h, kHdrWarpfil), "LINEAR");
    EXPECT_EQ(text(h, kHdrUser), "UNKNOWN");
    EXPECT_EQ(text(h, kHdrSite), "UNKNOWN");
    EXPECT_EQ(text(h, kHdrTarget), "CU");
    EXPECT_EQ(text(h, kHdrFilter), "Parallel,graphite");
    EXPECT_EQ(reals<1>(h, kHdrSourcek)[0], 40.0F);
    EXPECT_EQ(reals<1>(h, kHdrSourcem)[0], 20.0F);
    EXPECT_EQ(reals<1>(h, kHdrDistanc)[0], 12.0F);
    EXPECT_EQ(text(h, kHdrTitle, 0), "New Frame");
    EXPECT_EQ(text(h, kHdrFilenam), "UNKNOWN");
    EXPECT_EQ(text(h, kHdrProgram), "DRAV for WNT V4.1.16");
    EXPECT_EQ(reals<5>(h, kHdrCcdparm), (std::array<float, 5>{0, 0, 0, 17, 0}));
    std::array<std::int32_t, 8> oct{};
    StatusCode st = 0;
    HDR_GET_NUM(h, kHdrOctmask, std::span<std::int32_t>(oct), st);
    // Compared with the live octagon rather than literals: the case requires the header to agree
    // with the active limits, whatever their defaults are.
    EXPECT_EQ(oct, active_octagon().limits);
}

TEST_F(NewHeaderTest, ValuesComeFromTheSources) {
    // A CCD: the flood correction's window below does not move its centre.
    sim_instrument().controller_detector_type = 9;
    SystemConfig& c = system_config();
    c.frame_size = 512;
    c.beam_x = 250.0F;
    c.beam_y = 240.0F;
    c.wavelength = 1.5F;
    c.alpha1 = 1.4F;
    c.alpha2 = 1.45F;
    c.beta = 1.3F;
    c.colour_table.set("rainbow.lut");
    FloodCorrection& f = flood_correction();
    f.name.set("FLOOD_0512");
    f.x_offset = 3;
    f.y_offset = 4;
    f.magnification = 2;
    spatial_correction().name.set("SPAT_0512");
    active_octagon().limits = {1, 2, 3, 4, 5, 6, 7, 8};
    ProjectInfo& p = project_info();
    p.crystal_name.set("ylid");
    p.title.set("Test crystal");
    p.chemical_formula.set("C11 H10 O2 S");
    p.morphology.set("prism");
    p.colour.set("colourless");
    p.density_method.set("not measured");

    const HeaderBuffer h = build("Flood-field data");
    EXPECT_EQ(test::hdr_int(h, kHdrNrows), 512);  // kept from the catalogue
    // X is taken over as configured, while Y is counted from the last row: 512 - 1 - 240 = 271.
    EXPECT_EQ(reals<2>(h, kHdrCenter), (std::array<float, 2>{250.0F, 271.0F}));
    EXPECT_EQ(reals<4>(h, kHdrWavelen), (std::array<float, 4>{1.5F, 1.4F, 1.45F, 1.3F}));
    EXPECT_EQ(reals<3>(h, kHdrZoom), (std::array<float, 3>{3.0F, 4.0F, 2.0F}));
    EXPECT_EQ(text(h, kHdrCorrect), "FLOOD_0512");
    EXPECT_EQ(text(h, kHdrWarpfil), "SPAT_0512");
    EXPECT_EQ(text(h, kHdrLut), "rainbow.lut");
    std::array<std::int32_t, 8> oct{};
    StatusCode st = 0;
    HDR_GET_NUM(h, kHdrOctmask, std::span<std::int32_t>(oct), st);
    EXPECT_EQ(oct, (std::array<std::int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(text(h, kHdrSample), "ylid");
    EXPECT_EQ(text(h, kHdrTitle, 0), "Flood-field data");
    EXPECT_EQ(text(h, kHdrTitle, 1), "Test crystal");
    EXPECT_EQ(text(h, kHdrChem), "C11 H10 O2 S");
    EXPECT_EQ(text(h, kHdrMorph), "prism");
    EXPECT_EQ(text(h, kHdrCcolor), "colourless");
    EXPECT_EQ(text(h, kHdrDnsmet), "not measured");
}

TEST_F(NewHeaderTest, LowTemperatureFlagAndSetPoint) {
    // The flag and the set point act independently. Either case of "y" gives 1 and the other
    // letters tried give 0, while the temperatures are appended for a set point of 100 but not for
    // 0 or -1, even when the flag is on.
    const struct {
        const char* flag;
        float set_point;
        std::int32_t lowtemp;
        bool temp;
    } cases[] = {
        {"y", -1.0F, 1, false}, {"Y", 0.0F, 1, false}, {"N", 100.0F, 0, true},
        {"x", 100.0F, 0, true},
    };
    for (const auto& c : cases) {
        system_config().low_temperature.set(c.flag);
        temperature_settings() = {c.set_point, 5.0F, 10.0F};
        const HeaderBuffer h = build();
        const std::string line = test::hdr_line(h, 52);
        // The integer in columns 9-18, then the appended values.
        EXPECT_EQ(line.substr(8, 10), "         " + std::to_string(c.lowtemp)) << c.flag;
        EXPECT_EQ(line.find("TEMP:", 8) != std::string::npos, c.temp) << line;
        // Read only when the values are expected, since reals() itself fails the case on a
        // non-zero status.
        if (c.temp) {
            EXPECT_EQ(reals<3>(h, kHdrLowtempTemp), (std::array<float, 3>{100.0F, 5.0F, 10.0F}));
        }
    }
}

TEST_F(NewHeaderTest, DetectorTypeLine) {
    const struct {
        std::int32_t type;
        const char* name;
        float cmtogrid;
        float pixpercm;
    } cases[] = {
        {0, "NONE", 0.0F, 10.0F},
        {2, "KVB", 5.592F, 1024.0F / 27.0F},  // the scale the frame is collected with
        {9, "ZOLT", 1.5F, 40.0F},
        {5, "Multiwire", 2.0F, 47.5F},
        {1, "Multiwire", 2.0F, 47.5F},
    };
    for (const auto& c : cases) {
        sim_instrument().controller_detector_type = c.type;
        const HeaderBuffer h = build();
        const std::string line = test::hdr_line(h, 78);
        // rfind with position 0 can match only at the start of the line, so this is a prefix test:
        // the type name must be followed directly by CMTOGRID.
        EXPECT_EQ(line.rfind(std::string("DETTYPE:") + c.name + " CMTOGRID:", 0), 0u) << line;
        // Exactly one value of each, CMTOGRID first.
        const auto cm = line.find("CMTOGRID:");
        const auto px = line.find("PIXPERCM:");
        EXPECT_LT(cm, px) << line;
        EXPECT_EQ(line.find("CMTOGRID:", cm + 1), std::string::npos) << line;
        EXPECT_EQ(line.find("PIXPERCM:", px + 1), std::string::npos) << line;
        EXPECT_FLOAT_EQ(reals<1>(h, kHdrDettypeCmtogrid)[0], c.cmtogrid) << c.type;
        EXPECT_FLOAT_EQ(reals<1>(h, kHdrDettypePixpercm)[0], c.pixpercm) << c.type;
    }
    sim_instrument().controller_detector_type = 9;
    const std::string zolt = test::hdr_line(build(), 78);
    // The numeric checks above would accept any spelling of the number; these pin the seven
    // decimals written in the text.
    EXPECT_NE(zolt.find("1.5000000 PIXPERCM:"), std::string::npos) << zolt;
    EXPECT_NE(zolt.find("40.0000000"), std::string::npos) << zolt;
}

// A multiwire table whose window is not the whole detector puts the
// detector into the frame at another scale: CENTER and PIXPERCM follow, so
// that a ring's 2-theta from the header is the same; other detectors and
// the whole window keep the configured values.
TEST_F(NewHeaderTest, WindowedMultiwireTableRescalesCentreAndPixelScale) {
    // Unmagnified, a pixel spans 16 channels, so row 511 is centred on channel 8184. With offset
    // 4000 at twice the scale, the Y window begins at 16383 - 4000 - 8192 = 4191, giving (8184 -
    // 4191) / 8 - 0.5 = 498.625. The X window begins at its offset, the Y window is measured from
    // the far end. PIXPERCM grows with the magnification: 47.5 * 2 = 95.
    const struct {
        std::int32_t type, x_offset, y_offset, mag;
        float centre_x, centre_y, pixpercm;  // CENTER y counts from the last row
    } cases[] = {
        {1, 0, 0, 1, 512.0F, 512.0F, 47.5F},
        // X channels 4000..12191, Y channels 4191..12382 at twice the scale:
        // column 512 (channels 8192..8207) to (8200 - 4000) / 8 - 0.5.
        {1, 4000, 4000, 2, 524.5F, 1023.0F - 498.625F, 95.0F},
        // Channels 6144..10239 both ways at four times the scale.
        {1, 6144, 6143, 4, 513.5F, 1023.0F - 509.5F, 190.0F},
        {9, 4000, 4000, 2, 512.0F, 512.0F, 40.0F},
    };
    SystemConfig& c = system_config();
    c.frame_size = 1024;
    c.beam_x = 512.0F;
    // Row 511 becomes CENTER y 1023 - 511 = 512, the value expected wherever no rescaling applies.
    c.beam_y = 511.0F;
    for (const auto& k : cases) {
        sim_instrument().controller_detector_type = k.type;
        FloodCorrection& f = flood_correction();
        f.x_offset = k.x_offset;
        f.y_offset = k.y_offset;
        f.magnification = k.mag;
        const HeaderBuffer h = build();
        const auto centre = reals<2>(h, kHdrCenter);
        EXPECT_NEAR(centre[0], k.centre_x, 1e-3) << k.mag;
        EXPECT_NEAR(centre[1], k.centre_y, 1e-3) << k.mag;
        EXPECT_FLOAT_EQ(reals<1>(h, kHdrDettypePixpercm)[0], k.pixpercm) << k.mag;
        // ZOOM records the window as set for each detector, including type 9, whose centre and
        // scale ignore it.
        EXPECT_EQ(reals<3>(h, kHdrZoom),
                  (std::array<float, 3>{static_cast<float>(k.x_offset),
                                        static_cast<float>(k.y_offset), static_cast<float>(k.mag)}));
    }
}

TEST_F(NewHeaderTest, CrystalSizeJoinsFourTexts) {
    // The separators are written even when all four texts are empty, so a reader can tell the
    // parts by position.
    EXPECT_EQ(text(build(), kHdrCsize), "|||");
    ProjectInfo& p = project_info();
    p.maximum_dimension.set("0.3");
    p.intermediate_dimension.set("0.2");
    p.minimum_dimension.set("0.1");
    p.measured_density.set("1.5");
    EXPECT_EQ(text(build(), kHdrCsize), "0.3|0.2|0.1|1.5");
    // An emptied middle part leaves two adjacent bars, and the later values keep their places.
    p.intermediate_dimension.set("");
    EXPECT_EQ(text(build(), kHdrCsize), "0.3||0.1|1.5");
}

TEST_F(NewHeaderTest, TheGivenHeaderIsTheOneFilled) {
    frame_header_reset();
    // A copy by value, so a write to the global header during build() would make the two differ.
    const HeaderBuffer before = FrameHeader;
    build();
    EXPECT_EQ(FrameHeader, before);
}

}  // namespace
}  // namespace drav
