/*
 * Builds and checks the 512-byte text header of a mask file and moves whole files through block
 * I/O. Reading takes block 1 into the caller's buffer, checks it with msk_header_size, then reads
 * the bits from block 2 over the same bytes, so the sizes are held apart and handed out only on
 * success. Writing to a plain file goes to a temporary that replaces the target once it is written
 * and closed; other targets are opened directly. In both directions the first failing step decides
 * the status.
 */
#include "corrections/mask_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "os/file_replace.h"
#include "os/path.h"
#include "support/blkio.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::string_view kSignature = "MASK    ";

// Put text into [offset, offset + width), cut and blank-padded.
void put(std::span<char, kMaskHeaderBytes> out, std::size_t offset, std::size_t width,
         std::string_view text) {
    // n never exceeds width, so the blank count width - n cannot go negative. The range itself is
    // not checked: offset + width must stay within 512.
    const std::size_t n = std::min(width, text.size());
    std::memcpy(out.data() + offset, text.data(), n);
    std::memset(out.data() + offset + n, ' ', width - n);
}

// An integer right-justified in five characters (I5).
std::string i5(std::int32_t value) {
    std::string digits = std::to_string(value);
    // The sign counts as a character: -9999 still fits, while 100000 and -10000 become asterisks,
    // which read_i5 refuses.
    if (digits.size() > 5) return "*****";
    return std::string(5 - digits.size(), ' ') + digits;
}

// An I5 field as a formatted read takes it: blanks ignored, an optional sign,
// digits.  0 or kMaskBadNumber.
StatusCode read_i5(std::string_view field, std::int32_t& value) {
    // No overflow check is needed for five characters, at most 99999; a longer field would need
    // one.
    std::int32_t v = 0;
    bool negative = false;
    bool seen = false;  // a sign or digit read
    for (const char c : field) {
        // Blanks are skipped between digits too, so " 1 2 " reads as 12. An all-blank field gives
        // 0, which msk_header_size turns down as a size below 1.
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !seen) {
            negative = c == '-';
            seen = true;
            continue;
        }
        if (c < '0' || c > '9') return kMaskBadNumber;
        v = 10 * v + (c - '0');
        seen = true;
    }
    value = negative ? -v : v;
    return 0;
}

// Decides whether msk_write_file may go through a temporary. The device test sees only the trimmed
// name and extension, so a directory in front does not hide a device name.
bool plain_target(TextIn full) {
    if (!os_spec_is_plain_file(full)) return false;
    return !os_is_device_name(text_trim(msk_name_and_extension(full).view()));
}

}  // namespace

void msk_header_text(const MaskFileHeader& h, std::span<char, kMaskHeaderBytes> out) {
    // Blanks go in first because the fields leave gaps, such as 72 to 167, that no put call fills.
    std::memset(out.data(), ' ', out.size());
    put(out, 0, 8, kSignature);
    put(out, 8, 6, "File: ");
    put(out, 14, 26, h.name);
    put(out, 40, 6, "Date: ");
    put(out, 46, 10, h.date);
    put(out, 56, 16, h.time);
    put(out, 168, 2, "\r\n");
    put(out, 170, 8, "ORIGIN  ");
    put(out, 178, 9, "Program: ");
    put(out, 187, 23, h.program);
    put(out, 210, 7, "Frame: ");
    put(out, 217, 25, h.frame);
    put(out, 242, 6, "Date: ");
    put(out, 248, 26, h.created);
    put(out, 338, 2, "\r\n");
    put(out, 340, 8, "DATA    ");
    put(out, 348, 9, "Columns: ");
    // Offsets 357 and 386 are the ones msk_header_size reads back; change them together.
    put(out, 357, 5, i5(h.nx));
    put(out, 380, 6, "Rows: ");
    put(out, 386, 5, i5(h.ny));
    put(out, 412, 32, "Bitmask follows in binary format");
    put(out, 508, 4, "\r\n\x1a\x04");
}

StatusCode msk_header_size(std::span<const char> header, std::int32_t& nx, std::int32_t& ny,
                           bool& bad_format) {
    bad_format = false;
    // The length is tested first, so a short span is never read for its signature.
    if (header.size() < static_cast<std::size_t>(kMaskHeaderBytes) ||
        std::string_view(header.data(), kSignature.size()) != kSignature) {
        bad_format = true;
        return -1;
    }
    std::int32_t columns = 0, rows = 0;
    // A malformed number returns with bad_format still false, which tells it apart from a wrong
    // signature or size.
    if (const StatusCode st = read_i5(std::string_view(header.data() + 357, 5), columns); st != 0)
        return st;
    if (const StatusCode st = read_i5(std::string_view(header.data() + 386, 5), rows); st != 0)
        return st;
    // This range also keeps columns * rows at or below 4 194 304, so the 32-bit product in
    // msk_read_file cannot overflow.
    if (columns < 1 || columns > kMaskMaxSide || rows < 1 || rows > kMaskMaxSide) {
        bad_format = true;
        return -1;
    }
    nx = columns;
    ny = rows;
    return 0;
}

StatusCode msk_read_file(TextIn file, TextIn dflt, std::span<std::byte> buffer, std::int32_t& nx,
                         std::int32_t& ny, bool& bad_format) {
    bad_format = false;
    StatusCode status = 0;
    const FileHandle handle = BLK_OPEN(file, dflt, "OLD", 0, status);
    if (handle < 0) return status;
    // From here errors are kept in status instead of returned, so that the handle still reaches
    // BLK_CLOSE.
    if (buffer.size() < static_cast<std::size_t>(kMaskHeaderBytes)) {
        status = 87;
    } else {
        BLK_READ(handle, buffer, 1, kMaskHeaderBytes, status);
    }
    std::int32_t columns = 0, rows = 0;
    if (status == 0) {
        status = msk_header_size(
            std::span<const char>(reinterpret_cast<const char*>(buffer.data()), kMaskHeaderBytes),
            columns, rows, bad_format);
    }
    if (status == 0) {
        // The division drops a remainder: 3 x 3 pixels give 1 byte, and 1 x 7 give 0 and no second
        // read.
        const std::int32_t bytes = columns * rows / 8;  // at most 524 288
        if (static_cast<std::size_t>(bytes) > buffer.size())
            status = 87;
        else if (bytes > 0)
            BLK_READ(handle, buffer, 2, bytes, status);
    }
    StatusCode close_status = 0;
    BLK_CLOSE(handle, close_status);
    // A close error counts only when nothing failed before it.
    if (status == 0) status = close_status;
    if (status == 0) {
        nx = columns;
        ny = rows;
    }
    return status;
}

StatusCode msk_write_file(TextIn file, TextIn dflt, std::span<const std::byte> data,
                          std::int32_t count) {
    FixedText<256> full;
    IOPEN_TRANSLATE(file, dflt, full.span());
    const bool replace = plain_target(full.view());
    FixedText<256> temporary;
    if (replace) {
        // Fails before anything is opened, so the old file is untouched.
        if (const int err = os_temp_spec_beside(full.view(), temporary.span()); err != 0)
            return err;
    }
    StatusCode status = 0;
    const FileHandle handle = replace ? BLK_OPEN(temporary.view(), " ", "NEW", 0, status)
                                      : BLK_OPEN(file, dflt, "UNKNOWN", 0, status);
    if (handle < 0) return status;
    BLK_WRITE(handle, data, 1, count, status);
    StatusCode close_status = 0;
    BLK_CLOSE(handle, close_status);
    if (status == 0) status = close_status;
    if (replace) {
        // The replacement waits for a good write and a good close; if either fails, or the
        // replacement itself does, the temporary is deleted.
        if (status == 0) status = os_replace_file(temporary.view(), full.view());
        if (status != 0) os_delete_file(temporary.view());
    }
    return status;
}

bool msk_is_null_name(TextIn file) {
    FixedText<256> name;
    FSPEC_COMPONENT(file, kFspecName, name.span());
    return STR_COMPARE_NOCASE(name.view(), "$NULL", 5) == 0;
}

FixedText<80> msk_name_and_extension(TextIn file) {
    FixedText<256> both;
    FSPEC_EXTRACT(file, "B.C", both.span());
    return FixedText<80>(both.view());
}

}  // namespace drav
