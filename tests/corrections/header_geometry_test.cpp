// The routines that read a frame's size from its header before they touch
// its pixels: a header no frame can have is refused by each of them in the
// same words, those of the frame reader.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "corrections/flood_apply.h"
#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "corrections/spa_unwarp.h"
#include "display/cursors_cmd.h"
#include "display/display_services.h"
#include "integration/graph_cmd.h"
#include "display/verb_fixture.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/err.h"

namespace drav {
namespace {

// Frames and edited headers here are 64 by 64, well inside the 1 to 2048 rows and columns the
// readers accept, so a refusal comes from the item a case changes and not from the size.
constexpr std::int32_t kSide = 64;
constexpr std::size_t kPixels = std::size_t{kSide} * kSide;

// The two using-declarations make frame_header and read_line public because the lambdas in
// readers() are not members and reach the fixture only through the reference they are given. The
// same holds for edited() and counts.
class HeaderGeometry : public test::VerbFixture {
public:
    using test::VerbFixture::frame_header;
    using test::VerbFixture::read_line;

protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        // The file is written once for each test, and load() reads it again before each run.
        write_frame("g_1_001.mfrm", kSide, [](std::int32_t r, std::int32_t c) { return r + c; });
    }
    // The frame in memory as read, its words forgotten.
    void load() {
        ASSERT_EQ(DISPLAY_FRAME(1, spec("g_1_001.mfrm"), 0, 0, 200, 256, 256, 1), 0);
        // Wipes the detail left by reading a good frame, so the words checked later are those of
        // the reader under test.
        err_set_pending_detail(" ");
    }
    void TearDown() override {
        // Undoes the table size set by the unwarp reader, so that it does not stay in force for
        // later tests.
        SPA_SET_TABLE_SIZE(0);
        test::VerbFixture::TearDown();
    }

public:
    // A frame header as read, with item key set to value.
    HeaderBuffer edited(const HeaderItemKey& key, std::int32_t value) {
        // Starts from a fresh good header on each call and changes one item, so no edit carries
        // over from one case to the next.
        HeaderBuffer h = frame_header(kSide, kSide, 4);
        test::set_hdr_int(h, key, value);
        return h;
    }

    test::Counts counts{4 * kPixels};
};

// One way into the header check. The name goes into the failure trace, and run returns the status
// the reader ended with, whether it came as a return value or through an output argument.
struct Reader {
    const char* name;
    std::function<StatusCode(HeaderGeometry&, const HeaderItemKey&, std::int32_t)> run;
};

// Each reader given a header whose item key holds value.
const std::vector<Reader>& readers() {
    // Built once, at the first call. The lambdas capture nothing and get the fixture as an
    // argument, so the list can outlive the test that first asked for it.
    static const std::vector<Reader> r = {
        {"DISPLAY $FRAME",
         [](HeaderGeometry&, const HeaderItemKey& key, std::int32_t value) {
             // This reader and the next edit the shared FrameHeader in place, which is why load()
             // must have run first and must run again before the next case.
             test::set_hdr_int(FrameHeader, key, value);
             return DISPLAY_FRAME(1, "$FRAME", 0, 0, 200, 256, 256, 1);
         }},
        {"GRAPH /VECTOR",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             test::set_hdr_int(FrameHeader, key, value);
             t.read_line("GRAPH /VECTOR /QUADRANT=0 10 10 20 5");
             return GRAPH_VECTOR(1);
         }},
        {"cursor frame",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             CursorFrame f;
             return cursor_read_frame(t.edited(key, value), f);
         }},
        {"spot index",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             HeaderBuffer h = t.edited(key, value);
             std::array<float, kSpaSpotCount> x{}, y{}, i{};
             StatusCode st = -1;
             // The status starts at -1, not 0, so a call that never set it could not pass for a
             // success.
             SPA_INDEX_SPOTS(0, t.counts.span(), h, 10.0F, 0.0F, -1, x, y, i, st);
             return st;
         }},
        {"unwarp",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             // The table size is made to match the 64 pixel side, leaving the edited item as the
             // one thing out of order.
             SPA_SET_TABLE_SIZE(kSide);
             HeaderBuffer h = t.edited(key, value);
             std::vector<std::int32_t> out(kPixels, 0);
             StatusCode st = -1;
             SPA_UNWARP_FRAME(t.counts.span(), h, 0, out, h, st, 1);
             return st;
         }},
        {"flood applied from",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             // The flood routine takes two headers. This entry spoils the flood's and keeps the
             // frame's good; the next entry does the reverse, so each is shown to be checked.
             HeaderBuffer frame = t.frame_header(kSide, kSide, 4);
             const HeaderBuffer flood = t.edited(key, value);
             test::Counts image{4 * kPixels};
             StatusCode st = -1;
             FLOOD_APPLY_FRAME(image.span(), frame, t.counts.span(), flood, st);
             return st;
         }},
        {"flood applied to",
         [](HeaderGeometry& t, const HeaderItemKey& key, std::int32_t value) {
             HeaderBuffer frame = t.edited(key, value);
             const HeaderBuffer flood = t.frame_header(kSide, kSide, 4);
             test::Counts image{4 * kPixels};
             StatusCode st = -1;
             FLOOD_APPLY_FRAME(image.span(), frame, t.counts.span(), flood, st);
             return st;
         }},
    };
    return r;
}

// Runs 7 readers over 6 bad headers, 42 refusals in all. A new reader needs only an entry in
// readers(), a new bad header only a row in cases.
TEST_F(HeaderGeometry, EveryReaderRefusesAHeaderNoFrameCanHaveInTheReadersWords) {
    const struct {
        HeaderItemKey key;
        const char* item;
        std::int32_t value;
        StatusCode status;
        // Rows and columns out of range share one status, so the words alone tell which item was
        // refused. The values fall on both sides of the range: 0 rows is below 1, 4096 columns is
        // above 2048.
        std::string words;
    } cases[] = {
        {kHdrNpixelb, "NPIXELB", 3, fra_status(kFraBadPixelBytes), "NPIXELB says 3 bytes a pixel, 1, 2 or 4 expected"},
        {kHdrNpixelb, "NPIXELB", 0, fra_status(kFraBadPixelBytes), "NPIXELB says 0 bytes a pixel, 1, 2 or 4 expected"},
        {kHdrNpixelb, "NPIXELB", 8, fra_status(kFraBadPixelBytes), "NPIXELB says 8 bytes a pixel, 1, 2 or 4 expected"},
        {kHdrNoverfl, "NOVERFL", -1, fra_status(kFraNegativeOverflows),
         "NOVERFL says -1 overflow pixels, 0 or more expected"},
        {kHdrNrows, "NROWS", 0, fra_status(kFraArrayTooSmall), "NROWS says 0 rows, 1 to 2048 expected"},
        {kHdrNcols, "NCOLS", 4096, fra_status(kFraArrayTooSmall), "NCOLS says 4096 columns, 1 to 2048 expected"},
    };
    for (const Reader& reader : readers()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.item + " " +
                         std::to_string(c.value));
            // A failed ASSERT inside load() returns only from load(), so this wrapper is needed to
            // stop the test before it runs a reader on a stale header.
            ASSERT_NO_FATAL_FAILURE(load());
            const StatusCode status = reader.run(*this, c.key, c.value);
            EXPECT_EQ(status, c.status);
            // After the file the header was read from, where it was.
            EXPECT_TRUE(err_status_words(status).ends_with(c.words)) << err_status_words(status);
        }
    }
}

}  // namespace
}  // namespace drav
