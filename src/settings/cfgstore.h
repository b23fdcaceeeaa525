// The configuration record store.
//
// A configuration file ("*._sc") is a plain sequence of 4096-byte records
// with no header: record k (from 0) starts at byte 4096 * k.  A text record
// is, little-endian,
//
//   offset 0        count n, signed 16-bit (0 to 51)
//   offset 2        n texts of 80 characters, blank-padded, no terminator
//   offset 2+80n    spare (written as blanks, never read)
//
// A caller whose texts are shorter than 80 characters (width L, the SCAN run
// list has 32) has them packed from offset 2, text i at 2 + L * (i - 1); the
// count still holds n and the size limit is still 2 + 80 * n <= 4096.  Raw
// records are 4096 bytes of a table with no count; they come in runs.
//
// Which record holds what follows only from the order in which the command
// modules are called (config/cfgfile.h).  Every module that remembers its
// parameters has one pair of operations on this store: the one ending in
// _SAVE_DEFAULTS writes its texts with CFG_WRITE_RECORD, the one ending in
// _LOAD_DEFAULTS reads them back with CFG_READ_RECORD and, for an older
// layout, CFG_REREAD_RECORD with the older count.
//
// One file is open at a time; a second CFG_OPEN is ignored.  Every transfer
// goes through the block file routines (support/blkio.h), one record being
// eight 512-byte blocks.  The store keeps one process-wide state: the open
// file, the next position (record of the next sequential transfer), the last
// position (record last read, read again or written), the last count and its
// own record buffer.  Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

constexpr int kCfgRecordBytes = 4096;
constexpr int kCfgTextLength = 80;
constexpr int kCfgMaxTexts = 51;

constexpr StatusCode kCfgParamMismatch = 1033;   // "Parameter mismatch in config. file"
constexpr StatusCode kCfgRecordTooLarge = 1034;  // "Config. file record size is too large"

// Open the configuration file (logical names translated, missing parts taken
// from dflt) with a block-file status word: "OLD" read only, "UNKNOWN" open
// or create, "NEW" create or empty, "UPDATE" existing, read and write.  Both
// positions become record 0.  With a file open already nothing happens and
// status is 0.  A failure leaves no file open; status is the Windows error.
void CFG_OPEN(TextIn file, TextIn dflt, TextIn mode, StatusCode& status);
// Close the open file; positions back to 0.  Status 0 when none was open.
void CFG_CLOSE(StatusCode& status);

// ---- Text records -----------------------------------------------------------
//
// The flat forms take n texts of `width` characters (1 to 80) one after the
// other in `texts`; texts missing from a short array count as blank on
// writing and are not stored on reading.  With no file open nothing happens
// and status is 0.  n above 51 (or below 0) gives 1034 and changes nothing.

// Write the texts as the record at the next position.  The positions move on
// also when the write fails (last = the record written); status is the
// write's.
void CFG_WRITE_RECORD(std::int32_t n, TextIn texts, std::size_t width, StatusCode& status);

// Read the record at the next position into n texts and their numbers.  A
// failed read (-1 when the file ends inside the record, else the Windows
// error) changes nothing.  A record whose count is not n gives 1033: the
// texts and numbers stay as they were, the record counts as read (the next
// read takes the one after it) and CFG_STRING_COUNT gives its count.
// Otherwise each text is stored and its number is 1.0 for "Y" or "y" alone,
// else the text read as a real (STR_TO_REAL), else as h:m:s (FSECTIME), else
// the number before the first blank of a list entry's text ("5 - Bin
// normalized" is 5, as the form took it), else 0.0.
void CFG_READ_RECORD(std::int32_t n, TextOut texts, std::size_t width, std::span<float> numbers,
                     StatusCode& status);
// The same on the record at the last position (a retry with an older count).
void CFG_REREAD_RECORD(std::int32_t n, TextOut texts, std::size_t width, std::span<float> numbers,
                       StatusCode& status);

// Array forms, for texts kept as FixedText<N> (N at most 80).
namespace detail {
template <std::size_t N>
void cfg_pack(std::int32_t n, std::span<const FixedText<N>> texts, std::span<char> flat) {
    static_assert(N >= 1 && N <= kCfgTextLength, "configuration texts are 1 to 80 characters");
    const std::size_t count =
        std::min({texts.size(), flat.size() / N, n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}});
    for (std::size_t i = 0; i < count; ++i)
        text_set(flat.subspan(i * N, N), texts[i].view());
}
}  // namespace detail

template <std::size_t N, std::size_t E>
void CFG_WRITE_RECORD(std::int32_t n, std::span<const FixedText<N>, E> texts, StatusCode& status) {
    FixedText<kCfgMaxTexts * N> flat;
    detail::cfg_pack<N>(n, texts, flat.span());
    CFG_WRITE_RECORD(n, flat.view(), N, status);
}
template <std::size_t N, std::size_t E>
void CFG_WRITE_RECORD(std::int32_t n, std::span<FixedText<N>, E> texts, StatusCode& status) {
    CFG_WRITE_RECORD(n, std::span<const FixedText<N>>(texts), status);
}

namespace detail {
using CfgReader = void (*)(std::int32_t, TextOut, std::size_t, std::span<float>, StatusCode&);
template <std::size_t N>
void cfg_read_into(CfgReader reader, std::int32_t n, std::span<FixedText<N>> texts,
                   std::span<float> numbers, StatusCode& status) {
    static_assert(N >= 1 && N <= kCfgTextLength, "configuration texts are 1 to 80 characters");
    FixedText<kCfgMaxTexts * N> flat;
    const std::size_t count =
        std::min({texts.size(), static_cast<std::size_t>(kCfgMaxTexts),
                  n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}});
    for (std::size_t i = 0; i < count; ++i) text_set(flat.span().subspan(i * N, N), texts[i].view());
    reader(n, flat.span().first(count * N), N, numbers, status);
    if (status != 0) return;
    for (std::size_t i = 0; i < count; ++i) texts[i].set(flat.view().substr(i * N, N));
}
}  // namespace detail

template <std::size_t N, std::size_t E>
void CFG_READ_RECORD(std::int32_t n, std::span<FixedText<N>, E> texts, std::span<float> numbers,
                     StatusCode& status) {
    detail::CfgReader reader = &CFG_READ_RECORD;
    detail::cfg_read_into<N>(reader, n, std::span<FixedText<N>>(texts), numbers, status);
}
template <std::size_t N, std::size_t E>
void CFG_REREAD_RECORD(std::int32_t n, std::span<FixedText<N>, E> texts, std::span<float> numbers,
                       StatusCode& status) {
    detail::CfgReader reader = &CFG_REREAD_RECORD;
    detail::cfg_read_into<N>(reader, n, std::span<FixedText<N>>(texts), numbers, status);
}

// ---- Raw records ------------------------------------------------------------

// Write or read k whole raw records (k * 4096 bytes of buffer) at the next
// position.  The positions move on by k whether the transfer succeeded or
// not (last = the old next); status is the transfer's (-1 for a short read).
// With no file open nothing moves and status is 6 (invalid handle); a buffer
// shorter than k records, or k below 0, gives 87 and nothing moves.
void CFG_WRITE_BLOCKS(std::span<const char> buffer, std::int32_t k, StatusCode& status);
void CFG_READ_BLOCKS(std::span<char> buffer, std::int32_t k, StatusCode& status);

// ---- Queries ----------------------------------------------------------------

// The count of the record last read (also when it did not match) or written.
void CFG_STRING_COUNT(std::int32_t& count);
// The full name of the open file (256 characters), status 0; -1 and name
// untouched when no file is open.
void CFG_INQUIRE(TextOut name, StatusCode& status);

// ---- For the drivers and tests ----------------------------------------------

// The name CFG_INQUIRE gives while the file now open stays open (the save
// driver writes a temporary and names its target).  No effect without a file.
void cfg_store_set_name(TextIn name);
// Close the file without a status, forget positions and count.
void cfg_store_reset();
// Did a read of the open file (or of the file last open) fail to transfer
// its record, as past the end of a file cut short?
bool cfg_store_read_failed();

}  // namespace drav
