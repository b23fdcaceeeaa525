// The PCL raster stream and the TIFF writer.
#include "ui/pcl_tiff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/blkio.h"
#include "support/err.h"
#include "ui/picture_io.h"

namespace drav {

namespace {

constexpr char kEsc = 27;

// Divides the dot count in PCL_BEGIN, so it has to be set before that call; it stays in force for
// later files.
float g_pcl_width = kPclDefaultWidth;
// Bits per pixel for TIFF_BEGIN alone; TIFF_BEGIN_COLOR takes its depth as an argument.
std::int32_t g_tiff_depth = 1;

// ESC and a command formatted with printf rules.
template <typename... Args>
std::string command(const char* format, Args... args) {
    std::string out(1, kEsc);
    if constexpr (sizeof...(Args) == 0) {
        out.append(format);  // a command without numbers
    } else {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, format, args...);
        // snprintf returns the length the full text would have had, or a negative number on
        // failure. The clamp keeps the append within the 63 characters the buffer can hold.
        out.append(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
    }
    return out;
}

// One transfer: the command with the count and the terminator, then the
// bytes without their trailing zero bytes (one byte at least).
void pcl_transfer(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                  char terminator, StatusCode& status) {
    std::span<const std::uint8_t> row = picture::first(bytes, count);
    // The printer takes the missing end of a row as zeros, so trailing ones need not be sent: the
    // bytes 7 0 3 0 0 go out as a count of 003 and three bytes. An empty row becomes a single zero
    // byte.
    std::size_t n = row.size();
    while (n > 1 && row[n - 1] == 0) --n;
    static constexpr std::uint8_t kZero[1] = {0};
    row = n == 0 ? std::span<const std::uint8_t>(kZero) : row.first(n);
    const std::string head =
        command("*b%03d%c", static_cast<int>(row.size()), static_cast<int>(terminator));
    // The count in the head must equal the bytes that follow, or the printer would read pixels as
    // commands or commands as pixels. It is therefore made from the trimmed row.
    status = picture::write(handle, head);
    if (status == 0) status = picture::write(handle, row);
}

// ---- TIFF ---------------------------------------------------------------------------

constexpr std::uint32_t kTiffShort = 3;
constexpr std::uint32_t kTiffLong = 4;

// What TIFF_END needs to fix a picture that ended early.
struct TiffOutput {
    // Bytes of one row after rounding up to whole bytes; 0 for a picture without width.
    std::int64_t row_bytes = 0;
    std::int32_t height = 0;
    std::int64_t written = 0;          // pixel bytes written
    std::int32_t length_offset = 0;    // value of ImageLength
    std::int32_t strip_offset = 0;     // value of StripByteCounts
};
// Entries live from the begin call to TIFF_END, keyed by the open handle.
std::map<FileHandle, TiffOutput> g_tiff_outputs;

// The value goes into a 16-bit field, so it is limited rather than left to wrap.
std::uint32_t tiff_short(std::int32_t v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 65535));
}

// Appends one directory entry of 12 bytes: tag, type, count and a 4-byte value field. Where the
// values do not fit that field, as with the colour map, value is their offset in the file.
void tiff_entry(std::vector<std::uint8_t>& out, std::uint32_t tag, std::uint32_t type,
                std::uint32_t count, std::uint32_t value) {
    picture::put_u16(out, tag);
    picture::put_u16(out, type);
    picture::put_u32(out, count);
    if (type == kTiffShort && count == 1) {
        picture::put_u16(out, value);  // a short sits in the first half of the field
        picture::put_u16(out, 0);
    } else {
        picture::put_u32(out, value);
    }
}

// Each row starts on a byte boundary, so the bits are rounded up: 10 pixels of 1 bit take (10 + 7)
// / 8 = 2 bytes. The product is formed in 64 bits so that a large width does not overflow.
std::int64_t tiff_row_bytes(std::int32_t width, std::int32_t bits) {
    return (static_cast<std::int64_t>(std::max(width, 0)) * bits + 7) / 8;
}

// The size of the single strip, capped at what its 32-bit field can hold. Negative rows count as
// none.
std::uint32_t strip_bytes(std::int64_t row_bytes, std::int32_t rows) {
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(row_bytes * std::max(rows, 0), 0xFFFFFFFFLL));
}

// II declares low byte first, 42 identifies a TIFF, and 8 is the offset of the directory, which
// starts right behind these 8 bytes with its entry count. Entries must follow at once, since
// entry_value reckons the first at byte 10.
void tiff_header(std::vector<std::uint8_t>& out, std::uint16_t entries) {
    out.push_back('I');
    out.push_back('I');
    picture::put_u16(out, 42);
    picture::put_u32(out, 8);
    picture::put_u16(out, entries);
}

// Offset of the value field of directory entry i.
constexpr std::int32_t entry_value(std::int32_t i) { return 10 + 12 * i + 8; }

}  // namespace

// ---- PCL ------------------------------------------------------------------------------

std::int32_t PCL_SET_WIDTH(float width) {
    // Zero, a negative width and a NaN all fail the comparison and select the default.
    g_pcl_width = width > 0.0F ? width : kPclDefaultWidth;
    return 0;
}

// A negative handle means the file did not open. When a later write fails the handle is still
// returned open with the error in status, so the caller has to close it.
FileHandle PCL_BEGIN(TextIn name, std::int32_t /*unused*/, std::int32_t n, StatusCode& status) {
    const FileHandle handle = picture::open_output(name, true, status);
    if (handle < 0) {
        return handle;
    }
    status = picture::write(handle, command("&a320H") + command("&a000V"));
    if (status != 0) return handle;
    // Dots per unit of width, rounded down: 2400 dots over a width of 8 give 300 and the command
    // *t300R. The clamp comes before the conversion because a double out of int's range has no
    // defined result. The resolution has to precede *r1A, which starts the raster.
    const double dots = std::floor(static_cast<double>(n) / static_cast<double>(g_pcl_width));
    const int resolution = static_cast<int>(std::clamp(dots, 0.0, 1e6));
    status = picture::write(handle, command("*t%03dR", resolution) + command("*r1A"));
    return handle;
}

void PCL_SET_PALETTE(FileHandle handle, std::int32_t planes, std::int32_t entries,
                     std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                     std::span<const std::int32_t> blue) {
    if (picture::write(handle, command("*r%dU", planes)) != 0) return;
    for (std::int32_t i = 0; i < entries; ++i) {
        const std::string assign =
            command("*v%3da%3db%3dc%2dI", picture::entry(red, i), picture::entry(green, i),
                    picture::entry(blue, i), i);
        if (picture::write(handle, assign) != 0) return;
    }
}

void PCL_SET_RASTER_WIDTH(FileHandle handle, std::int32_t width) {
    picture::write(handle, command("*r%4dS", width));
}

// The minus sign selects a cyan, magenta and yellow palette instead of a red, green and blue one:
// 3 planes send *r-3U.
void PCL_SET_PLANES_CMY(FileHandle handle, std::int32_t n) {
    picture::write(handle, command("*r-%dU", n));
}

// V sends one plane and stays on the same raster row. The last plane of a row goes through
// PCL_WRITE_ROW, so a row of three planes takes two calls here and one there.
void PCL_WRITE_PLANE(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                     StatusCode& status) {
    pcl_transfer(handle, bytes, count, 'V', status);
}

// W ends the raster row and moves to the next one. A picture with one plane needs only this call
// per row.
void PCL_WRITE_ROW(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                   StatusCode& status) {
    pcl_transfer(handle, bytes, count, 'W', status);
}

void PCL_END(FileHandle handle, StatusCode& status) {
    StatusCode written = picture::write(handle, command("*r0B"));
    // The form feed ejects the page and is sent only after the raster was ended. The file is
    // closed either way, and a write error takes precedence over the status of the close.
    if (written == 0) BIN_WRITE_FORMFEED(handle, written);
    picture::close(handle, status, written == 0);
    if (written != 0) status = written;
}

// ---- TIFF -------------------------------------------------------------------------------

std::int32_t TIFF_SET_DEPTH(std::int32_t bits) {
    // A refused depth leaves the previous one in force.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return -1;
    g_tiff_depth = bits;
    return 0;
}

FileHandle TIFF_BEGIN(TextIn name, std::int32_t width, std::int32_t height, StatusCode& status) {
    const FileHandle handle = picture::open_output(name, false, status);
    if (handle < 0) return handle;

    constexpr std::uint16_t kEntries = 7;
    // The pixels start right behind the directory: 10 bytes of header and entry count, 7 entries
    // of 12 bytes and the 4-byte offset of the next directory. Adding an entry changes this offset
    // and may shift the indices given to entry_value below.
    constexpr std::uint32_t kPixels = 10 + 12 * kEntries + 4;  // 98
    const std::int64_t row_bytes = tiff_row_bytes(width, g_tiff_depth);
    std::vector<std::uint8_t> head;
    // TIFF requires the entries in ascending order of their tags.
    tiff_header(head, kEntries);
    tiff_entry(head, 256, kTiffShort, 1, tiff_short(width));
    tiff_entry(head, 257, kTiffShort, 1, tiff_short(height));
    tiff_entry(head, 258, kTiffShort, 1, static_cast<std::uint32_t>(g_tiff_depth));
    tiff_entry(head, 259, kTiffShort, 1, 1);
    // Photometric interpretation 0: a pixel value of 0 is white.
    tiff_entry(head, 262, kTiffShort, 1, 0);
    tiff_entry(head, 273, kTiffLong, 1, kPixels);
    tiff_entry(head, 279, kTiffLong, 1, strip_bytes(row_bytes, height));
    // A next-directory offset of 0 marks this directory as the last.
    picture::put_u32(head, 0);

    // ImageLength is entry 1, its value at 10 + 12 + 8 = 30, and StripByteCounts is entry 6, at 10
    // + 72 + 8 = 90. Both hold the full height for now.
    g_tiff_outputs[handle] = {row_bytes, height, 0, entry_value(1), entry_value(6)};
    status = picture::write(handle, head);
    return handle;
}

FileHandle TIFF_BEGIN_COLOR(TextIn name, std::int32_t width, std::int32_t height,
                            std::span<const std::int32_t> red,
                            std::span<const std::int32_t> green,
                            std::span<const std::int32_t> blue, std::int32_t bits,
                            std::int32_t highest, StatusCode& status) {
    const FileHandle handle = picture::open_output(name, false, status);
    if (handle < 0) {
        return handle;
    }

    constexpr std::uint16_t kEntries = 10;
    constexpr std::uint32_t kMap = 10 + 12 * kEntries + 4;  // 134
    const std::int32_t colours = std::clamp(highest, 0, 255) + 1;
    // The map lies between directory and pixels, with three components of 2 bytes per colour: 256
    // colours take 1536 bytes and put the pixels at 134 + 1536 = 1670.
    const std::uint32_t pixels = kMap + 6 * static_cast<std::uint32_t>(colours);
    const std::int64_t row_bytes = tiff_row_bytes(width, bits);
    std::vector<std::uint8_t> head;
    tiff_header(head, kEntries);
    tiff_entry(head, 255, kTiffShort, 1, 1);
    tiff_entry(head, 256, kTiffShort, 1, tiff_short(width));
    tiff_entry(head, 257, kTiffShort, 1, tiff_short(height));
    tiff_entry(head, 258, kTiffShort, 1, tiff_short(bits));
    tiff_entry(head, 259, kTiffShort, 1, 1);
    // Photometric interpretation 3: pixels are indices into the colour map, which holds all reds,
    // then all greens, then all blues.
    tiff_entry(head, 262, kTiffShort, 1, 3);
    tiff_entry(head, 273, kTiffLong, 1, pixels);
    tiff_entry(head, 279, kTiffLong, 1, strip_bytes(row_bytes, height));
    tiff_entry(head, 284, kTiffShort, 1, 1);
    tiff_entry(head, 320, kTiffShort, 3 * static_cast<std::uint32_t>(colours), kMap);
    picture::put_u32(head, 0);
    // The map's 16-bit components span 0-65535: 255 is full intensity
    // (65535), so a reader scaling back to 8 bits gets the colour exactly.
    for (std::span<const std::int32_t> component : {red, green, blue})
        for (std::int32_t i = 0; i < colours; ++i)
            picture::put_u16(head, static_cast<std::uint32_t>(
                                       std::clamp(picture::entry(component, i), 0, 255) * 257));

    // Tag 255 comes first in this directory, so both entries sit one place later than in
    // TIFF_BEGIN, with their values at bytes 42 and 102.
    g_tiff_outputs[handle] = {row_bytes, height, 0, entry_value(2), entry_value(7)};
    status = picture::write(handle, head);
    return handle;
}

std::int32_t TIFF_WRITE(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                        StatusCode& status) {
    const std::span<const std::uint8_t> row = picture::first(bytes, count);
    const std::int32_t put = BIN_WRITE(handle, std::as_bytes(row),
                                       static_cast<std::int32_t>(row.size()), status);
    // Counts the bytes reported as written, not those asked for, because TIFF_END derives the
    // number of complete rows from the sum.
    if (auto it = g_tiff_outputs.find(handle); it != g_tiff_outputs.end() && put > 0)
        it->second.written += put;
    return put;
}

void TIFF_END(FileHandle handle, StatusCode& status) {
    StatusCode fixed = 0;
    if (auto it = g_tiff_outputs.find(handle); it != g_tiff_outputs.end()) {
        // Copied because erasing the entry invalidates the iterator's target.
        const TiffOutput out = it->second;
        g_tiff_outputs.erase(it);
        // Only complete rows count: with 2 bytes per row, 31 bytes written give 15 rows. Surplus
        // bytes never raise the height, and without a row size the height stands.
        const std::int32_t rows = out.row_bytes > 0
                                      ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                            out.written / out.row_bytes, out.height))
                                      : out.height;
        if (rows < out.height) {
            std::vector<std::uint8_t> length;
            // A short fills only the first 2 bytes of its value field, so 2 bytes are rewritten
            // here but 4 for the strip size. The two must agree, or a reader would expect rows
            // that the file does not hold.
            picture::put_u16(length, tiff_short(rows));
            std::vector<std::uint8_t> strip;
            picture::put_u32(strip, strip_bytes(out.row_bytes, rows));
            fixed = picture::write_at(handle, out.length_offset, length);
            if (fixed == 0) fixed = picture::write_at(handle, out.strip_offset, strip);
        }
    }
    // The file is closed even when the correction failed, and that failure then replaces the
    // status of the close.
    picture::close(handle, status, fixed == 0);
    if (fixed != 0) status = fixed;
}

void pcl_tiff_reset() {
    g_pcl_width = kPclDefaultWidth;
    g_tiff_depth = 1;
    // Drops the records without closing their files; a later TIFF_END on such a handle closes it
    // without correcting the header.
    g_tiff_outputs.clear();
}

}  // namespace drav
