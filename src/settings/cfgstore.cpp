// The configuration record store.
#include "settings/cfgstore.h"

#include <array>

#include "os/file.h"
#include "os/oserror.h"
#include "support/blkio.h"
#include "support/iopen.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

// 4096 / 512 = 8. Blocks count from 1, so record 0 starts at block 1 and record 3 at block 25.
constexpr std::int32_t kBlocksPerRecord = kCfgRecordBytes / 512;
constexpr std::size_t kNameField = 256;

struct StoreState {
    // The other fields do not all end with the file: last_count and read_failed outlive a close,
    // so they can still be asked for.
    bool open = false;
    FileHandle handle = -1;
    std::int32_t next = 0;        // record of the next sequential transfer
    std::int32_t last = 0;        // record last read, read again or written
    std::int32_t last_count = 0;  // count of the record last read or written
    bool read_failed = false;     // a read since the open that did not transfer
    FixedText<kNameField> name;   // what CFG_INQUIRE reports
    // Shared by text reads and writes; the raw transfers use the caller's buffer instead.
    std::array<char, kCfgRecordBytes> buffer{};
};

StoreState g_store;

// First 512-byte block of record k.
std::int32_t first_block(std::int32_t record) { return record * kBlocksPerRecord + 1; }

// 51 texts need 2 + 80 * 51 = 4082 bytes and fit the record; 52 would need 4162. Zero texts are
// allowed.
bool count_fits(std::int32_t n) { return n >= 0 && n <= kCfgMaxTexts; }

// The cap keeps 51 fields inside the record whatever width a caller passes.
std::size_t field_width(std::size_t width) {
    return std::min(width, static_cast<std::size_t>(kCfgTextLength));
}

// The number a configuration text stands for.
float text_number(TextIn text) {
    // The first reading that succeeds wins, so a plain number is settled before the time and list
    // forms are tried. A text that none of them takes gives 0.0, which a caller cannot tell from a
    // real zero.
    const TextIn t = text_trim(text);
    if (t == "Y" || t == "y") return 1.0f;
    float value = 0.0f;
    if (str_real_value(text, value)) return value;
    if (fsectime_value(value, text)) return value;
    // An entry picked from a form's list is stored as the list shows it, a
    // number and its meaning ("5 - Bin normalized"): the number is what the
    // form took, and what it selects when shown again.
    if (str_list_entry_number(t, value)) return value;
    return 0.0f;
}

void read_record(std::int32_t n, TextOut texts, std::size_t width, std::span<float> numbers,
                 StatusCode& status) {
    status = 0;
    if (!g_store.open) return;
    if (!count_fits(n)) {
        status = kCfgRecordTooLarge;
        return;
    }
    auto& record = g_store.buffer;
    StatusCode read_status = 0;
    // Read into the store's own buffer, so the caller's arrays are still untouched if the read
    // fails or the count differs.
    BLK_READ(g_store.handle, record, first_block(g_store.next), kCfgRecordBytes, read_status);
    if (read_status != 0) {
        // The positions have not moved yet, so the next read tries this same record again.
        g_store.read_failed = true;
        status = read_status;
        return;
    }
    // Moved before the count is compared, so that a mismatched record can be reread: after record
    // 5, last is 5 and next 6, and a reread sets next back to 5.
    g_store.last = g_store.next;
    ++g_store.next;
    // Taken as unsigned bytes, so a high low byte does not spill into the upper half. 33 00 (hex)
    // gives 51; FF FF gives -1, which matches no permitted n.
    const auto lo = static_cast<unsigned char>(record[0]);
    const auto hi = static_cast<unsigned char>(record[1]);
    g_store.last_count = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    if (g_store.last_count != n) {
        status = kCfgParamMismatch;
        return;
    }
    const std::size_t w = field_width(width);
    if (w == 0) return;
    const auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i) {
        // Fields lie w apart in the record but width apart in the caller's array. At width 32 the
        // third text starts at byte 2 + 2 * 32 = 66; at width 100 the record steps by 80 and the
        // array by 100.
        const TextIn field(record.data() + 2 + i * w, w);
        // Texts and numbers are bounded separately, so either array may be shorter than n, or
        // empty.
        if ((i + 1) * width <= texts.size()) text_set(texts.subspan(i * width, width), field);
        if (i < numbers.size()) numbers[i] = text_number(field);
    }
}

}  // namespace

void CFG_OPEN(TextIn file, TextIn dflt, TextIn mode, StatusCode& status) {
    status = 0;
    if (g_store.open) return;
    const FileHandle handle = BLK_OPEN(file, dflt, mode, kCfgRecordBytes, status);
    if (handle < 0) {
        // Makes sure that a failed open never comes back with status 0.
        if (status == 0) status = kWinGenFailure;
        return;
    }
    // A usable handle counts as success, whatever status came with it.
    status = 0;
    g_store.open = true;
    g_store.read_failed = false;
    g_store.handle = handle;
    g_store.next = 0;
    g_store.last = 0;
    IOPEN_TRANSLATE(file, dflt, g_store.name.span());
}

void CFG_CLOSE(StatusCode& status) {
    status = 0;
    if (!g_store.open) return;
    BLK_CLOSE(g_store.handle, status);
    // The store counts as closed even when BLK_CLOSE reports an error; the caller learns of it
    // only from status.
    g_store.open = false;
    g_store.handle = -1;
    g_store.next = 0;
    g_store.last = 0;
}

void CFG_WRITE_RECORD(std::int32_t n, TextIn texts, std::size_t width, StatusCode& status) {
    status = 0;
    if (!g_store.open) return;
    if (!count_fits(n)) {
        status = kCfgRecordTooLarge;
        return;
    }
    auto& record = g_store.buffer;
    // Clears what the previous record left in the shared buffer, so the spare part behind the
    // texts is blank. The count bytes must be set after this.
    record.fill(' ');
    record[0] = static_cast<char>(n & 0xff);
    record[1] = static_cast<char>((n >> 8) & 0xff);
    const std::size_t w = field_width(width);
    const auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count && w > 0; ++i) {
        // A text that does not lie wholly inside the array is written as blanks, not cut short.
        const TextIn text = (i + 1) * width <= texts.size() ? texts.substr(i * width, width) : TextIn{};
        text_set(std::span<char>(record.data() + 2 + i * w, w), text);
    }
    BLK_WRITE(g_store.handle, record, first_block(g_store.next), kCfgRecordBytes, status);
    // Moving on after a failed write too keeps later records in their places, which follow from
    // the order of calls alone.
    g_store.last = g_store.next;
    ++g_store.next;
    g_store.last_count = n;
}

void CFG_READ_RECORD(std::int32_t n, TextOut texts, std::size_t width, std::span<float> numbers,
                     StatusCode& status) {
    read_record(n, texts, width, numbers, status);
}

void CFG_REREAD_RECORD(std::int32_t n, TextOut texts, std::size_t width, std::span<float> numbers,
                       StatusCode& status) {
    status = 0;
    if (!g_store.open) return;
    // Right after an open both positions are 0, so this then reads record 0.
    g_store.next = g_store.last;
    read_record(n, texts, width, numbers, status);
}

namespace {
// The checks and the record bookkeeping shared by the two raw transfers;
// transfer moves k records from or to the file at the next record.
template <typename Transfer>
void transfer_blocks(std::size_t buffer_size, std::int32_t k, StatusCode& status,
                     Transfer transfer) {
    status = 0;
    if (!g_store.open) {
        status = kWinInvalidHandle;
        return;
    }
    // A negative k is ruled out first; cast to an unsigned size it would become huge.
    if (k < 0 || buffer_size < static_cast<std::size_t>(k) * kCfgRecordBytes) {
        status = kWinInvalidParameter;
        return;
    }
    // For k = 0 nothing is transferred, but last still becomes next.
    if (k > 0) transfer(static_cast<std::size_t>(k) * kCfgRecordBytes, first_block(g_store.next));
    // last is the first record of the run, not its final one: from next 4 with k = 3, last becomes
    // 4 and next 7.
    g_store.last = g_store.next;
    g_store.next += k;
}
}  // namespace

void CFG_WRITE_BLOCKS(std::span<const char> buffer, std::int32_t k, StatusCode& status) {
    // status is captured by reference; transfer_blocks has set it to 0 before this runs.
    transfer_blocks(buffer.size(), k, status, [&](std::size_t bytes, std::int32_t block) {
        BLK_WRITE(g_store.handle, buffer.first(bytes), block, static_cast<std::int32_t>(bytes),
                  status);
    });
}

void CFG_READ_BLOCKS(std::span<char> buffer, std::int32_t k, StatusCode& status) {
    transfer_blocks(buffer.size(), k, status, [&](std::size_t bytes, std::int32_t block) {
        BLK_READ(g_store.handle, buffer.first(bytes), block, static_cast<std::int32_t>(bytes),
                 status);
        // Only the flag is raised here; the positions move on afterwards all the same.
        if (status != 0) g_store.read_failed = true;
    });
}

void CFG_STRING_COUNT(std::int32_t& count) { count = g_store.last_count; }

bool cfg_store_read_failed() { return g_store.read_failed; }

void CFG_INQUIRE(TextOut name, StatusCode& status) {
    if (!g_store.open) {
        status = -1;
        return;
    }
    text_set(name, g_store.name.view());
    status = 0;
}

// Changes only the reported name; transfers go on through the same handle.
void cfg_store_set_name(TextIn name) {
    if (g_store.open) g_store.name.set(name);
}

// Goes further than CFG_CLOSE in forgetting the count and the name as well. read_failed is kept
// until the next successful open.
void cfg_store_reset() {
    if (g_store.open) {
        StatusCode ignored = 0;
        BLK_CLOSE(g_store.handle, ignored);
    }
    g_store.open = false;
    g_store.handle = -1;
    g_store.next = 0;
    g_store.last = 0;
    g_store.last_count = 0;
    g_store.name.clear();
}

}  // namespace drav
