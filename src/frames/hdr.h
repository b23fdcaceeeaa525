// Frame header library (HDR_LIB).
//
// A frame header is 96 lines of 80 characters (7680 bytes, 15 blocks of 512
// bytes) stored line after line.  Lines 0-92 hold the items, lines 93-95 a
// filler (byte 26, byte 4, 78 full stops).  Every item line starts with its
// 8-character label ending in a colon; columns 9-80 hold the value.
//
// An item is named by its HeaderItemKey (hdr_catalogue.h holds the program's
// keys): byte 0 the first line (255 stands for 0), byte 1 the number of lines,
// byte 2 the data type (255 stands for 0), bytes 3-10 the label, byte 11 a
// blank.  A key longer than 12 bytes is sub-labelled: bytes 11 on are the
// sub-label (at most 12 characters) and its values are appended to the item's
// first line after the sub-label instead of filling the item's own fields.
//
// Data types and line layouts:
//   0        one 32-bit integer, right-aligned in columns 9-18 (a value below
//            -999999999 takes columns 9-19); read from columns 9-40;
//   1-100    that many reals, 5 a line in 14-character fields from column 9:
//            fixed point with 7 decimals when the value is 0 or its magnitude
//            lies strictly between 0.01 and 1000000 and the number fits,
//            else exponent form 0.ddddddE+xx;
//   101-200  one text a line of at most (type - 100) characters from column 9;
//   201-250  (type - 200) integers, 6 a line in 12-character fields.
// Continuation lines of an item repeat its label.
//
// Statuses: facility kFacHdr (1102), codes 1-10 (HDR_ERROR_TEXT); failed
// number conversions give run-time statuses through ERR_IOSTAT (599 for a
// blank real field, 2064 for a field that is not a number) and 2000 + the
// position of the offending character for an integer field; an integer
// outside the 32-bit range gives kHdrIntegerOverflow.
//
// The routines keep no state between calls; they work on the header they are
// given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/blkio.h"
#include "support/text.h"

namespace drav {

constexpr int kHdrLineLength = 80;
constexpr int kHdrLines = 96;
constexpr int kHdrItemLines = 93;  // lines 0-92 hold items; 93-95 the filler
constexpr std::size_t kHdrBytes = 7680;
constexpr int kHdrBlocks = 15;       // 512-byte blocks of a whole header
constexpr int kHdrReadBytes = 7440;  // the item lines, what HDR_READ transfers

// Header codes of facility kFacHdr.
constexpr int kHdrParvenWord32 = 1;
constexpr int kHdrBadCreated = 2;
constexpr int kHdrShort = 3;
constexpr int kHdrWrongTypeGet = 4;
constexpr int kHdrPastMaxLineGet = 5;
constexpr int kHdrLabelMismatch = 6;
constexpr int kHdrArrayTooSmall = 7;
constexpr int kHdrWrongTypePut = 8;
constexpr int kHdrPastMaxLinePut = 9;
constexpr int kHdrUnknownParven = 10;

// An integer field whose value lies outside the 32-bit range (run-time I/O
// error 70, integer overflow).
constexpr StatusCode kHdrIntegerOverflow = 2070;

// A whole header, and the views the routines take of one.
using HeaderBuffer = std::array<char, kHdrBytes>;
using HeaderIn = std::span<const char, kHdrBytes>;
using HeaderOut = std::span<char, kHdrBytes>;

// The header of the frame in memory.
extern HeaderBuffer FrameHeader;
// Blank the whole of FrameHeader (tests start from it).
void frame_header_reset();

// The file a header in memory was read from (blank: none, a header made
// in memory): a number of the header that does not read is reported as
// "FILE: item DISTANC: "-1e+308" is beyond the range of a real".
void hdr_note_source(HeaderIn header, std::string_view file);
// The file noted for a header (empty: none).
std::string hdr_source(HeaderIn header);

// The parts of a key: first line, line count, type (255 read as 0 for the
// first line and the type) and its 8-character label.  Missing key bytes
// read as blanks.
void HDR_DECODE_KEY(TextIn key, int& first_line, int& line_count, int& type, TextOut label);

// Header lines are ASCII: a text item is written in its ASCII form
// (str_ascii_form, support/str.h: "\u00E9" for an e with an acute accent)
// and read back from it (str_from_ascii_form), so the program gets its texts
// as they were; the lines themselves, as a listing of the header shows them,
// keep the form.
//
// Line (first line + line_index) of a text item, columns 9-80, into text.
// Status 4 not a text type, 5 line index outside the item, 6 label mismatch.
void HDR_GET_TEXT(HeaderIn header, TextIn key, TextOut text, int line_index, StatusCode& status);

// All values of a numeric item into values (its size is the capacity): the
// integer form for types 0 and 201-250, the real form for types 1-100; the
// other form gives status 4.  Status 7 when the item has more values than
// values holds (nothing stored), 6 on a label mismatch, a conversion status
// for a field that does not read; values stored before a failure stay, the
// rest of the array is untouched.  A sub-labelled key whose sub-label is not
// on the item's first line gives status 6 and stores nothing.
void HDR_GET_NUM(HeaderIn header, TextIn key, std::span<std::int32_t> values, StatusCode& status);
void HDR_GET_NUM(HeaderIn header, TextIn key, std::span<float> values, StatusCode& status);

// Write line line_index of a text item: the label and the ASCII form of text
// in at most min(type - 100, 72) characters (an escape that does not fit is
// left out with the rest).  Status 8 not a text type,
// 9 line index outside the item (nothing written).
void HDR_PUT_TEXT(HeaderOut header, TextIn key, TextIn text, int line_index, StatusCode& status);

// Write all values of a numeric item (values must hold at least as many as the
// type says: status 7 and nothing written otherwise); with a sub-labelled key
// the values are appended to the item's first line after the sub-label.
// Status 8 for a text type or the other number form, 9 when the values need
// more lines than the item has (the lines before stay written).
void HDR_PUT_NUM(HeaderOut header, TextIn key, std::span<const std::int32_t> values,
                 StatusCode& status);
void HDR_PUT_NUM(HeaderOut header, TextIn key, std::span<const float> values, StatusCode& status);

// When the first 8 characters of new_line equal those of header_line: append
// a blank, the sub-label (12 characters) and characters 9-80 of new_line
// right after the sub-label's last non-blank character, all after the header
// line's last non-blank character and cut at its end (80 characters).
// Otherwise header_line is left alone.
void HDR_APPEND_SUB(TextIn sub_label, TextIn new_line, TextOut header_line);

// The text of a status of facility kFacHdr; blanks for another facility;
// status 0 leaves text unchanged.
void HDR_ERROR_TEXT(StatusCode status, TextOut text);

// Read min(byte_count, 7440) bytes from block 1 of a block file
// (support/blkio.h) into the header: status 3 when fewer than 7440 bytes
// arrive, the Windows error when the read fails.  The file is left at the
// block boundary after the bytes asked for.
void HDR_READ(FileHandle file, HeaderOut header, int byte_count, StatusCode& status);
// Write HDRBLKS x 512 bytes of the header to block 1 of a block file: the
// HDRBLKS status when it does not read, status 3 when it lies outside 1-15,
// the Windows error when the write fails (status 3 should fewer bytes be
// written without one).
void HDR_WRITE(FileHandle file, HeaderIn header, StatusCode& status);

}  // namespace drav
