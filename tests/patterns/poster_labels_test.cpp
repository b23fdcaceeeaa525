// POSTER labels of frame spots: the geometry of the pointed spot, its count
// read in the width the frame in memory holds, hkl through the orientation
// matrix, the refusals, and the marker of a frame shown in a quadrant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "patterns/poster.h"
#include "shell/params.h"
#include "ui/test_host.h"

namespace drav {
namespace {

// Narrower than area 1, so that magnification 1 leaves a band without
// pixels.
constexpr std::int32_t kSide = 300;
constexpr double kDistance = 300.0 * (8.0 + 2.0) * 47.5 / 512.0;  // pixels
constexpr float kLambda = 1.5418F;

std::int32_t count_at(std::int32_t r, std::int32_t c) { return (7 * r + c) % 200; }

void put_reals(HeaderBuffer& h, TextIn key, std::vector<float> v) {
    StatusCode st = 0;
    HDR_PUT_NUM(h, key, std::span<const float>(v), st);
    ASSERT_EQ(st, 0) << key;
}

class PosterLabels : public test::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        poster_reset();
        param_dialog_hook_reset();
        cmd_services().status_line = [this](TextIn text) { messages.emplace_back(text_trim(text)); };
    }
    void TearDown() override {
        poster_reset();
        param_dialog_hook_reset();
        DisplayFixture::TearDown();
    }
    // A 300 x 300 frame, beam centre column 150, row 149 from the bottom
    // (150 from the top), swing 0, shown in quadrant q at magnification 1.
    void show(std::int32_t quadrant, std::vector<float> matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0}) {
        write_frame("f.mfrm", kSide, count_at, [&](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrType, "unwarped", 0, st);
            put_reals(h, kHdrCenter, {150.0F, 149.0F});
            put_reals(h, kHdrDistanc, {8.0F});
            put_reals(h, kHdrAngles, {360.0F, 0.0F, 0.0F, 0.0F});  // swing 0 once reduced
            put_reals(h, kHdrWavelen, {kLambda, 1.54F, 1.544F, 0.0F});
            put_reals(h, kHdrZoom, {0.0F, 0.0F, 1.0F});
            put_reals(h, kHdrLinear, {2.0F, 1.0F});
            put_reals(h, kHdrMatrix, matrix);
        });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("f.mfrm"), quadrant, 0, 200, 150, 150, 1), 0);
        slot = display_state().current_slot;
        ASSERT_EQ(display_slots().slot[static_cast<std::size_t>(slot - 1)].magnification, 1.0F);
        StatusCode st = 0;
        WIN_AREA_RECT(slot, sx, sy, sw, sh, st);
        WIN_AREA_RECT(kWinImage, ix, iy, iw, ih, st);
    }
    // Pixels of the slot's area showing frame column x, row y (from the top).
    std::pair<std::int32_t, std::int32_t> screen_of(double x, double y) const {
        const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
        return {static_cast<std::int32_t>(std::lround(x - s.origin_column)),
                static_cast<std::int32_t>(std::lround(y - s.origin_row))};
    }
    // Point at frame pixel (x, y) and select; the label.
    std::string label(std::int32_t option, double x, double y, StatusCode expected = 0) {
        const auto [px, py] = screen_of(x, y);
        // The click after the pause that follows a move (which drops the
        // events queued during it).
        host.host.mouse_move(sx + px, sy + py, 0, 10);
        host.host.click(kButtonLeft, sx + px, sy + py, 300);
        PosterPoint cursor;
        FixedText<80> out;
        EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, option, kLabelFrame, frame_image_bytes(), out.span()),
                  expected);
        if (expected == 0) {
            EXPECT_EQ(cursor.x, sx + px - ix);
            EXPECT_EQ(cursor.y, sy + py - iy);
        }
        return out.str();
    }
    static double number(const std::string& s) { return std::stod(s); }

    ScopedTestHost host;
    std::int32_t slot = 0, sx = 0, sy = 0, sw = 0, sh = 0, ix = 0, iy = 0, iw = 0, ih = 0;
    std::vector<std::string> messages;
};

TEST_F(PosterLabels, TwoThetaAndDAroundTheBeamCentre) {
    show(0);
    EXPECT_EQ(label(2, 150, 150), "0.000");
    EXPECT_EQ(label(3, 150, 150), "9999.900");
    EXPECT_NE(messages.end(),
              std::find(messages.begin(), messages.end(),
                        std::string(kPosterLabelMessage) + "9999.900"));
    const double expected = std::atan(50.0 / kDistance) * 180.0 / M_PI;
    struct Case {
        const char* where;
        double x, y;
    };
    for (const Case& c : std::vector<Case>{{"right", 200, 150}, {"above", 150, 100}, {"below", 150, 200}}) {
        SCOPED_TRACE(c.where);
        EXPECT_NEAR(number(label(2, c.x, c.y)), expected, 0.01);
        EXPECT_NEAR(number(label(1, c.x, c.y)), expected / 2.0, 0.01);
        const double d = kLambda / (2.0 * std::sin(expected * M_PI / 360.0));
        EXPECT_NEAR(number(label(3, c.x, c.y)), d, 0.01);
    }
}

TEST_F(PosterLabels, CountsReadInThePixelWidthOfTheFrameInMemory) {
    show(0);
    for (std::int32_t bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const std::span<std::byte> image = frame_image_bytes();
        std::fill(image.begin(), image.end(), std::byte{0});
        for (std::int32_t r = 0; r < kSide; ++r)
            for (std::int32_t c = 0; c < kSide; ++c) {
                const auto i = static_cast<std::size_t>(r * kSide + c) * bytes;
                const std::int32_t v = count_at(r, c) + (bytes > 1 ? 300 : 0);
                for (std::int32_t b = 0; b < bytes; ++b)
                    image[i + b] = static_cast<std::byte>((v >> (8 * b)) & 0xFF);
            }
        ASSERT_EQ(fra_put_int(FrameHeader, kHdrNpixelb, bytes), 0);
        ASSERT_EQ(fra_put_int(FrameHeader, kHdrNoverfl, 0), 0);
        put_reals(FrameHeader, kHdrLinear, {2.0F, 1.0F});
        const std::int32_t v = count_at(40, 30) + (bytes > 1 ? 300 : 0);
        EXPECT_EQ(label(4, 30, 40), std::to_string(2 * v + 1) + ".0");
    }
}

TEST_F(PosterLabels, ASpotOutsideTheFrameCountsZero) {
    show(0);
    const DisplaySlot& s = display_slots().slot[0];
    // The area is wider than the frame: one of its edges shows no pixel.
    const std::int32_t px = iw - 1;
    ASSERT_GT(s.origin_column + px, kSide - 1);
    host.host.mouse_move(sx + px, sy + 100, 0, 10);
    host.host.click(kButtonLeft, sx + px, sy + 100, 300);
    PosterPoint cursor;
    FixedText<80> out;
    ASSERT_EQ(POSTER_LABEL_ITEMS(cursor, 4, kLabelFrame, frame_image_bytes(), out.span()), 0);
    EXPECT_EQ(out.str(), "0.0");
}

TEST_F(PosterLabels, HklThroughTheOrientationMatrixAndRefusals) {
    // A matrix of 0.02 on the diagonal (stored by columns): hkl = 50 v.
    show(0, {0.02F, 0, 0, 0, 0.02F, 0, 0, 0, 0.02F});
    std::array<float, 3> v{};
    GEO_LAB_TO_VECTOR(60.0F, -30.0F, static_cast<float>(kDistance), std::array<float, 4>{},
                      kLambda, v);
    const std::string hkl = label(5, 210, 180);
    std::istringstream in(hkl);
    for (float component : v) {
        double got = 0.0;
        in >> got;
        EXPECT_NEAR(got, 50.0 * component, 0.051);
    }

    // Without an orientation matrix only hkl is refused, before pointing.
    show(0);
    PosterPoint cursor;
    FixedText<80> out;
    EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, 5, kLabelFrame, frame_image_bytes(), out.span()), 1040);
    EXPECT_EQ(label(2, 150, 150), "0.000");
    // Without a current display slot: 1030.
    display_state().current_slot = 0;
    EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, 2, kLabelFrame, frame_image_bytes(), out.span()), 1030);
}

TEST_F(PosterLabels, MarkerOfAFrameInAQuadrantLandsOnThePointedPixel) {
    show(1);
    ASSERT_EQ(slot, 2);
    std::vector<std::string> titles;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        titles.emplace_back(text_trim(call.title));
        if (titles.size() == 1) {
            call.values[0].set("2");
            call.numbers[0] = 2;
            call.values[1].set("1");
            call.numbers[1] = 1;
            call.values[2].set("+");
        } else {
            EXPECT_EQ(call.values[0].str(), "0.000");  // the label offered for editing
        }
        return -2;
    };
    const auto [px, py] = screen_of(150, 150);
    host.host.mouse_move(sx + px, sy + py, 0, 10);
    host.host.click(kButtonLeft, sx + px, sy + py, 300);
    host.host.click(kButtonRight, sx + px, sy + py, 400);  // no text placed
    PosterAnnotations& list = poster_annotations();
    poster_start(list);
    std::array<std::int32_t, 2> size{2, 1};
    PosterPoint cursor;
    ASSERT_EQ(POSTER_LABELS(list, size, cursor), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"Options for Poster Label",
                                                "Options for Poster Edit Label"}));
    // Area-1 pixels of the pointed spot.
    const std::int32_t x = sx + px - ix, y = sy + py - iy;
    EXPECT_EQ(cursor.x, x);
    EXPECT_EQ(cursor.y, y);
    std::int32_t w = 0, h = 0, s = 0;
    V_SET_TEXT_SIZE(1, 1, 0);
    V_TEXT_EXTENT("+", w, h, s);
    ASSERT_EQ(list.count, 7);
    EXPECT_EQ(list.lines[4].str(), "!@!c1,1");
    EXPECT_EQ(list.lines[5].str(),
              poster_text_line(PosterArea{}, x - (w + 1) / 2, y + (h + s) / 2, "+"));
    EXPECT_EQ(list.lines[6].str(), "!@!c2,1");
    // The marker's ink is around the pointed pixel.
    const Framebuffer& fb = display_device().surface;
    bool ink = false;
    for (std::int32_t dy = -h; dy <= h && !ink; ++dy)
        for (std::int32_t dx = -w; dx <= w && !ink; ++dx)
            ink = (v_colour_index(fb.at(ix + x + dx, iy + y + dy)) & V_OVERLAY_MASK()) != 0;
    EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace drav
