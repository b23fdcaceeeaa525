// Frame files on disk: opening and reading both layouts, damaged files,
// writing and reading back, and index references.
#include "frames/fra_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <functional>
#include <string>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/fra_write.h"
#include "frames/franame.h"
#include "frames/frame_test_util.h"
#include "frames/mailbox.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/test_files.h"
#include "ui/errtext.h"

namespace drav {
namespace {

using test::Counts;
using test::hdr_int;
using test::hdr_pair;
using test::set_hdr_int;

// Little- or big-endian bytes of a value.
std::string bytes_of(std::uint64_t v, int n, bool big) {
    // The cast wraps a negative length to a huge size, so n must not be negative.
    std::string s(static_cast<std::size_t>(n), '\0');
    // Byte k counts from the low end of the value and lands at place k, or at n - 1 - k when big:
    // 300 in 2 bytes is 2C 01 little-endian and 01 2C big-endian. Bytes above the n-th are
    // dropped, so callers choose values that fit or accept the cut.
    for (int k = 0; k < n; ++k)
        s[static_cast<std::size_t>(big ? n - 1 - k : k)] = static_cast<char>(v >> (8 * k));
    return s;
}

// Rounds the size up to a multiple of 512 and fills with zero bytes: 513 becomes 1024. A whole
// number of blocks stays as it is, and an empty string stays empty.
std::string padded_to_block(std::string s) {
    s.resize((s.size() + 511) / 512 * 512, '\0');
    return s;
}

// Shared ground of the tests: builders for the bytes of both layouts, load and save that run the
// open-transfer-close sequence, and a check that a file was let go. The image itself lies in the
// global FrameImage, so a test that needs the pixels of one load must copy them before the next.
class FraFile : public test::FrameFixture {
protected:
    // The reader's state, the index file last referred to and FrameImage live outside the fixture
    // object. They are reset before each test, so that a short reference such as "#0" or the last
    // magic cannot come from the test before.
    void SetUp() override {
        test::FrameFixture::SetUp();
        fra_read_state_reset();
        frame_index_file_reset();
        frame_image_reset();
    }
    void TearDown() override {
        frame_index_file_reset();
        test::FrameFixture::TearDown();
    }

    // A native file: the first hdrblks blocks of the header, the pixel bytes,
    // the records, and filler to the end of the overflow area.
    std::string native_file(const HeaderBuffer& h, int hdrblks, const std::string& pixels,
                            const std::vector<std::string>& records = {}) {
        // The header is cut here but not changed: a caller that passes fewer than 15 blocks must
        // also set HDRBLKS to the same number, or the reader looks for the pixels in the wrong
        // place.
        std::string f(h.data(), static_cast<std::size_t>(hdrblks) * 512);
        f += pixels;
        std::string area;
        for (const auto& r : records) area += r;
        // The overflow area follows the last pixel directly, not at a block boundary, and takes at
        // least one block even without records. For a 2 x 2 frame of bytes that is 7680 + 4 + 512
        // = 8196 bytes, which the last line pads to 8704.
        area.resize(std::max<std::size_t>(512, (area.size() + 511) / 512 * 512), '\0');
        return padded_to_block(f + area);
    }

    // A native header of an nrows x ncols frame.
    HeaderBuffer native_header(int nrows, int ncols, int npixelb, int noverfl, int wordord = 0) {
        HeaderBuffer h = frame_header(nrows, ncols, npixelb, noverfl);
        // Only the header says which byte order the pixels have. The caller must build the pixel
        // bytes in the same order.
        set_hdr_int(h, kHdrWordord, wordord);
        return h;
    }

    // An old file: the binary header (layout code, size and overflow count
    // only), the table of 6-byte entries (file order) with its padding, and
    // the stored pixels.
    std::string old_file(bool big, int npixelb, int side,
                         const std::vector<std::pair<int, int>>& entries,
                         const std::function<std::uint32_t(int)>& stored_pixel) {
        // Three 4-byte fields are set, at bytes 0, 28 and 48, and the rest of the 1024 bytes stays
        // zero. The byte order of the file shows in the first field: 8 or 16 sits in its low or
        // its high byte.
        std::string f(1024, '\0');
        f.replace(0, 4, bytes_of(npixelb == 2 ? 16 : 8, 4, big));
        f.replace(28, 4, bytes_of(static_cast<std::uint32_t>(side), 4, big));
        f.replace(48, 4, bytes_of(entries.size(), 4, big));
        // An entry is a 2-byte count and a 4-byte index, and the table is filled up to a multiple
        // of 24 bytes: 5 entries take 30 bytes and are padded to 48, no entries take none. The
        // filler is not zero, so padding taken for pixels or entries would show.
        for (const auto& [count, index] : entries) {
            f += bytes_of(static_cast<std::uint32_t>(count), 2, big);
            f += bytes_of(static_cast<std::uint32_t>(index), 4, big);
        }
        while ((f.size() - 1024) % 24 != 0) f += '\x77';
        // Pixels are numbered in the order of the file. The reader turns the image, so stored
        // pixel i is not pixel i of FrameImage.
        for (int i = 0; i < side * side; ++i) f += bytes_of(stored_pixel(i), npixelb, big);
        return padded_to_block(f);
    }

    std::string spec(const std::string& name) const { return dir / name; }

    // Open, read, close and expand a frame file into FrameImage.
    struct Loaded {
        // -99 marks a step that was not reached, which the tables of damaged files compare as
        // well: a frame refused at opening must leave read and expand at -99.
        StatusCode open = -99, read = -99, expand = -99;
        std::int32_t size = -1;
    };
    // Runs the steps in order and stops at the first that fails, except that an opened file is
    // closed even when its read failed. The header and the pixels stay in the member header and in
    // FrameImage for the test to look at.
    Loaded load(const std::string& name, bool expand = true) {
        Loaded r;
        // A fill that no header holds in bulk makes bytes that FRA_OPEN leaves unwritten visible.
        header.fill('#');
        const std::int32_t handle = FRA_OPEN(spec(name), " ", "OLD", header, r.open);
        // A failed open gives a negative handle, and there is nothing to close.
        if (r.open != 0) {
            EXPECT_LT(handle, 0);
            return r;
        }
        FRA_READ_IMAGE(handle, frame_image_bytes(), header, r.size, r.read);
        StatusCode st = -1;
        FRA_CLOSE(handle, st);
        EXPECT_EQ(st, 0);
        // Widening works in place on the packed pixels and the table behind them, and sets NPIXELB
        // in the header to 4. Tests that look at the packed form or the table pass expand as
        // false.
        if (r.read == 0 && expand) FRA_EXP32(frame_image_bytes(), header, scratch, r.expand);
        return r;
    }

    // Write the image as a new file; the status.
    StatusCode save(const std::string& name, std::span<std::byte> image, int old = 0) {
        // FRA_OPEN fills the header it is given with a default one, so it gets a throwaway buffer.
        // Passing the member would overwrite the description of the image about to be written.
        StatusCode st = -1;
        HeaderBuffer fresh;
        const std::int32_t handle = FRA_OPEN(spec(name), " ", "NEW", fresh, st);
        EXPECT_EQ(st, 0);
        if (st != 0) return st;
        // The status of the write is kept apart from that of the close, which would otherwise hide
        // a refused write behind a 0.
        StatusCode wst = -1;
        // A nonzero old asks for the old binary layout, and 0 for the native one. The member
        // header is updated by the call, and tests look at it afterwards.
        FRA_WRITE(handle, image, header, output, old, wst);
        FRA_CLOSE(handle, st);
        EXPECT_EQ(st, 0);
        return wst;
    }

    // Nothing holds the file: it opens again.
    bool file_is_free(const std::string& name) {
        // Goes through the block layer rather than FRA_OPEN, so it also works for files that are
        // not valid frames.
        StatusCode st = -1;
        FileHandle h = BLK_OPEN(spec(name), " ", "OLD", 0, st);
        if (h < 0) return false;
        BLK_CLOSE(h, st);
        return true;
    }

    testing::TempDir dir;
    HeaderBuffer header{};
    // Working room for the widening, 8454144 bytes. It must not overlap FrameImage, which is
    // widened in place.
    std::vector<std::byte> scratch = std::vector<std::byte>(8454144);
    // Working room handed to FRA_WRITE, separate from the image so that the caller's pixels can
    // stay intact.
    std::vector<std::byte> output = std::vector<std::byte>(8454144);
};

// ---- Native files ------------------------------------------------------------------------

class NativeByteOrder : public FraFile, public ::testing::WithParamInterface<std::tuple<int, int>> {};

// Pixels in either byte order; records parsed by their columns.
TEST_P(NativeByteOrder, ReadsPixelsAndRecords) {
    const auto [npixelb, wordord] = GetParam();
    // 15 pixels, so the table behind one-byte pixels starts at the odd byte 15 of the image.
    const int rows = 3, cols = 5;
    std::string pixels;
    // The values run from 1 to 43, or from 100000 for 4-byte pixels so that more than two bytes
    // are in use. A word read in the wrong order is far off: 43 would come out as 11008.
    for (int i = 0; i < rows * cols; ++i)
        pixels += bytes_of(static_cast<std::uint32_t>(i * 3 + (npixelb == 4 ? 100000 : 1)), npixelb,
                           wordord == 1);
    const HeaderBuffer h = native_header(rows, cols, npixelb, 2, wordord);
    // A record is 16 characters: the count in the first 9 columns and the index in the last 7. The
    // blank inside "70 000" belongs to the count, which must read as 70000; splitting at blanks
    // would give three numbers.
    dir.write("a.mfrm", native_file(h, 15, pixels, {"      300    123", "   70 000      4"}));
    const Loaded r = load("a.mfrm", false);
    ASSERT_EQ(r.open, 0);
    ASSERT_EQ(r.read, 0);
    // The size counts the pixel bytes alone. The table of overflow entries begins at that offset,
    // which is how the next lines find it.
    EXPECT_EQ(r.size, rows * cols * npixelb);
    EXPECT_EQ(FRA_LAST_MAGIC(), kFraFormMagic);
    const auto table = std::span<const std::byte>(frame_image_bytes()).subspan(static_cast<std::size_t>(r.size));
    EXPECT_EQ(overflow_entry_get(table, 0).count, 300);
    EXPECT_EQ(overflow_entry_get(table, 0).index, 123);
    EXPECT_EQ(overflow_entry_get(table, 1).count, 70000);
    EXPECT_EQ(overflow_entry_get(table, 1).index, 4);
    for (int i : {0, 7, 14})
        EXPECT_EQ(test::packed_pixel(frame_image_bytes(), static_cast<std::size_t>(i), npixelb),
                  static_cast<std::uint32_t>(i * 3 + (npixelb == 4 ? 100000 : 1)));
}

// Six runs: 1, 2 and 4 bytes a pixel, each with WORDORD 0 and 1. The order must make no difference
// to one-byte pixels.
INSTANTIATE_TEST_SUITE_P(WidthsAndOrders, NativeByteOrder,
                         ::testing::Combine(::testing::Values(1, 2, 4), ::testing::Values(0, 1)));

TEST_F(FraFile, ExpandedFrameHasItsOverflowCounts) {
    // Pixel 2 holds FF in the file and has a record with its real count, 12345. Widening must put
    // that count in place of the 255 and leave the neighbours alone.
    const HeaderBuffer h = native_header(2, 3, 1, 1);
    dir.write("b.mfrm", native_file(h, 15, std::string("\x01\x02\xff\x04\x05\x06", 6),
                                    {"    12345      2"}));
    const Loaded r = load("b.mfrm");
    ASSERT_EQ(r.expand, 0);
    EXPECT_EQ(FrameImage[0], 1);
    EXPECT_EQ(FrameImage[2], 12345);
    EXPECT_EQ(FrameImage[5], 6);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
}

// The pixel area and the records land in place with one transfer; the
// filler of a frame without overflows is not read.
TEST_F(FraFile, NoOverflowsReadsOnlyThePixels) {
    // 16 x 32 one-byte pixels are exactly one block, so the file ends at byte 8192, on a block
    // boundary.
    const HeaderBuffer h = native_header(16, 32, 1, 0);
    std::string f(h.data(), 7680);
    f += std::string(512, '\x09');  // exactly the pixels: no filler block
    dir.write("c.mfrm", f);
    // A read that also asked for an overflow block would run past the end of the file and give 599
    // instead of 0.
    const Loaded r = load("c.mfrm");
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(FrameImage[511], 9);
}

// A 2048 x 2048 frame of words leaves room in FrameImage for 524 288 records:
// one more is refused before anything is read.
TEST_F(FraFile, OverflowRecordsThatFillTheFrameImage) {
    // The pixels take 2048 * 2048 * 2 = 8388608 bytes, and 524288 entries of 16 bytes take as many
    // again, which fills the image exactly. One more entry is 16 bytes too many.
    const struct {
        int noverfl;
        StatusCode read;
    } cases[] = {{524288, 599}, {524289, fra_status(kFraArrayTooSmall)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noverfl);
        const HeaderBuffer h = native_header(2048, 2048, 2, c.noverfl);
        // With just 64 pixel bytes in the file, any attempt to read it fails with 599. The second
        // case gives the array status instead, which shows that the size is checked before the
        // transfer.
        dir.write("full.mfrm", native_file(h, 15, std::string(64, '\x01')));
        EXPECT_EQ(load("full.mfrm", false).read, c.read);  // 599: the file ends early
    }
}

// A shorter header leaves nothing of the previous frame in the header area.
TEST_F(FraFile, ShortHeaderBlanksTheRest) {
    HeaderBuffer h = native_header(2, 2, 1, 0);
    // HDRBLKS and the number of blocks written must agree: 5 blocks put the first pixel at byte
    // 2560.
    set_hdr_int(h, kHdrHdrblks, 5);
    dir.write("d.mfrm", native_file(h, 5, std::string(4, '\x01')));
    StatusCode st = -1;
    // The filler stands in for the header of a previous frame. Whatever FRA_OPEN does not
    // overwrite would still be '#' below.
    header.fill('#');
    const std::int32_t handle = FRA_OPEN(spec("d.mfrm"), " ", "OLD", header, st);
    ASSERT_EQ(st, 0);
    FRA_CLOSE(handle, st);
    // Checks the seam: byte 2559 is the last one that comes from the file, byte 2560 the first
    // blank.
    EXPECT_EQ(std::string(header.data() + 2559, 2), std::string(1, h[2559]) + " ");
    EXPECT_EQ(std::string(header.data() + 2560, 7680 - 2560), std::string(7680 - 2560, ' '));
}

TEST_F(FraFile, OpenNewGivesADefaultHeaderAndReadsNothing) {
    StatusCode st = -1;
    header.fill('#');
    // The mode is given in lower case here and in capitals elsewhere; both must be accepted.
    const std::int32_t handle = FRA_OPEN(spec("new.mfrm"), " ", "new", header, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(FRA_LAST_MAGIC(), kFraFormMagic);
    EXPECT_EQ(test::hdr_line(header, 11), test::pad80("TITLE  :New frame"));
    FRA_CLOSE(handle, st);
    // Opening a new file writes nothing to it: the default header exists in memory alone until
    // FRA_WRITE.
    EXPECT_EQ(std::filesystem::file_size(spec("new.mfrm")), 0u);
}

// ---- Files that do not open or read -------------------------------------------------------

TEST_F(FraFile, UnrecognisedOrShortFilesLeaveNothingOpen) {
    HeaderBuffer h = native_header(2, 2, 1, 0);
    // A whole, well-formed frame but for the case of its first word, so nothing else can be the
    // reason for the refusal.
    std::string lower = native_file(h, 15, "abcd");
    lower.replace(0, 4, "form");
    dir.write("lower.mfrm", lower);
    // One byte short of the 1024 that the first read of a header takes.
    dir.write("short.mfrm", std::string(h.data(), 1023));
    const struct {
        const char* name;
        StatusCode status;
    } cases[] = {
        {"lower.mfrm", fra_status(kFraUnknownFormat)},
        {"short.mfrm", -1},
        {"missing.mfrm", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.name).open, c.status);
        // Status 2 belongs to the file that does not exist. It cannot be opened again, so the
        // check is for the other two.
        if (c.status != 2) {
            EXPECT_TRUE(file_is_free(c.name));
        }
    }
    // The magic holds the first four bytes with the first one lowest. It is still that of
    // lower.mfrm: neither the short file nor the missing one, tried after it, replaced it.
    EXPECT_EQ(FRA_LAST_MAGIC(), 'f' | ('o' << 8) | ('r' << 16) | ('m' << 24));
}

TEST_F(FraFile, HeaderAreaTooSmall) {
    dir.write("a.mfrm", native_file(native_header(2, 2, 1, 0), 15, "abcd"));
    std::vector<char> small(7679);
    StatusCode st = 0;
    // Two areas that are one byte too small: 1023 for the first 1024 bytes of a header, and 7679
    // for a header of 15 blocks. The second shortage can be known only once HDRBLKS has been read,
    // so the file is already open then and must be closed again.
    EXPECT_LT(FRA_OPEN(spec("a.mfrm"), " ", "OLD", std::span<char>(small).first(1023), st), 0);
    EXPECT_EQ(st, fra_status(kFraHeaderBufferSmall));
    EXPECT_LT(FRA_OPEN(spec("a.mfrm"), " ", "OLD", small, st), 0);
    EXPECT_EQ(st, fra_status(kFraHeaderBufferSmall));
    EXPECT_TRUE(file_is_free("a.mfrm"));
}

// Every size a file gives is bounded before it is used.
TEST_F(FraFile, DamagedFiles) {
    // One kind of damage with the status expected of each step. Steps after the failing one keep
    // the -99 of Loaded.
    struct Case {
        const char* what;
        std::function<void(HeaderBuffer&)> damage;
        std::vector<std::string> records;
        bool truncate;
        StatusCode open, read, expand;
    };
    const StatusCode ok = 0;
    // Not a real status but a mark in the table, replaced in the loop by what the header library
    // gives for the same line.
    const StatusCode kHeaderStatus = -98;  // the header library's status of the damaged line
    // The step that needs a value is the one that refuses it. HDRBLKS fails at opening, because
    // the rest of the header is read by it; sizes, FORMAT and record text fail in the read; an
    // index outside the frame fails in the widening. With 4 pixels the valid indices are 0 to 3,
    // so 4 is the first bad one. NOVERFL 2147483647 times 16 bytes does not fit 32 bits, so a
    // bound computed in that width would let it through.
    const std::vector<Case> cases = {
        {"NPIXELB 3", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNpixelb, 3); }, {}, false, ok,
         fra_status(kFraBadPixelBytes), -99},
        {"NPIXELB 0", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNpixelb, 0); }, {}, false, ok,
         fra_status(kFraBadPixelBytes), -99},
        {"HDRBLKS 1", [](HeaderBuffer& h) { set_hdr_int(h, kHdrHdrblks, 1); }, {}, false,
         fra_status(kFraHeaderBufferSmall), -99, -99},
        {"HDRBLKS 16", [](HeaderBuffer& h) { set_hdr_int(h, kHdrHdrblks, 16); }, {}, false,
         fra_status(kFraHeaderBufferSmall), -99, -99},
        {"HDRBLKS not a number", [](HeaderBuffer& h) { test::set_hdr_line(h, 2, "HDRBLKS:       x15"); },
         {}, false, kHeaderStatus, -99, -99},
        {"NROWS 0", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNrows, 0); }, {}, false, ok,
         fra_status(kFraArrayTooSmall), -99},
        {"NROWS 2049", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNrows, 2049); }, {}, false, ok,
         fra_status(kFraArrayTooSmall), -99},
        {"NCOLS -4", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNcols, -4); }, {}, false, ok,
         fra_status(kFraArrayTooSmall), -99},
        {"NOVERFL -1", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, -1); }, {}, false, ok,
         fra_status(kFraNegativeOverflows), -99},
        {"NOVERFL beyond the array", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, 1048576); },
         {}, false, ok, fra_status(kFraArrayTooSmall), -99},
        {"NOVERFL huge", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, 2147483647); }, {}, false,
         ok, fra_status(kFraArrayTooSmall), -99},
        {"FORMAT 87", [](HeaderBuffer& h) { set_hdr_int(h, kHdrFormat, 87); }, {}, false, ok,
         fra_status(kFraUnknownFormat), -99},
        {"index at the pixel count", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, 1); },
         {"      300      4"}, false, ok, ok, fra_status(kFraBadOverflowOffset)},
        {"index negative", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, 1); },
         {"      300     -1"}, false, ok, ok, fra_status(kFraBadOverflowOffset)},
        {"record not a number", [](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, 2); },
         {"      300      1", "      3O0      2"}, false, ok, 2064, -99},
        {"pixel area cut short", [](HeaderBuffer&) {}, {}, true, ok, 599, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a good 2 x 2 frame of bytes, so the damage applied next is its
        // single fault.
        HeaderBuffer h = native_header(2, 2, 1, 0);
        c.damage(h);
        std::int32_t unused = 0;
        // Taken from the damaged header before the file is written. It is 0 unless the case
        // damages HDRBLKS so that it is not a number.
        const StatusCode header_status = fra_get_int(h, kHdrHdrblks, unused);
        std::string f = native_file(h, 15, "\x01\x02\x03\x04", c.records);
        // Keeps 3 of the 4 pixel bytes.
        if (c.truncate) f.resize(7680 + 3);
        dir.write("bad.mfrm", f);
        const Loaded r = load("bad.mfrm");
        EXPECT_EQ(r.open, c.open == kHeaderStatus ? header_status : c.open);
        if (c.open == kHeaderStatus) {
            EXPECT_NE(header_status, 0);
        }
        EXPECT_EQ(r.read, c.read);
        EXPECT_EQ(r.expand, c.expand);
        // A refusal at any step must leave no handle open.
        EXPECT_TRUE(file_is_free("bad.mfrm"));
    }
}

// Every damage the frame reader refuses is reported with the file's whole
// name, the item or the part of the file, its value and what a frame has,
// never by a status's own text (a conversion status is a character
// position: "x" at position 10 is no "cannot overwrite").
TEST_F(FraFile, EveryDamagedFrameIsSaidWithItsFileItemAndCause) {
    struct Case {
        const char* what;
        std::function<void(HeaderBuffer&)> damage;
        std::vector<std::string> records;  // overflow records after the pixels
        std::size_t cut;                   // the file cut to this many bytes (0: whole)
        const char* said;                  // the report after the file's name and ": "
    };
    // The returned function is called after this one has ended, so it captures n and text by
    // value. The text pointers refer to string literals, which last.
    const auto line = [](int n, const char* text) {
        return [n, text](HeaderBuffer& h) { test::set_hdr_line(h, n, text); };
    };
    const auto noverfl = [](int n) { return [n](HeaderBuffer& h) { set_hdr_int(h, kHdrNoverfl, n); }; };
    // The frame is 2 x 2 bytes, so pixels lie at 7680 to 7683 and the first record at 7684. The
    // cuts follow from that: 7680 + 4 leaves no record, 7680 + 4 + 16 leaves exactly one, and 7680
    // + 3 loses the last pixel. The letter O in "3O0" and "1O" is deliberate: it looks like a zero
    // and must be quoted as it stands.
    const std::vector<Case> cases = {
        {"NROWS letters", line(40, "NROWS  :abc"), {}, 0, "item NROWS: \"abc\" is not a number"},
        {"NROWS mark at the tenth place", line(40, "NROWS  :123456789x"), {}, 0,
         "item NROWS: \"123456789x\" is not a number"},
        {"NROWS blank (read as 0)", line(40, "NROWS  :"), {}, 0, "NROWS says 0 rows, 1 to 2048 expected"},
        {"HDRBLKS before the header is read whole", line(2, "HDRBLKS:       x15"), {}, 0,
         "item HDRBLKS: \"x15\" is not a number"},
        {"HDRBLKS 0", line(2, "HDRBLKS:         0"), {}, 0, "HDRBLKS says 0 header blocks, 2 to 15 expected"},
        {"HDRBLKS 99999", line(2, "HDRBLKS:     99999"), {}, 0,
         "HDRBLKS says 99999 header blocks, 2 to 15 expected"},
        {"NOVERFL letters", line(20, "NOVERFL:1O"), {}, 0, "item NOVERFL: \"1O\" is not a number"},
        {"WORDORD", line(42, "WORDORD:-"), {}, 0, "item WORDORD: \"-\" is not a number"},
        {"NROWS 2049", line(40, "NROWS  :      2049"), {}, 0, "NROWS says 2049 rows, 1 to 2048 expected"},
        {"NCOLS 0", line(41, "NCOLS  :         0"), {}, 0, "NCOLS says 0 columns, 1 to 2048 expected"},
        {"NPIXELB 3", line(39, "NPIXELB:         3"), {}, 0, "NPIXELB says 3 bytes a pixel, 1, 2 or 4 expected"},
        {"NOVERFL -1", noverfl(-1), {}, 0, "NOVERFL says -1 overflow pixels, 0 or more expected"},
        {"NOVERFL beyond the frame memory", noverfl(1048576), {}, 0,
         "NOVERFL says 1048576 overflow pixels, more than the frame memory holds beside its pixels"},
        {"FORMAT 87", [](HeaderBuffer& h) { set_hdr_int(h, kHdrFormat, 87); }, {}, 0,
         "Unrecognized Halvex frame format (FORMAT 87, neither 86 nor an old binary layout)"},
        {"first bytes of no frame", line(0, "XORMAT :        86"), {}, 0,
         "Unrecognized Halvex frame format (it begins with \"XORM\", neither \"FORM\" nor an old binary "
         "header word)"},
        {"NOVERFL 5, a filler block for a table", noverfl(5), {}, 0,
         "NOVERFL says 5 overflow pixels, the file holds no table"},
        {"NOVERFL 5, the file ends at the pixels", noverfl(5), {}, 7680 + 4,
         "NOVERFL says 5 overflow pixels, the file holds no table"},
        {"NOVERFL 3, the file ends after one", noverfl(3), {"      300      1"}, 7680 + 4 + 16,
         "NOVERFL says 3 overflow pixels, the file ends after 1 of them"},
        {"a record not a number", noverfl(2), {"      300      1", "      3O0      2"}, 0,
         "NOVERFL says 2 overflow pixels, record 2 unreadable (\"      3O0      2\")"},
        {"index at the pixel count", noverfl(1), {"      300      4"}, 0,
         "overflow record 1 names pixel 4, outside the 4 pixels of the frame"},
        {"index negative", noverfl(1), {"      300     -1"}, 0,
         "overflow record 1 names pixel -1, outside the 4 pixels of the frame"},
        {"pixel area cut short", [](HeaderBuffer&) {}, {}, 7680 + 3, "truncated at byte 7683, 7684 expected"},
        {"empty", [](HeaderBuffer&) {}, {}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks the detail left by the case before, so that its file name or cause cannot stand
        // in for a report this case failed to make.
        err_set_pending_detail(" ");
        HeaderBuffer h = native_header(2, 2, 1, 0);
        c.damage(h);
        std::string f = native_file(h, 15, "\x01\x02\x03\x04", c.records);
        // A cut of 1 stands for an empty file, because 0 already means that the file is left
        // whole.
        if (c.cut > 0) f.resize(c.cut == 1 ? 0 : c.cut);
        dir.write("bad.mfrm", f);
        const Loaded r = load("bad.mfrm");
        // The first step that failed: a later one still holds -99 and says nothing.
        const StatusCode failed = r.open != 0 ? r.open : r.read != 0 ? r.read : r.expand;
        ASSERT_NE(failed, 0);
        FixedText<512> said;
        // The text is put together from the status and the pending detail set by the reader, so no
        // other failing call may come between load and this one.
        MSG_ERROR_TEXT(failed, said.span());
        EXPECT_EQ(text_trim(said.view()),
                  spec("bad.mfrm") + (c.cut == 1 ? std::string(" is empty") : ": " + std::string(c.said)));
        EXPECT_TRUE(file_is_free("bad.mfrm"));
    }
    err_set_pending_detail(" ");
    // With the detail blanked, a bare status number such as 2003 must not bring back the words of
    // an earlier damage.
    EXPECT_EQ(err_status_words(2003), "");

    // Files cut inside their header (in its first read and after it) say
    // where they end and how long the header is.
    const std::string whole = native_file(native_header(2, 2, 1, 0), 15, "\x01\x02\x03\x04");
    // 1023 and 1024 lie on either side of the first read, and 7679 is one byte short of the whole
    // header.
    for (const std::size_t cut : {std::size_t{100}, std::size_t{1023}, std::size_t{1024}, std::size_t{3000},
                                  std::size_t{7679}}) {
        SCOPED_TRACE(cut);
        err_set_pending_detail(" ");
        dir.write("cut.mfrm", whole.substr(0, cut));
        const Loaded cut_read = load("cut.mfrm");
        // A file that ends inside its header gives -1, unlike one that ends in its pixels, which
        // gives 599.
        EXPECT_EQ(cut_read.open, -1);
        // Below 1024 bytes HDRBLKS has not been read, so the report can only say "at least 1024".
        // From 1024 on the length is known: 15 * 512 = 7680.
        EXPECT_EQ(text_trim(err_pending_detail().view()),
                  spec("cut.mfrm") + ": header ends at byte " + std::to_string(cut) + ", " +
                      (cut < 1024 ? "at least 1024" : "7680") + " expected");
    }

    // Numbers of the header that the program reads later (the geometry's)
    // name the file the header was read from, the value and the cause.
    for (const auto& [text, item, said] :
         {std::tuple{"DISTANC:       -1e+308", kHdrDistanc.view(), "item DISTANC: \"-1e+308\" is beyond the range of a real"},
          std::tuple{"CENTER :           nan           nan", kHdrCenter.view(), "item CENTER: \"nan\" is not a number"}}) {
        SCOPED_TRACE(text);
        err_set_pending_detail(" ");
        HeaderBuffer h = native_header(2, 2, 1, 0);
        const int n = std::string_view(text).starts_with("DIST") ? 55 : 54;
        test::set_hdr_line(h, n, text);
        dir.write("geo.mfrm", native_file(h, 15, "\x01\x02\x03\x04"));
        // The open must succeed, since it does not read the geometry. The damage comes to light
        // when the item is asked for below.
        ASSERT_EQ(load("geo.mfrm").open, 0);
        float values[2] = {};
        StatusCode st = 0;
        // -1e+308 fits a double but not a float, whose range ends near 3.4e38, so it is reported
        // as out of range and not as a bad number. The array has two places because CENTER holds
        // two values.
        HDR_GET_NUM(header, item, values, st);
        ASSERT_NE(st, 0);
        EXPECT_EQ(err_status_words(st), spec("geo.mfrm") + ": " + said);
    }

    // An old binary file: cut short, or with more overflows than fit.
    std::string old = old_file(false, 1, 512, {}, [](int) { return 1u; });
    dir.write("bad.frm", old.substr(0, 100000));
    Loaded r = load("bad.frm");
    EXPECT_EQ(r.read, 599);
    // Here the two parts of the report are checked apart: the pending detail holds the file's
    // name, and the status words hold the cause.
    EXPECT_EQ(text_trim(err_pending_detail().view()), spec("bad.frm"));
    EXPECT_EQ(err_status_words(599), "truncated at byte 100000, 263168 expected");
    err_set_pending_detail(" ");
    // Overwrites the overflow count at byte 48 of the header. The file is whole again, so the
    // count is all that is wrong with it.
    old.replace(48, 4, bytes_of(2000000000, 4, false));
    dir.write("bad.frm", old);
    r = load("bad.frm");
    EXPECT_EQ(r.read, fra_status(kFraArrayTooSmall));
    EXPECT_EQ(text_trim(err_pending_detail().view()), spec("bad.frm"));
    EXPECT_EQ(err_status_words(r.read),
              "NOVERFL says 2000000000 overflow pixels, more than the frame memory holds beside its pixels");
    err_set_pending_detail(" ");
}

// ---- Old binary files --------------------------------------------------------------------

class OldFile : public FraFile, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(OldFile, TurnedImageAndReversedTable) {
    const auto [npixelb, big] = GetParam();
    const int side = 512;
    // Five entries take 30 bytes and leave 18 bytes of padding, so a reader that forgets to round
    // the table up to 48 bytes starts the pixels too early.
    const std::vector<std::pair<int, int>> entries = {{1000, 0}, {1001, 1}, {1002, 2}, {1003, 3},
                                                      {1004, 4}};
    const std::string f =
        old_file(big, npixelb, side, entries, [](int i) { return static_cast<std::uint32_t>(i % 200); });
    // Checks the builder, not the reader: the pixels must begin at 1024 + 48, where stored pixel 0
    // is 0 and, for one-byte pixels, stored pixel 1 is 1.
    ASSERT_EQ(f.substr(1024 + 48, 2), bytes_of(0, npixelb, big) + (npixelb == 1 ? bytes_of(1, 1, big) : ""));
    dir.write("old.frm", f);
    const Loaded r = load("old.frm");
    ASSERT_EQ(r.open, 0);
    // The magic is the first four bytes taken with the lowest first, so the 8 or 16 of a
    // big-endian file appears in the top byte.
    EXPECT_EQ(FRA_LAST_MAGIC(), big ? (npixelb == 2 ? 16 << 24 : 8 << 24) : (npixelb == 2 ? 16 : 8));
    ASSERT_EQ(r.read, 0);
    ASSERT_EQ(r.expand, 0);
    // Turning the image sends stored pixel i to n - 1 - i, and the index of an entry likewise: the
    // entry {1000, 0} gives pixel 262143 the count 1000.
    const int n = side * side;
    // Stored pixel (0, 0) is pixel (N-1, N-1); stored pixel 0 got no entry.
    EXPECT_EQ(FrameImage[static_cast<std::size_t>(n - 1)], 1000);
    // Stored pixel 5, the first one without an entry, keeps its own value 5.
    EXPECT_EQ(FrameImage[static_cast<std::size_t>(n - 6)], 5 % 200);
    EXPECT_EQ(FrameImage[static_cast<std::size_t>(n - 1 - 300)], 300 % 200);
    // The last stored pixel comes first: 262143 % 200 = 143.
    EXPECT_EQ(FrameImage[0], (n - 1) % 200);
    // Both order items are 0 even for a big-endian file, because the pixels in memory have already
    // been swapped.
    EXPECT_EQ(hdr_int(header, kHdrWordord), 0);
    EXPECT_EQ(hdr_int(header, kHdrLongord), 0);
}

TEST_P(OldFile, InMemoryTableOrder) {
    const auto [npixelb, big] = GetParam();
    const std::vector<std::pair<int, int>> entries = {{7, 10}, {8, 11}, {9, 12}, {10, 13}, {11, 14}};
    // A constant image, since this test is about the table alone.
    dir.write("old.frm", old_file(big, npixelb, 512, entries, [](int) { return 1u; }));
    const Loaded r = load("old.frm", false);
    ASSERT_EQ(r.read, 0);
    const auto table = std::span<const std::byte>(frame_image_bytes()).subspan(static_cast<std::size_t>(r.size));
    // The file's first entry is the last one in memory.
    EXPECT_EQ(overflow_entry_get(table, 4).count, 7);
    // Index 10 becomes 262143 - 10 = 262133. Entry 0 in memory is the file's last, {11, 14}.
    // Reversing the table while turning the indices keeps them ascending.
    EXPECT_EQ(overflow_entry_get(table, 4).index, 512 * 512 - 1 - 10);
    EXPECT_EQ(overflow_entry_get(table, 0).count, 11);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndOrders, OldFile,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()));

TEST_F(FraFile, OldFileSizeAndDamage) {
    // A count the header gives that the table cannot hold.
    std::string f = old_file(false, 1, 512, {}, [](int) { return 1u; });
    // The file holds no entries at all, so the count must be refused by its size and not by
    // reading to the end.
    f.replace(48, 4, bytes_of(2000000000, 4, false));
    dir.write("a.frm", f);
    EXPECT_EQ(load("a.frm").read, fra_status(kFraArrayTooSmall));
    // A frame larger than the image memory.
    f = old_file(false, 1, 512, {}, [](int) { return 1u; });
    // A side of 4096 is 16777216 pixels, four times those of a 2048 x 2048 frame. The file holds
    // far fewer, but the array status must come first.
    f.replace(28, 4, bytes_of(4096, 4, false));
    dir.write("b.frm", f);
    EXPECT_EQ(load("b.frm").read, fra_status(kFraArrayTooSmall));
    // Cut short.
    f = old_file(false, 2, 512, {}, [](int) { return 1u; });
    // Whole, the file would be 1024 + 2 * 262144 = 525312 bytes.
    f.resize(200000);
    dir.write("c.frm", f);
    EXPECT_EQ(load("c.frm").read, 599);
    EXPECT_TRUE(file_is_free("c.frm"));
}

// ---- Writing -------------------------------------------------------------------------------

// Reading a frame widened as it comes gives what reading it and then
// widening it gives: the pixels, the header, the size and the status, for
// frames read in several pieces (the overflow records across the seam of
// two pieces, pixel areas that end inside a block), either byte order,
// LINEAR scaling, and the frames and failures that take the two steps.
TEST_F(FraFile, ReadingWidenedGivesWhatReadingThenWideningGives) {
    // A frame to read both ways. The defaults mean no LINEAR scaling, the whole file and the
    // native layout.
    struct Case {
        const char* what;
        int rows, cols, npixelb, wordord;
        std::vector<std::string> records;
        float slope = 1.0F, offset = 0.0F;
        std::size_t cut = 0;  // the file cut to this many bytes
        bool old = false;
    };
    // 127 * 1032 words are 262128 bytes, 16 short of 262144, so the first record ends exactly at
    // 262144 and the second begins there; its index 131063 is the last pixel. 700 * 701 bytes and
    // 301 * 433 words both end inside a block. A 40 x 50 frame has pixels 0 to 1999, so index 2000
    // is the first outside.
    const std::vector<Case> cases = {
        {"words, records across a seam", 127, 1032, 2, 0, {"   100000      0", "    70000 131063"}},
        {"words swapped", 127, 1032, 2, 1, {"   100000      5"}},
        {"bytes in pieces", 700, 701, 1, 0, {"      300 490699", "      256      1"}},
        {"bytes, no records", 3, 5, 1, 0, {}},
        {"words of an odd size, scaled", 301, 433, 2, 0, {"    99999     17"}, 2.0F, 10.0F},
        {"cut in the second piece", 700, 701, 2, 0, {}, 1.0F, 0.0F, 7680 + 300000},
        {"cut in the records", 127, 1032, 2, 0, {"   100000      0", "    70000      3"}, 1.0F, 0.0F,
         7680 + 262128 + 8},
        {"a record outside the image", 40, 50, 2, 0, {"     1234   2000"}},
        {"a record that does not read", 40, 50, 2, 0, {"     12x4      3"}},
        {"4-byte counts", 30, 40, 4, 0, {}},
        {"an old file", 512, 512, 2, 0, {}, 1.0F, 0.0F, 0, true},
    };
    for (const Case& c : cases) {
        std::string f;
        if (c.old) {
            // The old layout is square and takes its side from rows. Its one entry names stored
            // pixel 3.
            f = old_file(false, c.npixelb, c.rows, {{1000, 3}}, [](int i) { return static_cast<std::uint32_t>(i % 977); });
        } else {
            HeaderBuffer h = native_header(c.rows, c.cols, c.npixelb, static_cast<int>(c.records.size()), c.wordord);
            if (c.slope != 1.0F || c.offset != 0.0F) test::set_hdr_pair(h, kHdrLinear, c.slope, c.offset);
            std::string pixels;
            // Multiplying by a large odd number scatters the values, so neighbouring pixels differ
            // and one put in the wrong place shows. bytes_of keeps the low npixelb bytes.
            for (int i = 0; i < c.rows * c.cols; ++i)
                pixels += bytes_of((static_cast<std::uint64_t>(i) * 2654435761U) >> 7, c.npixelb, c.wordord == 1);
            f = native_file(h, 15, pixels, c.records);
        }
        if (c.cut != 0) f.resize(c.cut);
        dir.write("w.mfrm", f);
        const auto n = static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.cols);

        // Cleared before each of the two ways, so the second cannot pass on pixels the first left
        // behind.
        frame_image_reset();
        const Loaded two = load("w.mfrm");
        ASSERT_EQ(two.open, 0) << c.what;
        // Reading widened is one call with one status. In two steps, that corresponds to the
        // status of the read or, if it succeeded, of the widening.
        const StatusCode two_status = two.read != 0 ? two.read : two.expand;
        // A copy is needed because the second way reads into the same FrameImage. Widened pixels
        // take 4 bytes each, hence 4 * n.
        const std::vector<std::byte> two_pixels(frame_image_bytes().begin(),
                                                frame_image_bytes().begin() + static_cast<std::ptrdiff_t>(4 * n));
        const HeaderBuffer two_header = header;

        frame_image_reset();
        // The same fill as in load, so that the two headers can be compared byte for byte.
        header.fill('#');
        StatusCode open = -1, one_status = -1, closed = -1;
        std::int32_t size = -1;
        const std::int32_t handle = FRA_OPEN(spec("w.mfrm"), " ", "OLD", header, open);
        ASSERT_EQ(open, 0) << c.what;
        fra_read_image_widened(handle, frame_image_bytes(), header, scratch, size, one_status);
        FRA_CLOSE(handle, closed);
        EXPECT_EQ(closed, 0) << c.what;

        EXPECT_EQ(one_status, two_status) << c.what;
        // Compared for failed reads as well: the size must agree even where the pixels are not
        // looked at.
        EXPECT_EQ(size, two.size) << c.what;
        if (two_status != 0) continue;  // the pixels are left undefined
        // The whole header is compared, so items changed by the widening, such as NPIXELB and
        // LINEAR, must come out the same both ways.
        EXPECT_EQ(std::string_view(header.data(), header.size()), std::string_view(two_header.data(), two_header.size()))
            << c.what;
        EXPECT_TRUE(std::equal(two_pixels.begin(), two_pixels.end(), frame_image_bytes().begin())) << c.what;
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4) << c.what;
    }
}

// A frame made by count(i) and what its file must hold. The writer picks the bytes a pixel and the
// number of records itself; the test states the choice it expects.
struct RoundTrip {
    const char* what;
    int rows, cols;
    int old;
    std::function<std::int32_t(int)> count;
    int npixelb;     // of the file
    int noverfl;     // of the file
    float slope;     // LINEAR of the file
};

class FraWriteRead : public FraFile, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FraWriteRead, FrameComesBack) {
    const RoundTrip& c = GetParam();
    const int n = c.rows * c.cols;
    // Starts from a header of 4-byte pixels, the form of an image in memory before it is packed
    // for the file.
    header = frame_header(c.rows, c.cols, 4);
    test::set_hdr_pair(header, kHdrLinear, 1.0f, 0.0f);
    Counts image(static_cast<std::size_t>(4 * n));
    for (int i = 0; i < n; ++i) image.set(static_cast<std::size_t>(i), c.count(i));
    ASSERT_EQ(save("w.mfrm", image.span(), c.old), 0);
    // The frame in memory keeps its pixel description.
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], 1.0f);
    // NOVERFL is the exception: after the write the header in memory has the file's count, while
    // NPIXELB and LINEAR still describe the 4-byte image.
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), c.noverfl);
    if (c.old == 0) {
        EXPECT_EQ(hdr_int(header, kHdrFormat), 86);
    }

    // Loaded without widening first, because widening would set NPIXELB to 4 and hide the width
    // chosen by the writer.
    Loaded r = load("w.mfrm", false);
    ASSERT_EQ(r.read, 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), c.npixelb);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), c.noverfl);
    EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], c.slope);
    FRA_EXP32(frame_image_bytes(), header, scratch, r.expand);
    ASSERT_EQ(r.expand, 0);
    for (int i = 0; i < n; ++i) {
        // Negative counts come back as they are in 4-byte pixels, as 0 in
        // the old layout.
        const std::int32_t want = c.old ? std::min(std::max(c.count(i), 0), 65535) : c.count(i);
        const std::int32_t got = FrameImage[static_cast<std::size_t>(i)];
        if (c.slope == 1.0f) {
            ASSERT_EQ(got, want) << "pixel " << i;
        } else {
            ASSERT_LE(got, want) << "pixel " << i;
            ASSERT_GT(got, want - static_cast<std::int32_t>(c.slope)) << "pixel " << i;
        }
    }
}

// A count equal to the largest pixel value needs a record too. In "bytes", 529 of the 3700 pixels
// are multiples of 7, and pixel 0, with exactly 255, is one of them. In "words", i * 17 % 70000 is
// 65535 or more for i from 3855 to 4117 and from 7973 to 8235, twice 263 pixels. "old bytes" has
// 654 multiples of 401 below 262144, "old words" 874 multiples of 300. In "old clips" the 100000
// comes back as 65535.
INSTANTIATE_TEST_SUITE_P(
    Frames, FraWriteRead,
    ::testing::Values(
        RoundTrip{"bytes", 100, 37, 0, [](int i) { return i % 7 == 0 ? 255 + i : i % 255; }, 1, 529, 1.0f},
        RoundTrip{"words", 100, 100, 0, [](int i) { return i * 17 % 70000; }, 2, 526, 1.0f},
        RoundTrip{"negative", 8, 8, 0, [](int i) { return i % 3 == 0 ? -i : i; }, 4, 0, 1.0f},
        RoundTrip{"four bytes", 128, 128, 0, [](int i) { return 65535 + i * 5; }, 4, 0, 1.0f},
        RoundTrip{"four bytes negatives kept", 128, 128, 0,
                  [](int i) { return i % 3 == 0 ? -7 : 1000000000 + i; }, 4, 0, 1.0f},
        RoundTrip{"signed range", 64, 64, 0,
                  [](int i) { return i == 0 ? -2147483647 - 1 : i == 1 ? 2147483647 : 50 - i % 100; },
                  4, 0, 1.0f},
        RoundTrip{"old negatives zero", 512, 512, 1, [](int i) { return i % 5 == 0 ? -3 : i % 200; }, 1, 0, 1.0f},
        RoundTrip{"old bytes", 512, 512, 1, [](int i) { return i % 401 == 0 ? 60000 : i % 250; }, 1, 654, 1.0f},
        RoundTrip{"old words", 512, 512, 1, [](int i) { return i % 300 == 0 ? 65535 : 255 + i % 7; }, 2, 874, 1.0f},
        RoundTrip{"old clips", 512, 512, 1, [](int i) { return i == 5 ? 100000 : 1; }, 1, 1, 1.0f}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so blanks
        // are replaced. The names must also stay distinct, or the suite is rejected.
        std::string s = info.param.what;
        for (auto& ch : s) ch = ch == ' ' ? '_' : ch;
        return s;
    });

TEST_F(FraFile, FileSizes) {
    // Native without overflows: header, pixels and one filler block.
    header = frame_header(16, 32, 4);
    Counts image(4 * 512);
    ASSERT_EQ(save("n.mfrm", image.span()), 0);
    EXPECT_EQ(std::filesystem::file_size(spec("n.mfrm")), 7680u + 512u + 512u);
    // Old layout, 512 x 512 bytes with 5 overflows: 1024 + 48 + 262144 in blocks.
    header = frame_header(512, 512, 4);
    Counts big(4 * 512 * 512);
    // Pixels 0, 1000, 2000, 3000 and 4000 get 300, which does not fit a byte. Their 30 bytes of
    // entries are padded to 48, and the sum of 263216 rounds up to 515 blocks, 263680 bytes.
    for (std::size_t i = 0; i < 5; ++i) big.set(i * 1000, 300);
    ASSERT_EQ(save("o.frm", big.span(), 1), 0);
    EXPECT_EQ(std::filesystem::file_size(spec("o.frm")), 263680u);
    const std::string f = dir.read("o.frm");
    // The writer makes the old layout big-endian: 8 as the bytes 00 00 00 08.
    EXPECT_EQ(f.substr(0, 4), bytes_of(8, 4, true));
}

// A packed image given to the writer is written as it is and left intact.
TEST_F(FraFile, PackedImageWrittenAsItIs) {
    header = frame_header(4, 4, 2, 2);
    std::vector<std::byte> image(4096, std::byte{0});
    // Sets the low byte of each word, so pixel i holds i. The 16 words take 32 bytes, and the
    // table follows at byte 32.
    for (std::size_t i = 0; i < 16; ++i) image[2 * i] = static_cast<std::byte>(i);
    auto table = std::span<std::byte>(image).subspan(32);
    overflow_entry_put(table, 0, {70000, 3});
    overflow_entry_put(table, 1, {65535, 9});
    const std::vector<std::byte> pixels(image.begin(), image.begin() + 32);
    ASSERT_EQ(save("p.mfrm", image), 0);
    // The records of the file are text and the table is binary, so the writer has to convert it.
    // These checks make sure it does so outside the caller's buffer.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.begin()));
    EXPECT_EQ(overflow_entry_get(table, 0).count, 70000);
    EXPECT_EQ(overflow_entry_get(table, 0).index, 3);
    EXPECT_EQ(overflow_entry_get(table, 1).count, 65535);
    EXPECT_EQ(overflow_entry_get(table, 1).index, 9);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 2);
    const Loaded r = load("p.mfrm");
    ASSERT_EQ(r.expand, 0);
    // Pixel 3 holds 3 in the file, not a full-scale mark, yet it gets 70000: the record's index
    // decides which pixel is replaced. Pixel 10 has no record and keeps its value.
    EXPECT_EQ(FrameImage[3], 70000);
    EXPECT_EQ(FrameImage[9], 65535);
    EXPECT_EQ(FrameImage[10], 10);
}

TEST_F(FraFile, WriteFailures) {
    // The old layout holds square frames of 512 or more.
    for (auto [rows, cols] : {std::pair{512, 513}, std::pair{256, 256}}) {
        // 512 x 513 is large enough but not square, and 256 x 256 is square but too small. Both
        // rounds use the same file name, so opening as NEW must also work where a file already
        // exists.
        header = frame_header(rows, cols, 4);
        Counts image(static_cast<std::size_t>(4 * rows * cols));
        EXPECT_EQ(save("x.frm", image.span(), 1), fra_status(kFraSizeMismatch));
        // A refused write leaves the pixel description of the frame in memory as it was.
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    }
    // A packed image whose table does not fit the records is refused whole.
    header = frame_header(2, 2, 1, 1);
    std::vector<std::byte> image(1024, std::byte{0});
    // The count has ten digits and a record has nine columns for it. The table starts at byte 4,
    // right behind the four one-byte pixels.
    overflow_entry_put(std::span<std::byte>(image).subspan(4), 0, {1000000000, 1});
    const std::vector<std::byte> before = image;
    EXPECT_EQ(save("y.mfrm", image), 2063);
    // The image is compared whole, so a write that fails halfway through its table may not leave
    // anything changed.
    EXPECT_EQ(image, before);
    // A packed 4-byte frame cannot be written in the old layout.
    header = frame_header(512, 512, 4);
    // The header now claims one-byte pixels, 262144 bytes for this frame. The buffer below has
    // 100, so the writer must stop at the size of the image.
    set_hdr_int(header, kHdrNpixelb, 1);
    std::vector<std::byte> small(100);
    EXPECT_EQ(save("z.frm", small, 1), fra_status(kFraArrayTooSmall));
}

// ---- Index references ----------------------------------------------------------------------

TEST_F(FraFile, IndexReferences) {
    dir.write("a.mfrm", native_file(native_header(2, 2, 1, 0), 15, "\x01\x02\x03\x04"));
    HeaderBuffer h2 = native_header(3, 3, 1, 0);
    dir.write("b.mfrm", native_file(h2, 15, std::string(9, '\x05')));
    std::string index;
    // Each line of an index is a number, a blank and a whole path. Entry 12 alone names b.mfrm, so
    // opening the right file proves that the right line was found.
    for (int i = 0; i < 13; ++i) index += std::to_string(i) + " " + spec(i == 12 ? "b.mfrm" : "a.mfrm") + "\n";
    dir.write("frame.fin", index);
    dir.write("other.fin", "0 " + spec("b.mfrm") + "\n");
    // A name longer than 80 characters is opened as it is, not cut.
    const std::string deep(90, 'd');
    std::filesystem::create_directory(spec(deep));
    dir.write(deep + "/a.mfrm", native_file(native_header(4, 4, 1, 0), 15, std::string(16, '\x07')));
    // A decoy whose full path is the first 80 characters of the long name; a cut name would open
    // it and fail as no frame. The directory's own path has to be shorter than 80 characters for
    // this.
    dir.write(deep.substr(0, 80 - spec("").size()), "not a frame");

    // The order matters, because a reference without a file name uses the index named last. "#0"
    // and "##C" look in frame.fin, where C is hexadecimal for 12; the malformed references do not
    // disturb that. After other.fin has been named, "#3" looks there and runs past its single
    // entry.
    const struct {
        std::string name;
        StatusCode status;
        const char* opened;
    } cases[] = {
        {spec("frame.fin") + "#12", 0, "b.mfrm"},
        {"#0", 0, "a.mfrm"},
        {dir.path() + "/##C", 0, "b.mfrm"},
        {"#", fra_status(kFraIndexBadEntry), nullptr},
        {"##", fra_status(kFraIndexBadEntry), nullptr},
        {"#1x", fra_status(kFraIndexBadEntry), nullptr},
        {spec("other.fin") + "#0", 0, "b.mfrm"},
        {"#3", fra_status(kFraIndexEof), nullptr},
        {spec("a.mfrm"), 0, "a.mfrm"},
        {spec(deep + "/a.mfrm"), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedText<80> resolved;
        StatusCode st = -1;
        const std::int32_t handle = FRA_OPEN_REF(c.name, " ", "OLD", header, resolved.span(), st);
        EXPECT_EQ(st, c.status);
        // A null opened has two meanings: with status 0 it marks the long name, whose path does
        // not fit resolved, and otherwise a reference that must be refused.
        if (c.opened == nullptr && c.status == 0) {
            // The long name: resolved holds its first 80 characters.
            ASSERT_GE(handle, 0);
            EXPECT_EQ(resolved.str(), c.name.substr(0, 80));
            // The frame in the deep directory is the one with 4 rows, so this tells it from a.mfrm
            // and b.mfrm.
            EXPECT_EQ(test::hdr_int(header, kHdrNrows), 4);
            FRA_CLOSE(handle, st);
            continue;
        }
        if (c.opened == nullptr) {
            EXPECT_LT(handle, 0);
            continue;
        }
        ASSERT_GE(handle, 0);
        // The caller learns which file a reference led to from resolved, not from the reference.
        EXPECT_EQ(resolved.str(), spec(c.opened));
        FRA_CLOSE(handle, st);
    }
}

// Index entries whose whole names are 79, 80, 81, 200 and 256 characters
// open the file they name; a longer one is refused with the limit.  Beside
// each long name lies a file named by its first 80 characters, which a cut
// name would open instead.
TEST_F(FraFile, IndexEntriesOfEveryLengthOpenTheFileTheyName) {
    const std::string base = spec("");
    std::string index;
    std::vector<std::string> names;
    for (const std::size_t length : {79u, 80u, 81u, 200u, 256u, 257u}) {
        // The names are built to an exact length on top of the temporary directory's path, so that
        // path must leave room for some letters and ".mfrm" even at 79. Otherwise the subtraction
        // below would wrap.
        ASSERT_LT(base.size() + 10, length);
        std::string name = base + std::string(length - base.size() - 5, 'n') + ".mfrm";
        ASSERT_EQ(name.size(), length);
        // The file for 257 characters is not made, since its entry must be refused for its length
        // before any file is looked for.
        if (length <= 256) {
            const std::string file = name.substr(base.size());
            dir.write(file, native_file(native_header(4, 4, 1, 0), 15,
                                        std::string(16, static_cast<char>(length % 100))));
        }
        if (length > 80) dir.write(name.substr(base.size(), 80 - base.size()), "not a frame");
        // The number is the position the name is about to take in names, so entry n below is
        // names[n].
        index += std::to_string(names.size()) + " " + name + "\n";
        names.push_back(name);
    }
    dir.write("long.fin", index);
    for (std::size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n].size());
        // Room for the longest accepted name, so resolved can be compared whole, unlike the 80
        // characters of the test above.
        FixedText<kFrameNameChars> resolved;
        StatusCode st = -1;
        const std::int32_t handle = FRA_OPEN_REF(spec("long.fin") + "#" + std::to_string(n), " ",
                                                 "OLD", header, resolved.span(), st);
        if (names[n].size() > kFrameNameChars) {
            EXPECT_EQ(st, fra_status(kFraNameTooLong));
            EXPECT_LT(handle, 0);
            continue;
        }
        ASSERT_EQ(st, 0);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(resolved.str(), names[n]);
        // Four rows show that a real frame was read; the decoys hold plain text and would already
        // have failed to open.
        EXPECT_EQ(test::hdr_int(header, kHdrNrows), 4);
        FRA_CLOSE(handle, st);
    }
}

}  // namespace
}  // namespace drav
