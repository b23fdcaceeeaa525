// The old binary frame header ("mailbox") and its conversion to and from the
// text header.
//
// Frames of the old binary layout begin with a 1024-byte binary header in
// place of the text header.  HDR_FROM_MAILBOX builds a whole text header from
// one; HDR_TO_MAILBOX builds one from a text header.  The two conversions are
// not exact inverses.
//
// Numbers in the mailbox are two's-complement integers.  HDR_TO_MAILBOX writes
// them most significant byte first; HDR_FROM_MAILBOX takes the byte order from
// the first word (the layout code 8 or 16).  Byte offsets used below:
//     0 layout code      28 frame size       36 magnification  40 quadrant
//    44 total counts     48 overflows        52 counts > 65535 56 maximum
//    60, 64 column and row of the maximum, counted from the opposite side
//    72 on-time events   76 late events      80 date           84 time
//    92 exposure (1/100 s)                   108 frame number
//   512 file name (16)  528 text (240)      768 base name (8)  776 text (64)
//   840 run  842 kV  844 mA  848 scan width (1/60 degree, signed)  850 frames
//   852 scan axis  876 omega  880 chi  884 phi  (x 100)
//   928, 932 elapsed time (1/100 s)  936 distance (1/10000 cm)
//   948 2-theta x 100  1016 resolution limit x 100  1020 g squared x 100000
//
// Choices where the old format leaves a gap:
//   - a quadrant code outside 1-4 reads as the centre (ZOOM offsets 0.5, 0.5);
//   - a day number past the end of its year (365 in a year not divisible by
//     4) reads like any other day number out of range: CREATED then gets
//     today's date;
//   - CREATED is taken apart in the date order the program writes dates in
//     (TIME_DATE_STRING: month first, or day first when TEKO$DATE is
//     EUROPEAN), so a header written by this program converts either way;
//   - a CREATED field that does not fit its bits in the mailbox (year above
//     65535, hour, minute or second above 255, a day outside its month) is a
//     bad CREATED text (status 2);
//   - MAXXY is not read when VERSION is below 2; offsets 60 and 64 are then 0;
//   - offset 32 is 0 when NROWS is 0 or less;
//   - an item from RUN on that cannot be read ends the conversion with its
//     status, like the items before it;
//   - numbers too large for a 2-byte field are written as the field's
//     largest (smallest) value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

constexpr std::size_t kMailboxBytes = 1024;

using MailboxBuffer = std::array<std::uint8_t, kMailboxBytes>;
using MailboxIn = std::span<const std::uint8_t, kMailboxBytes>;
using MailboxOut = std::span<std::uint8_t, kMailboxBytes>;

// The title HDR_FROM_MAILBOX gives a converted header.
inline constexpr std::string_view kMailboxTitle = "Converted MIRL frame";

// Fill the header (every item, HDR_INIT first) from the mailbox.  Status 0,
// or HDR_LIB code 10 when the first word is neither 8 nor 16 in either byte
// order (the header is then untouched).  Every later field is taken as it is.
void HDR_FROM_MAILBOX(MailboxIn mailbox, HeaderOut header, StatusCode& status);

// Fill the mailbox from the header.  Status 0; HDR_LIB code 1 when NPIXELB
// is above 2, code 2 when CREATED cannot be taken apart, or the status of an
// item that cannot be read.  The caller's mailbox is written only on success.
void HDR_TO_MAILBOX(HeaderIn header, MailboxOut mailbox, StatusCode& status);

// Day number in the year (0 = 1 January) to month 1-12 and day 1-31.
// February has 29 days when year is divisible by 4 (two-digit or four-digit
// years alike).  A day number below 0 or past the year's last day gives
// month 0 and day 0.
void HDR_DOY_TO_DATE(int day_number, int year, int& month, int& day);

// Month and day to the day number: the days of the months before the month
// plus day - 1.  A month outside 1-12 gives -1.
void HDR_DATE_TO_DOY(int month, int day, int year, int& day_number);

}  // namespace drav
