// The active pixel mask: the store, the mask file, loading and saving for
// the frame in memory, painting a mask over the shown frame, building one
// from the counts, the MASK menu and its configuration records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "settings/correction_state.h"
#include "corrections/mask_build.h"
#include "corrections/mask_cmd.h"
#include "frames/hdr.h"
#include "corrections/mask_file.h"
#include "integration/active_area.h"
#include "corrections/mask_store.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/print.h"
#include "ui/screen_areas.h"
#include "ui/dialog_host.h"
#include "ui/scripted_dialog_host.h"
#include "ui/vlib.h"
#include "ui/test_host.h"

namespace drav {
namespace {

// ---- The store -----------------------------------------------------------------------

class MaskStore : public ::testing::Test {
protected:
    void SetUp() override { active_pixel_mask_reset(); }
    void TearDown() override { active_pixel_mask_reset(); }
};

TEST_F(MaskStore, SizesBeyondTheCapacityGiveOneAndNoRows) {
    struct Case {
        std::int32_t nx, ny;
        StatusCode status;
        std::int32_t rows;
    };
    const Case cases[] = {
        {2048, 2048, 0, 2048}, {2048, 2049, 1, 0}, {4096, 1025, 1, 0}, {1, 1, 0, 1}, {0, 5, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
        const std::vector<std::uint8_t> packed(c.nx * static_cast<std::size_t>(c.ny) / 8 + 1, 0xFF);
        for (int kind = 0; kind < 3; ++kind) {
            StatusCode st = kind == 0   ? MSK_CREATE(c.nx, c.ny)
                            : kind == 1 ? MSK_FROM_BITS(c.nx, c.ny, packed)
                                        : MSK_FROM_BYTES(c.nx, c.ny, packed);
            EXPECT_EQ(st, c.status);
            EXPECT_EQ(active_pixel_mask().nx, c.nx);
            EXPECT_EQ(active_pixel_mask().ny, c.rows);
        }
    }
}

// Every change of the mask takes a new change count; a create or load that
// leaves size and bytes as they were keeps it (the integrations load the
// frame's mask at every call), and a copy put back brings its own count.
TEST_F(MaskStore, ChangeCountFollowsEveryChange) {
    std::vector<std::uint8_t> none(kMaskCapacity / 8, 0), last(kMaskCapacity / 8, 0);
    last.back() = 0x80;  // the last pixel of a 2048 x 2048 mask
    std::vector<std::uint8_t> one(64 * 64 / 8, 0);
    one[3] = 0x04;  // pixel 26
    std::vector<std::uint8_t> bytes(64 * 64, 0);
    bytes[26] = 255;
    struct Step {
        const char* name;
        std::function<void()> change;
        bool changes;
    };
    const std::vector<Step> steps{
        {"create", [] { MSK_CREATE(64, 64); }, true},
        {"create again", [] { MSK_CREATE(64, 64); }, false},
        {"set a pixel", [] { MSK_SET_PIXEL(5, 5); }, true},
        {"set it again", [] { MSK_SET_PIXEL(5, 5); }, false},
        {"set outside", [] { MSK_SET_PIXEL(64, 5); }, false},
        {"clear it", [] { MSK_CLEAR_PIXEL(5, 5); }, true},
        {"clear it again", [] { MSK_CLEAR_PIXEL(5, 5); }, false},
        {"load all active", [&] { MSK_FROM_BITS(64, 64, none); }, false},
        {"load one pixel", [&] { MSK_FROM_BITS(64, 64, one); }, true},
        {"load it again", [&] { MSK_FROM_BITS(64, 64, one); }, false},
        {"the same bytes", [&] { MSK_FROM_BYTES(64, 64, bytes); }, false},
        {"other bytes", [&] { MSK_FROM_BYTES(64, 64, none); }, true},
        {"other size", [] { MSK_CREATE(64, 32); }, true},
        {"other shape", [] { MSK_CREATE(32, 64); }, true},
        {"whole store", [&] { MSK_FROM_BITS(2048, 2048, none); }, true},
        {"its last pixel", [&] { MSK_FROM_BITS(2048, 2048, last); }, true},
        {"its last pixel again", [&] { MSK_FROM_BITS(2048, 2048, last); }, false},
        {"written in place", [] { active_pixel_mask_edit().bytes[0] = 255; }, true},
        {"create over it", [] { MSK_CREATE(2048, 2048); }, true},
        {"create it again", [] { MSK_CREATE(2048, 2048); }, false},
        {"written in place again", [] { active_pixel_mask_edit().bytes[7] = 255; }, true},
        {"create over that", [] { MSK_CREATE(2048, 2048); }, true},
        {"reset", [] { active_pixel_mask_reset(); }, true},
        {"create after the reset", [] { MSK_CREATE(2048, 2048); }, true},
    };
    std::vector<std::uint64_t> seen{active_pixel_mask().change_count};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const std::uint64_t before = active_pixel_mask().change_count;
        s.change();
        const std::uint64_t after = active_pixel_mask().change_count;
        if (!s.changes) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), after), 0);
        seen.push_back(after);
    }
    // A copy put back (as INTEGRATE /RECTANGLE does) is the mask it was.
    ASSERT_EQ(MSK_FROM_BITS(64, 64, one), 0);
    const auto kept = std::make_unique<ActivePixelMask>(active_pixel_mask());
    MSK_SET_PIXEL(1, 1);
    const std::uint64_t edited = active_pixel_mask().change_count;
    active_pixel_mask_edit() = *kept;
    EXPECT_EQ(active_pixel_mask().change_count, kept->change_count);
    MSK_SET_PIXEL(2, 2);
    EXPECT_NE(active_pixel_mask().change_count, edited);
    EXPECT_NE(active_pixel_mask().change_count, kept->change_count);
}

TEST_F(MaskStore, PixelRoutinesStayInsideTheMask) {
    ASSERT_EQ(MSK_CREATE(4, 3), 0);
    MSK_SET_PIXEL(3, 2);
    MSK_SET_PIXEL(4, 0);   // outside: nothing, not pixel (0, 1)
    MSK_SET_PIXEL(-1, 1);  // outside: nothing, not pixel (3, 0)
    EXPECT_EQ(MSK_TEST_PIXEL(3, 2), 1);
    EXPECT_EQ(active_pixel_mask().bytes[11], 255);
    EXPECT_EQ(MSK_TEST_PIXEL(0, 1), 0);
    EXPECT_EQ(MSK_TEST_PIXEL(3, 0), 0);
    EXPECT_EQ(MSK_TEST_PIXEL(4, 0), 1);  // outside answers inactive
    EXPECT_EQ(MSK_TEST_PIXEL(0, 3), 1);
    MSK_CLEAR_PIXEL(3, 2);
    MSK_CLEAR_PIXEL(0, 3);
    EXPECT_EQ(MSK_TEST_PIXEL(3, 2), 0);
    EXPECT_EQ(active_pixel_mask().bytes[12], 0);
}

TEST_F(MaskStore, BitsRoundTripWithPartialLastByte) {
    // 5 x 3 = 15 pixels: one whole byte and 7 bits of the next.
    const std::vector<std::uint8_t> bytes{255, 0, 0, 255, 1, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255};
    ASSERT_EQ(MSK_FROM_BYTES(5, 3, bytes), 0);
    std::array<std::uint8_t, 3> packed{0xAA, 0xAA, 0xAA};
    std::int32_t nx = 0, ny = 0;
    MSK_TO_BITS(nx, ny, packed);
    EXPECT_EQ(nx, 5);
    EXPECT_EQ(ny, 3);
    EXPECT_EQ(packed[0], 0x19);  // pixels 0, 3, 4
    EXPECT_EQ(packed[1], 0x41);  // pixels 8 and 14; bit 7 cleared
    EXPECT_EQ(packed[2], 0xAA);  // beyond the mask: untouched
    // From whole bytes only: the last pixels are active, not stale.
    active_pixel_mask_edit().bytes.fill(255);
    ASSERT_EQ(MSK_FROM_BITS(5, 3, std::span<const std::uint8_t>(packed).first(1)), 0);
    std::array<std::uint8_t, 15> out{};
    MSK_COPY_OUT(nx, ny, out);
    EXPECT_EQ(out,
              (std::array<std::uint8_t, 15>{255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- The build passes ------------------------------------------------------------------

struct BuildCase {
    const char* what;
    std::int32_t n;
    std::vector<std::pair<std::int32_t, std::int32_t>> zero;  // pixels with count 0
    std::int32_t low, high;
    bool filter;
    std::int32_t border;
    std::int64_t inactive;
    std::vector<std::pair<std::int32_t, std::int32_t>> check_inactive;
    std::vector<std::pair<std::int32_t, std::int32_t>> check_active;
};

// Frames of 8 x 8 counts of 100 with some pixels 0, and what the build
// makes of them.
const std::vector<BuildCase>& build_cases() {
    // clang-format off
    static const std::vector<BuildCase> cases = {
        {"only the ring", 8, {}, 1, 4096, false, 0, 28, {{0, 3}, {7, 7}}, {{1, 1}, {6, 6}}},
        {"isolated pixel filtered", 8, {{4, 4}}, 1, 4096, true, 0, 28, {}, {{4, 4}}},
        {"pixel grows to 3 x 3", 8, {{4, 4}}, 1, 4096, false, 1, 28 + 9,
         {{3, 3}, {5, 5}, {5, 3}}, {{2, 4}, {6, 4}}},
        {"count equal to low stays", 8, {}, 100, 4096, false, 0, 28, {}, {{3, 3}}},
        {"count above high", 8, {}, 1, 99, false, 0, 64, {{3, 3}}, {}},
        {"border stops at the ring", 8, {{1, 1}}, 1, 4096, false, 2, 28 + 9, {{3, 3}},
         {{4, 1}, {1, 4}}},
        {"cluster survives the filter", 8, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}, 1, 4096, true, 0,
         32, {{3, 3}, {4, 4}}, {}},
    };
    // clang-format on
    return cases;
}

TEST(MaskBuild, PassesOnSmallFrames) {
    const std::vector<BuildCase>& cases = build_cases();
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<std::size_t>(c.n);
        std::vector<std::int32_t> counts(n * n, 100);
        for (auto [x, y] : c.zero) counts[static_cast<std::size_t>(x + y * c.n)] = 0;
        std::vector<std::uint8_t> mask(n * n, 7);
        std::int64_t inactive = mask_threshold_pass(counts, c.n, c.n, c.low, c.high, mask);
        if (c.filter) inactive -= mask_filter_pass(mask, c.n, c.n);
        inactive += mask_border_pass(mask, c.n, c.n, c.border);
        EXPECT_EQ(inactive, c.inactive);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), c.inactive);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), c.n * c.n - c.inactive);
        for (auto [x, y] : c.check_inactive) EXPECT_EQ(mask[x + y * n], 255) << x << "," << y;
        for (auto [x, y] : c.check_active) EXPECT_EQ(mask[x + y * n], 0) << x << "," << y;
    }
}

TEST(MaskBuild, ThresholdsAreSignedAndBorderMatchesTheDirectRule) {
    // Negative counts compare as negative; the separable border pass gives
    // what the definition gives on a scattered mask.
    const std::int32_t nx = 23, ny = 17;
    std::vector<std::int32_t> counts(nx * ny, 50);
    std::uint32_t seed = 12345;
    for (auto& c : counts) {
        seed = seed * 1103515245 + 12345;
        if ((seed >> 16) % 11 == 0) c = -5;
    }
    for (std::int32_t b = 1; b <= 5; ++b) {
        SCOPED_TRACE(b);
        std::vector<std::uint8_t> mask(nx * ny);
        mask_threshold_pass(counts, nx, ny, 0, 4096, mask);
        const std::vector<std::uint8_t> copy = mask;
        std::vector<std::uint8_t> expected = mask;
        for (std::int32_t y = 1; y <= ny - 2; ++y)
            for (std::int32_t x = 1; x <= nx - 2; ++x)
                for (std::int32_t v = std::max(1, y - b); v <= std::min(ny - 2, y + b); ++v)
                    for (std::int32_t u = std::max(1, x - b); u <= std::min(nx - 2, x + b); ++u)
                        if (copy[u + v * nx] & 1) expected[x + y * nx] = 255;
        mask_border_pass(mask, nx, ny, b);
        EXPECT_EQ(mask, expected);
    }
}

TEST(MaskBuild, FilterFollowsTheRuleInItsOrder) {
    // The filter as written down: x outer, y inner, on the mask as it changes.
    auto reference = [](std::vector<std::uint8_t> m, std::int32_t nx, std::int32_t ny) {
        for (std::int32_t x = 1; x <= nx - 2; ++x)
            for (std::int32_t y = 1; y <= ny - 2; ++y) {
                if ((m[x + y * nx] & 1) == 0) continue;
                std::int32_t k = 0, w = 0;
                for (std::int32_t v = std::max(1, y - 1); v <= std::min(ny - 2, y + 1); ++v)
                    for (std::int32_t u = std::max(1, x - 1); u <= std::min(nx - 2, x + 1); ++u) {
                        k += m[u + v * nx] & 1;
                        ++w;
                    }
                if (10 * k / w < 4) m[x + y * nx] = 0;
            }
        return m;
    };
    std::uint32_t seed = 777;
    for (const auto& [nx, ny] : {std::pair{3, 3}, {4, 5}, {19, 11}, {64, 40}})
        for (const std::uint32_t percent : {2U, 10U, 30U, 60U}) {
            SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny) + ", " +
                         std::to_string(percent) + " %");
            std::vector<std::uint8_t> mask(static_cast<std::size_t>(nx * ny));
            for (auto& b : mask) {
                seed = seed * 1103515245 + 12345;
                b = (seed >> 16) % 100 < percent ? 255 : 0;
            }
            const std::vector<std::uint8_t> expected = reference(mask, nx, ny);
            const auto before = std::count(mask.begin(), mask.end(), 255);
            const std::int64_t cleared = mask_filter_pass(mask, nx, ny);
            EXPECT_EQ(mask, expected);
            EXPECT_EQ(cleared, before - std::count(mask.begin(), mask.end(), 255));
        }
}

// ---- Files and commands on a shown frame -----------------------------------------------

// The framebuffer pixels of screen area id, row by row.
std::vector<std::uint8_t> area_pixels(std::int32_t id) {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(id, x0, y0, w, h, st);
    std::vector<std::uint8_t> out;
    for (std::int32_t y = y0; y < y0 + h; ++y)
        for (std::int32_t x = x0; x < x0 + w; ++x) out.push_back(display_device().surface.at(x, y));
    return out;
}

// The framebuffer pixel of slot 1 at viewport (x, y).
std::uint8_t slot_pixel(std::int32_t x, std::int32_t y) {
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, x0, y0, w, h, st);
    return display_device().surface.at(x0 + x, y0 + y);
}

class MaskCommands : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        active_pixel_mask_reset();
        slot_mask_names_reset();
        correction_state_reset();
        mask_cmd_reset();
        slam_reset();
        slam_set_sources(&src);
        param_dialog_hook_reset();
        msg_services().show_message = [this](TextIn text) {
            messages.emplace_back(text_trim(text));
        };
        msg_services().log_write = [this](TextIn text, std::int32_t) {
            messages.emplace_back(text_trim(text));
            return 0;
        };
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
        cmd_services().status_line = [this](TextIn text) {
            status_lines.emplace_back(text_trim(text));
        };
    }
    void TearDown() override {
        slam_reset();
        param_dialog_hook_reset();
        mask_cmd_reset();
        msg_services_reset();
        active_pixel_mask_reset();
        slot_mask_names_reset();
        correction_state_reset();
        BRK_SET(0);
        test::DisplayFixture::TearDown();
    }
    // FrameHeader of an n x n frame, shown in slot 1.
    void frame(std::int32_t n) {
        HeaderBuffer h = frame_header(n, n, 4);
        std::copy(h.begin(), h.end(), FrameHeader.begin());
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrFilenam, "frame_1_007.mfrm", 0, st);
        display_state().current_slot = 1;
    }
    // A 512 x 512 frame of counts rising to the lower right, displayed in
    // slot 1.
    void show_rising_frame() {
        write_frame("m_1_001.mfrm", 512, [](std::int32_t r, std::int32_t c) { return 10 + (r + c) / 8; });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("m_1_001.mfrm"), 0, 0, 200, 256, 256, 1), 0);
    }
    // The screen pixel of frame pixel (x, y) in slot 1.
    std::uint8_t shown(std::int32_t x, std::int32_t y) {
        const DisplaySlot& s = display_slots().slot[0];
        const double m = s.magnification;
        return slot_pixel(static_cast<std::int32_t>((x - s.origin_column) * m),
                          static_cast<std::int32_t>((y - s.origin_row) * m));
    }
    void command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        ASSERT_EQ(st, 0);
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        command(line);
        return MASK_MENU(mode);
    }
    std::vector<char> read_file(const std::string& name) {
        std::ifstream f(spec(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::string header_text(TextIn key) {
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(FrameHeader, key, t.span(), 0, st);
        return std::string(text_trim(t.view()));
    }
    std::array<std::int32_t, 8> octmask() {
        std::array<std::int32_t, 8> v{};
        StatusCode st = 0;
        HDR_GET_NUM(FrameHeader, kHdrOctmask, std::span<std::int32_t>(v), st);
        EXPECT_EQ(st, 0);
        return v;
    }
    // A mask file of the given header fields and bytes of bits.
    void write_mask(const std::string& name, std::string_view columns, std::string_view rows,
                    std::size_t bits, std::string_view signature = "MASK    ") {
        std::string data(512, ' ');
        data.replace(0, signature.size(), signature);
        data.replace(357, columns.size(), columns);
        data.replace(386, rows.size(), rows);
        data += std::string(bits, '\x01');
        std::ofstream(spec(name), std::ios::binary) << data;
    }
    std::string pending() { return pending_error_text().str(); }

    MemorySlamSources src;
    std::vector<std::string> messages;
    std::vector<std::string> status_lines;
    std::vector<std::byte> buffer = std::vector<std::byte>(kScratchBufferBytes);
};

TEST_F(MaskCommands, SavedFileHasTheLayout) {
    frame(1024);
    ASSERT_EQ(MSK_CREATE(1024, 1024), 0);
    MSK_SET_PIXEL(0, 0);
    MSK_SET_PIXEL(9, 0);
    MSK_SET_PIXEL(1023, 1023);
    ASSERT_EQ(MSK_WRITE_FILE(1, "mask1.msk", FrameHeader, buffer), 0);
    const std::vector<char> f = read_file("mask1.msk");
    ASSERT_EQ(f.size(), 512U + 131072U);
    const std::string text(f.begin(), f.begin() + 512);
    EXPECT_EQ(text.substr(0, 26), "MASK    File: mask1.msk   ");
    EXPECT_EQ(text.substr(40, 6), "Date: ");
    EXPECT_EQ(text.substr(168, 19), "\r\nORIGIN  Program: ");
    EXPECT_EQ(text.substr(210, 25), "Frame: frame_1_007.mfrm  ");
    EXPECT_EQ(text.substr(242, 6), "Date: ");
    EXPECT_EQ(text.substr(338, 24), "\r\nDATA    Columns:  1024");
    EXPECT_EQ(text.substr(362, 29), std::string(18, ' ') + "Rows:  1024");
    EXPECT_EQ(text.substr(412, 32), "Bitmask follows in binary format");
    EXPECT_EQ(text.substr(508, 4), "\r\n\x1a\x04");
    EXPECT_EQ(static_cast<unsigned char>(f[512]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(f[513]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x80);
    EXPECT_EQ(header_text(kHdrBitmask), "mask1.msk");
    EXPECT_EQ(slot_mask_name(1).str(), "mask1.msk");
    EXPECT_EQ(status_lines.front(), "Saving mask1.msk");
    // 512 is right-justified in five characters.
    frame(512);
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    ASSERT_EQ(MSK_WRITE_FILE(1, "small", FrameHeader, buffer), 0);
    const std::vector<char> g = read_file("small");  // no extension added
    EXPECT_EQ(std::string(g.begin() + 357, g.begin() + 362), "  512");
    EXPECT_EQ(g.size(), 512U + 32768U);
}

// A mask left from a frame of another size (a new frame collected after the
// frame size changed) is not saved as this frame's: no file whose size
// disagrees with the frame that names it, and the frame's BITMASK as it was.
TEST_F(MaskCommands, AMaskOfAnotherSizeIsNotSavedAsTheFramesMask) {
    frame(1024);
    ASSERT_EQ(MSK_CREATE(1024, 1024), 0);
    MSK_SET_PIXEL(3, 3);
    slot_mask_name(1).set("$MASK");
    frame(512);
    StatusCode st = 0;
    HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "$MASK", 0, st);
    EXPECT_EQ(run("MASK /SAVE wrong.msk"), -1);
    EXPECT_EQ(pending(), "Bitmask and frame sizes disagree: the mask in memory is 1024 x 1024, the frame 512 x 512");
    EXPECT_FALSE(std::filesystem::exists(spec("wrong.msk")));
    EXPECT_EQ(header_text(kHdrBitmask), "$MASK");
    EXPECT_EQ(slot_mask_name(1).str(), "$MASK");
    // The frame's own size is saved.
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    EXPECT_EQ(run("MASK /SAVE right.msk"), 0);
    std::int32_t nx = 0, ny = 0;
    EXPECT_EQ(MSK_LOAD_FILE(1, "right.msk", FrameHeader, nx, ny, buffer), 0);
}

TEST_F(MaskCommands, NullNamesWriteNothingAndLoadAllActive) {
    frame(64);
    system_config().frame_size = 64;  // the edit octagon as it stands
    active_octagon().limits = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const char* name : {"$NULL", "$null.msk", "sub/$NuLlx.abc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MSK_WRITE_FILE(1, name, FrameHeader, buffer), 0);
    }
    for (const char* file : {"$NULL", "$null.msk", "sub"})
        EXPECT_FALSE(std::filesystem::exists(spec(file))) << file;
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    MSK_SET_PIXEL(5, 5);
    std::int32_t nx = 0, ny = 0;
    ASSERT_EQ(MSK_LOAD_FILE(1, "$NULL", FrameHeader, nx, ny, buffer), 0);
    EXPECT_EQ(nx, 64);
    EXPECT_EQ(ny, 64);
    EXPECT_EQ(MSK_TEST_PIXEL(5, 5), 0);
    EXPECT_EQ(header_text(kHdrBitmask), "$NULL");
    EXPECT_EQ(slot_mask_name(1).str(), "$NULL");
    // The edit octagon is left alone and written as OCTMASK.
    EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(MaskCommands, NullMaskScalesTheConfiguredOctagonToTheFramesSize) {
    // The configured octagon counts pixels of the configured frame size
    // (1024): "$NULL" on a larger frame writes it scaled, so that a 2048-row
    // frame keeps its whole detector area and not its first quadrant; on a
    // smaller one it stands as configured.  The configuration keeps its own
    // values.
    const std::array<std::int32_t, 8> configured{0, 120, 0, 902, 1023, 1924, 1023, 902};
    struct Case {
        std::int32_t side;
        std::array<std::int32_t, 8> octmask;
    };
    const Case cases[] = {
        {1024, configured},
        {2048, {0, 240, 0, 1804, 2046, 3848, 2046, 1804}},
        {512, configured},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        frame(c.side);
        system_config().frame_size = 1024;
        active_octagon().limits = configured;
        std::int32_t nx = 0, ny = 0;
        ASSERT_EQ(MSK_LOAD_FILE(1, "$NULL", FrameHeader, nx, ny, buffer), 0);
        EXPECT_EQ(octmask(), c.octmask);
        EXPECT_EQ(active_octagon().limits, configured);
    }
}

TEST_F(MaskCommands, LoadedFileReplacesTheMaskAndResetsTheOctagon) {
    frame(64);
    system_config().frame_size = 64;
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    MSK_SET_PIXEL(10, 20);
    ASSERT_EQ(MSK_WRITE_FILE(1, "m.msk", FrameHeader, buffer), 0);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    std::int32_t nx = 0, ny = 0;
    ASSERT_EQ(MSK_LOAD_FILE(1, "m.msk", FrameHeader, nx, ny, buffer), 0);
    EXPECT_EQ(MSK_TEST_PIXEL(10, 20), 1);
    EXPECT_EQ(std::count(active_pixel_mask().bytes.begin(),
                         active_pixel_mask().bytes.begin() + 4096, 255),
              1);
    EXPECT_EQ(active_octagon().limits, (std::array<std::int32_t, 8>{0, 0, 0, 63, 63, 126, 63, 63}));
    EXPECT_EQ(octmask(), active_octagon().limits);
    EXPECT_EQ(header_text(kHdrBitmask), "m.msk");
    EXPECT_EQ(status_lines.back(), "Reading bitmask: m.msk");
}

// The edit octagon is kept for frames of the configured size: loading a
// mask writes it into OCTMASK scaled to a larger frame's rows, so that the
// frame keeps the same share of its area usable (the whole frame as the
// whole frame); a smaller frame takes it as it is.
TEST_F(MaskCommands, OctagonWrittenToTheFramesSize) {
    system_config().frame_size = 1024;
    struct Case {
        std::int32_t rows;
        std::array<std::int32_t, 8> edit, octmask;
    };
    const Case cases[] = {
        {2048, {0, 120, 0, 902, 1023, 1924, 1023, 902}, {0, 240, 0, 1804, 2046, 3848, 2046, 1804}},
        {512, {0, 120, 0, 902, 1023, 1924, 1023, 902}, {0, 120, 0, 902, 1023, 1924, 1023, 902}},
        {1024, {0, 120, 0, 902, 1023, 1924, 1023, 902}, {0, 120, 0, 902, 1023, 1924, 1023, 902}},
        {2048, {0, 0, 0, 1023, 1023, 2046, 1023, 1023}, {0, 0, 0, 2047, 2047, 4094, 2047, 2047}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        frame(c.rows);
        active_octagon().limits = c.edit;
        std::int32_t nx = 0, ny = 0;
        ASSERT_EQ(MSK_LOAD_FILE(1, "$NULL", FrameHeader, nx, ny, buffer), 0);
        EXPECT_EQ(octmask(), c.octmask);
        EXPECT_EQ(active_octagon().limits, c.edit);
    }
    // A mask file of a larger frame resets the edit octagon to the whole
    // frame of the configured size and writes the whole frame of its own.
    frame(2048);
    ASSERT_EQ(MSK_CREATE(2048, 2048), 0);
    ASSERT_EQ(MSK_WRITE_FILE(1, "big.msk", FrameHeader, buffer), 0);
    std::int32_t nx = 0, ny = 0;
    ASSERT_EQ(MSK_LOAD_FILE(1, "big.msk", FrameHeader, nx, ny, buffer), 0);
    EXPECT_EQ(active_octagon().limits, whole_frame_octagon(1024));
    EXPECT_EQ(octmask(), whole_frame_octagon(2048));
}

TEST_F(MaskCommands, RefusedFilesLeaveTheMask) {
    frame(1024);
    write_mask("half.msk", "  512", "  512", 32768);
    write_mask("bad.msk", " 1024", " 1024", 131072, "MASC    ");
    write_mask("short.msk", " 1024", " 1024", 1000);
    write_mask("huge.msk", "99999", "99999", 100);
    write_mask("wide.msk", " 4096", " 1024", 100);
    write_mask("letters.msk", " 10x4", " 1024", 100);
    struct Case {
        const char* name;
        StatusCode status;
        const char* pending;  // with what the report says in place of the status text
        bool reported;
    };
    const Case cases[] = {
        {"half.msk", -1, "Bitmask and frame sizes disagree: half.msk is 512 x 512, the frame 1024 x 1024", false},
        {"bad.msk", -1, "bad.msk: not a mask file, or its Columns or Rows out of range", true},
        {"short.msk", -1, "short.msk is truncated", false},
        {"huge.msk", -1, "huge.msk: not a mask file, or its Columns or Rows out of range", true},
        {"wide.msk", -1, "wide.msk: not a mask file, or its Columns or Rows out of range", true},
        {"letters.msk", 2064, "letters.msk: Columns or Rows unreadable", false},
        {"missing.msk", 2, "missing.msk: not found", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(MSK_CREATE(1024, 1024), 0);
        MSK_SET_PIXEL(7, 7);
        active_octagon().limits = {1, 2, 3, 4, 5, 6, 7, 8};
        messages.clear();
        pending_error_text_reset();
        std::int32_t nx = 0, ny = 0;
        EXPECT_EQ(MSK_LOAD_FILE(1, c.name, FrameHeader, nx, ny, buffer), c.status);
        const std::string words = err_status_words(c.status);
        EXPECT_EQ(words.empty() ? pending() : pending() + ": " + words, c.pending);
        const bool reported =
            std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
                return m.find("MASK - Invalid file format") != std::string::npos;
            });
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(active_pixel_mask().nx, 1024);
        EXPECT_EQ(MSK_TEST_PIXEL(7, 7), 1);
        EXPECT_EQ(MSK_TEST_PIXEL(8, 7), 0);
        EXPECT_EQ(active_octagon().limits[0], 1);
    }
    // Without a frame in memory the mask's size cannot be matched; the
    // message still names the file.
    frame_header_reset();
    pending_error_text_reset();
    std::int32_t nx = 0, ny = 0;
    EXPECT_NE(MSK_LOAD_FILE(1, "half.msk", FrameHeader, nx, ny, buffer), 0);
    EXPECT_EQ(pending(), "File: half.msk (no frame in memory to match its size)");
}

TEST_F(MaskCommands, FailedWriteKeepsTheOldFile) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    ASSERT_EQ(MSK_WRITE_FILE(1, "keep.msk", FrameHeader, buffer), 0);
    const std::vector<char> before = read_file("keep.msk");
    // Too small a buffer for the bits: the write fails before the file.
    EXPECT_NE(MSK_WRITE_FILE(1, "keep.msk", FrameHeader, std::span<std::byte>(buffer).first(600)),
              0);
    EXPECT_EQ(pending(), "File: keep.msk");
    // A directory in the way of the target: the rename fails.
    std::filesystem::create_directory(spec("dir.msk"));
    EXPECT_NE(MSK_WRITE_FILE(1, "dir.msk", FrameHeader, buffer), 0);
    EXPECT_EQ(read_file("keep.msk"), before);
    EXPECT_EQ(header_text(kHdrBitmask), "keep.msk");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos);
}

TEST_F(MaskCommands, ViewPaintsBlocksAtTheMagnification) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    MSK_SET_PIXEL(10, 40);
    MSK_SET_PIXEL(11, 40);
    MSK_SET_PIXEL(3, 60);  // left of the region shown at magnification 2
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    DisplaySlot& s = display_slots().slot[0];
    s.origin_column = 8;
    s.origin_row = 32;
    s.magnification = 2.0F;
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    // (10, 40) and (11, 40) at (4, 16) and (6, 16), 2 x 2 each.
    for (std::int32_t y = 16; y < 18; ++y)
        for (std::int32_t x = 4; x < 8; ++x) EXPECT_EQ(slot_pixel(x, y), overlay) << x << "," << y;
    EXPECT_NE(slot_pixel(3, 16), overlay);
    EXPECT_NE(slot_pixel(8, 16), overlay);
    EXPECT_NE(slot_pixel(4, 18), overlay);
    EXPECT_NE(slot_pixel(4, 15), overlay);
    EXPECT_EQ(
        std::count(status_lines.begin(), status_lines.end(), "Displaying active pixel map..."), 1);

    // Shrunk by 2: one pixel per mask pixel, at half the offset.
    s.origin_column = 0;
    s.origin_row = 0;
    s.magnification = 0.5F;
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    EXPECT_EQ(slot_pixel(5, 20), overlay);
    EXPECT_EQ(slot_pixel(1, 30), overlay);
    EXPECT_NE(slot_pixel(5, 16), overlay);  // the mask painted before is gone
    EXPECT_NE(slot_pixel(6, 20), overlay);

    // "$NULL" clears and paints nothing.
    ASSERT_EQ(MSK_DISPLAY(1, "$NULL", buffer), 0);
    EXPECT_NE(slot_pixel(5, 20), overlay);
}

// The caption "Mask <name>" stays readable over a mask that covers the
// slot's top left corner: it is written after the mask is painted.
TEST_F(MaskCommands, CaptionIsWrittenOverThePaintedMask) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x) MSK_SET_PIXEL(x, y);
    DisplaySlot& s = display_slots().slot[0];
    s.origin_column = 0;
    s.origin_row = 0;
    s.magnification = 4.0F;
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    const std::uint8_t text = v_pixel_value(V_COLOR_WINFG());
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("Mask    $MASK", w, h, d);
    // At magnification 4 the 16 x 16 pixels shown are painted over 64 x 64.
    std::int32_t text_pixels = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < std::min(w, 64); ++x) text_pixels += slot_pixel(x, y) == text ? 1 : 0;
    EXPECT_GT(text_pixels, 20);
    EXPECT_EQ(slot_pixel(40, 40), overlay);  // the mask below it
}

// A plot drawn over the frame clears the overlay planes first: the caption
// (window colours) keeps its pixels, and the mask painted there is painted
// again (msk_paint_again), so it stays while it is on; with no mask shown,
// or only "$NULL", nothing is painted.
TEST_F(MaskCommands, TheMaskAndItsCaptionStayOverAClearedOverlay) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 30; x < 34; ++x) MSK_SET_PIXEL(x, y);
    DisplaySlot& s = display_slots().slot[0];
    s.origin_column = 0;
    s.origin_row = 0;
    s.magnification = 1.0F;
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    const std::uint8_t text = v_pixel_value(V_COLOR_WINFG());
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("Mask    $MASK", w, h, d);
    const auto caption_pixels = [&] {
        std::int32_t n = 0;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) n += slot_pixel(x, y) == text ? 1 : 0;
        return n;
    };
    for (const char* shown : {"$MASK", "$NULL", ""}) {
        SCOPED_TRACE(*shown != '\0' ? shown : "nothing shown");
        mask_cmd_reset();
        if (*shown != '\0') {
            ASSERT_EQ(MSK_DISPLAY(1, shown, buffer), 0);
        }
        const std::int32_t caption = caption_pixels();
        StatusCode st = 0;
        WIN_SELECT(1, st);
        V_SET_WMASK(V_OVERLAY_MASK());
        V_CLEAR(0, 0, 512, 512);
        V_SET_WMASK(-1);
        EXPECT_EQ(caption_pixels(), caption);
        EXPECT_EQ(msk_paint_again(1), 0);
        EXPECT_EQ(slot_pixel(31, 40) == overlay, std::string_view(shown) == "$MASK");
        EXPECT_EQ(caption_pixels(), caption);
    }
}

TEST_F(MaskCommands, AViewAfterAnotherMaskShowsTheImageWhereNoPixelIsMaskedNow) {
    show_rising_frame();
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    const std::uint8_t at40 = shown(40, 40), at50 = shown(50, 50);
    ASSERT_NE(at40, overlay);
    ASSERT_NE(at50, overlay);

    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    MSK_SET_PIXEL(40, 40);
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    EXPECT_EQ(shown(40, 40), overlay);

    // Another mask: (40, 40) active again shows the image, (50, 50) masked.
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    MSK_SET_PIXEL(50, 50);
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    EXPECT_EQ(shown(40, 40), at40);
    EXPECT_EQ(shown(50, 50), overlay);
    // No mask: the image everywhere.
    ASSERT_EQ(MSK_DISPLAY(1, "$NULL", buffer), 0);
    EXPECT_EQ(shown(40, 40), at40);
    EXPECT_EQ(shown(50, 50), at50);
}

TEST_F(MaskCommands, ViewChecksTheSlotAndTheSize) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(32, 32), 0);
    EXPECT_EQ(MSK_DISPLAY(1, "$MASK", buffer), -1);
    EXPECT_EQ(pending(), "Bitmask and frame sizes disagree: the mask in memory is 32 x 32, the frame 64 x 64");
    write_mask("small.msk", "   32", "   32", 128);
    EXPECT_EQ(MSK_DISPLAY(1, "small.msk", buffer), -1);
    EXPECT_EQ(pending(), "Bitmask and frame sizes disagree: small.msk is 32 x 32, the frame 64 x 64");
    display_state().current_slot = -1;
    EXPECT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 1030);
}

TEST_F(MaskCommands, LastQualifierInTableOrderWins) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    MSK_SET_PIXEL(30, 30);
    // /CREATE would make every pixel of the counts 0 inactive; only the view runs.
    EXPECT_EQ(run("MASK /CREATE /VIEW $MASK"), 0);
    EXPECT_EQ(slot_pixel(30, 30), overlay);
    EXPECT_EQ(MSK_TEST_PIXEL(20, 20), 0);
    EXPECT_EQ(run("MASK /VIEW /READ $NULL"), 0);  // /READ comes first in the table
    EXPECT_EQ(MSK_TEST_PIXEL(30, 30), 1);
}

TEST_F(MaskCommands, MenuShowsAgainUntilExit) {
    frame(64);
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    // Read, then Edit refuses (no mask) and ends the menu with its status.
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
    host.expect_button_menu(5);
    host.expect_button_menu(3);
    frame_memory().frame_invalid = 0;
    param_dialog_hook() = [](ParamDialogCall& call) {
        call.values[0].set("$NULL");
        return -2;
    };
    EXPECT_EQ(run("MASK", 0), -1);
    EXPECT_EQ(pending(), "No active pixel mask present.");
    ASSERT_EQ(host.button_menus.size(), 2U);
    const ButtonMenuRequest& shown = host.button_menus.front();
    EXPECT_EQ(shown.title, "MASK");
    ASSERT_EQ(shown.buttons.size(), 7U);
    EXPECT_EQ(shown.buttons[0].caption, "E&xit");
    EXPECT_EQ(shown.buttons[6].caption, "&Octagon");
    // A cancelled form and Exit.
    host.expect_button_menu(4);
    host.expect_button_menu(1);
    param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    EXPECT_EQ(run("MASK", 0), 0);
    EXPECT_EQ(host.button_menus.size(), 4U);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(MaskCommands, CreateBuildsFromTheScaledFrame) {
    frame(16);
    // LINEAR 2, 0 on a 2-byte frame: counts 60 scaled to 120 exceed 110,
    // counts 50 scaled to 100 do not.
    std::vector<std::uint16_t> packed(256, 50);
    packed[7 + 8 * 16] = 60;
    std::memcpy(FrameImage.data(), packed.data(), packed.size() * 2);
    test::set_hdr_int(FrameHeader, kHdrNpixelb, 2);
    test::set_hdr_pair(FrameHeader, kHdrLinear, 2.0F, 0.0F);
    ASSERT_EQ(run("MASK /CREATE 1 110 /BORDER=0"), 0);
    EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), 4);
    EXPECT_EQ(test::hdr_pair(FrameHeader, kHdrLinear), (std::array<float, 2>{1.0F, 0.0F}));
    EXPECT_EQ(MSK_TEST_PIXEL(7, 8), 1);
    EXPECT_EQ(MSK_TEST_PIXEL(6, 8), 0);
    EXPECT_EQ(header_text(kHdrBitmask), "$MASK");
    EXPECT_EQ(slot_mask_name(1).str(), "$MASK");
    EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{0, 0, 0, 15, 15, 30, 15, 15}));
    EXPECT_EQ(active_octagon().limits, octmask());
    EXPECT_EQ(status_lines.front(), "Creating active pixel mask...");
}

TEST_F(MaskCommands, BuildOfTheFrameInMemory) {
    for (const BuildCase& c : build_cases()) {
        SCOPED_TRACE(c.what);
        frame(c.n);
        std::fill(FrameImage.begin(), FrameImage.begin() + c.n * c.n, 100);
        for (auto [x, y] : c.zero) FrameImage[static_cast<std::size_t>(x + y * c.n)] = 0;
        ASSERT_EQ(MASK_CREATE_BUILD(1, c.low, c.high, c.filter ? 1 : 0, c.border, 0,
                                    frame_image_bytes(), FrameHeader, buffer),
                  0);
        std::int64_t inactive = 0;
        for (std::int32_t y = 0; y < c.n; ++y)
            for (std::int32_t x = 0; x < c.n; ++x) inactive += MSK_TEST_PIXEL(x, y);
        EXPECT_EQ(inactive, c.inactive);
        for (auto [x, y] : c.check_inactive) EXPECT_EQ(MSK_TEST_PIXEL(x, y), 1) << x << "," << y;
        for (auto [x, y] : c.check_active) EXPECT_EQ(MSK_TEST_PIXEL(x, y), 0) << x << "," << y;
    }
}

// MASK /CREATE says what it masked, and the parts add up: below and above
// the thresholds inside the edge (a ring above the default 4096 is not
// masked without a word), the edge itself, what the filter let through
// and what the border added.
TEST_F(MaskCommands, CreateSaysWhatWasMasked) {
    frame(16);
    std::fill(FrameImage.begin(), FrameImage.begin() + 256, 100);
    FrameImage[3 + 16 * 5] = 0;     // below 1
    FrameImage[4 + 16 * 5] = 5113;  // above 4096
    FrameImage[9 + 16 * 9] = -3;    // below 1
    FrameImage[6 + 16 * 12] = 6000;
    FrameImage[7 + 16 * 12] = 4096;  // not above
    FrameImage[0] = 9999;            // an edge pixel: masked as edge
    FrameImage[15 + 16 * 3] = 0;     // also an edge pixel
    const struct {
        const char* command;
        const char* said;
    } cases[] = {
        {"MASK /CREATE 1 4096 /FILTER=N /BORDER=0",
         "64 masked = 2 low + 2 high + 60 edge"},
        // The four inner pixels grow to 3 x 3 blocks (the two side by side
        // to 4 x 3): 26 more; the ring is not widened.
        {"MASK /CREATE 1 4096 /FILTER=N /BORDER=1",
         "90 masked = 2 low + 2 high + 60 edge + 26 border"},
        // The filter lets the four isolated inner pixels through.
        {"MASK /CREATE 1 4096 /FILTER=Y /BORDER=0",
         "60 masked = 2 low + 2 high + 60 edge - 4 filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(run(c.command), 0);
        EXPECT_EQ(status_lines.back(), c.said);
        std::int64_t inactive = 0;
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 16; ++x) inactive += MSK_TEST_PIXEL(x, y);
        EXPECT_EQ(std::to_string(inactive), status_lines.back().substr(0, status_lines.back().find(' ')));
    }
    // Every pass counted on a 2048 frame: the whole sum stands on the
    // status line, none of it cut off at the line's end.
    std::int32_t x = 0, y = 0, w = 0, h = 0, cw = 0, ch = 0, d = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinMessageLine, x, y, w, h, st);
    V_TEXT_EXTENT("M", cw, ch, d);
    ASSERT_EQ(st, 0);
    ASSERT_GT(cw, 0);
    const MaskCreateTally all{{1048576, 1048576}, 8188, 65536, 1048576};
    const std::string widest = mask_create_report(4194304, all);
    EXPECT_LE(widest.size(), static_cast<std::size_t>(w / cw)) << widest;
    MaskThresholdTally tally;
    std::vector<std::uint8_t> mask(256);
    const std::span<const std::int32_t> counts(FrameImage.data(), 256);
    EXPECT_EQ(mask_threshold_pass(counts, 16, 16, 1, 4096, mask, &tally), 64);
    EXPECT_EQ(tally.below, 2);
    EXPECT_EQ(tally.above, 2);
}

TEST_F(MaskCommands, CreateWithoutSlotChangesNothing) {
    frame(16);
    display_state().current_slot = -1;
    ASSERT_EQ(MSK_CREATE(4, 4), 0);
    EXPECT_EQ(run("MASK /CREATE 1 4096"), 1030);
    EXPECT_EQ(active_pixel_mask().nx, 4);
    EXPECT_EQ(header_text(kHdrBitmask), "$NULL");
}

TEST_F(MaskCommands, OlderCreateRecordTakesTheHighThreshold) {
    const std::string file = dir.path() + "/cfg._sc";
    StatusCode st = 0;
    CFG_OPEN(file, " ", "NEW", st);
    ASSERT_EQ(st, 0);
    const std::vector<FixedText<80>> texts{FixedText<80>("2"), FixedText<80>("Y"),
                                           FixedText<80>("3")};
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(texts), st);
    CFG_WRITE_RECORD(1, std::span<const FixedText<80>>(texts).first(1), st);
    CFG_CLOSE(st);
    CFG_OPEN(file, " ", "OLD", st);
    EXPECT_EQ(MASK_CREATE_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(MASK_READ_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(st);
    cfg_store_reset();
    const ParamTable<4>& t = mask_params().create;
    EXPECT_EQ(t.values[0].str(), "2");
    EXPECT_EQ(t.values[1].str(), "4096");
    EXPECT_EQ(t.values[2].str(), "Y");
    EXPECT_EQ(t.values[3].str(), "3");
    EXPECT_EQ(t.numbers, (std::array<float, 4>{2.0F, 4096.0F, 1.0F, 3.0F}));
    EXPECT_EQ(mask_params().read.values[0].str(), "2");
}

// The histogram picker, worked with keys and the pointer.
class MaskHistogram : public MaskCommands {
protected:
    ScopedTestHost test_host;
};

TEST_F(MaskHistogram, MovedLineIsReturnedOnProcess) {
    frame(64);
    std::vector<float> frequency(101, 10.0F);
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, x0, y0, w, h, st);
    // Line 2 picked, moved to the pointer's x, kept (left button); then
    // line 1 picked, moved and restored (right button); then Process.
    test_host.host.type("2");
    test_host.host.mouse_move(x0 + w / 2, y0 + h / 2, 0, 20);
    test_host.host.click(kButtonLeft, x0 + w / 2, y0 + h / 2, 40);
    test_host.host.type("1", 60);
    test_host.host.mouse_move(x0 + w / 3, y0 + h / 2, 0, 80);
    test_host.host.click(kButtonRight, x0 + w / 3, y0 + h / 2, 100);
    test_host.host.click(kButtonLeft, x0 + w / 3, y0 + h / 2, 120);
    std::int32_t low = 5, high = 90;
    EXPECT_EQ(MASK_THRESHOLD_HISTOGRAM(frequency, 100, low, high), 0);
    EXPECT_EQ(low, 5);
    EXPECT_GT(high, 30);
    EXPECT_LT(high, 70);
    EXPECT_NE(std::find(status_lines.begin(), status_lines.end(),
                        "Move w/mouse; ENTER,L button=Quit; ESC,Other buttons=Restore"),
              status_lines.end());
}

TEST_F(MaskHistogram, EscapeQuits) {
    frame(64);
    std::vector<float> frequency(11, 3.0F);
    test_host.host.click(kButtonRight, 10, 10);
    std::int32_t low = 1, high = 9;
    EXPECT_EQ(MASK_THRESHOLD_HISTOGRAM(frequency, 10, low, high), 1029);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 9);
}


// ---- MASK /OCTAGON ------------------------------------------------------------------------

// What the form of MASK /OCTAGON was offered.
struct OfferedForm {
    std::vector<std::string> values;
    std::vector<float> minima, maxima;
    int calls = 0;
};

class MaskOctagon : public MaskCommands {
protected:
    void SetUp() override {
        MaskCommands::SetUp();
        log_reset();
        log_services().net_is_connected = [] { return 0; };
        msg_services().log_write = [this](TextIn text, std::int32_t) {
            messages.emplace_back(text_trim(text));
            return 0;
        };
    }
    void TearDown() override {
        log_reset();
        log_services_reset();
        MaskCommands::TearDown();
    }
    // The form is looked at and cancelled.
    void offer_and_cancel() {
        param_dialog_hook() = [this](ParamDialogCall& call) {
            ++form.calls;
            form = OfferedForm{{}, {}, {}, form.calls};
            for (std::int32_t k = 0; k < call.n; ++k) {
                form.values.emplace_back(text_trim(call.values[static_cast<std::size_t>(k)].view()));
                form.minima.push_back(call.minima[static_cast<std::size_t>(k)]);
                form.maxima.push_back(call.maxima[static_cast<std::size_t>(k)]);
            }
            return -1;
        };
    }
    void remove_octmask() {
        int first = 0, lines = 0, type = 0;
        FixedText<8> label;
        HDR_DECODE_KEY(kHdrOctmask, first, lines, type, label.span());
        for (int i = 0; i < lines; ++i)
            std::fill_n(FrameHeader.begin() + (first + i) * kHdrLineLength, kHdrLineLength, ' ');
        std::array<std::int32_t, 8> v{};
        StatusCode st = 0;
        HDR_GET_NUM(FrameHeader, kHdrOctmask, std::span<std::int32_t>(v), st);
        ASSERT_NE(st, 0);
    }
    std::vector<std::uint8_t> image_area() { return area_pixels(kWinImage); }
    OfferedForm form;
};

TEST_F(MaskOctagon, FormOffersTheFrameOrTheEditOctagonWithLimitsFromTheSize) {
    struct Case {
        const char* what;
        std::int32_t n;
        bool keep_octmask;
        std::vector<std::string> offered;
        float min_x_max, max_xy_min, max_xy_max;
        std::string min_x_prompt, max_xy_prompt;  // the ranges follow the size
    };
    const Case cases[] = {
        {"1024 without OCTMASK", 1024, false,
         {"0.0", "120.0", "0.0", "902.0", "1023.0", "1924.0", "1023.0", "902.0"}, 511, 1024, 2047,
         "Enter min X of integration mask (0-511 pixels)",
         "Enter max X+Y of integration mask (1024-2047 pixels)"},
        // An octagon outside the ranges of the size is offered brought within them.
        {"1024 with OCTMASK", 1024, true,
         {"0.0", "60.0", "0.0", "451.0", "512", "1024", "512", "451.0"}, 511, 1024, 2047,
         "Enter min X of integration mask (0-511 pixels)",
         "Enter max X+Y of integration mask (1024-2047 pixels)"},
        {"512 without OCTMASK", 512, false,
         {"0.0", "120.0", "0.0", "511", "511", "1023", "511", "511"}, 255, 512, 1023,
         "Enter min X of integration mask (0-255 pixels)",
         "Enter max X+Y of integration mask (512-1023 pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame(c.n);
        if (!c.keep_octmask) remove_octmask();
        const HeaderBuffer before = FrameHeader;
        offer_and_cancel();
        EXPECT_EQ(run("MASK /OCTAGON", 0), 1029);
        ASSERT_EQ(form.calls, 1);
        EXPECT_EQ(form.values, c.offered);
        EXPECT_EQ(form.minima[0], 0.0F);
        EXPECT_EQ(form.maxima[0], c.min_x_max);
        EXPECT_EQ(form.minima[5], c.max_xy_min);
        EXPECT_EQ(form.maxima[5], c.max_xy_max);
        EXPECT_EQ(form.minima[4], static_cast<float>(c.n / 2));
        EXPECT_EQ(form.maxima[7], static_cast<float>(c.n - 1));
        EXPECT_EQ(FrameHeader, before);  // a cancelled form changes nothing
        EXPECT_EQ(mask_params().octagon.prompts[0].str(), c.min_x_prompt);
        EXPECT_EQ(mask_params().octagon.prompts[5].str(), c.max_xy_prompt);
        form = OfferedForm{};
    }
    EXPECT_EQ(mask_params().octagon.labels[3].str(), "Max X-Y");
    EXPECT_EQ(mask_params().octagon.prompts[3].str(),
              "Enter max X-Y of integration mask (0-511 pixels)");
}

TEST_F(MaskOctagon, CommandLineValuesReplaceTheMaskWithoutMouseOrQuestion) {
    frame(512);
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    MSK_SET_PIXEL(30, 40);
    slot_mask_name(1).set("test.msk");
    test::set_hdr_int(FrameHeader, kHdrNrows, 512);
    StatusCode st = 0;
    HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "test.msk", 0, st);
    const auto edit_before = active_octagon().limits;
    const auto screen_before = image_area();
    ScriptedDialogHost dialogs;
    ScopedDialogHost scope{dialogs};
    EXPECT_EQ(run("MASK /OCTAGON 0 60.7 0 451 511 962 511 451"), 0);
    EXPECT_TRUE(dialogs.message_boxes.empty());
    // The masked pixel is lost: said on the status line (and in the log).
    EXPECT_EQ(status_lines.back(), kOctagonReplacesMask);
    EXPECT_EQ(header_text(kHdrBitmask), "$NULL");
    EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{0, 60, 0, 451, 511, 962, 511, 451}));
    EXPECT_EQ(MSK_TEST_PIXEL(30, 40), 0);
    EXPECT_EQ(active_pixel_mask().nx, 512);
    EXPECT_EQ(active_octagon().limits, edit_before);  // no question, no change
    EXPECT_EQ(active_octagon().test, (std::array<std::int32_t, 8>{}));
    EXPECT_EQ(slot_mask_name(1).str(), "test.msk");
    EXPECT_EQ(image_area(), screen_before);  // drawn and erased

    // The next integration takes the octagon through OCTMASK: loading the
    // frame's "$NULL" mask leaves it.
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{0, 60, 0, 451, 511, 962, 511, 451}));
    EXPECT_EQ(active_octagon().test, octmask());
}

// Only a pixel mask that masked something is worth a word.
TEST_F(MaskOctagon, AllActiveMaskIsReplacedWithoutANotice) {
    frame(512);
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    test::set_hdr_int(FrameHeader, kHdrNrows, 512);
    ScriptedDialogHost dialogs;
    ScopedDialogHost scope{dialogs};
    status_lines.clear();
    EXPECT_EQ(run("MASK /OCTAGON 0 60 0 451 511 962 511 451"), 0);
    EXPECT_EQ(std::find(status_lines.begin(), status_lines.end(), kOctagonReplacesMask),
              status_lines.end());
    EXPECT_FALSE(mask_has_inactive_pixels());
}

// A mask painted over the frame gives way on the screen to the one in
// force: the image where pixels were masked, and the caption of no mask.
TEST_F(MaskOctagon, ThePaintedMaskGivesWayOnTheScreen) {
    show_rising_frame();
    const std::uint8_t at40 = shown(40, 40);
    ASSERT_EQ(MSK_CREATE(512, 512), 0);
    MSK_SET_PIXEL(40, 40);
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    ASSERT_EQ(shown(40, 40), v_pixel_value(V_OVERLAY_COLOR()));
    // The read-out panel of the mask before, and the one of the octagon.
    const auto panel = [](const std::vector<std::pair<std::string, std::int32_t>>& rows) {
        StatusCode st = 0;
        const std::int32_t line = readout_panel_begin(true, st);
        for (std::size_t k = 0; k < rows.size(); ++k)
            READOUT_INT(rows[k].first, rows[k].second, 0, static_cast<std::int32_t>(k) * line);
        V_POP();
        return area_pixels(kWinReadout);
    };
    panel({{"Mask    ", 0}, {"Threshld", 3}, {"Threshld", 100000}, {"Filter  ", 0},
           {"Border  ", 1}, {"Active  ", 262143}, {"Inactive", 1}});
    const std::vector<std::uint8_t> octagon =
        panel({{"Min X   ", 0}, {"Min X+Y ", 60}, {"Min Y   ", 0}, {"Max X-Y ", 451},
               {"Max X   ", 511}, {"Max X+Y ", 962}, {"Max Y   ", 511}, {"Max Y-X ", 451}});
    panel({{"Inactive", 1}});
    ScriptedDialogHost dialogs;
    ScopedDialogHost scope{dialogs};
    EXPECT_EQ(run("MASK /OCTAGON 0 60 0 451 511 962 511 451"), 0);
    EXPECT_EQ(area_pixels(kWinReadout), octagon);
    EXPECT_EQ(shown(40, 40), at40);
    // The screen a view of no mask after the painted one gives.
    const std::vector<std::uint8_t> after = image_area();
    MSK_SET_PIXEL(40, 40);
    ASSERT_EQ(MSK_DISPLAY(1, "$MASK", buffer), 0);
    ASSERT_EQ(MSK_DISPLAY(1, "$NULL", buffer), 0);
    EXPECT_EQ(image_area(), after);
}

TEST_F(MaskOctagon, AnswerToTheQuestionDecidesTheConfiguration) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        correction_state_reset();
        frame(512);
        system_config().frame_size = 1024;
        slot_mask_name(1).set("$MASK");
        ScriptedDialogHost dialogs;
        ScopedDialogHost scope{dialogs};
        dialogs.expect_message_box(MessageBoxType::yes_no, yes ? kDlgYes : kDlgNo,
                                   "Update configuration with new integration mask settings?");
        EXPECT_EQ(run("MASK /OCTAGON 0 60 0 451 511 962 511 451", 0), 0);
        EXPECT_TRUE(dialogs.errors.empty());
        EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{0, 60, 0, 451, 511, 962, 511, 451}));
        if (yes) {
            EXPECT_EQ(active_octagon().limits,
                      (std::array<std::int32_t, 8>{0, 120, 0, 902, 1022, 1924, 1022, 902}));
            EXPECT_EQ(slot_mask_name(1).str(), "$NULL");
        } else {
            EXPECT_EQ(active_octagon().limits,
                      (std::array<std::int32_t, 8>{0, 120, 0, 902, 1023, 1924, 1023, 902}));
            EXPECT_EQ(slot_mask_name(1).str(), "$MASK");
        }
    }
}

TEST_F(MaskOctagon, LogBlockAndRecordedCommand) {
    frame(512);
    display_slots().slot[0].frame_name.set("frame_1_007.mfrm");
    log_services().net_is_connected = [] { return 1; };
    std::vector<std::string> sent;
    log_services().net_send_line = [&](std::int32_t, TextIn text) {
        sent.emplace_back(text_trim(text));
        return 0;
    };
    ASSERT_EQ(run("MASK /OCTAGON 1 60 2 451 511 962 511 5"), 0);
    const auto block = std::find(sent.begin(), sent.end(), "!>");
    ASSERT_NE(block, sent.end());
    ASSERT_GE(sent.end() - block, 10);
    EXPECT_EQ(block[1].rfind("!> MASK Integrate Statistics:  frame_1_007.mfrm ", 0), 0U) << block[1];
    EXPECT_EQ(block[2], "!> Min X:                       1");
    EXPECT_EQ(block[3], "!> Min X+Y:                    60");
    EXPECT_EQ(block[9], "!> Max Y-X:                     5");
    std::vector<std::string> recorded;
    detail::cmd_record_lines("MASK /OCTAGON", 8, mask_params().octagon.names,
                             mask_params().octagon.values,
                             [&](TextIn line) { recorded.emplace_back(text_trim(line)); });
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded.front(), "MASK /OCTAGON 1 60 2 451 511 962 511 5");
}

TEST_F(MaskOctagon, ConfigurationRecordHoldsRealsReadBackTruncated) {
    const std::string file = dir.path() + "/cfg._sc";
    StatusCode st = 0;
    CFG_OPEN(file, " ", "NEW", st);
    ASSERT_EQ(st, 0);
    active_octagon().limits = {1, 61, 2, 452, 510, 961, 509, 450};
    EXPECT_EQ(MASK_OCTAGON_SAVE_DEFAULTS(), 0);
    const std::vector<FixedText<80>> texts{
        FixedText<80>("3.9"),   FixedText<80>("70.2"),  FixedText<80>("0"),
        FixedText<80>("400.5"), FixedText<80>("500.0"), FixedText<80>("900.99"),
        FixedText<80>("-1.7"),  FixedText<80>("451")};
    CFG_WRITE_RECORD(8, std::span<const FixedText<80>>(texts), st);
    CFG_CLOSE(st);
    std::ifstream in(file);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(content.find("452.0"), std::string::npos);
    active_octagon().limits = {};
    CFG_OPEN(file, " ", "OLD", st);
    EXPECT_EQ(MASK_OCTAGON_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(active_octagon().limits,
              (std::array<std::int32_t, 8>{1, 61, 2, 452, 510, 961, 509, 450}));
    EXPECT_EQ(MASK_OCTAGON_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(active_octagon().limits,
              (std::array<std::int32_t, 8>{3, 70, 0, 400, 500, 900, -1, 451}));
    CFG_CLOSE(st);
    cfg_store_reset();
}

class MaskOctagonMouse : public MaskOctagon {
protected:
    void SetUp() override {
        MaskOctagon::SetUp();
        frame(512);
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, vx, vy, vw, vh, st);
    }
    StatusCode edit(std::array<std::int32_t, 8>& limits) {
        return MASK_OCTAGON_MOUSE(0, limits, 1);
    }
    ScopedTestHost test_host;
    std::int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    std::array<std::int32_t, 8> start{0, 60, 0, 451, 511, 962, 511, 451};
};

TEST_F(MaskOctagonMouse, EdgeFollowsThePointerAndIsFixedOrRestored) {
    const auto screen_before = image_area();
    // Edge 2 to pixel (100, 20), fixed with ENTER (left), then ENTER ends.
    test_host.host.type("2");
    test_host.host.mouse_move(vx + 100, vy + 20, 0, 20);
    test_host.host.click(kButtonLeft, vx + 100, vy + 20, 40);
    test_host.host.click(kButtonLeft, vx + 100, vy + 20, 60);
    auto limits = start;
    ASSERT_EQ(edit(limits), 0);
    EXPECT_EQ(limits, (std::array<std::int32_t, 8>{0, 120, 0, 451, 511, 962, 511, 451}));
    EXPECT_EQ(image_area(), screen_before);  // the octagon is erased
    EXPECT_TRUE(test_host.host.confinement.empty());
    EXPECT_EQ(status_lines.back(), "");
    EXPECT_NE(std::find(status_lines.begin(), status_lines.end(),
                        "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore; "
                        "CTRL-P=Print screen"),
              status_lines.end());

    // Edge 4 moved, restored with ESC (another button); edge 8 moved and
    // kept by picking edge 5, which is then left where it is.
    test_host.host.type("4");
    test_host.host.mouse_move(vx + 300, vy + 10, 0, 20);
    test_host.host.click(kButtonRight, vx + 300, vy + 10, 40);
    test_host.host.type("8", 60);
    test_host.host.mouse_move(vx + 10, vy + 400, 0, 80);
    test_host.host.type("5", 100);
    test_host.host.click(kButtonLeft, vx + 10, vy + 400, 120);
    test_host.host.click(kButtonLeft, vx + 10, vy + 400, 140);
    limits = start;
    ASSERT_EQ(edit(limits), 0);
    EXPECT_EQ(limits, (std::array<std::int32_t, 8>{0, 60, 0, 451, 511, 962, 511, 390}));
    EXPECT_EQ(image_area(), screen_before);
}

TEST_F(MaskOctagonMouse, DrawsOverTheSlotAtItsMagnification) {
    DisplaySlot& s = display_slots().slot[0];
    s.origin_column = 100;
    s.origin_row = 0;
    s.magnification = 2.0F;
    const std::uint8_t overlay = static_cast<std::uint8_t>(V_OVERLAY_MASK());
    const std::uint8_t before = slot_pixel(100, 200);
    // Edge 1 (x = 150) picked: the side shows at screen x = 100 while the
    // editor runs; a pending break then ends it.
    bool seen = false;
    test_host.host.type("1");
    test_host.host.schedule(30, [&] {
        std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, x0, y0, w, h, st);
        // Drawn in exclusive-or over the overlay planes.
        const Framebuffer& fb = display_device().surface;
        seen = (fb.at(x0 + 100, y0 + 200) ^ before) == overlay && fb.at(x0 + 99, y0 + 200) == before &&
               fb.at(x0 + 101, y0 + 200) == before;
        BRK_SET(1);
    });
    test_host.host.mouse_move(vx + 300, vy + 200, 0, 40);
    auto limits = start;
    limits[0] = 150;
    limits[7] = 451;
    ASSERT_EQ(edit(limits), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(limits[0], 150);  // the break came before the move
    BRK_SET(0);
}

TEST_F(MaskOctagonMouse, FailingPrintEndsTheEditorWithItsStatus) {
    print_settings_reset();  // native printing, which has no printer here
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };  // the PRINT form confirmed
    test_host.host.type("3");
    test_host.host.mouse_move(vx + 200, vy + 30, 0, 20);
    test_host.host.type("\x10", 40);  // Ctrl-P
    auto limits = start;
    EXPECT_EQ(edit(limits), kNotAvailableYet);
    EXPECT_EQ(limits, start);
    EXPECT_TRUE(test_host.host.confinement.empty());
    EXPECT_EQ(status_lines.back(), "");
}

TEST_F(MaskOctagonMouse, NeedsADisplaySlot) {
    display_state().current_slot = -1;
    auto limits = start;
    EXPECT_EQ(edit(limits), 1030);
    EXPECT_EQ(run("MASK /OCTAGON 0 60 0 451 511 962 511 451"), 1030);
    EXPECT_EQ(header_text(kHdrBitmask), "$NULL");
    EXPECT_EQ(octmask(), (std::array<std::int32_t, 8>{0, 60, 0, 451, 511, 962, 511, 451}));
}

// ---- MASK /EDIT --------------------------------------------------------------------------

class MaskEdit : public MaskCommands {
protected:
    void SetUp() override {
        MaskCommands::SetUp();
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, vx, vy, vw, vh, st);
    }
    // A 256 frame of counts 50 with the mask "$MASK" (all active), shown in
    // slot 1 at magnification m from origin (x0, y0), contrast 0..127.
    void shown(float m, std::int32_t x0, std::int32_t y0) {
        frame(256);
        std::vector<std::int32_t> counts(256 * 256, 50);
        std::memcpy(FrameImage.data(), counts.data(), counts.size() * 4);
        frame_memory().frame_invalid = 0;
        display_state().lower[0] = 0;
        display_state().upper[0] = 127;
        DisplaySlot& s = display_slots().slot[0];
        s.origin_column = x0;
        s.origin_row = y0;
        s.magnification = m;
        ASSERT_EQ(MSK_CREATE(256, 256), 0);
        slot_mask_name(1).set("$MASK");
    }
    std::int64_t inactive_count() {
        std::int64_t k = 0;
        for (std::int32_t y = 0; y < 256; ++y)
            for (std::int32_t x = 0; x < 256; ++x) k += MSK_TEST_PIXEL(x, y);
        return k;
    }
    ScopedTestHost test_host;
    std::int32_t vx = 0, vy = 0, vw = 0, vh = 0;
};

TEST_F(MaskEdit, PreconditionsInOrder) {
    struct Case {
        const char* what;
        bool valid;
        const char* mask_name;
        float magnification;
        std::int32_t mode;
        StatusCode status;
        std::string text;
    };
    const Case cases[] = {
        {"no data", false, "$MASK", 4.0F, 0, 1025, ""},
        {"mask cleared", true, "$NULL", 4.0F, 0, -1, "No active pixel mask present."},
        {"no mask yet", true, "", 4.0F, 0, -1, "No active pixel mask present."},
        {"shrunk display", true, "$MASK", 0.5F, 0, -1,
         "Must use Zoom command first: ZOOM with magnification 2 or more."},
        {"command mode", true, "active.msk", 1.0F, 1, -1,
         "Editing the mask needs the mouse: use MASK /EDIT from the menu."},
        {"magnification 1", true, "active.msk", 1.0F, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown(c.magnification, 0, 0);
        frame_memory().frame_invalid = c.valid ? 0 : 1;
        slot_mask_name(1).set(c.mask_name);
        pending_error_text_reset();
        status_lines.clear();
        BRK_SET(1);  // an editor that starts ends at once
        EXPECT_EQ(run("MASK /EDIT", c.mode), c.status);
        if (!c.text.empty()) {
            EXPECT_EQ(pending(), c.text);
        }
        const bool edited = std::find(status_lines.begin(), status_lines.end(),
                                      kMaskEditPrompt) != status_lines.end();
        EXPECT_EQ(edited, c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(CMD_CHECK_INTERRUPT(), 0);  // the break is cleared
        }
        BRK_SET(0);
    }
    // Right after MASK /READ $NULL.
    shown(4.0F, 0, 0);
    ASSERT_EQ(run("MASK /READ $NULL"), 0);
    EXPECT_EQ(run("MASK /EDIT", 0), -1);
    EXPECT_EQ(pending(), "No active pixel mask present.");
}

TEST_F(MaskEdit, ButtonsPaintThePixelUnderThePointer) {
    shown(4.0F, 100, 200);
    // The display left 2-byte pixels of 25 scaled by 2: counts of 50.
    std::vector<std::uint16_t> packed(256 * 256, 25);
    std::memcpy(FrameImage.data(), packed.data(), packed.size() * 2);
    test::set_hdr_int(FrameHeader, kHdrNpixelb, 2);
    test::set_hdr_pair(FrameHeader, kHdrLinear, 2.0F, 0.0F);
    const std::uint8_t overlay = v_pixel_value(V_OVERLAY_COLOR());
    // Left button at slot position (6, 6): pixel (101, 201), block 4 x 4 at (4, 4).
    test_host.host.mouse_move(vx + 6, vy + 6, 0, 10);
    test_host.host.button_down(kButtonLeft, vx + 6, vy + 6, 20);
    test_host.host.button_up(kButtonLeft, vx + 6, vy + 6, 30);
    // Right button over the active pixel (102, 201) at slot position (10, 6).
    test_host.host.mouse_move(vx + 10, vy + 6, 0, 40);
    test_host.host.button_down(kButtonRight, vx + 10, vy + 6, 50);
    test_host.host.button_up(kButtonRight, vx + 10, vy + 6, 60);
    test_host.host.schedule(80, [&] {
        // Level of 50 with contrast 0..127: 50 * 64 / 128 = 25.
        EXPECT_EQ(slot_pixel(8, 4), v_pixel_value(25));
        EXPECT_EQ(slot_pixel(11, 7), v_pixel_value(25));
        BRK_SET(1);
    });
    std::int32_t mode = 0;
    command("MASK /EDIT");
    ASSERT_EQ(MASK_MENU(mode), 0);
    EXPECT_EQ(MSK_TEST_PIXEL(101, 201), 1);
    EXPECT_EQ(MSK_TEST_PIXEL(102, 201), 0);
    EXPECT_EQ(inactive_count(), 1);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{4, 4}, {7, 7}, {4, 7}})
        EXPECT_EQ(slot_pixel(x, y), overlay) << x << "," << y;
    EXPECT_NE(slot_pixel(8, 4), overlay);
    EXPECT_NE(slot_pixel(3, 4), overlay);
    EXPECT_TRUE(test_host.host.confinement.empty());
    EXPECT_EQ(status_lines.back(), "");
    EXPECT_EQ(CMD_CHECK_INTERRUPT(), 0);
}

// The read-out panel follows the edits: the mask's name and its active and
// inactive pixels as the buttons change them; with no mask in memory the
// panel says so.
TEST_F(MaskEdit, ThePanelFollowsTheEdits) {
    const auto panel = [](const std::string& first, std::int64_t active, std::int64_t inactive) {
        StatusCode st = 0;
        const std::int32_t line = readout_panel_begin(true, st);
        V_TEXT_OPAQUE(0, 0, first, -1, 1);
        if (active >= 0) {
            READOUT_INT("Active  ", static_cast<std::int32_t>(active), 0, 5 * line);
            READOUT_INT("Inactive", static_cast<std::int32_t>(inactive), 0, 6 * line);
        }
        V_POP();
        return area_pixels(kWinReadout);
    };
    shown(4.0F, 100, 200);
    // Eight inactive before, ten after: the panel's digits change in number
    // (the test screen draws every character as a block).
    for (std::int32_t x = 0; x < 8; ++x) MSK_SET_PIXEL(x, 0);
    std::vector<std::uint8_t> during;
    // Two pixels made inactive, one of them active again, one more inactive.
    test_host.host.mouse_move(vx + 6, vy + 6, 0, 10);
    test_host.host.click(kButtonLeft, vx + 6, vy + 6, 20);
    test_host.host.mouse_move(vx + 10, vy + 6, 0, 40);
    test_host.host.click(kButtonLeft, vx + 10, vy + 6, 50);
    test_host.host.click(kButtonRight, vx + 10, vy + 6, 70);
    test_host.host.mouse_move(vx + 14, vy + 6, 0, 90);
    test_host.host.click(kButtonLeft, vx + 14, vy + 6, 100);
    test_host.host.schedule(150, [&] {
        during = area_pixels(kWinReadout);
        BRK_SET(1);
    });
    std::int32_t mode = 0;
    command("MASK /EDIT");
    ASSERT_EQ(MASK_MENU(mode), 0);
    ASSERT_EQ(inactive_count(), 10);
    EXPECT_EQ(during, panel("Mask    $MASK", 256 * 256 - 10, 10));
    // No mask in memory.
    ASSERT_EQ(run("MASK /READ $NULL"), 0);
    EXPECT_EQ(run("MASK /EDIT", 0), -1);
    EXPECT_EQ(area_pixels(kWinReadout), panel(std::string(kNoMaskLoaded), -1, 0));
}

// Keys every keyboard has end the editor, as its status line says: ESC and
// Ctrl+Q (a break still does).
TEST_F(MaskEdit, EscOrCtrlQEndsTheEditor) {
    const struct {
        const char* what;
        int vk, character;
    } cases[] = {{"ESC", kVkEscape, 27}, {"Ctrl+Q", 'Q', 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown(4.0F, 0, 0);
        status_lines.clear();
        auto fallback = std::make_shared<bool>(false);
        test_host.host.key(c.vk, c.character, 20);
        // Only if the key did not end it: a break, so that the test ends.
        test_host.host.schedule(5000, [fallback] {
            *fallback = true;
            BRK_SET(1);
        });
        EXPECT_EQ(run("MASK /EDIT", 0), 0);
        EXPECT_FALSE(*fallback);
        EXPECT_NE(std::find(status_lines.begin(), status_lines.end(), kMaskEditPrompt),
                  status_lines.end());
        EXPECT_EQ(status_lines.back(), "");
        EXPECT_EQ(inactive_count(), 0);
    }
    EXPECT_TRUE(mask_edit_ends(kEventKey, kKeyEsc));
    EXPECT_FALSE(mask_edit_ends(kEventButtonUp, 2));
    EXPECT_FALSE(mask_edit_ends(kEventKey, 'q'));
}

// A fast stroke: the pointer jumps 10 pixels at a time, and every pixel
// between its positions is painted.
TEST_F(MaskEdit, AFastStrokeLeavesNoGaps) {
    shown(4.0F, 0, 0);
    test_host.host.mouse_move(vx + 2, vy + 2, 0, 10);
    test_host.host.button_down(kButtonLeft, vx + 2, vy + 2, 20);
    test_host.host.mouse_move(vx + 42, vy + 2, kMkLeft, 30);   // to pixel (10, 0)
    test_host.host.mouse_move(vx + 42, vy + 42, kMkLeft, 40);  // to pixel (10, 10)
    test_host.host.button_up(kButtonLeft, vx + 42, vy + 42, 50);
    test_host.host.schedule(80, [] { BRK_SET(1); });
    EXPECT_EQ(run("MASK /EDIT", 0), 0);
    for (std::int32_t x = 0; x <= 10; ++x) EXPECT_EQ(MSK_TEST_PIXEL(x, 0), 1) << x;
    for (std::int32_t y = 0; y <= 10; ++y) EXPECT_EQ(MSK_TEST_PIXEL(10, y), 1) << y;
    EXPECT_EQ(inactive_count(), 21);
}

TEST_F(MaskEdit, DraggingPaintsAndPixelsBeyondTheFrameAreIgnored) {
    shown(4.0F, 250, 100);
    // Held down from slot x 2 to 30 on row 2: pixels 250..255 of row 100; the
    // pointer then leaves the frame (x 256 and beyond).
    test_host.host.mouse_move(vx + 2, vy + 2, 0, 10);
    test_host.host.button_down(kButtonLeft, vx + 2, vy + 2, 20);
    for (int k = 1; k <= 14; ++k)
        test_host.host.mouse_move(vx + 2 + 2 * k, vy + 2, kMkLeft, 20 + 10 * k);
    test_host.host.button_up(kButtonLeft, vx + 30, vy + 2, 200);
    test_host.host.schedule(220, [] { BRK_SET(1); });
    EXPECT_EQ(run("MASK /EDIT", 0), 0);
    for (std::int32_t x = 250; x <= 255; ++x) EXPECT_EQ(MSK_TEST_PIXEL(x, 100), 1) << x;
    EXPECT_EQ(inactive_count(), 6);
    EXPECT_EQ(active_pixel_mask().nx, 256);
}

}  // namespace
}  // namespace drav
