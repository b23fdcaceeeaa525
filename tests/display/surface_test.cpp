/*
 * Tests the SURFACE command from its arithmetic up to the drawn picture. The first groups call the
 * single steps directly: the polar mesh, the scaling of counts to height and colour, the lookup of
 * the pixel under a vertex, the edge ramps and the depth order. The fixture tests then display a
 * small frame, pass a command line through the reader, run the whole command and look at the
 * screen, the questions asked and the recorded script. These share process-wide display and
 * parameter state, so it is reset around each test, and a test that draws must show its frame
 * first.
 */
#include "display/surface_cmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_services.h"
#include "display/smooth_cmd.h"
#include "display/surface_scale.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"
#include "display/verb_fixture.h"

namespace drav {
namespace {

// The expected n is 360 / coarseness and h is half of that, so a coarseness of 5 gives 72 and 36.
// The radius is half the shorter side: 256 x 512 gives 128.
TEST(SurfaceMesh, RingsAndPolygons) {
    struct Case {
        std::int32_t rows, cols;
        float coarseness;
        std::int32_t n, h;
        float radius;
    };
    for (const Case& c : std::vector<Case>{{512, 512, 5.0F, 72, 36, 256.0F},
                                           {512, 512, 20.0F, 18, 9, 256.0F},
                                           {256, 512, 10.0F, 36, 18, 128.0F}}) {
        SurfaceMesh m;
        ASSERT_TRUE(surface_build_mesh(c.rows, c.cols, c.coarseness, m));
        EXPECT_EQ(m.n, c.n);
        EXPECT_EQ(m.h, c.h);
        EXPECT_EQ(m.radius, c.radius);
        EXPECT_EQ(m.rings, c.h) << c.coarseness;
        // The outermost ring is not counted in used: a coarseness of 5 gives (36 - 1) x 72 = 2520,
        // while rings still says 36.
        EXPECT_EQ(m.used, (c.h - 1) * c.n);
    }
    SurfaceMesh m;
    ASSERT_TRUE(surface_build_mesh(512, 512, 5.0F, m));
    EXPECT_EQ(m.used, 35 * 72);
    // The first ring's polygons start at the centre; polygon j runs old(j - 1),
    // old(j), new(j), new(j - 1) and back.
    const SurfacePolygon& p = m.polygons[1];
    // A polygon is five x, y, z points in a row. Points 0, 1 and 4 are the inner ones, point 4
    // repeating point 0 to close the outline, and in the first ring all three fall on the centre.
    for (int k : {0, 1, 4}) {
        EXPECT_EQ(p[3 * k], 0.0F);
        EXPECT_EQ(p[3 * k + 2], 0.0F);
    }
    const float step = 256.0F / 36.0F;
    EXPECT_NEAR(std::hypot(p[6], p[8]), step, 1e-3);
    EXPECT_NEAR(std::hypot(p[9], p[11]), step, 1e-3);
    // Outer rings: the last ring built has the radius h R / h.
    const SurfacePolygon& outer = m.polygons[static_cast<std::size_t>(35 * 72 + 5)];
    // Index 35 x 72 + 5 = 2525 lies past used, so the outermost ring must stay stored in polygons
    // although it is not counted.
    EXPECT_NEAR(std::hypot(outer[6], outer[8]), 256.0F, 1e-2);
}

TEST(SurfaceScale, HeightsAndColours) {
    struct Case {
        const char* what;
        std::int32_t lower, upper, log, value;
        float height;  // in units of R
        std::int32_t colour;
    };
    // Colours run from 0 to 63 and are cut, not rounded: 50 of 100 gives 31.5 and so 31. Values
    // beyond a limit are held to it. Equal or reversed limits have no range to divide by and must
    // give a flat surface of colour 0.
    const std::vector<Case> cases = {
        {"linear middle", 0, 100, 0, 50, 0.5F, 31},
        {"linear top", 0, 100, 0, 100, 1.0F, 63},
        {"linear held above", 0, 100, 0, 500, 1.0F, 63},
        {"linear held below", 10, 100, 0, -4, 0.0F, 0},
        {"log top", 0, 1000, 1, 1000, 1.0F, 63},
        {"log one", 0, 1000, 1, 1, 0.0F, 0},
        {"log zero", 0, 1000, 1, 0, 0.0F, 0},
        {"log narrow top", 600, 1000, 1, 1000, 1.0F, 63},
        {"log narrow bottom", 600, 1000, 1, 600, 0.0F, 0},
        {"equal limits", 100, 100, 0, 100, 0.0F, 0},
        {"empty slot", 9999, -9999, 0, 5, 0.0F, 0},
        {"log equal limits", 100, 100, 1, 100, 0.0F, 0},
        {"log empty slot", 9999, -9999, 1, 5, 0.0F, 0},
    };
    const float R = 256.0F;
    for (const Case& c : cases) {
        const SurfaceScale s = surface_scale(R, c.lower, c.upper, c.log);
        EXPECT_NEAR(s.height(c.value), c.height * R, 1e-3) << c.what;
        EXPECT_EQ(s.colour(c.value), c.colour) << c.what;
    }
    // Log between 0 and 1000: F = 63 / ln 1000.
    const SurfaceScale s = surface_scale(R, 0, 1000, 1);
    // A lower limit of 0 acts as 1 here, whose logarithm is 0, so the whole range is ln 1000.
    EXPECT_DOUBLE_EQ(s.factor, 63.0 / std::log(1000.0));
}

TEST(SurfaceScale, ValueUnderAVertex) {
    // 4 rows of 6 columns: index row x 6 + column.
    std::vector<std::int32_t> img(24);
    // Each pixel holds its own index, so a result tells which pixel was read: x 1.5 and z 0.5 give
    // row 2, column 3, index 15, and the result is one less, 14.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::int32_t>(i);
    const float R = 2.0F;
    // Rotation 0: row INT(z + R), column INT(x + R).
    EXPECT_EQ(surface_value_under(img, 4, 6, R, 1.0F, 0.0F, 1.5F, 0.5F), 2 * 6 + 3 - 1);
    // A count of 0 stays 0, 1 becomes 0.
    EXPECT_EQ(surface_value_under(img, 4, 6, R, 1.0F, 0.0F, -2.0F, -2.0F), 0);
    EXPECT_EQ(surface_value_under(img, 4, 6, R, 1.0F, 0.0F, -1.0F, -2.0F), 0);
    // The outer ring reaches row 2R = 4: held to the last row.
    EXPECT_EQ(surface_value_under(img, 4, 6, R, 1.0F, 0.0F, 0.0F, 2.0F), 3 * 6 + 2 - 1);
    // Rotation 90 degrees: row INT(x + R), column INT(-z + R).
    EXPECT_EQ(surface_value_under(img, 4, 6, R, 0.0F, 1.0F, 1.0F, 1.0F), 3 * 6 + 1 - 1);
}

TEST(SurfaceDrawing, EdgesAreColourRampsFromTheSmallerIndex) {
    const std::array<float, 3> p{0.0F, 0.0F, 0.0F};
    const std::array<float, 3> q{4.0F, 8.0F, 0.0F};
    // The ramp has one piece per colour step, both ends included: 10 to 13 gives four pieces, each
    // a quarter of the edge.
    auto ramp = surface_edge_ramp(p, q, 10, 13);
    ASSERT_EQ(ramp.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ramp[k].colour, 10 + static_cast<std::int32_t>(k));
        EXPECT_FLOAT_EQ(ramp[k].from[0], static_cast<float>(k));
        EXPECT_FLOAT_EQ(ramp[k].to[1], 2.0F * static_cast<float>(k + 1));
    }
    // With the colours swapped the ramp starts at q, so the colours still rise along it.
    ramp = surface_edge_ramp(p, q, 13, 10);
    ASSERT_EQ(ramp.size(), 4U);
    EXPECT_EQ(ramp[0].from, q);
    EXPECT_EQ(ramp[0].colour, 10);
    // Equal colours give a single piece, and the tie also starts at q.
    ramp = surface_edge_ramp(p, q, 7, 7);
    ASSERT_EQ(ramp.size(), 1U);
    EXPECT_EQ(ramp[0].from, q);
    EXPECT_EQ(ramp[0].to, p);
    EXPECT_EQ(ramp[0].colour, 7);
}

TEST(SurfaceDrawing, DepthOrderIsFarToNear) {
    pole_set_eye(100.0F, 30.0F);  // eye at (0, 800, 1385.6)
    SurfacePolygon near{}, far{};
    near[2] = 100.0F;
    far[2] = -100.0F;
    // Only the z of the first point differs. The eye is on the +z side, so z = -100 is farther
    // away and sorts first.
    EXPECT_EQ(pole_depth_compare(far, near), -1);
    EXPECT_EQ(pole_depth_compare(near, far), 1);
    EXPECT_EQ(pole_depth_compare(near, near), 0);
}

class SurfaceCommand : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        surface_params_reset();
        smooth_convolve_params_reset();
    }
    void TearDown() override {
        surface_params_reset();
        smooth_convolve_params_reset();
        test::VerbFixture::TearDown();
    }
    // Shows a 128 x 128 frame with a disc of radius 30 at 81 counts on a ground of 6. The type
    // text goes into the header, where the command looks for SMOOTHED.
    void show(const std::string& type) {
        write_frame("p.mfrm", 128, [](std::int32_t r, std::int32_t c) {
            return 1 + ((r - 64) * (r - 64) + (c - 64) * (c - 64) < 900 ? 80 : 5);
        }, [&](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrType, type, 0, st);
        });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("p.mfrm"), 0, 0, 100, 256, 256, 1), 0);
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        read_line(line);
        return SURFACE_CMD(mode);
    }
    // The image levels (pixel values 64..127) in the image area.
    int image_levels() {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, x, y, w, h, st);
        int n = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) {
                const int v = display_device().surface.at(px, py);
                // Level 64 itself is left out, so only pixels above the lowest image level count.
                if (v >= 65 && v < 128) ++n;
            }
        return n;
    }
};

TEST_F(SurfaceCommand, FrameMemoryMustBeValid) {
    frame_memory().frame_invalid = 1;
    EXPECT_EQ(run("SURFACE $FRAME"), 1025);
}

TEST_F(SurfaceCommand, CommandModeWarnsOfAnUnsmoothedFrame) {
    show("POLE FIGURE");
    // A nonzero answer to the question ends the command with that status, and nothing may reach
    // the script.
    answer = 1029;
    EXPECT_EQ(run("SURFACE $frame /ELEVATION=30 /COARSENESS=10"), 1029);
    EXPECT_EQ(asked, (std::vector<std::string>{"Frame type is not SMOOTHED"}));
    EXPECT_TRUE(script.empty());

    answer = 0;
    asked.clear();
    EXPECT_EQ(run("SURFACE $FRAME /ROTATION=30 /ELEVATION=30 /COARSENESS=10"), 0);
    EXPECT_EQ(asked.size(), 1U);
    EXPECT_GT(image_levels(), 1000);
    ASSERT_FALSE(script.empty());
    // rfind from position 0 tests for a prefix, so the recorded line may go on after the typed
    // qualifiers.
    EXPECT_EQ(script.back().rfind("SURFACE $FRAME /ROTATION=30 /ELEVATION=30 /COARSENESS=10", 0), 0U)
        << script.back();
}

TEST_F(SurfaceCommand, SmoothedFrameIsDrawnWithoutAQuestion) {
    show("RAW, SMOOTHED");
    EXPECT_EQ(run("SURFACE $FRAME /LOGSCALE"), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_GT(image_levels(), 1000);
}

TEST_F(SurfaceCommand, MenuModeSmoothsFirst) {
    show("RAW");
    // The dialog of SMOOTH /CONVOLVE confirms its width.
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };
    EXPECT_EQ(run("SURFACE $FRAME /ROTATION=0 /ELEVATION=30 /COARSENESS=5 /LOGSCALE=N", 0), 0);
    FixedText<80> t;
    StatusCode st = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, t.span(), 0, st);
    // The changed type in the frame header shows that the smoothing ran on the frame in memory
    // before the drawing.
    EXPECT_EQ(std::string(text_trim(t.view())), "RAW, SMOOTHED");
}

}  // namespace
}  // namespace drav
