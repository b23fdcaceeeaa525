// Fuzz target: a frame header of any bytes read item by item the way the
// frame modules read one (HDR_GET_NUM in both forms and HDR_GET_TEXT for every
// item of the catalogue and its further readings, fra_get_geometry), items
// read with keys made from the input, HDR_APPEND_SUB on its lines, values
// written over its items (HDR_PUT_NUM, HDR_PUT_TEXT; the sub-labelled keys
// append to the lines as the file has them), the header turned into the old
// binary header (HDR_TO_MAILBOX) and back (HDR_FROM_MAILBOX), the input's
// first 1024 bytes read as an old binary header (HDR_FROM_MAILBOX), and the
// overflow text records of a native file turned into entries
// (fra_native_decode).
//
// The input: the 7680 header bytes (shorter inputs are padded with blanks),
// then a key of up to 23 bytes, then overflow records of 16 characters.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a default header (HDR_INIT) there as a seed.
// fuzz-max-len: 12000
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/mailbox.h"
#include "fuzz_files.h"

namespace {

using namespace drav;

constexpr std::size_t kKeyBytes = 23;

const HeaderItemKey* const kFurther[] = {&kHdrNexp5,           &kHdrNcounts2,
                                         &kHdrWavelen3,        &kHdrDettypeCmtogrid,
                                         &kHdrDettypePixpercm, &kHdrLowtempTemp};

// Every reading of one key, into arrays exactly as large as capacity.
void read_item(HeaderIn header, TextIn key, std::size_t capacity) {
    StatusCode st = 0;
    std::vector<std::int32_t> ints(capacity, 0);
    HDR_GET_NUM(header, key, std::span<std::int32_t>(ints), st);
    std::vector<float> reals(capacity, 0.0F);
    HDR_GET_NUM(header, key, std::span<float>(reals), st);
    for (int line = -1; line <= 8; ++line) {
        std::vector<char> text(72, '#');
        HDR_GET_TEXT(header, key, text, line, st);
    }
}

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    HeaderBuffer h;
    StatusCode st = 0;
    HDR_INIT(-1, h, "Seed frame", st);
    std::string bytes(h.data(), h.size());
    bytes += std::string(kHdrNoverfl).substr(0, 12);
    bytes += "      1234567        89";
    fuzz::write_text(dir + "/default.hdr", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    static HeaderBuffer header;
    header.fill(' ');
    const std::size_t head = std::min(size, kHdrBytes);
    std::memcpy(header.data(), data, head);
    const HeaderIn in(header);

    // The catalogue, with room for all values and for fewer.
    for (const HdrCatalogueItem& item : kHdrCatalogue) {
        read_item(in, *item.key, 100);
        read_item(in, *item.key, 1);
    }
    for (const HeaderItemKey* key : kFurther) read_item(in, *key, 9);
    FrameGeometry g;
    (void)fra_get_geometry(in, g);

    // The old binary header made from it, and a header made from that.
    {
        static MailboxBuffer mailbox;
        static HeaderBuffer back;
        mailbox.fill(0);
        StatusCode st = 0;
        HDR_TO_MAILBOX(in, mailbox, st);
        HDR_FROM_MAILBOX(mailbox, back, st);
        // The input's first bytes as an old binary header.
        mailbox.fill(0);
        std::memcpy(mailbox.data(), data, std::min(size, mailbox.size()));
        HDR_FROM_MAILBOX(mailbox, back, st);
    }

    // Values written over the header as read.
    {
        static HeaderBuffer out;
        out = header;
        const std::array<float, 100> reals{1.5F, -2.25e-7F, 3.0e12F, 0.0F, 42.0F};
        const std::array<std::int32_t, 50> ints{-2147483647 - 1, 7, 2147483647};
        StatusCode st = 0;
        for (const HeaderItemKey* key : kFurther) {
            HDR_PUT_NUM(out, *key, std::span<const float>(reals), st);
            HDR_PUT_NUM(out, *key, std::span<const std::int32_t>(ints), st);
        }
        for (const HdrCatalogueItem& item : kHdrCatalogue) {
            HDR_PUT_NUM(out, *item.key, std::span<const float>(reals), st);
            HDR_PUT_NUM(out, *item.key, std::span<const std::int32_t>(ints), st);
            HDR_PUT_TEXT(out, *item.key, std::string_view(header.data() + 100, 90), 0, st);
        }
    }

    // A key from the input, exactly as long as given.
    const std::size_t key_size = std::min(size - head, kKeyBytes);
    const std::vector<char> key(data + head, data + head + key_size);
    read_item(in, std::string_view(key.data(), key.size()), 250);
    read_item(in, std::string_view(key.data(), key.size()), 3);
    {
        static HeaderBuffer out;
        out = header;
        const std::array<float, 100> reals{};
        const std::array<std::int32_t, 50> ints{};
        StatusCode st = 0;
        const std::string_view k(key.data(), key.size());
        HDR_PUT_NUM(out, k, std::span<const float>(reals), st);
        HDR_PUT_NUM(out, k, std::span<const std::int32_t>(ints), st);
        for (int line = -1; line <= 8; ++line) HDR_PUT_TEXT(out, k, "text", line, st);
    }

    // Sub-labels appended to every item line.
    if (key_size > 0) {
        for (int line = 0; line < kHdrLines; ++line) {
            std::vector<char> target(header.begin() + line * kHdrLineLength,
                                     header.begin() + (line + 1) * kHdrLineLength);
            HDR_APPEND_SUB(std::string_view(key.data(), std::min<std::size_t>(key.size(), 12)),
                           std::string_view(header.data() + line * kHdrLineLength, kHdrLineLength),
                           target);
        }
    }

    // Overflow records after a small image of one-byte pixels.
    const std::size_t records = (size - head - key_size) / 16;
    if (records > 0) {
        FrameGeometry small;
        small.nrows = 4;
        small.ncols = 4;
        small.npixelb = 1;
        small.noverfl = static_cast<std::int32_t>(records);
        const std::size_t pixel_bytes = 16;
        const std::size_t room = pixel_bytes + 16 * records;
        std::vector<std::byte> area(room);
        std::memcpy(area.data() + pixel_bytes, data + head + key_size, 16 * records);
        (void)fra_native_decode(area, small, false);
        small.npixelb = 2;
        std::vector<std::byte> wide(32 + 16 * records);
        std::memcpy(wide.data() + 32, data + head + key_size, 16 * records);
        (void)fra_native_decode(wide, small, true);
    }
    return 0;
}
