// The old binary frame header: conversion to and from the text header, and
// the day-number calendar routines.
#include "frames/mailbox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "frames/hdr_catalogue.h"
#include "support/err.h"
#include "support/mth.h"
#include "support/rounding.h"
#include "support/timeutil.h"

namespace drav {

namespace {

// Byte offsets into the mailbox, used by both conversions, so a changed offset moves reading and
// writing together. The numbers are 32-bit words, except those from kOffRun to kOffAxis, which are
// 16-bit.
constexpr std::size_t kOffCode = 0;
constexpr std::size_t kOffSize = 28;
constexpr std::size_t kOffPerSize = 32;
constexpr std::size_t kOffMagnification = 36;
constexpr std::size_t kOffQuadrant = 40;
constexpr std::size_t kOffCounts = 44;
constexpr std::size_t kOffOverflows = 48;
constexpr std::size_t kOffOver64 = 52;
constexpr std::size_t kOffMaximum = 56;
constexpr std::size_t kOffMaxColumn = 60;
constexpr std::size_t kOffMaxRow = 64;
constexpr std::size_t kOffOnTime = 72;
constexpr std::size_t kOffLate = 76;
constexpr std::size_t kOffDate = 80;
constexpr std::size_t kOffTime = 84;
constexpr std::size_t kOffExposure = 92;
constexpr std::size_t kOffNumber = 108;
constexpr std::size_t kOffFileName = 512;
constexpr std::size_t kFileNameBytes = 16;
constexpr std::size_t kOffText = 528;
constexpr std::size_t kTextBytes = 240;
constexpr std::size_t kOffBaseName = 768;
constexpr std::size_t kBaseNameBytes = 8;
constexpr std::size_t kOffVersion = 776;
constexpr std::size_t kOffRun = 840;
constexpr std::size_t kOffKv = 842;
constexpr std::size_t kOffMa = 844;
constexpr std::size_t kOffWidth = 848;
constexpr std::size_t kOffFrames = 850;
constexpr std::size_t kOffAxis = 852;
constexpr std::size_t kOffOmega = 876;
constexpr std::size_t kOffChi = 880;
constexpr std::size_t kOffPhi = 884;
constexpr std::size_t kOffElapsed = 928;
constexpr std::size_t kOffElapsed2 = 932;
constexpr std::size_t kOffDistance = 936;
constexpr std::size_t kOffTwoTheta = 948;
constexpr std::size_t kOffResolution = 1016;
constexpr std::size_t kOffGSquared = 1020;

constexpr std::int32_t kCode8Swapped = 134217728;   // 8 written most significant byte first
constexpr std::int32_t kCode16Swapped = 268435456;  // 16 likewise

// Written at the start of the 240-byte text area by HDR_TO_MAILBOX, which fills the rest with
// blanks.
constexpr std::string_view kMailboxText = "Mailbox from converted Halvex frame header";

StatusCode hdr_status(int code) { return ERR_STATUS(code, kFacHdr); }

// ---- Reading numbers in the mailbox's byte order -------------------------------------

class MailboxReader {
public:
    // The byte order is settled once, from the layout word, and every number read through this
    // class follows it.
    MailboxReader(MailboxIn m, bool big_endian) : m_(m), big_(big_endian) {}

    std::uint32_t u32(std::size_t off) const {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Visits the bytes from most to least significant in either order: 0 to 3 when
            // big-endian, 3 to 0 otherwise. The bytes 08 00 00 00 read as little-endian give 8.
            std::size_t k = big_ ? i : 3 - i;
            v = (v << 8) | m_[off + k];
        }
        return v;
    }
    std::int32_t i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
    std::uint16_t u16(std::size_t off) const {
        unsigned hi = big_ ? m_[off] : m_[off + 1];
        unsigned lo = big_ ? m_[off + 1] : m_[off];
        return static_cast<std::uint16_t>((hi << 8) | lo);
    }
    // The cast brings back the sign: 0xFFFF reads as -1. The frame width depends on this, since
    // its sign gives the direction of a phi scan.
    std::int16_t i16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }

private:
    MailboxIn m_;
    bool big_;
};

// The first word as stored on a little-endian machine.
std::int32_t first_word_le(MailboxIn m) {
    // Always assembled as little-endian, because the byte order is not known yet. A big-endian 8,
    // stored as 00 00 00 08, therefore comes out as kCode8Swapped. The casts to unsigned keep a
    // top byte of 128 or more from overflowing a signed shift.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m[0]) |
                                     (static_cast<std::uint32_t>(m[1]) << 8) |
                                     (static_cast<std::uint32_t>(m[2]) << 16) |
                                     (static_cast<std::uint32_t>(m[3]) << 24));
}

// ---- Writing numbers, most significant byte first -------------------------------------

void put32(MailboxBuffer& m, std::size_t off, std::int32_t value) {
    // Shifting the unsigned copy writes a negative value as its two's complement bits, which
    // MailboxReader::i32 turns back into the same number.
    auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) m[off + i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

// A value outside the 16-bit range is held to its nearest limit and does not wrap: unsigned 70000
// is stored as 65535 and -5 as 0, while signed 40000 is stored as 32767.
void put16(MailboxBuffer& m, std::size_t off, std::int32_t value, bool is_signed) {
    const std::int32_t lo = is_signed ? std::numeric_limits<std::int16_t>::min() : 0;
    const std::int32_t hi = is_signed ? std::numeric_limits<std::int16_t>::max()
                                      : std::numeric_limits<std::uint16_t>::max();
    auto u = static_cast<std::uint16_t>(std::clamp(value, lo, hi));
    m[off] = static_cast<std::uint8_t>(u >> 8);
    m[off + 1] = static_cast<std::uint8_t>(u & 0xFF);
}

// ---- Header access ------------------------------------------------------------------------

void put_int(HeaderOut h, TextIn key, std::int32_t v, StatusCode& status) {
    HDR_PUT_NUM(h, key, std::span<const std::int32_t>(&v, 1), status);
}
void put_real(HeaderOut h, TextIn key, float v, StatusCode& status) {
    HDR_PUT_NUM(h, key, std::span<const float>(&v, 1), status);
}
void put_reals(HeaderOut h, TextIn key, std::span<const float> v, StatusCode& status) {
    HDR_PUT_NUM(h, key, v, status);
}

// ---- The calendar -------------------------------------------------------------------------

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// month must be 1 to 12, as it indexes the table. Every year divisible by 4 has a 29 February
// here, 1900 included. Both day-number routines count with this function, so one undoes the other.
int month_length(int month, int year) {
    if (month == 2 && year % 4 == 0) return 29;
    return kMonthDays[static_cast<std::size_t>(month - 1)];
}

// ---- CREATED ------------------------------------------------------------------------------

// True when the program writes dates day first.  Asks TIME_DATE_STRING (which
// settles the order on its first call) and leaves the remembered last date as
// it was.
bool dates_day_first() {
    TimeTextState& st = time_text_state();
    // A negative date_order means the order has not been settled yet. Once it has been, no probe
    // is needed.
    if (st.date_order < 0) {
        // The whole state is saved because formatting the probe date changes it. Afterwards
        // everything is put back except the order just found, which is kept so that later calls
        // skip the probe.
        const TimeTextState saved = st;
        FixedText<8> probe;
        TIME_DATE_STRING(12, 31, 3, probe.span());
        const int order = st.date_order;
        st = saved;
        st.date_order = order;
    }
    return st.date_order == 1;
}

// CREATED taken apart into month, day, year, hour, minute, second: six
// decimal numbers separated by runs of blanks, "/" and ":"; the sixth runs to
// the end of the text.  False when a number is missing or is not a decimal
// number of at most 9 digits.
bool split_created(TextIn text, std::array<int, 6>& v) {
    auto is_sep = [](char c) { return c == ' ' || c == '/' || c == ':'; };
    text = text_trim(text);
    std::size_t p = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        while (p < text.size() && is_sep(text[p])) ++p;
        // Fields are cut at separators, so "12/31/1999 10:30:05" gives 12, 31, 1999, 10, 30 and 5.
        // The last one takes the whole remainder, so trailing text such as "05 PM" makes the split
        // fail instead of being dropped.
        std::size_t e = p;
        if (k < 5) {
            while (e < text.size() && !is_sep(text[e])) ++e;
        } else {
            e = text.size();
        }
        std::string_view field = text.substr(p, e - p);
        // Nine digits reach 999999999 at most, which fits a 32-bit int, so the sum below cannot
        // overflow. An empty field means that the text ended early.
        if (field.empty() || field.size() > 9) return false;
        int value = 0;
        for (char c : field) {
            // Signs are refused as well, so no value handed back is negative.
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        v[k] = value;
        p = e;
    }
    return true;
}

}  // namespace

// ---- Calendar -------------------------------------------------------------------------------

void HDR_DOY_TO_DATE(int day_number, int year, int& month, int& day) {
    // Month 0 and day 0 are the answer for a number out of range; the caller gets no other signal.
    month = 0;
    day = 0;
    if (day_number < 0 || day_number > 365) return;
    int rest = day_number;
    for (int m = 1; m <= 12; ++m) {
        // Day numbers start at 0 for 1 January. For 59, January leaves 28: in 2000 that is less
        // than 29 and gives 29 February, while in 2001 February is used up too and the result is 1
        // March.
        int len = month_length(m, year);
        if (rest < len) {
            month = m;
            day = rest + 1;
            return;
        }
        rest -= len;
    }
    // Day 365 of a year of 365 days: past its end, so out of range too.
}

// The inverse of HDR_DOY_TO_DATE: 1 March 2001 gives 31 + 28 + 1 - 1 = 59. Only the month is
// checked, so a day past the end of its month runs on into the next one, and callers have to test
// the day themselves.
void HDR_DATE_TO_DOY(int month, int day, int year, int& day_number) {
    if (month < 1 || month > 12) {
        day_number = -1;
        return;
    }
    int n = 0;
    for (int m = 1; m < month; ++m) n += month_length(m, year);
    day_number = n + day - 1;
}

// ---- Mailbox to header ------------------------------------------------------------------------

void HDR_FROM_MAILBOX(MailboxIn mailbox, HeaderOut header, StatusCode& status) {
    // 1. The byte order from the layout code.
    const std::int32_t word = first_word_le(mailbox);
    bool big = false;
    // The layout code is 8 or 16 when read in its own byte order, so the form in which it appears
    // tells the order of every other number.
    if (word == 8 || word == 16) {
        big = false;
    } else if (word == kCode8Swapped || word == kCode16Swapped) {
        big = true;
    } else {
        // Returns before HDR_INIT, so a mailbox with an unknown code leaves the header untouched.
        status = hdr_status(kHdrUnknownParven);
        return;
    }
    const MailboxReader r(mailbox, big);

    // 2. Every item at its default.
    HDR_INIT(0, header, kMailboxTitle, status);

    // 3. Layout.
    put_int(header, kHdrFormat, word, status);
    // Code 16 stands for two bytes per pixel. For code 8, NPIXELB keeps the default from HDR_INIT.
    if (word == 16 || word == kCode16Swapped) put_int(header, kHdrNpixelb, 2, status);
    if (big) {
        put_int(header, kHdrWordord, 1, status);
        put_int(header, kHdrLongord, 1, status);
    }

    // 4. Size, magnification, counts, maxima, events, times, number.
    const std::int32_t size = std::max<std::int32_t>(r.i32(kOffSize), 512);
    // The mailbox has a single size, so the frame is square. It was raised to 512 above if the
    // stored value was smaller or zero.
    put_int(header, kHdrNrows, size, status);
    put_int(header, kHdrNcols, size, status);

    const std::int32_t magnification = r.i32(kOffMagnification);
    // A magnification of 0 or 1 means no zoom, and the default ZOOM stays.
    if (magnification > 1) {
        float zoom[3] = {0.5f, 0.5f, static_cast<float>(magnification)};
        switch (r.i32(kOffQuadrant)) {
            case 1: zoom[0] = 0.25f; zoom[1] = 0.25f; break;
            case 2: zoom[0] = 0.75f; zoom[1] = 0.25f; break;
            case 3: zoom[0] = 0.25f; zoom[1] = 0.75f; break;
            case 4: zoom[0] = 0.75f; zoom[1] = 0.75f; break;
            default: break;  // 0, and codes the old format does not have: the centre
        }
        put_reals(header, kHdrZoom, zoom, status);
    }

    put_int(header, kHdrNcounts, r.i32(kOffCounts), status);
    put_int(header, kHdrNoverfl, r.i32(kOffOverflows), status);
    put_int(header, kHdrNover64, r.i32(kOffOver64), status);
    put_int(header, kHdrMaximum, r.i32(kOffMaximum), status);
    // The mailbox counts the position of the maximum from the opposite edges: for size 512, a
    // stored column of 100 becomes 511 - 100 = 411. The subtraction is done in double because a
    // 32-bit one could overflow on an extreme stored value.
    const float maxxy[2] = {
        static_cast<float>(static_cast<double>(size) - 1.0 - r.i32(kOffMaxColumn)),
        static_cast<float>(static_cast<double>(size) - 1.0 - r.i32(kOffMaxRow))};
    put_reals(header, kHdrMaxxy, maxxy, status);
    put_int(header, kHdrNontime, r.i32(kOffOnTime), status);
    put_int(header, kHdrNlate, r.i32(kOffLate), status);

    // Stored in hundredths, so 6000 is 60. The mailbox has one exposure for all three items, but
    // step 9 replaces ELAPSDR with the separate elapsed time.
    const float exposure = static_cast<float>(r.i32(kOffExposure)) / 100.0f;
    put_real(header, kHdrElapsdr, exposure, status);
    put_real(header, kHdrElapsda, exposure, status);
    put_real(header, kHdrCumulat, exposure, status);
    // Provisional: a numeric extension of the file name, read below, takes its place.
    put_int(header, kHdrNumber, r.i32(kOffNumber), status);
    put_int(header, kHdrOscilla, 1, status);

    // The file name: the 7-bit characters before the first zero byte.
    FixedText<kFileNameBytes> name;
    std::size_t name_length = 0;
    // The field need not end in a zero byte: a name may fill all 16 bytes, so the length test
    // comes before the byte is read.
    while (name_length < kFileNameBytes && mailbox[kOffFileName + name_length] != 0) {
        // Drops the top bit, so byte 193 becomes 65, "A".
        name[name_length] = static_cast<char>(mailbox[kOffFileName + name_length] % 128);
        ++name_length;
    }
    if (name_length > 0) {
        HDR_PUT_TEXT(header, kHdrFilenam, name.view(), 0, status);
        // A number after the first "." (up to the last non-blank) replaces
        // NUMBER when it is all digits and fits.
        std::string_view n = text_trim(name.view().substr(0, name_length));
        // The search takes the first dot: "LYS1.023" gives 23, while "A.B.012" leaves "B.012",
        // which is not all digits, so NUMBER keeps the stored value.
        std::size_t dot = n.find('.');
        if (dot != std::string_view::npos) {
            std::string_view digits = n.substr(dot + 1);
            // Nine digits at most always fit; more are not read at all.
            bool ok = !digits.empty() && digits.size() <= 9;
            std::int32_t value = 0;
            for (std::size_t k = 0; ok && k < digits.size(); ++k) {
                const char c = digits[k];
                if (c < '0' || c > '9') {
                    ok = false;
                    break;
                }
                value = value * 10 + (c - '0');
            }
            if (ok) put_int(header, kHdrNumber, value, status);
        }
    }

    // 5. CREATED: day number and year, hour, minute, second.
    const std::uint32_t date = r.u32(kOffDate);
    const std::uint32_t time = r.u32(kOffTime);
    // The date word holds the year in its upper 16 bits and the day number in its lower 16. The
    // time word holds the hour in its top byte, the minute in the next and the second in the
    // lowest; the byte between minute and second is not read.
    const int year = static_cast<int>(date >> 16);
    int month = 0;
    int day = 0;
    HDR_DOY_TO_DATE(static_cast<int>(date & 0xFFFFu), year, month, day);
    FixedText<80> created;
    // The date gets the first 11 characters and the clock the rest, so neither call can write over
    // the other.
    TIME_DATE_STRING(month, day, year, created.span().first(11));
    TIME_CLOCK_STRING(static_cast<int>((time >> 24) & 0xFFu), static_cast<int>((time >> 16) & 0xFFu),
                      static_cast<int>(time & 0xFFu), created.span().subspan(11));
    HDR_PUT_TEXT(header, kHdrCreated, created.view(), 0, status);

    // 6. Sample, run, source, width, frames, axis.
    FixedText<kBaseNameBytes> sample;
    // In a mailbox written by HDR_TO_MAILBOX this field also carries the run digit, so sample
    // "LYS" with run 1 comes back as "LYS1".
    for (std::size_t i = 0; i < kBaseNameBytes && mailbox[kOffBaseName + i] != 0; ++i)
        sample[i] = static_cast<char>(mailbox[kOffBaseName + i]);
    HDR_PUT_TEXT(header, kHdrSample, sample.view(), 0, status);
    put_int(header, kHdrRun, r.u16(kOffRun), status);
    put_real(header, kHdrSourcek, static_cast<float>(r.u16(kOffKv)), status);
    put_real(header, kHdrSourcem, static_cast<float>(r.u16(kOffMa)), status);
    // The width is in sixtieths of a degree, so 30 is 0.5. RANGE takes its size only; the sign
    // matters again for a phi scan in step 8.
    const float width = static_cast<float>(r.i16(kOffWidth)) / 60.0f;
    put_real(header, kHdrRange, std::fabs(width), status);
    put_int(header, kHdrNframes, r.u16(kOffFrames), status);
    const int axis = r.i16(kOffAxis);
    // Step 8 writes AXIS again in both branches, so the value that stays is the one chosen from
    // the angles.
    put_int(header, kHdrAxis, axis == 3 ? 3 : 2, status);

    // 7. Angles: 2-theta, omega, phi, chi.
    const float omega = MTH_MODULO(static_cast<float>(r.i32(kOffOmega)) / 100.0f, 360.0f);
    const float chi = MTH_MODULO(static_cast<float>(r.i32(kOffChi)) / 100.0f, 360.0f);
    const float phi = MTH_MODULO(static_cast<float>(r.i32(kOffPhi)) / 100.0f, 360.0f);
    // The angles are stored in hundredths of a degree. Unlike the other three, 2-theta is not
    // reduced by 360, so a negative swing keeps its sign.
    const float two_theta = static_cast<float>(r.i32(kOffTwoTheta)) / 100.0f;
    // ANGLES has phi before chi, whereas the mailbox stores chi before phi.
    const float angles[4] = {two_theta, omega, phi, chi};
    put_reals(header, kHdrAngles, angles, status);

    // 8. The scan axis: phi when omega and chi are both at 0, else omega.
    auto at_zero = [](float a) { return a < 0.01f || a > 359.99f; };
    // Values just under 360 count as zero too, since an angle slightly off zero may be stored on
    // either side of the seam.
    if (at_zero(chi) && at_zero(omega)) {
        put_int(header, kHdrAxis, 3, status);
        put_real(header, kHdrStart, phi, status);
        // A phi scan keeps the sign of the width: phi 10 with width -0.5 ends at 9.5, with INCREME
        // -0.5.
        const float ending[4] = {two_theta, omega, phi + width, chi};
        put_reals(header, kHdrEnding, ending, status);
        put_real(header, kHdrIncreme, width, status);
    } else {
        const float w = std::fabs(width);
        put_int(header, kHdrAxis, 2, status);
        put_real(header, kHdrStart, omega, status);
        // An omega scan is taken to run downward whatever the sign of the width: omega 30 with a
        // width of 0.5 or -0.5 ends at 29.5, with INCREME -0.5.
        const float ending[4] = {two_theta, omega - w, phi, chi};
        put_reals(header, kHdrEnding, ending, status);
        put_real(header, kHdrIncreme, -w, status);
    }

    // 9. Elapsed time and distance (some writers gave millimetres).
    put_real(header, kHdrElapsdr, static_cast<float>(r.i32(kOffElapsed)) / 100.0f, status);
    float distance = static_cast<float>(r.i32(kOffDistance)) / 10000.0f;
    // The stored unit is a ten-thousandth, so 60000 is 6. A result above 75 is taken as
    // millimetres: 1200000 gives 120 and then 12.
    if (distance > 75.0f) distance /= 10.0f;
    put_real(header, kHdrDistanc, distance, status);
}

// ---- Header to mailbox ------------------------------------------------------------------------

void HDR_TO_MAILBOX(HeaderIn header, MailboxOut mailbox, StatusCode& status) {
    // Each of these helpers returns true on status 0, so reads can be chained with || and stop at
    // the first failure, whose status then goes back to the caller.
    auto get_int = [&](TextIn key, std::int32_t& v) {
        HDR_GET_NUM(header, key, std::span<std::int32_t>(&v, 1), status);
        return status == 0;
    };
    auto get_reals = [&](TextIn key, std::span<float> v) {
        HDR_GET_NUM(header, key, v, status);
        return status == 0;
    };
    auto get_text = [&](TextIn key, TextOut v) {
        HDR_GET_TEXT(header, key, v, 0, status);
        return status == 0;
    };

    // 1-2. The items of the first part.
    std::int32_t npixelb = 0;
    if (!get_int(kHdrNpixelb, npixelb)) return;
    // The layout code can express one or two bytes per pixel only, so wider pixels are refused.
    if (npixelb > 2) {
        status = hdr_status(kHdrParvenWord32);
        return;
    }
    std::int32_t version = 0, nrows = 0, ncounts = 0, noverfl = 0, nover64 = 0, maximum = 0;
    std::int32_t nontime = 0, nlate = 0;
    float zoom[3] = {};
    float maxxy[2] = {};
    float elapsda = 0.0f;
    FixedText<72> created;
    FixedText<72> filenam;
    if (!get_int(kHdrVersion, version) || !get_int(kHdrNrows, nrows) ||
        !get_reals(kHdrZoom, zoom) || !get_int(kHdrNcounts, ncounts) ||
        !get_int(kHdrNoverfl, noverfl) || !get_int(kHdrNover64, nover64) ||
        !get_int(kHdrMaximum, maximum))
        return;
    // MAXXY is read only from version 2 on. For an older header the two position words of the
    // mailbox stay 0.
    bool have_maxxy = version >= 2;
    if (have_maxxy && !get_reals(kHdrMaxxy, maxxy)) return;
    if (!get_int(kHdrNontime, nontime) || !get_int(kHdrNlate, nlate) ||
        !get_text(kHdrCreated, created.span()) || !get_reals(kHdrElapsda, {&elapsda, 1}) ||
        !get_text(kHdrFilenam, filenam.span()))
        return;

    // 3. CREATED taken apart, in the order the program writes dates.
    std::array<int, 6> when{};
    if (!split_created(created.view(), when)) {
        status = hdr_status(kHdrBadCreated);
        return;
    }
    int month = when[0];
    int day = when[1];
    // The same text means different days: "03/04/1999" is 4 March when the month comes first and 3
    // April when the day does.
    if (dates_day_first()) std::swap(month, day);
    const int year = when[2];
    const int hour = when[3];
    const int minute = when[4];
    const int second = when[5];
    int day_number = -1;
    HDR_DATE_TO_DOY(month, day, year, day_number);
    // The order of these tests matters: a bad month has already made day_number -1, so
    // month_length is never called with an index outside its table. The day is tested here because
    // HDR_DATE_TO_DOY does not check it. The other limits are the widths of the packed fields, 16
    // bits for the year and 8 for each part of the time.
    if (day_number < 0 || day < 1 || day > month_length(month, year) || year > 65535 ||
        hour > 255 || minute > 255 || second > 255) {
        status = hdr_status(kHdrBadCreated);
        return;
    }

    // 4. The items of the second part.
    std::int32_t run = 0, nframes = 0, axis = 0;
    FixedText<72> sample;
    float sourcek = 0.0f, sourcem = 0.0f, range = 0.0f, elapsdr = 0.0f, distanc = 0.0f;
    float angles[4] = {};
    // Three wavelengths are read, but only the first, the mean one, is used, for the resolution
    // below.
    float wavelen[3] = {};
    if (!get_int(kHdrRun, run) || !get_text(kHdrSample, sample.span()) ||
        !get_reals(kHdrSourcek, {&sourcek, 1}) || !get_reals(kHdrSourcem, {&sourcem, 1}) ||
        !get_reals(kHdrRange, {&range, 1}) || !get_int(kHdrNframes, nframes) ||
        !get_int(kHdrAxis, axis) || !get_reals(kHdrAngles, angles) ||
        !get_reals(kHdrElapsdr, {&elapsdr, 1}) || !get_reals(kHdrDistanc, {&distanc, 1}) ||
        !get_reals(kHdrWavelen3, wavelen))
        return;

    // Built in a zeroed local buffer, so bytes that are not set below are 0. All header reads that
    // can fail come before this point, and the caller's mailbox is still unchanged when one of
    // them does.
    MailboxBuffer m{};
    // put32 writes the most significant byte first, so HDR_FROM_MAILBOX sees the swapped form of
    // this code and reads the rest as big-endian.
    put32(m, kOffCode, npixelb == 2 ? 16 : 8);
    put32(m, 12, 4096);
    put32(m, 16, 20480);
    put32(m, 20, 36864);
    put32(m, 24, 561152);
    put32(m, kOffSize, nrows);
    // Integer division: 512 rows give 2, 1024 give 1 and 2048 give 0. The test keeps a row count
    // of 0 from dividing by zero.
    put32(m, kOffPerSize, nrows > 0 ? 1024 / nrows : 0);
    put32(m, kOffMagnification, round_int(zoom[2]));
    const bool right = zoom[0] > 0.499f;
    const bool upper = zoom[1] > 0.499f;
    put32(m, kOffQuadrant, right ? (upper ? 1 : 2) : (upper ? 4 : 3));
    put32(m, kOffCounts, ncounts);
    put32(m, kOffOverflows, noverfl);
    put32(m, kOffOver64, nover64);
    put32(m, kOffMaximum, maximum);
    if (have_maxxy) {
        // Mirrors the position back, undoing the step in HDR_FROM_MAILBOX: with 512 rows, 411
        // becomes 100 again.
        put32(m, kOffMaxColumn, round_int(static_cast<double>(nrows) - 1.0 - round_int(maxxy[0])));
        put32(m, kOffMaxRow, round_int(static_cast<double>(nrows) - 1.0 - round_int(maxxy[1])));
    }
    put32(m, 68, 100);
    put32(m, kOffOnTime, nontime);
    put32(m, kOffLate, nlate);
    // Packed the way HDR_FROM_MAILBOX unpacks it. The year is made unsigned before the shift
    // because one above 32767 would overflow a signed word.
    put32(m, kOffDate, static_cast<std::int32_t>((static_cast<std::uint32_t>(year) << 16) |
                                                 static_cast<std::uint32_t>(day_number)));
    put32(m, kOffTime, static_cast<std::int32_t>((static_cast<std::uint32_t>(hour) << 24) |
                                                 (static_cast<std::uint32_t>(minute) << 16) |
                                                 static_cast<std::uint32_t>(second)));
    put32(m, kOffExposure, round_int(static_cast<double>(elapsda) * 100.0));

    // File name: its first 15 characters, a zero byte after the last
    // non-blank one, the blanks of the name after that.
    TextIn name15 = filenam.view().substr(0, 15);
    // Copying at most 15 characters leaves room for the zero byte in the 16-byte field even when
    // none of them is blank.
    for (std::size_t i = 0; i < name15.size(); ++i)
        m[kOffFileName + i] = static_cast<std::uint8_t>(name15[i]);
    // For "LYS1.001" the zero goes to byte 8. A reader that stops there does not see the blanks
    // after it.
    m[kOffFileName + text_trim(name15).size()] = 0;

    for (std::size_t i = 0; i < kTextBytes; ++i)
        m[kOffText + i] = static_cast<std::uint8_t>(i < kMailboxText.size() ? kMailboxText[i] : ' ');

    // Base name: the sample, the run as one base-36 digit, a zero byte.
    static constexpr char kDigits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string_view s = text_trim(sample.view());
    // Two bytes longer than the field, so that the digit and the zero have a place even after a
    // sample of 8 characters.
    std::array<char, kBaseNameBytes + 2> base{};
    std::size_t nb = std::min(s.size(), kBaseNameBytes);
    std::copy_n(s.begin(), nb, base.begin());
    // Sample "LYS" with run 12 gives "LYSC". Runs above 35 are written as "Z" and negative ones as
    // "0", which keeps the index inside the digit table.
    base[nb] = kDigits36[std::clamp(run, 0, 35)];
    base[nb + 1] = 0;
    // Only 8 bytes are copied: a sample of 8 or more characters fills the field and leaves out the
    // digit and the zero, and the reader stops at the field's end in any case.
    for (std::size_t i = 0; i < kBaseNameBytes; ++i)
        m[kOffBaseName + i] = static_cast<std::uint8_t>(base[i]);

    m[kOffVersion] = 'V';
    m[kOffVersion + 1] = '2';
    // Together with the two characters before and the zero after, this fills 64 bytes, up to where
    // kOffRun begins.
    for (std::size_t i = 2; i < 63; ++i) m[kOffVersion + i] = ' ';
    m[kOffVersion + 63] = 0;

    put16(m, kOffRun, run, false);
    put16(m, kOffKv, round_int(sourcek), false);
    put16(m, kOffMa, round_int(sourcem), false);
    // Back to sixtieths of a degree: 0.5 is stored as 30.
    put16(m, kOffWidth, round_int(static_cast<double>(range) * 60.0), true);
    put16(m, kOffFrames, nframes, false);
    put16(m, kOffAxis, axis, true);
    put16(m, 854, 1, false);
    put16(m, 856, 1, false);
    put32(m, 872, 6);

    const float two_theta = angles[0];
    const float omega = angles[1];
    const float phi = angles[2];
    const float chi = angles[3];
    put32(m, kOffOmega, round_int(static_cast<double>(omega) * 100.0));
    put32(m, kOffChi, round_int(static_cast<double>(chi) * 100.0));
    put32(m, kOffPhi, round_int(static_cast<double>(phi) * 100.0));
    const std::int32_t elapsed = round_int(static_cast<double>(elapsdr) * 100.0);
    put32(m, kOffElapsed, elapsed);
    put32(m, kOffElapsed2, elapsed);
    // Held to at least 1, which also keeps the division 5.5 / d below finite when DISTANC is 0.
    const double d = std::max(static_cast<double>(distanc), 1.0);
    put32(m, kOffDistance, round_int(d * 10000.0));
    // A swing above 180 is stored as a negative angle: 350 becomes -10 and is written as -1000,
    // which HDR_FROM_MAILBOX reads back as -10.
    const double tt = two_theta > 180.0f ? static_cast<double>(two_theta) - 360.0 : two_theta;
    put32(m, kOffTwoTheta, round_int(tt * 100.0));

    // Resolution at the detector's edge (half-width 5.5 cm).
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    // Half of the largest 2-theta, which is the swing plus the angle that the half-width spans at
    // distance d. With swing 0 and d = 5.5 that is 45 / 2 = 22.5 degrees, so g is about 0.3827.
    const double theta_max = (std::fabs(tt) + std::atan(5.5 / d) / kDeg) / 2.0;
    const double g = std::sin(theta_max * kDeg);
    // Bragg's law, wavelength / (2 sin theta), in hundredths: 1.54 with g = 0.3827 is about 2.012
    // and is stored as 201. The next word holds g squared times 100000, here 14645.
    put32(m, kOffResolution, g != 0.0 ? round_int(100.0 * wavelen[0] / (2.0 * g)) : 0);
    put32(m, kOffGSquared, round_int(100000.0 * g * g));

    // 6. Only a whole conversion reaches the caller.
    std::copy(m.begin(), m.end(), mailbox.begin());
    status = 0;
}

}  // namespace drav
