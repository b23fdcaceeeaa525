// Fiducial spot indexing: the search geometry, the centre strips, tracing
// and indexing generated plate frames.
#include "corrections/spa_spots.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "corrections/spa_index_file.h"
#include "corrections/spa_lib.h"
#include "frames/fra_scale.h"
#include "frames/fra_write.h"
#include "plate_frames.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav {
namespace {

using Spots = std::array<float, kSpaSpotCount>;
using test::at;

std::span<const std::byte> bytes_of(const std::vector<std::int32_t>& v) {
    return std::as_bytes(std::span<const std::int32_t>(v));
}

struct Indexed {
    StatusCode status = -99;
    Spots x{}, y{}, i{};
};

class SpaSpots : public test::SpatialTest {
protected:
    static Indexed index(const std::vector<std::int32_t>& counts, const HeaderBuffer& h,
                         float threshold, std::int32_t unit = -1) {
        Indexed r;
        r.x.fill(-5.0F);
        SPA_INDEX_SPOTS(0, bytes_of(counts), h, threshold, 0.0F, unit, r.x, r.y, r.i, r.status);
        return r;
    }
};

TEST_F(SpaSpots, SearchGeometryOfTheFrameSizeAndDetector) {
    struct Case {
        std::int32_t code, size;
        float distance;
        float spacing, step;
        std::int32_t box, h, c, first, last, steps;
    };
    const Case cases[] = {
        // 512 multiwire: B 16, h 8, K 5, strips 6..505 around 256.
        {1, 512, 12.0F, 28.151667F, 28.151667F, 16, 8, 256, 6, 505, 5},
        // distance 0 is taken as 12.
        {1, 512, 0.0F, 28.151667F, 28.151667F, 16, 8, 256, 6, 505, 5},
        // 1024 ZOLT at 6 cm: spacing 12.7, S 25.4, B = min(32, nearest(19.05)).
        {9, 1024, 6.0F, 12.7F, 25.4F, 19, 9, 512, 12, 1011, 5},
        // 512 ZOLT at 6 cm: f = 0.9, nearest(11.43) = 11.
        {9, 512, 6.0F, 12.7F, 12.7F, 11, 5, 256, 6, 505, 5},
        // an unknown code sees the multiwire plate but the box rule of the others
        {-1, 2048, 12.0F, 28.151667F, 112.60667F, 64, 32, 1024, 24, 2023, 5},
    };
    for (const Case& c : cases) {
        const SpaPlate p = spa_plate_of_code(c.code, c.distance);
        EXPECT_NEAR(p.spacing, c.spacing, 1e-4F) << c.code;
        const SpaSearchBox g = spa_search_box(c.code, p.spacing, c.size, c.size);
        EXPECT_NEAR(g.step, c.step, 1e-3F) << c.code;
        EXPECT_EQ(g.box, c.box) << c.code << " " << c.size;
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.c, c.c);
        EXPECT_EQ(g.first, c.first);
        EXPECT_EQ(g.last, c.last);
        EXPECT_EQ(g.steps, c.steps);
    }
    EXPECT_EQ(spa_plate_of_code(9, 6.0F).name, "ZOLT");
    EXPECT_EQ(spa_plate_of_code(-1, 6.0F).name, "QUELTAR");
    // A CCD plate is seen at the frame's pixel scale.
    fra_pixel_scale() = FraPixelScale{40.0F, 1.5F};
    EXPECT_NEAR(spa_plate_of_code(8, 6.0F).spacing, 12.7F, 1e-4F);
    // Absurd spacings give a box of at least 2 and positions held far away.
    EXPECT_EQ(spa_search_box(2, 0.1F, 512, 512).box, 2);
    EXPECT_EQ(spa_search_box(2, 0.1F, 512, 512).steps, 5);
    EXPECT_EQ(spa_nearest(std::nan("")), 1 << 28);
    EXPECT_EQ(spa_nearest(-1e30), -(1 << 28));
    EXPECT_EQ(spa_nearest(2.5), 3);
    EXPECT_EQ(spa_nearest(-2.5), -3);
}

// A 512 frame with a vertical line at x = 256 and horizontal lines at the
// given rows: the centre row search tries the strips at offsets 0, +8, -8,
// ..., +32, -32 and takes the first that passes (the threshold is above what
// the lines crossing a strip give).
TEST_F(SpaSpots, CentreStripsAreTriedOutwardsInTurn) {
    struct Case {
        std::vector<int> rows;
        bool found;
        float y;
    };
    const Case cases[] = {
        {{266, 246}, true, 266.0F},  // +8 before -8
        {{246, 220}, true, 246.0F},
        {{220}, true, 220.0F},       // strip -32 is rows 216..231
        {{210}, false, 0.0F},        // beyond the five steps
    };
    const HeaderBuffer h = test::plate_header(512, "MULTIWIRE", 12.0F);
    for (const Case& c : cases) {
        std::vector<std::int32_t> counts(512 * 512, 10);
        for (int y = 0; y < 512; ++y) counts[static_cast<std::size_t>(y) * 512 + 256] = 400;
        for (int row : c.rows)
            for (int x = 0; x < 512; ++x) counts[static_cast<std::size_t>(row) * 512 + x] = 400;
        const Indexed r = index(counts, h, 50.0F);
        EXPECT_EQ(r.status, 0);
        if (c.found) {
            EXPECT_NEAR(r.y[at(32, 32)], c.y, 1.0F) << c.rows[0];
            EXPECT_NEAR(r.x[at(32, 32)], 256.0F, 1.0F);
        } else {
            EXPECT_EQ(r.x[at(32, 32)], 0.0F);
            EXPECT_EQ(r.i[at(32, 32)], 0.0F);
        }
    }
}

// Tracing along x over a 128 x 128 frame of zeros, box 8: a box of zeros
// has its centroid at the box centre (xi - 0.5, yi - 0.5), a single pixel of
// 9 has significance 3 exactly.
class SpaTrace : public SpaSpots {
protected:
    std::vector<std::int32_t> frame = std::vector<std::int32_t>(128 * 128, 0);
    Spots x{}, y{}, i{};
    void put(int px, int py, std::int32_t v) { frame[static_cast<std::size_t>(py) * 128 + px] = v; }
    void trace(float x0, float y0, float dx, std::int32_t count, std::int32_t n = 128) {
        const float linear[2] = {1.0F, 0.0F};
        StatusCode st = -9;
        SPA_TRACE_SPOTS(x0, y0, 8, dx, 0.0F, 1, count, n, bytes_of(frame), {}, 0, 4, linear, x,
                        y, i, 0, st);
        EXPECT_EQ(st, 0);
    }
};

TEST_F(SpaTrace, FirstHoleNeverSteersAndSignificanceThreeDoes) {
    struct Case {
        std::int32_t second;  // the count of the second hole's single pixel
        float third_x;        // where the third box stands (nothing there)
    };
    // hole 1 bright at 21 (predicted 20): hole 2 predicted at 40, not 41;
    // hole 2 at 42 steers the third to 62 only with significance 3.
    const Case cases[] = {{9, 61.5F}, {4, 59.5F}, {0, 59.5F}};
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0);
        put(21, 64, 100);
        if (c.second != 0) put(42, 64, c.second);
        x.fill(0.0F);
        trace(20.0F, 64.0F, 20.0F, 3);
        EXPECT_FLOAT_EQ(x[0], 21.0F);
        EXPECT_FLOAT_EQ(i[0], 10.0F);
        if (c.second == 0) {
            EXPECT_FLOAT_EQ(x[1], 39.5F);
            EXPECT_FLOAT_EQ(i[1], 0.0F);
        } else {
            EXPECT_FLOAT_EQ(x[1], 42.0F);
            EXPECT_FLOAT_EQ(i[1], std::sqrt(static_cast<float>(c.second)));
        }
        EXPECT_FLOAT_EQ(x[2], c.third_x) << c.second;
        EXPECT_FLOAT_EQ(y[2], 63.5F);
        EXPECT_FLOAT_EQ(i[2], 0.0F);
    }
}

// A centroid that the box's re-centring carries away from where the hole
// was looked for (by more than a quarter of the step) is another hole's:
// the hole is left out, standing where it was looked for, and does not
// steer; the next hole is looked for one step on.
TEST_F(SpaTrace, ACentroidAwayFromItsHoleIsLeftOut) {
    struct Case {
        int neighbour;  // the single bright pixel near the second hole (looked for at 30)
        bool kept;
    };
    const Case cases[] = {{32, true}, {33, false}};
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0);
        put(20, 64, 100);
        put(c.neighbour, 64, 100);
        x.fill(0.0F);
        trace(20.0F, 64.0F, 10.0F, 3);
        EXPECT_FLOAT_EQ(x[0], 20.0F);
        EXPECT_EQ(i[1] > 0.0F, c.kept) << c.neighbour;
        EXPECT_FLOAT_EQ(x[1], c.kept ? c.neighbour : 30.0F) << c.neighbour;
        // Kept, it steers the third box to 42; left out, the third box
        // stands one step on, at 40 (an empty box's centre is reported).
        EXPECT_FLOAT_EQ(x[2], c.kept ? 41.5F : 39.5F) << c.neighbour;
        EXPECT_FLOAT_EQ(i[2], 0.0F);
    }
}

TEST_F(SpaTrace, BoxesAtTheFrameEdgeHaveNoSignificance) {
    struct Case {
        int x;
        bool kept;
    };
    // box xi - 4 .. xi + 3 of a 128 frame: it may begin at -1 and end at 127.
    const Case cases[] = {{3, true}, {2, false}, {124, true}, {125, false}};
    for (const Case& c : cases) {
        std::fill(frame.begin(), frame.end(), 0);
        put(c.x, 64, 100);
        i.fill(-1.0F);
        trace(static_cast<float>(c.x), 64.0F, 20.0F, 1);
        EXPECT_EQ(i[0] > 0.0F, c.kept) << c.x;
        EXPECT_FLOAT_EQ(x[0], static_cast<float>(c.x)) << c.x;
        // the rule applies in y as well
        std::fill(frame.begin(), frame.end(), 0);
        put(64, c.x, 100);
        trace(64.0F, static_cast<float>(c.x), 20.0F, 1);
        EXPECT_EQ(i[0] > 0.0F, c.kept) << c.x;
    }
}

TEST_F(SpaSpots, RefusedFrameTypesAfterTheCentreSearch) {
    test::PlateFrame plate;
    plate.pitch = spa_plate_of_code(1, 12.0F).spacing;
    const HeaderBuffer h = test::plate_header(512, "CCD-PXL-ARR", 12.0F);
    Indexed r = index(plate.counts(), h, 8.0F);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(pending_error_text().str(), "Cannot handle imported frame types or MOSAIC frames");
    EXPECT_EQ(r.x[at(32, 32)], 0.0F);
    // no centre strip: status 0 before the type is looked at
    pending_error_text().clear();
    r = index(std::vector<std::int32_t>(512 * 512, 20), h, 8.0F);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(pending_error_text().str(), "");
}

TEST_F(SpaSpots, HeaderFaultsEndIndexing) {
    const std::vector<std::int32_t> counts(512 * 512, 0);
    HeaderBuffer h = test::plate_header(512, "MULTIWIRE", 12.0F);
    std::memcpy(h.data() + 40 * 80, "XROWS  :", 8);  // the NROWS line without its label
    Indexed r = index(counts, h, 8.0F);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.x[at(32, 32)], 0.0F);
    for (const std::int32_t bad : {0, 3000}) {
        h = test::plate_header(512, "MULTIWIRE", 12.0F);
        StatusCode st = 0;
        HDR_PUT_NUM(h, kHdrNcols, std::span<const std::int32_t>(&bad, 1), st);
        EXPECT_NE(index(counts, h, 8.0F).status, 0) << bad;
    }
    h = test::plate_header(512, "MULTIWIRE", 12.0F);
    StatusCode st = 0;
    const std::int32_t three = 3;
    HDR_PUT_NUM(h, kHdrNpixelb, std::span<const std::int32_t>(&three, 1), st);
    EXPECT_NE(index(counts, h, 8.0F).status, 0);
}

// Every present hole whose box lies inside the frame and the active area is
// found on its own (i, j), bright ones within 0.1 pixel; missing holes stay
// below the threshold.
void expect_plate_indexed(const test::PlateFrame& plate, const Spots& x, const Spots& y,
                          const Spots& v, float threshold, int box) {
    int found = 0;
    for (int j = 1; j <= 63; ++j)
        for (int k = 1; k <= 63; ++k) {
            const auto [rx, ry] = plate.raw_of_hole(k, j);
            const std::size_t e = at(k, j);
            if (plate.missing.count({k, j})) {
                EXPECT_LT(v[e], threshold) << k << "," << j;
                continue;
            }
            if (plate.weak.count({k, j}) || !plate.box_inside(rx, ry, box)) continue;
            ASSERT_GE(v[e], threshold) << k << "," << j;
            EXPECT_NEAR(x[e], rx, 0.1F) << k << "," << j;
            EXPECT_NEAR(y[e], ry, 0.1F) << k << "," << j;
            ++found;
        }
    EXPECT_GT(found, 200);
}

TEST_F(SpaSpots, GeneratedPlatesAreIndexedOnTheirHoles) {
    struct Case {
        int n;
        float sigma, radius;
        std::set<test::Hole> weak;
    };
    // The last plate's centre column has two holes too weak to index: their
    // rows are traced all the same.
    const Case cases[] = {{512, 1.5F, 245.0F, {{30, 29}, {36, 35}}},
                          {1024, 3.0F, 490.0F, {{30, 29}, {36, 35}}},
                          {512, 1.5F, 245.0F, {{32, 29}, {32, 36}}}};
    for (const Case& c : cases) {
        test::PlateFrame plate;
        plate.n = c.n;
        plate.sigma = c.sigma;
        plate.radius = c.radius;
        plate.pitch = spa_plate_of_code(1, 12.0F).spacing * static_cast<float>(c.n) / 512.0F;
        plate.distortion = 3.0F * static_cast<float>(c.n) / 512.0F;
        plate.missing = {{35, 30}, {28, 36}, {40, 32}};
        plate.weak = c.weak;
        const HeaderBuffer h = test::plate_header(c.n, "MULTIWIRE", 12.0F);
        const Indexed r = index(plate.counts(), h, 8.0F);
        ASSERT_EQ(r.status, 0);
        expect_plate_indexed(plate, r.x, r.y, r.i, 8.0F, c.n / 32);
        EXPECT_EQ(SPA_TABLE_SIZE(), c.n);
    }
}

TEST_F(SpaSpots, PackedPixelsAreReadWithTheirOverflowTable) {
    test::PlateFrame plate;
    plate.pitch = spa_plate_of_code(1, 12.0F).spacing;
    plate.radius = 245.0F;
    plate.peak = 90000.0F;  // spot centres overflow 2-byte pixels
    std::vector<std::int32_t> counts = plate.counts();
    HeaderBuffer h = test::plate_header(512, "MULTIWIRE", 12.0F);
    std::vector<std::byte> packed(counts.size() * 4 + 16 * 100000);
    StatusCode st = -1;
    FRA_PACK(bytes_of(counts), h, packed, 0, st);
    ASSERT_EQ(st, 0);
    std::int32_t npixelb = 0, noverfl = 0;
    HDR_GET_NUM(h, kHdrNpixelb, std::span<std::int32_t>(&npixelb, 1), st);
    HDR_GET_NUM(h, kHdrNoverfl, std::span<std::int32_t>(&noverfl, 1), st);
    ASSERT_EQ(npixelb, 2);
    ASSERT_GT(noverfl, 0);
    Indexed r;
    SPA_INDEX_SPOTS(0, packed, h, 8.0F, -1, r.x, r.y, r.i, r.status);
    ASSERT_EQ(r.status, 0);
    expect_plate_indexed(plate, r.x, r.y, r.i, 8.0F, 16);
}

TEST_F(SpaSpots, IndexFileHoldsTheSpotsThatAreReadBack) {
    testing::TempDir dir;
    test::PlateFrame plate;
    plate.pitch = spa_plate_of_code(1, 12.0F).spacing;
    plate.radius = 245.0F;
    const HeaderBuffer h = test::plate_header(512, "MULTIWIRE", 12.0F, "plate_007.frm   ");
    StatusCode st = 0;
    const std::int32_t unit =
        IOPEN(dir / "plate._ix", "", "NEW", "SEQUENTIAL", "FORMATTED", 132, 0, st);
    ASSERT_EQ(st, 0);
    const Indexed r = index(plate.counts(), h, 8.0F, unit);
    IOPEN_CLOSE(unit, st);
    ASSERT_EQ(r.status, 0);
    const std::string text = dir.read("plate._ix");
    EXPECT_EQ(text.rfind("!Indexing of plate_007.frm \n", 0), 0u) << text.substr(0, 60);
    EXPECT_NE(text.find("!DETTYPE=QUELTAR"), std::string::npos);
    EXPECT_NE(text.find("!FLOOD=flood_1._fl"), std::string::npos);

    spa_tables_reset();
    float version = 0.0F, distance = 0.0F;
    FixedText<16> detector;
    FixedText<80> flood;
    Spots x{}, y{}, v{};
    SPA_READ_INDEX_FILE(dir / "plate._ix", "", version, detector, x, y, v, distance, flood, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(SPA_TABLE_SIZE(), 512);
    int spots = 0;
    for (std::size_t e = 0; e < x.size(); ++e) {
        if (r.i[e] < 8.0F) continue;
        ++spots;
        EXPECT_NEAR(x[e], r.x[e], 0.002F);
        EXPECT_NEAR(y[e], r.y[e], 0.002F);
    }
    EXPECT_GT(spots, 200);
}

}  // namespace
}  // namespace drav
