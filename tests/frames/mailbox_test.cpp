// The old binary header: reading it in either byte order, writing it, and the
// day-number calendar.
#include "frames/mailbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frames/hdr_test_util.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/timeutil.h"

namespace drav {
namespace {

// A mailbox being filled in one byte order.
struct Mailbox {
    // Zero-filled, so a test sets just the fields it is about. An unset number reads as 0 and an
    // unset text as empty.
    MailboxBuffer b{};
    bool big = false;

    // Writes the layout code into the first word in the chosen byte order. That word is also what
    // tells the reader the order, so a test that replaces the first bytes of b changes both.
    explicit Mailbox(bool big_endian, int code = 16) : big(big_endian) { i32(0, code); }

    // Byte i counts from the least significant end and goes to off + i, or to off + 3 - i when
    // big. The code 16 at offset 0 thus becomes 16 0 0 0 or 0 0 0 16, whatever the byte order of
    // the host.
    void i32(std::size_t off, std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i) {
            std::size_t k = big ? 3 - i : i;
            b[off + k] = static_cast<std::uint8_t>(u >> (8 * i));
        }
    }
    // Takes a 32-bit value and keeps its low 16 bits, so negative numbers go in as two's
    // complement: -15 becomes 0xFFF1, stored as FF F1 when big and F1 FF when not.
    void i16(std::size_t off, std::int32_t v) {
        auto u = static_cast<std::uint16_t>(v);
        b[off + (big ? 1 : 0)] = static_cast<std::uint8_t>(u & 0xFF);
        b[off + (big ? 0 : 1)] = static_cast<std::uint8_t>(u >> 8);
    }
    // Adds no terminator. A shorter text is ended by the zeros already in the buffer, and a text
    // that fills its field has no zero byte after it. The caller keeps off + s.size() within the
    // buffer.
    void text(std::size_t off, std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) b[off + i] = static_cast<std::uint8_t>(s[i]);
    }
};

// Big-endian numbers of a written mailbox.
std::int32_t be32(const MailboxBuffer& m, std::size_t off) {
    // Gathered in an unsigned word, most significant byte first, so that shifting into the top bit
    // is well defined. The cast at the end brings back the sign.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | m[off + i];
    return static_cast<std::int32_t>(v);
}
std::int32_t be16(const MailboxBuffer& m, std::size_t off) {
    // The inner cast keeps 16 bits and the outer one extends the sign: FF F1 gives -15. An
    // unsigned field such as 65535 therefore comes back as -1 and has to be masked with 0xFFFF by
    // the caller.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((m[off] << 8) | m[off + 1]));
}

std::int32_t get_int(const HeaderBuffer& h, TextIn key) {
    // The odd starting values of v and st make a call that stores nothing show up as a failure.
    // EXPECT is used here because a fatal gtest assertion cannot stand in a function that returns
    // a value.
    std::int32_t v = -12345;
    StatusCode st = -1;
    HDR_GET_NUM(h, key, std::span<std::int32_t>(&v, 1), st);
    EXPECT_EQ(st, 0);
    return v;
}
std::vector<float> get_reals(const HeaderBuffer& h, TextIn key, std::size_t n) {
    // The length of the span tells HDR_GET_NUM how many numbers to read, so n must be the count
    // wanted from the item: 3 for ZOOM, 4 for ANGLES.
    std::vector<float> v(n, -12345.0f);
    StatusCode st = -1;
    HDR_GET_NUM(h, key, std::span<float>(v), st);
    EXPECT_EQ(st, 0);
    return v;
}
float get_real(const HeaderBuffer& h, TextIn key) { return get_reals(h, key, 1)[0]; }
std::string get_text(const HeaderBuffer& h, TextIn key) {
    FixedText<72> t;
    StatusCode st = -1;
    HDR_GET_TEXT(h, key, t.span(), 0, st);
    EXPECT_EQ(st, 0);
    return t.str();
}

// Fixed sources for HDR_INIT and the default (month-first) date order.
class MailboxTest : public test::FixedHdrSources {
protected:
    // The variables are cleared before the time text state is reset. A test that changes TEKO$DATE
    // keeps the same order: environment first, then reset, then any text with a date in it.
    void SetUp() override {
        test::FixedHdrSources::SetUp();
        env_.unset("TEKO$DATE");
        env_.unset("TEKO_DATE");
        time_text_state_reset();
    }
    void TearDown() override {
        time_text_state_reset();
        test::FixedHdrSources::TearDown();
    }

    // Converts a mailbox that is expected to be valid. The header starts as all '#', so whatever
    // the getters read afterwards was put there by the conversion and not by an earlier default.
    HeaderBuffer from(const Mailbox& m) {
        HeaderBuffer h;
        h.fill('#');
        StatusCode st = -1;
        HDR_FROM_MAILBOX(m.b, h, st);
        EXPECT_EQ(st, 0);
        return h;
    }

    // A default header with the items a written mailbox depends on set.
    HeaderBuffer header_for_writing() {
        // Two bytes per pixel are set because a header with 4 is refused, and CREATED is fixed so
        // that the date and time words can be compared with known numbers.
        HeaderBuffer h = init_header();
        put(h, kHdrNpixelb, 2);
        put_text(h, kHdrCreated, "12/31/03   23:59:58");
        return h;
    }
    // Converts a header that is expected to be writable. The 0xAA fill makes a byte the conversion
    // does not write stand out from one it sets to 0.
    MailboxBuffer to(const HeaderBuffer& h) {
        MailboxBuffer m;
        m.fill(0xAA);
        StatusCode st = -1;
        HDR_TO_MAILBOX(h, m, st);
        EXPECT_EQ(st, 0);
        return m;
    }

    // ASSERT_EQ needs a void function, and on failure it returns from this helper alone; the
    // calling test carries on. The same holds for the two helpers below.
    static void put(HeaderBuffer& h, TextIn key, std::int32_t v) {
        StatusCode st = -1;
        HDR_PUT_NUM(h, key, std::span<const std::int32_t>(&v, 1), st);
        ASSERT_EQ(st, 0);
    }
    static void putr(HeaderBuffer& h, TextIn key, std::vector<float> v) {
        StatusCode st = -1;
        HDR_PUT_NUM(h, key, std::span<const float>(v), st);
        ASSERT_EQ(st, 0);
    }
    static void put_text(HeaderBuffer& h, TextIn key, TextIn t) {
        StatusCode st = -1;
        HDR_PUT_TEXT(h, key, t, 0, st);
        ASSERT_EQ(st, 0);
    }

    // Hides the guard of the same name in the base fixture, so changes made in these tests go
    // through this one. Inside namespace drav, testing means drav::testing, which is why gtest's
    // own namespace is written ::testing.
    testing::EnvGuard env_;
};

// ---- The first word ------------------------------------------------------------------------

struct FirstWordCase {
    std::array<std::uint8_t, 4> bytes;
    // The first four bytes taken as a little-endian number whatever the order of the file, so a
    // big-endian 16 is recorded as 16 * 16777216 = 268435456.
    std::int32_t format;
    std::int32_t npixelb;
    std::int32_t order;  // WORDORD and LONGORD
};

TEST_F(MailboxTest, FirstWordGivesLayoutAndByteOrder) {
    const FirstWordCase cases[] = {
        {{16, 0, 0, 0}, 16, 2, 0},
        {{0, 0, 0, 16}, 268435456, 2, 1},
        {{8, 0, 0, 0}, 8, 1, 0},
        {{0, 0, 0, 8}, 134217728, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Mailbox m(false);
        // Raw bytes replace the word the constructor wrote, so the byte order comes from the table
        // and not from the helper.
        std::copy(c.bytes.begin(), c.bytes.end(), m.b.begin());
        HeaderBuffer h = from(m);
        EXPECT_EQ(get_int(h, kHdrFormat), c.format);
        EXPECT_EQ(get_int(h, kHdrNpixelb), c.npixelb);
        EXPECT_EQ(get_int(h, kHdrWordord), c.order);
        EXPECT_EQ(get_int(h, kHdrLongord), c.order);
        EXPECT_EQ(get_text(h, kHdrTitle), "Converted MIRL frame");
    }
}

TEST_F(MailboxTest, UnknownFirstWordLeavesHeaderAlone) {
    // 16 << 8 puts the 16 in the second byte, where it is a valid code in neither byte order.
    for (std::int32_t word : {0, 4, 32, 16 << 8, -16}) {
        Mailbox m(false, word);
        HeaderBuffer h;
        h.fill('#');
        // Starts at success, so the error status must come from the call.
        StatusCode st = 0;
        HDR_FROM_MAILBOX(m.b, h, st);
        EXPECT_EQ(st, ERR_STATUS(kHdrUnknownParven, kFacHdr)) << word;
        EXPECT_EQ(std::count(h.begin(), h.end(), '#'), static_cast<long>(h.size()));
    }
}

// ---- Fields read in either byte order -----------------------------------------------------

class MailboxOrder : public MailboxTest, public ::testing::WithParamInterface<bool> {};

// Run once for each byte order with the same numbers, so the expected header is the same for both.
// Offsets are bytes from the start of the mailbox.
TEST_P(MailboxOrder, FieldsReadInTheFileOrder) {
    Mailbox m(GetParam());
    m.i32(28, 1024);
    m.i32(36, 2);
    m.i32(40, 2);
    m.i32(44, 123456789);
    m.i32(48, 17);
    m.i32(52, 3);
    m.i32(56, 70000);
    // The position of the maximum is stored counted from the far edge: with 1024 pixels, x is 1023
    // - 1000 = 23 from offset 60 and y is 1023 - 23 = 1000 from offset 64.
    m.i32(60, 1000);
    m.i32(64, 23);
    m.i32(72, 444);
    m.i32(76, 5);
    // Times are in hundredths of a second: 6050 is 60.5 s. This one field fills both ELAPSDA and
    // CUMULAT.
    m.i32(92, 6050);
    // NUMBER comes from here because the file name at offset 512 is left empty; a name with a
    // numeric extension would take its place.
    m.i32(108, 42);
    m.text(768, std::string("lyso", 4));
    m.i16(840, 7);
    m.i16(842, 50);
    m.i16(844, 40);
    // The scan width is in sixtieths of a degree, 15 / 60 = 0.25. RANGE takes its magnitude and
    // drops the sign.
    m.i16(848, -15);  // a quarter degree
    m.i16(850, 600);
    // Angles are in hundredths of a degree, stored as omega, chi, phi with 2-theta apart at 948,
    // while ANGLES holds 2-theta, omega, phi, chi. Phi of -1000 is -10 degrees and comes out as
    // 350; 2-theta keeps its sign.
    m.i32(876, 9000);
    m.i32(880, 4500);
    m.i32(884, -1000);
    m.i32(948, -2050);
    m.i32(928, 12345);
    // Distance in units of 1/10000 cm, so 60000 is 6 cm.
    m.i32(936, 60000);
    HeaderBuffer h = from(m);

    EXPECT_EQ(get_int(h, kHdrNrows), 1024);
    EXPECT_EQ(get_int(h, kHdrNcols), 1024);
    EXPECT_EQ(get_reals(h, kHdrZoom, 3), (std::vector<float>{0.75f, 0.25f, 2.0f}));
    EXPECT_EQ(get_int(h, kHdrNcounts), 123456789);
    EXPECT_EQ(get_int(h, kHdrNoverfl), 17);
    EXPECT_EQ(get_int(h, kHdrNover64), 3);
    EXPECT_EQ(get_int(h, kHdrMaximum), 70000);
    EXPECT_EQ(get_reals(h, kHdrMaxxy, 2), (std::vector<float>{23.0f, 1000.0f}));
    EXPECT_EQ(get_int(h, kHdrNontime), 444);
    EXPECT_EQ(get_int(h, kHdrNlate), 5);
    EXPECT_FLOAT_EQ(get_real(h, kHdrElapsda), 60.5f);
    EXPECT_FLOAT_EQ(get_real(h, kHdrCumulat), 60.5f);
    EXPECT_FLOAT_EQ(get_real(h, kHdrElapsdr), 123.45f);
    EXPECT_EQ(get_int(h, kHdrNumber), 42);
    EXPECT_EQ(get_int(h, kHdrOscilla), 1);
    EXPECT_EQ(get_text(h, kHdrFilenam), "UNKNOWN");
    EXPECT_EQ(get_text(h, kHdrSample), "lyso");
    EXPECT_EQ(get_int(h, kHdrRun), 7);
    EXPECT_FLOAT_EQ(get_real(h, kHdrSourcek), 50.0f);
    EXPECT_FLOAT_EQ(get_real(h, kHdrSourcem), 40.0f);
    EXPECT_FLOAT_EQ(get_real(h, kHdrRange), 0.25f);
    EXPECT_EQ(get_int(h, kHdrNframes), 600);
    // 2-theta, omega, phi (reduced into 0-360), chi.
    std::vector<float> a = get_reals(h, kHdrAngles, 4);
    EXPECT_FLOAT_EQ(a[0], -20.5f);
    EXPECT_FLOAT_EQ(a[1], 90.0f);
    EXPECT_FLOAT_EQ(a[2], 350.0f);
    EXPECT_FLOAT_EQ(a[3], 45.0f);
    EXPECT_FLOAT_EQ(get_real(h, kHdrDistanc), 6.0f);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MailboxOrder, ::testing::Bool());

TEST_F(MailboxTest, SmallFrameSizeIsRaisedTo512) {
    for (std::int32_t size : {256, 0, -5}) {
        Mailbox m(true);
        m.i32(28, size);
        HeaderBuffer h = from(m);
        EXPECT_EQ(get_int(h, kHdrNrows), 512) << size;
        EXPECT_EQ(get_int(h, kHdrNcols), 512) << size;
    }
}

// Codes 1 to 4 select the centre of a quadrant, at 0.25 or 0.75 on each axis; 0 and codes outside
// that range give the middle of the frame. The magnification is passed on as the third number and
// does not move the centre, except that 1 means the whole frame whatever the code.
TEST_F(MailboxTest, QuadrantCodes) {
    struct Case {
        std::int32_t magnification, code;
        std::vector<float> zoom;
    };
    const Case cases[] = {
        {2, 0, {0.5f, 0.5f, 2.0f}},    {2, 1, {0.25f, 0.25f, 2.0f}},
        {2, 2, {0.75f, 0.25f, 2.0f}},  {4, 3, {0.25f, 0.75f, 4.0f}},
        {2, 4, {0.75f, 0.75f, 2.0f}},  {2, 5, {0.5f, 0.5f, 2.0f}},
        {2, -1, {0.5f, 0.5f, 2.0f}},   {1, 2, {0.5f, 0.5f, 1.0f}},  // no magnification: default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Mailbox m(false);
        m.i32(36, c.magnification);
        m.i32(40, c.code);
        EXPECT_EQ(get_reals(from(m), kHdrZoom, 3), c.zoom);
    }
}

// The field normally counts 1/10000 cm: 750000 is still 75 cm. A larger value such as 800000 is
// taken as 80 mm and divided by a further ten, giving 8 cm.
TEST_F(MailboxTest, DistanceInMillimetresIsScaled) {
    const std::pair<std::int32_t, float> cases[] = {
        {120000, 12.0f}, {750000, 75.0f}, {800000, 8.0f}, {60000, 6.0f}};
    for (auto [field, distance] : cases) {
        Mailbox m(true);
        m.i32(936, field);
        EXPECT_FLOAT_EQ(get_real(from(m), kHdrDistanc), distance) << field;
    }
}

// With omega and chi both at 0 after reduction the scan is about phi (axis 3), otherwise about
// omega (axis 2). START is the angle of that axis, and ENDING is ANGLES with the increment added
// to it: phi 10 with a width of -30 sixtieths ends at 9.5. An end below zero is not wrapped, as
// the last case shows with -1.
TEST_F(MailboxTest, ScanAxisFromTheAngles) {
    struct Case {
        std::int32_t omega, chi, phi, width;
        std::int32_t axis;
        float start, increment;
        std::vector<float> ending;  // 2-theta, omega, phi, chi
    };
    const Case cases[] = {
        // omega and chi at 0 (360 reduces to 0): phi scan with the signed width.
        {36000, 0, 1000, -30, 3, 10.0f, -0.5f, {0.0f, 0.0f, 9.5f, 0.0f}},
        {0, -36000, 1000, 30, 3, 10.0f, 0.5f, {0.0f, 0.0f, 10.5f, 0.0f}},
        // chi 90: omega scan downwards by the width's magnitude.
        {2000, 9000, 1000, 30, 2, 20.0f, -0.5f, {0.0f, 19.5f, 10.0f, 90.0f}},
        {2000, 9000, 1000, -30, 2, 20.0f, -0.5f, {0.0f, 19.5f, 10.0f, 90.0f}},
        // chi 0.01 is not below 0.01.
        {0, 1, 0, 60, 2, 0.0f, -1.0f, {0.0f, -1.0f, 0.0f, 0.01f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.omega << " " << c.chi);
        Mailbox m(false);
        m.i32(876, c.omega);
        m.i32(880, c.chi);
        m.i32(884, c.phi);
        m.i16(848, c.width);
        // A number that is none of the expected axes, so a result of 2 or 3 can only have come
        // from the angles.
        m.i16(852, 7);
        HeaderBuffer h = from(m);
        EXPECT_EQ(get_int(h, kHdrAxis), c.axis);
        EXPECT_FLOAT_EQ(get_real(h, kHdrStart), c.start);
        EXPECT_FLOAT_EQ(get_real(h, kHdrIncreme), c.increment);
        std::vector<float> e = get_reals(h, kHdrEnding, 4);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(e[i], c.ending[i], 1e-5f) << i;
    }
}

// NUMBER is taken from the extension when it consists of one to nine digits, so "lyso3.007" gives
// 7. A letter, a second dot, an empty extension or too many digits leave the number stored in the
// mailbox.
TEST_F(MailboxTest, FileNameAndFrameNumber) {
    struct Case {
        std::string name;
        std::string filenam;
        std::int32_t number;
    };
    const Case cases[] = {
        {"lyso3.007", "lyso3.007", 7},
        {"lyso3.0a7", "lyso3.0a7", 99},
        {"lyso3.", "lyso3.", 99},
        {"lyso3", "lyso3", 99},
        {"a.b.1", "a.b.1", 99},
        {"abcdefghij.12345", "abcdefghij.12345", 12345},  // 16 characters, no zero byte
        {"", "UNKNOWN", 99},
        {std::string("\xE1\xE2.1", 4), "ab.1", 1},  // 7-bit characters
        {"a.999999999", "a.999999999", 999999999},   // nine digits: the most read
        {"a.99999999999999", "a.99999999999999", 99},  // more digits than fit: not read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mailbox m(true);
        // The number to fall back on; a result of 99 means that the extension was not used.
        m.i32(108, 99);
        // The name field is 16 bytes long. Characters lose their top bit on reading: 0xE1 becomes
        // 0x61, 'a', and 0xE2 becomes 'b'.
        m.text(512, c.name);
        HeaderBuffer h = from(m);
        EXPECT_EQ(get_text(h, kHdrFilenam), c.filenam);
        EXPECT_EQ(get_int(h, kHdrNumber), c.number);
    }
}

// ---- CREATED --------------------------------------------------------------------------------

TEST_F(MailboxTest, CreatedReadFromDayNumberAndTime) {
    // The date word holds the year in its upper half and the day number, counted from 0, in its
    // lower half: 364 is 31 December of a 365-day year. The time word holds the hour in the top
    // byte, the minute in the next and the seconds at the low end.
    Mailbox m(true);
    m.i32(80, 3 * 65536 + 364);
    m.i32(84, 23 * 16777216 + 59 * 65536 + 58);
    EXPECT_EQ(get_text(from(m), kHdrCreated), "12/31/03   23:59:58");

    // Leap years by the two-digit year; a day number out of range gives today.
    m.i32(80, 4 * 65536 + 59);
    // January and February 2003 have 59 days, numbers 0 to 58, so 59 would be 1 March there; in
    // year 4 it is 29 February.
    EXPECT_EQ(get_text(from(m), kHdrCreated), "02/29/04   23:59:58");
    m.i32(80, 3 * 65536 + 365);
    // Only the eight characters of the date are compared. Both dates come from the fixture's fixed
    // clock, so the test does not depend on the day it is run.
    std::string today = get_text(from(m), kHdrCreated).substr(0, 8);
    FixedText<8> expected;
    TIME_DATE_STRING(0, 0, 0, expected.span());
    EXPECT_EQ(today, expected.str());
}

TEST_F(MailboxTest, CreatedWrittenIntoDateAndTimeFields) {
    MailboxBuffer m = to(header_for_writing());
    EXPECT_EQ(be32(m, 80), 3 * 65536 + 364);
    EXPECT_EQ(be32(m, 84), 23 * 16777216 + 59 * 65536 + 58);
}

TEST_F(MailboxTest, CreatedRoundTripsInBothDateOrders) {
    // The empty string stands for the variable being unset, the month-first default.
    for (std::string order : {"", "EUROPEAN"}) {
        SCOPED_TRACE(order);
        if (order.empty()) {
            env_.unset("TEKO$DATE");
        } else {
            env_.set("TEKO$DATE", order);
        }
        time_text_state_reset();
        HeaderBuffer h = header_for_writing();
        const std::string created = order.empty() ? "12/31/03   23:59:58" : "31/12/03   23:59:58";
        // Replaces the month-first text set by header_for_writing, which under EUROPEAN would name
        // a month 31 and be refused.
        put_text(h, kHdrCreated, created);
        MailboxBuffer m = to(h);
        // The mailbox itself does not depend on the date order: both texts give the same day
        // number.
        EXPECT_EQ(be32(m, 80), 3 * 65536 + 364);
        Mailbox back(true);
        back.b = m;
        EXPECT_EQ(get_text(from(back), kHdrCreated), created);
    }
}

// Six numbers are needed, in the current date order, with blanks, slashes and colons between them.
// Each must fit its field and the date must exist; one bad part refuses the whole conversion.
TEST_F(MailboxTest, CreatedSeparatorsAndBadTexts) {
    struct Case {
        std::string created;
        bool ok;
    };
    const Case cases[] = {
        {"12/31/03 23:59:58", true},
        {"12 31 03 / 23 : 59 : 58", true},
        {"  1/1/2004 0:0:0", true},
        {"12/31/03 23:59", false},          // a number missing
        {"12/31/03 23:59:58 x", false},     // the sixth runs to the end
        {"12/31/03 23:59:5x", false},
        {"12-31-03 23:59:58", false},
        {"13/01/03 23:59:58", false},       // month outside 1-12
        {"02/30/03 23:59:58", false},       // no such day
        {"00/01/03 23:59:58", false},
        {"12/31/03 256:59:58", false},      // does not fit its byte
        {"12/31/99999 23:59:58", false},    // year does not fit 16 bits
        {"12/31/03 23:59:9999999999", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        HeaderBuffer h = header_for_writing();
        put_text(h, kHdrCreated, c.created);
        MailboxBuffer m;
        m.fill(0xAA);
        StatusCode st = -1;
        HDR_TO_MAILBOX(h, m, st);
        if (c.ok) {
            EXPECT_EQ(st, 0);
        } else {
            EXPECT_EQ(st, ERR_STATUS(kHdrBadCreated, kFacHdr));
            // One byte is enough to tell: a written mailbox begins with the big-endian word 16,
            // whose first byte is 0.
            EXPECT_EQ(m[0], 0xAA);  // untouched
        }
    }
}

// ---- Writing ----------------------------------------------------------------------------------

TEST_F(MailboxTest, ThirtyTwoBitFrameCannotBeWritten) {
    HeaderBuffer h = header_for_writing();
    put(h, kHdrNpixelb, 4);
    MailboxBuffer m;
    m.fill(0xAA);
    StatusCode st = 0;
    HDR_TO_MAILBOX(h, m, st);
    EXPECT_EQ(st, ERR_STATUS(kHdrParvenWord32, kFacHdr));
    EXPECT_EQ(std::count(m.begin(), m.end(), 0xAA), static_cast<long>(m.size()));
}

TEST_F(MailboxTest, UnreadableItemEndsConversionUntouched) {
    // One item early in the header and one late. The second shows that a failure after many items
    // have been read still leaves nothing in the mailbox.
    for (int line : {40 /* NROWS */, 63 /* WAVELEN */}) {
        HeaderBuffer h = header_for_writing();
        test::set_hdr_line(h, line, "XXXXXXX:  1");
        MailboxBuffer m;
        m.fill(0xAA);
        StatusCode st = 0;
        HDR_TO_MAILBOX(h, m, st);
        EXPECT_EQ(st, ERR_STATUS(kHdrLabelMismatch, kFacHdr)) << line;
        EXPECT_EQ(m[0], 0xAA);
    }
}

// The run becomes one character placed after the sample name: 0 to 9 as a digit, then letters from
// A for 10, so 11 gives 'B'. Runs beyond the letters stay at 'Z' and negative ones at '0'. A
// sample name of eight or more characters fills the base name and leaves no room for the run.
TEST_F(MailboxTest, RunCharacterOfBaseName) {
    struct Case {
        std::string sample;
        std::int32_t run;
        std::string base;  // 8 bytes
    };
    const Case cases[] = {
        {"abcd", 11, std::string("abcdB\0\0\0", 8)},
        {"abcd", 3, std::string("abcd3\0\0\0", 8)},
        {"abcd", 40, std::string("abcdZ\0\0\0", 8)},
        {"abcd", -2, std::string("abcd0\0\0\0", 8)},
        {"abcdefg", 1, std::string("abcdefg1", 8)},
        {"abcdefghij", 1, "abcdefgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        HeaderBuffer h = header_for_writing();
        put_text(h, kHdrSample, c.sample);
        put(h, kHdrRun, c.run);
        MailboxBuffer m = to(h);
        // The length is given explicitly so that the zero bytes after the name are compared too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()) + 768, 8), c.base);
    }
}

TEST_F(MailboxTest, WrittenFieldsAreBigEndian) {
    HeaderBuffer h = header_for_writing();
    put(h, kHdrNrows, 1024);
    // The magnification is rounded, 2.6 to 3, and x below 0.5 with y above it gives quadrant code
    // 4.
    putr(h, kHdrZoom, {0.3f, 0.7f, 2.6f});
    // Four different bytes, so the checks of m[44] and m[47] show the byte order directly.
    put(h, kHdrNcounts, 0x01020304);
    // Rounded to whole pixels first, to 10 and 21, and then counted from the far edge, the reverse
    // of what reading does.
    putr(h, kHdrMaxxy, {10.4f, 20.6f});
    putr(h, kHdrElapsda, {12.345f});
    putr(h, kHdrElapsdr, {100.0f});
    putr(h, kHdrRange, {-0.25f});
    put(h, kHdrNframes, 70000);
    // Written in rounded hundredths of a degree: 54.736 becomes 5474. Only 2-theta is brought into
    // the range around zero; omega of -10 and phi of 359.5 go out as they are.
    putr(h, kHdrAngles, {200.0f, -10.0f, 359.5f, 54.736f});
    putr(h, kHdrDistanc, {0.5f});
    put_text(h, kHdrFilenam, "/data/frames/sample1.001");
    MailboxBuffer m = to(h);

    EXPECT_EQ(be32(m, 0), 16);
    EXPECT_EQ(be32(m, 4), 0);
    EXPECT_EQ(be32(m, 12), 4096);
    EXPECT_EQ(be32(m, 24), 561152);
    EXPECT_EQ(be32(m, 28), 1024);
    EXPECT_EQ(be32(m, 32), 1);
    EXPECT_EQ(be32(m, 36), 3);
    EXPECT_EQ(be32(m, 40), 4);
    EXPECT_EQ(m[44], 1);
    EXPECT_EQ(m[47], 4);
    EXPECT_EQ(be32(m, 60), 1023 - 10);
    EXPECT_EQ(be32(m, 64), 1023 - 21);
    EXPECT_EQ(be32(m, 68), 100);
    EXPECT_EQ(be32(m, 92), 1235);
    EXPECT_EQ(be32(m, 108), 0);
    // The 24-character name is cut to 15 characters, which leaves the last byte of the field for a
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()) + 512, 16),
              std::string("/data/frames/sa\0", 16));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()) + 528, 42),
              "Mailbox from converted Halvex frame header");
    EXPECT_EQ(m[528 + 42], ' ');
    EXPECT_EQ(m[767], ' ');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()) + 776, 3), "V2 ");
    EXPECT_EQ(m[838], ' ');
    EXPECT_EQ(m[839], 0);
    // Sixtieths of a degree, -0.25 * 60, with the sign kept.
    EXPECT_EQ(be16(m, 848), -15);
    // be16 returns -1 for this field, so the mask is needed to see the unsigned 65535 that 70000
    // is limited to.
    EXPECT_EQ(be16(m, 850) & 0xFFFF, 65535);  // too large for its field
    EXPECT_EQ(be16(m, 852), 2);
    EXPECT_EQ(be16(m, 854), 1);
    EXPECT_EQ(be16(m, 856), 1);
    EXPECT_EQ(be32(m, 872), 6);
    EXPECT_EQ(be32(m, 876), -1000);
    EXPECT_EQ(be32(m, 880), 5474);
    EXPECT_EQ(be32(m, 884), 35950);
    EXPECT_EQ(be32(m, 928), 10000);
    EXPECT_EQ(be32(m, 932), 10000);
    EXPECT_EQ(be32(m, 936), 10000);   // distance at least 1 cm
    EXPECT_EQ(be32(m, 948), -16000);  // 200 degrees is -160
    EXPECT_EQ(be32(m, 1020), 75230);
    EXPECT_EQ(be32(m, 1016), 89);
    EXPECT_EQ(m[900], 0);  // bytes not listed are 0
    EXPECT_EQ(m[1000], 0);
}

// The point 0.5 counts as the upper half on both axes, so the middle of the frame is code 1 and a
// y of 0.499 already changes it to 2.
TEST_F(MailboxTest, QuadrantCodeWritten) {
    struct Case {
        float x, y;
        std::int32_t code;
    };
    const Case cases[] = {{0.5f, 0.5f, 1}, {0.5f, 0.499f, 2}, {0.499f, 0.499f, 3},
                          {0.25f, 0.75f, 4}};
    for (const auto& c : cases) {
        HeaderBuffer h = header_for_writing();
        putr(h, kHdrZoom, {c.x, c.y, 1.0f});
        EXPECT_EQ(be32(to(h), 40), c.code) << c.x << " " << c.y;
    }
}

TEST_F(MailboxTest, OldVersionLeavesMaximumPositionZero) {
    HeaderBuffer h = header_for_writing();
    // With the default version these two fields hold the mirrored position, as in the big-endian
    // test above.
    put(h, kHdrVersion, 1);
    MailboxBuffer m = to(h);
    EXPECT_EQ(be32(m, 60), 0);
    EXPECT_EQ(be32(m, 64), 0);
}

TEST_F(MailboxTest, WrittenMailboxReadsBack) {
    HeaderBuffer h = header_for_writing();
    put(h, kHdrNrows, 1024);
    put(h, kHdrNcounts, 987654);
    put(h, kHdrMaximum, 4000);
    putr(h, kHdrMaxxy, {100.0f, 200.0f});
    put_text(h, kHdrSample, "quartz");
    put(h, kHdrRun, 12);
    putr(h, kHdrAngles, {30.0f, 15.0f, 0.0f, 90.0f});
    putr(h, kHdrDistanc, {9.5f});
    putr(h, kHdrElapsdr, {61.0f});
    put_text(h, kHdrFilenam, "quartzC.012");
    Mailbox back(true);
    // Replaces the whole buffer, including the first word the constructor wrote, so the reader
    // finds the byte order from the written bytes alone.
    back.b = to(h);
    HeaderBuffer r = from(back);
    EXPECT_EQ(get_int(r, kHdrFormat), 268435456);
    EXPECT_EQ(get_int(r, kHdrNpixelb), 2);
    EXPECT_EQ(get_int(r, kHdrNrows), 1024);
    EXPECT_EQ(get_int(r, kHdrNcounts), 987654);
    EXPECT_EQ(get_int(r, kHdrMaximum), 4000);
    EXPECT_EQ(get_reals(r, kHdrMaxxy, 2), (std::vector<float>{100.0f, 200.0f}));
    // The sample name does not come back unchanged: the base name carries the run character, and
    // run 12 is 'C'.
    EXPECT_EQ(get_text(r, kHdrSample), "quartzC");
    EXPECT_EQ(get_int(r, kHdrRun), 12);
    EXPECT_EQ(get_reals(r, kHdrAngles, 4), (std::vector<float>{30.0f, 15.0f, 0.0f, 90.0f}));
    EXPECT_FLOAT_EQ(get_real(r, kHdrDistanc), 9.5f);
    EXPECT_FLOAT_EQ(get_real(r, kHdrElapsdr), 61.0f);
    EXPECT_EQ(get_text(r, kHdrFilenam), "quartzC.012");
    // Read from the extension ".012" of the file name.
    EXPECT_EQ(get_int(r, kHdrNumber), 12);
    EXPECT_EQ(get_text(r, kHdrCreated), "12/31/03   23:59:58");
}

// ---- Calendar -----------------------------------------------------------------------------------

TEST(MailboxCalendar, DayNumbers) {
    // Day numbers count from 0 on 1 January. A year is a leap year when it divides by four, with
    // no exception for centuries, so 1900 has a 29 February here. A number outside the year gives
    // month 0 and day 0.
    struct Case {
        int day_number, year, month, day;
    };
    const Case cases[] = {
        {0, 3, 1, 1},      {30, 3, 1, 31},   {31, 3, 2, 1},     {58, 3, 2, 28},
        {59, 3, 3, 1},     {59, 4, 2, 29},   {60, 4, 3, 1},     {364, 3, 12, 31},
        {364, 4, 12, 30},  {365, 4, 12, 31}, {59, 2000, 2, 29}, {59, 1900, 2, 29},
        {59, 2003, 3, 1},  {365, 3, 0, 0},   {-1, 4, 0, 0},     {366, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.day_number << " " << c.year);
        int month = -9, day = -9;
        HDR_DOY_TO_DATE(c.day_number, c.year, month, day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        // The way back is checked for valid dates; month 0 marks a day number that has no date.
        if (c.month != 0) {
            int back = -9;
            HDR_DATE_TO_DOY(c.month, c.day, c.year, back);
            EXPECT_EQ(back, c.day_number);
        }
    }
    int n = 0;
    // A month outside 1 to 12 gives -1, which cannot be mistaken for a day number because those
    // start at 0.
    HDR_DATE_TO_DOY(13, 1, 3, n);
    EXPECT_EQ(n, -1);
    HDR_DATE_TO_DOY(0, 1, 3, n);
    EXPECT_EQ(n, -1);
}

}  // namespace
}  // namespace drav
