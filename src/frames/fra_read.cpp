// Frame files, the read side.
#include "frames/fra_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/franame.h"
#include "frames/hdr_catalogue.h"
#include "frames/mailbox.h"
#include "os/file.h"
#include "support/blkio.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/pixels.h"
#include "support/str.h"

namespace drav {

namespace {

FraReadState g_read;

constexpr std::size_t kFirstRead = 1024;
constexpr std::int64_t kLargestTransfer = 2147483647;
constexpr std::size_t kExp32ArrayBytes = 16777216;
constexpr std::size_t kExp16ArrayBytes = 8388608;

// pixel := pixel x slope + offset in double precision, truncated toward zero
// and held to the 32-bit range (a result that is not a number gives 0).
void apply_linear(std::byte* pixels, std::int64_t n, double slope, double offset) {
    constexpr std::int64_t kBlock = 256;
    constexpr double kLo = -2147483648.0;
    constexpr double kHi = 2147483647.0;
    std::int32_t v[kBlock];
    for (std::int64_t i = 0; i < n; i += kBlock) {
        const std::int64_t m = std::min(kBlock, n - i);
        const auto bytes = static_cast<std::size_t>(m) * 4;
        std::memcpy(v, pixels + i * 4, bytes);
        for (std::int64_t k = 0; k < m; ++k) {
            double x = std::trunc(static_cast<double>(v[k]) * slope + offset);
            x = x == x ? x : 0.0;
            x = x < kLo ? kLo : x;
            x = x > kHi ? kHi : x;
            v[k] = static_cast<std::int32_t>(x);
        }
        std::memcpy(pixels + i * 4, v, bytes);
    }
}

// The overflow table of a packed image copied into the scratch array, after
// the checks both widenings share.
StatusCode copy_table(std::span<std::byte> array, const FrameGeometry& g,
                      std::span<std::byte> scratch) {
    const std::int64_t table = 16 * std::int64_t{g.noverfl};
    if (static_cast<std::int64_t>(scratch.size()) < table) return fra_status(kFraScratchTooSmall);
    if (static_cast<std::int64_t>(array.size()) < g.pixel_bytes() + table)
        return fra_status(kFraArrayTooSmall);
    std::memcpy(scratch.data(), array.data() + g.pixel_bytes(), static_cast<std::size_t>(table));
    return 0;
}

// Put the counts of the table into the widened image (pixel type T, counts
// cut to T); kFraBadOverflowOffset at the first index outside the image,
// said with the record, the pixel it names and the header's file.
template <typename T>
StatusCode put_overflows(std::span<std::byte> array, const FrameGeometry& g,
                         std::span<const std::byte> table, HeaderIn header) {
    const std::int64_t n = g.pixels();
    for (std::int32_t i = 0; i < g.noverfl; ++i) {
        const OverflowEntry e = overflow_entry_get(table, static_cast<std::size_t>(i));
        if (e.index < 0 || e.index >= n) {
            const StatusCode status = fra_status(kFraBadOverflowOffset);
            const std::string source = hdr_source(header);
            err_note_status_words(status, (source.empty() ? std::string() : source + ": ") + "overflow record " +
                                              std::to_string(i + 1) + " names pixel " + std::to_string(e.index) +
                                              ", outside the " + std::to_string(n) + " pixels of the frame");
            return status;
        }
        const T value = static_cast<T>(e.count);
        std::memcpy(array.data() + static_cast<std::size_t>(e.index) * sizeof(T), &value,
                    sizeof value);
    }
    return 0;
}

// The names of the open frame files, so that a failed read names its file
// whatever routine opened it.
std::mutex g_names_mutex;
std::map<FileHandle, std::string> g_names;

// The whole name of a file the reader was given, as the file layer
// completes it.
std::string full_name(TextIn name, TextIn default_spec) {
    std::string full;
    detail::iopen_full_name(name, default_spec, full);
    return full.empty() ? std::string(text_trim(name)) : full;
}

// Where an open file ends (-1 unknown).
std::int64_t file_size(FileHandle handle) { return OS_SEEK_FILE(handle, 0, kOsSeekEnd); }

// A short read of the pixels and the table that should end at byte
// expected (pixels at pixel_end): what the file holds said in words.
void note_short(FileHandle handle, StatusCode status, std::int64_t pixel_end, std::int64_t expected,
                std::int32_t noverfl) {
    const std::int64_t size = file_size(handle);
    if (size < 0) return;
    std::string words;
    if (noverfl > 0 && size >= pixel_end) {
        const std::int64_t whole = (size - pixel_end) / 16;
        words = "NOVERFL says " + std::to_string(noverfl) + " overflow pixels, the file " +
                (whole == 0 ? std::string("holds no table") : "ends after " + std::to_string(whole) + " of them");
    } else {
        words = "truncated at byte " + std::to_string(size) + ", " + std::to_string(expected) + " expected";
    }
    err_note_status_words(status, words);
}

// A failure on an open file: its name becomes the detail of the report
// unless the detail already says something.
void name_failure(FileHandle handle, StatusCode status) {
    if (status == 0) return;
    // A file that ends early: where it ends.
    if (status == 599 && err_status_words(status).empty()) {
        const std::int64_t size = file_size(handle);
        if (size >= 0) err_note_status_words(status, "truncated at byte " + std::to_string(size));
    }
    if (!text_trim(err_pending_detail().view()).empty()) return;
    std::lock_guard<std::mutex> lock(g_names_mutex);
    const auto it = g_names.find(handle);
    if (it != g_names.end()) err_set_pending_detail(it->second);
}

// A file FRA_OPEN opened: its whole name is kept until FRA_CLOSE, and
// noted for the header read from it.
std::int32_t opened(FileHandle handle, const std::string& full, std::span<char> header) {
    if (header.size() >= kHdrBytes) hdr_note_source(HeaderIn(header.first<kHdrBytes>()), full);
    std::lock_guard<std::mutex> lock(g_names_mutex);
    g_names[handle] = full;
    return handle;
}

// Close a file FRA_OPEN is giving up on; the status of the failure stays.
// words say what is wrong with the file; a header read that came short
// (-1) says where the file ends and how long its header is
// (header_bytes; 0 while only its first 1024 bytes were asked for).
std::int32_t give_up(FileHandle handle, const std::string& full, StatusCode& status, StatusCode failure,
                     std::string_view words = {}, std::int64_t header_bytes = 0) {
    if (failure == -1) {
        const std::int64_t size = file_size(handle);
        if (size == 0) {
            err_note_open_failure(full + " is empty");
        } else if (size > 0) {
            err_note_open_failure(full + ": header ends at byte " + std::to_string(size) + ", " +
                                  (header_bytes > 0 ? std::to_string(header_bytes)
                                                    : "at least " + std::to_string(kFirstRead)) +
                                  " expected");
        }
    } else if (!words.empty()) {
        err_note_open_failure(full);
        err_note_status_words(failure, words);
    }
    // Named as a failed open is: a later open that succeeds takes it back.
    if (failure != 0 && text_trim(err_pending_detail().view()).empty()) err_note_open_failure(full);
    StatusCode ignored = 0;
    BLK_CLOSE(handle, ignored);
    status = failure;
    return -1;
}

// The first bytes of a file that is no frame, shown as they stand.
std::string first_bytes(std::span<const char> header) {
    std::string text;
    for (std::size_t i = 0; i < 4 && i < header.size(); ++i) {
        const char c = header[i];
        text += c >= ' ' && c < 127 ? c : '.';
    }
    return text;
}

// HDRBLKS outside what a header holds.
std::string header_blocks_words(std::int32_t hdrblks) {
    return "HDRBLKS says " + std::to_string(hdrblks) + " header blocks, " + std::to_string(kFraMinHeaderBlocks) +
           " to " + std::to_string(kHdrBlocks) + " expected";
}

std::int32_t le32(const char* p) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return static_cast<std::int32_t>(v);
}

// A frame whose overflow table does not fit beside its pixels: the rows
// and columns were checked, so its overflow count is what is wrong.
StatusCode overflows_too_many(const FrameGeometry& g) {
    const StatusCode status = fra_status(kFraArrayTooSmall);
    err_note_status_words(status, "NOVERFL says " + std::to_string(g.noverfl) +
                                      " overflow pixels, more than the frame memory holds beside its pixels");
    return status;
}

// HDRBLKS of a native header, bounded.
StatusCode header_blocks(HeaderIn header, std::int32_t& hdrblks) {
    if (StatusCode st = fra_get_int(header, kHdrHdrblks, hdrblks); st != 0) return st;
    if (hdrblks >= kFraMinHeaderBlocks && hdrblks <= kHdrBlocks) return 0;
    const StatusCode status = fra_status(kFraHeaderBufferSmall);
    err_note_status_words(status, header_blocks_words(hdrblks));
    return status;
}

// The pixel area and the overflow records of a native file, read in one
// transfer straight into the array.
StatusCode read_native(FileHandle handle, std::span<std::byte> array, HeaderIn header,
                       const FrameGeometry& g) {
    std::int32_t hdrblks = 0;
    if (StatusCode st = header_blocks(header, hdrblks); st != 0) return st;
    const std::int64_t total = g.pixel_bytes() + fra_native_overflow_bytes(g.noverfl, false);
    if (total > std::min<std::int64_t>(static_cast<std::int64_t>(array.size()), kLargestTransfer))
        return overflows_too_many(g);
    StatusCode st = 0;
    BLK_READ(handle, array, hdrblks + 1, static_cast<std::int32_t>(total), st);
    if (st == -1) {
        const std::int64_t start = std::int64_t{hdrblks} * kFraBlockBytes;
        note_short(handle, ERR_IOSTAT(st), start + g.pixel_bytes(), start + g.pixel_bytes() + 16 * std::int64_t{g.noverfl},
                   g.noverfl);
    }
    if (st != 0) return st;
    std::int32_t wordord = 0;
    if ((st = fra_get_int(header, kHdrWordord, wordord)) != 0) return st;
    return fra_native_decode(array, g, wordord == 1);
}

// The table and the turned pixel area of an old file.
StatusCode read_old(FileHandle handle, std::span<std::byte> array, HeaderOut header,
                    const FrameGeometry& g, bool big_endian) {
    const std::int64_t table = fra_old_table_bytes(g.noverfl);
    const std::int64_t total = table + g.pixel_bytes();
    if (16 * std::int64_t{g.noverfl} + total >
        std::min<std::int64_t>(static_cast<std::int64_t>(array.size()), kLargestTransfer))
        return overflows_too_many(g);
    StatusCode st = 0;
    BLK_READ(handle, array, 3, static_cast<std::int32_t>(total), st);
    if (st == -1) {
        const std::int64_t size = file_size(handle);
        if (size >= 0)
            err_note_status_words(ERR_IOSTAT(st), "truncated at byte " + std::to_string(size) + ", " +
                                                      std::to_string(kFirstRead + total) + " expected");
    }
    if (st != 0) return st;
    if (big_endian) {
        // The image is brought into this processor's order.
        for (const HeaderItemKey* key : {&kHdrWordord, &kHdrLongord}) {
            std::int32_t order = 0;
            if ((st = fra_get_int(header, *key, order)) != 0) return st;
            if ((st = fra_put_int(header, *key, 1 - order)) != 0) return st;
        }
    }
    return fra_old_decode(array, g, big_endian);
}

}  // namespace

FraReadState& fra_read_state() { return g_read; }

void fra_read_state_reset() { g_read = FraReadState{}; }

std::int32_t FRA_LAST_MAGIC() { return g_read.last_magic; }

std::int32_t FRA_OPEN(TextIn name, TextIn default_spec, TextIn mode, std::span<char> header,
                      StatusCode& status) {
    status = 0;
    if (header.size() < kFirstRead) {
        status = fra_status(kFraHeaderBufferSmall);
        return -1;
    }
    const FileHandle handle = BLK_OPEN(name, default_spec, mode, 0, status);
    if (handle < 0) return -1;
    const bool whole = header.size() >= kHdrBytes;
    std::string full = blk_file_name(handle);
    if (full.empty()) full = full_name(name, default_spec);

    if (STR_COMPARE_NOCASE(mode, "OLD", 3) != 0) {
        // A new file: a default header, nothing read.
        if (!whole) return give_up(handle, full, status, fra_status(kFraHeaderBufferSmall));
        StatusCode st = 0;
        HDR_INIT(-1, HeaderOut(header.first<kHdrBytes>()), "New frame", st);
        g_read.last_magic = kFraFormMagic;
        if (st != 0) return give_up(handle, full, status, st);
        std::lock_guard<std::mutex> lock(g_names_mutex);
        g_names[handle] = full;
        return handle;
    }

    StatusCode st = 0;
    BLK_READ(handle, header.first(kFirstRead), 1, static_cast<std::int32_t>(kFirstRead), st);
    if (st != 0) return give_up(handle, full, status, st);
    const std::int32_t word = le32(header.data());
    g_read.last_magic = word;

    if (fra_is_old_layout_word(word)) {
        if (!whole) return give_up(handle, full, status, fra_status(kFraHeaderBufferSmall));
        MailboxBuffer mailbox;
        std::memcpy(mailbox.data(), header.data(), kMailboxBytes);
        HDR_FROM_MAILBOX(mailbox, HeaderOut(header.first<kHdrBytes>()), st);
        if (st != 0) return give_up(handle, full, status, st);
        return opened(handle, full, header);
    }
    if (word != kFraFormMagic)
        return give_up(handle, full, status, fra_status(kFraUnknownFormat),
                       "Unrecognized Halvex frame format (it begins with \"" + first_bytes(header) +
                           "\", neither \"FORM\" nor an old binary header word)");
    if (!whole) return give_up(handle, full, status, fra_status(kFraHeaderBufferSmall));

    const HeaderOut all(header.first<kHdrBytes>());
    std::int32_t hdrblks = 0;
    if ((st = fra_get_int(all, kHdrHdrblks, hdrblks)) != 0) return give_up(handle, full, status, st);
    if (hdrblks < kFraMinHeaderBlocks || hdrblks > kHdrBlocks)
        return give_up(handle, full, status, fra_status(kFraHeaderBufferSmall), header_blocks_words(hdrblks));
    // A shorter header leaves no line of an earlier one behind.
    const auto header_bytes = static_cast<std::size_t>(hdrblks) * kFraBlockBytes;
    std::fill(header.begin() + static_cast<std::ptrdiff_t>(header_bytes),
              header.begin() + static_cast<std::ptrdiff_t>(kHdrBytes), ' ');
    BLK_READ(handle, header.subspan(kFirstRead, header_bytes - kFirstRead), 0,
             static_cast<std::int32_t>(header_bytes - kFirstRead), st);
    if (st != 0) return give_up(handle, full, status, st, {}, static_cast<std::int64_t>(header_bytes));
    return opened(handle, full, header);
}

std::int32_t FRA_OPEN_REF(TextIn name, TextIn default_spec, TextIn mode, std::span<char> header,
                          TextOut resolved, StatusCode& status) {
    status = 0;
    text_set(resolved, name);
    FixedText<kFrameNameChars> work(name);
    const std::string_view given = text_trim(name);
    const std::size_t hash = given.find('#');
    if (hash == std::string_view::npos) {
        // The name as given: cut to 80 characters it could name another file.
        return FRA_OPEN(name, default_spec, mode, header, status);
    }

    // The index file named before the "#"; a lone "#" uses the one open.
    const std::string_view index_name = given.substr(0, hash);
    if (STR_LEN_NONBLANK(index_name) > 0) {
        FrameIndexFile& index = frame_index_file();
        if (STR_LEN_NONBLANK(index.reference.view()) > 0) {
            StatusCode ignored = 0;
            FRA_CLOSE_INDEX(ignored);
        }
        FRA_OPEN_INDEX(index_name, default_spec, status);
        if (status != 0) return -1;
        index.reference.set(index_name);
    }

    // "#n" in decimal, "##n" in base 36.
    std::string_view entry = given.substr(hash);
    int radix = 10;
    if (entry.size() < 2) {
        status = fra_status(kFraIndexBadEntry);
        return -1;
    }
    entry.remove_prefix(1);
    if (entry.front() == '#') {
        if (entry.size() < 2) {
            status = fra_status(kFraIndexBadEntry);
            return -1;
        }
        entry.remove_prefix(1);
        radix = 36;
    }
    std::int32_t number = 0;
    int bad = 0;
    STR_TO_INT_RADIX(entry, radix, number, bad);
    if (bad != 0) {
        status = fra_status(kFraIndexBadEntry);
        return -1;
    }
    FRA_INDEX_ENTRY(number, work.span(), status);
    if (status != 0) return -1;
    const std::int32_t handle = FRA_OPEN(work.view(), default_spec, mode, header, status);
    text_set(resolved, work.view());
    return handle;
}

void FRA_CLOSE(std::int32_t handle, StatusCode& status) {
    {
        std::lock_guard<std::mutex> lock(g_names_mutex);
        g_names.erase(handle);
    }
    StatusCode st = 0;
    BLK_CLOSE(handle, st);
    status = ERR_IOSTAT(st);
}

std::int32_t FRA_READ_BLOCKS(std::int32_t handle, std::span<std::byte> buffer, std::int32_t block,
                             std::int32_t count, StatusCode& status) {
    return BLK_READ(handle, buffer, block, count, status);
}

void FRA_READ_IMAGE(std::int32_t handle, std::span<std::byte> array, HeaderOut header,
                    std::int32_t& image_size, StatusCode& status) {
    std::int32_t format = 0;
    FrameGeometry g;
    status = fra_get_int(header, kHdrFormat, format);
    if (status == 0) status = fra_get_geometry(header, g);
    if (status == 0) {
        image_size = static_cast<std::int32_t>(g.pixel_bytes());
        bool big_endian = false;
        if (format == kFraNativeFormat) status = read_native(handle, array, header, g);
        else if (fra_is_old_layout_word(format, &big_endian))
            status = read_old(handle, array, header, g, big_endian);
        else {
            status = fra_status(kFraUnknownFormat);
            err_note_status_words(status, "Unrecognized Halvex frame format (FORMAT " + std::to_string(format) +
                                              ", neither 86 nor an old binary layout)");
        }
    }
    status = ERR_IOSTAT(status);
    name_failure(handle, status);
}

void FRA_REVERSE_ROW(std::span<std::byte> row, std::int32_t ncols, std::int32_t npixelb) {
    if (npixelb != 1 && npixelb != 2 && npixelb != 4) return;
    const std::int64_t n = std::min<std::int64_t>(ncols, static_cast<std::int64_t>(row.size()) / npixelb);
    fra_reverse_pixels(row, n, npixelb);
}

namespace {

// What widening a frame needs from its header, checked before any pixel is
// touched: nothing to do (a 4-byte frame) or a status when it cannot be done.
struct Exp32Plan {
    bool needed = false;
    FrameGeometry g;
    float linear[2] = {1.0f, 0.0f};
};

StatusCode plan_exp32(std::span<std::byte> array, HeaderIn header, Exp32Plan& plan) {
    std::int32_t npixelb = 0;
    if (StatusCode st = fra_get_int(header, kHdrNpixelb, npixelb); st != 0 || npixelb == 4) return st;
    if (array.size() < kExp32ArrayBytes) return fra_status(kFraArrayTooSmall);
    if (StatusCode st = fra_get_geometry(header, plan.g); st != 0) return st;
    StatusCode st = 0;
    HDR_GET_NUM(header, kHdrLinear, plan.linear, st);
    if (st != 0) return st;
    plan.needed = true;
    return 0;
}

// After the pixels are widened: the LINEAR scaling, the overflow counts of
// the table (in scratch) and the header.
StatusCode finish_exp32(std::span<std::byte> array, HeaderOut header, Exp32Plan& plan,
                        std::span<const std::byte> table) {
    float* linear = plan.linear;
    if (linear[0] > 1.0f || linear[1] >= 1.0f) {
        apply_linear(array.data(), plan.g.pixels(), linear[0], linear[1]);
        linear[0] = 1.0f;
        linear[1] = 0.0f;
    }
    if (StatusCode st = put_overflows<std::int32_t>(array, plan.g, table, header); st != 0) return st;
    StatusCode status = fra_put_int(header, kHdrNpixelb, 4);
    StatusCode st = 0;
    HDR_PUT_NUM(header, kHdrLinear, std::span<const float>(linear, 2), st);
    return st != 0 ? st : status;
}

// n counts of Narrow from `in` into 4-byte pixels at `out`: runs of a
// constant length, which the compiler widens many at a time, then the rest.
template <typename Narrow>
inline void widen_run(const std::byte* __restrict in, std::byte* __restrict out, std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k) {
        Narrow v;
        std::memcpy(&v, in + k * static_cast<std::int64_t>(sizeof v), sizeof v);
        const std::int32_t w = v;
        std::memcpy(out + 4 * k, &w, 4);
    }
}
template <typename Narrow>
void widen_into(const std::byte* in, std::byte* out, std::int64_t n) {
    constexpr std::int64_t kRun = 256;
    std::int64_t i = 0;
    for (; i + kRun <= n; i += kRun)
        widen_run<Narrow>(in + i * static_cast<std::int64_t>(sizeof(Narrow)), out + 4 * i, kRun);
    widen_run<Narrow>(in + i * static_cast<std::int64_t>(sizeof(Narrow)), out + 4 * i, n - i);
}

// The native read of read_native, a piece at a time through a small buffer:
// the pixels of each piece widened into place, the overflow records
// gathered into scratch and turned into the table there.
StatusCode read_native_widened(FileHandle handle, std::span<std::byte> array, HeaderIn header,
                               const FrameGeometry& g, std::span<std::byte> scratch) {
    std::int32_t hdrblks = 0;
    if (StatusCode st = header_blocks(header, hdrblks); st != 0) return st;
    const std::int64_t pixel_bytes = g.pixel_bytes();
    const std::int64_t records = fra_native_overflow_bytes(g.noverfl, false);
    const std::int64_t total = pixel_bytes + records;
    if (total > std::min<std::int64_t>(static_cast<std::int64_t>(array.size()), kLargestTransfer))
        return overflows_too_many(g);
    std::int32_t wordord = 0;
    if (StatusCode st = fra_get_int(header, kHdrWordord, wordord); st != 0) return st;
    const bool swap = wordord == 1 && g.npixelb == 2;

    // A multiple of the block size, so that each piece but the last ends
    // where the next begins.
    // Small enough to stay in the processor's nearer caches between the
    // read and the widening.
    constexpr std::int64_t kPiece = 262144;
    static_assert(kPiece % kFraBlockBytes == 0);
    static thread_local const std::unique_ptr<std::byte[]> buffer(new std::byte[kPiece]);
    std::byte* const piece = buffer.get();
    for (std::int64_t at = 0; at < total; at += kPiece) {
        const std::int64_t length = std::min(kPiece, total - at);
        StatusCode st = 0;
        BLK_READ(handle, std::span<std::byte>(piece, static_cast<std::size_t>(length)),
                 at == 0 ? hdrblks + 1 : 0, static_cast<std::int32_t>(length), st);
        if (st == -1) {
            const std::int64_t start = std::int64_t{hdrblks} * kFraBlockBytes;
            note_short(handle, ERR_IOSTAT(st), start + pixel_bytes,
                       start + pixel_bytes + 16 * std::int64_t{g.noverfl}, g.noverfl);
        }
        if (st != 0) return st;
        const std::int64_t pixel_end = std::min(length, std::max<std::int64_t>(pixel_bytes - at, 0));
        if (pixel_end > 0) {
            const std::int64_t first = at / g.npixelb;
            const std::int64_t count = pixel_end / g.npixelb;
            if (swap) PIX_SWAP16(piece, static_cast<int>(count));
            std::byte* out = array.data() + 4 * first;
            if (g.npixelb == 1) widen_into<std::uint8_t>(piece, out, count);
            else widen_into<std::uint16_t>(piece, out, count);
        }
        if (pixel_end < length)
            std::memcpy(scratch.data() + (at + pixel_end - pixel_bytes), piece + pixel_end,
                        static_cast<std::size_t>(length - pixel_end));
    }
    if (g.noverfl == 0) return 0;
    if (StatusCode st = fra_overflow_records_check(scratch, g.noverfl); st != 0) return st;
    StatusCode st = 0;
    FRA_OVERFLOWS_FROM_TEXT(scratch, g.noverfl, st);
    return st;
}

}  // namespace

void FRA_EXP32(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status) {
    Exp32Plan plan;
    if ((status = plan_exp32(array, header, plan)) != 0 || !plan.needed) return;
    const FrameGeometry& g = plan.g;
    if ((status = copy_table(array, g, scratch)) != 0) return;

    const auto n = static_cast<int>(g.pixels());
    if (g.npixelb == 1) PIX_BYTES_TO_INT32(array.data(), n);
    else PIX_UINT16_TO_INT32(array.data(), n);

    status = finish_exp32(array, header, plan, scratch);
}

void fra_read_image_widened(std::int32_t handle, std::span<std::byte> array, HeaderOut header,
                            std::span<std::byte> scratch, std::int32_t& image_size,
                            StatusCode& status) {
    std::int32_t format = 0;
    Exp32Plan plan;
    // The one pass where the frame allows it: a native file of 1- or 2-byte
    // pixels that the array holds widened, with room in scratch for its
    // overflow records as they stand in the file.
    const bool one_pass = fra_get_int(header, kHdrFormat, format) == 0 && format == kFraNativeFormat &&
                          plan_exp32(array, header, plan) == 0 && plan.needed &&
                          (plan.g.npixelb == 1 || plan.g.npixelb == 2) &&
                          4 * plan.g.pixels() <= static_cast<std::int64_t>(array.size()) &&
                          fra_native_overflow_bytes(plan.g.noverfl, false) <=
                              static_cast<std::int64_t>(scratch.size());
    if (!one_pass) {
        FRA_READ_IMAGE(handle, array, header, image_size, status);
        if (status == 0) FRA_EXP32(array, header, scratch, status);
        return;
    }
    image_size = static_cast<std::int32_t>(plan.g.pixel_bytes());
    status = ERR_IOSTAT(read_native_widened(handle, array, header, plan.g, scratch));
    name_failure(handle, status);
    if (status == 0) status = finish_exp32(array, header, plan, scratch);
}

void FRA_EXP16(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status) {
    std::int32_t npixelb = 0;
    status = fra_get_int(header, kHdrNpixelb, npixelb);
    if (status != 0 || npixelb == 2) return;
    if (array.size() < kExp16ArrayBytes) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }
    FrameGeometry g;
    if ((status = fra_get_geometry(header, g)) != 0) return;
    std::int32_t maximum = 0;
    if ((status = fra_get_int(header, kHdrMaximum, maximum)) != 0) return;
    if (g.npixelb > 2 || maximum > 65535) {
        status = fra_status(kFraExp16TooLarge);
        return;
    }
    if ((status = copy_table(array, g, scratch)) != 0) return;
    if (g.npixelb != 1) return;

    PIX_BYTES_TO_INT16(array.data(), static_cast<int>(g.pixels()));
    if ((status = put_overflows<std::uint16_t>(array, g, scratch, header)) != 0) return;
    status = fra_put_int(header, kHdrNpixelb, 2);
}

}  // namespace drav
