// The frame in memory and the overflow table of packed images.
#include "frames/frame_image.h"

#include <algorithm>
#include <cstring>

#include "frames/fra_read.h"
#include "frames/hdr.h"
#include "support/err.h"
#include "support/huge_buffer.h"
#include "support/scratch_buffer.h"

namespace drav {

FrameImageBuffer& FrameImage = whole_run_zeroed<FrameImageBuffer>();

std::span<std::byte> frame_image_bytes() { return std::as_writable_bytes(std::span(FrameImage)); }

void frame_image_reset() { zero_pages(FrameImage.data(), sizeof(FrameImageBuffer)); }

FrameMemory& frame_memory() {
    static FrameMemory memory;
    return memory;
}

StatusCode expand_frame_memory() {
    StatusCode status = 0;
    FRA_EXP32(frame_image_bytes(), FrameHeader, scratch_buffer_bytes(), status);
    // A widening that stopped part way leaves widened pixels under a header
    // that still gives 1 or 2 bytes: nothing may use that frame any more.
    if (status != 0) frame_memory().frame_invalid = 1;
    return status;
}

namespace {

constexpr std::size_t kEntry = kOverflowEntryBytes;
constexpr std::size_t kCountWidth = 9;
constexpr std::size_t kIndexWidth = 7;
// Run-time I/O error of a number too wide for its output field.
constexpr int kIoOutputConversion = 63;

// Right-align value in the field with leading blanks; false (the field filled
// with "*") when it does not fit.
bool format_int(std::int32_t value, char* field, std::size_t width) {
    char digits[12];
    std::size_t n = 0;
    const bool negative = value < 0;
    std::uint32_t v = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) digits[n++] = '-';
    if (n > width) {
        std::memset(field, '*', width);
        return false;
    }
    std::memset(field, ' ', width - n);
    for (std::size_t k = 0; k < n; ++k) field[width - 1 - k] = digits[k];
    return true;
}

// Read an integer field: blanks are ignored wherever they stand, one sign may
// come before the first digit, an all-blank field is 0.  A field of at most 9
// characters cannot leave the 32-bit range.
bool parse_int(const char* field, std::size_t width, std::int32_t& value) {
    std::int32_t v = 0;
    bool negative = false;
    bool signed_ = false;
    bool digits = false;
    for (std::size_t k = 0; k < width; ++k) {
        const char c = field[k];
        if (c == ' ') continue;
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            digits = true;
        } else if ((c == '+' || c == '-') && !signed_ && !digits) {
            signed_ = true;
            negative = c == '-';
        } else {
            return false;
        }
    }
    if (signed_ && !digits) return false;
    value = negative ? -v : v;
    return true;
}

std::size_t entries_inside(std::size_t table_bytes, std::int32_t n) {
    if (n <= 0) return 0;
    return std::min(static_cast<std::size_t>(n), table_bytes / kEntry);
}

}  // namespace

OverflowEntry overflow_entry_get(std::span<const std::byte> table, std::size_t i) {
    OverflowEntry e;
    std::memcpy(&e.count, table.data() + i * kEntry, 4);
    std::memcpy(&e.index, table.data() + i * kEntry + 4, 4);
    return e;
}

void overflow_entry_put(std::span<std::byte> table, std::size_t i, OverflowEntry entry) {
    std::memcpy(table.data() + i * kEntry, &entry.count, 4);
    std::memcpy(table.data() + i * kEntry + 4, &entry.index, 4);
}

bool overflow_entry_fits_text(OverflowEntry entry) {
    return entry.count >= -99999999 && entry.count <= kOverflowTextMaxCount &&
           entry.index >= -999999 && entry.index <= kOverflowTextMaxIndex;
}

bool overflow_record_format(OverflowEntry entry, std::span<char, 16> record) {
    const bool count_ok = format_int(entry.count, record.data(), kCountWidth);
    const bool index_ok = format_int(entry.index, record.data() + kCountWidth, kIndexWidth);
    return count_ok && index_ok;
}

bool overflow_record_parse(std::span<const char, 16> record, OverflowEntry& entry) {
    OverflowEntry e;
    if (!parse_int(record.data(), kCountWidth, e.count)) return false;
    if (!parse_int(record.data() + kCountWidth, kIndexWidth, e.index)) return false;
    entry = e;
    return true;
}

void FRA_OVERFLOWS_TO_TEXT(std::span<std::byte> table, std::int32_t n, StatusCode& status) {
    int iostat = 0;
    const std::size_t count = entries_inside(table.size(), n);
    for (std::size_t i = 0; i < count; ++i) {
        const OverflowEntry e = overflow_entry_get(table, i);
        char record[16];
        if (!overflow_record_format(e, std::span<char, 16>(record))) iostat = kIoOutputConversion;
        std::memcpy(table.data() + i * kEntry, record, sizeof record);
    }
    status = ERR_IOSTAT(iostat);
}

void FRA_OVERFLOWS_FROM_TEXT(std::span<std::byte> table, std::int32_t n, StatusCode& status) {
    int iostat = 0;
    const std::size_t count = entries_inside(table.size(), n);
    for (std::size_t i = 0; i < count; ++i) {
        char record[16];
        std::memcpy(record, table.data() + i * kEntry, sizeof record);
        OverflowEntry e;
        if (!overflow_record_parse(std::span<const char, 16>(record), e)) {
            iostat = kIoInputConversion;
            continue;
        }
        overflow_entry_put(table, i, e);
    }
    status = ERR_IOSTAT(iostat);
}

}  // namespace drav
