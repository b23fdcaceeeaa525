// Frame header library: item layouts, round trips, statuses, sub-labels,
// status texts and the block transfers.
#include "frames/hdr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frames/hdr_catalogue.h"
#include "frames/hdr_test_util.h"
#include "os/oserror.h"
#include "support/err.h"
#include "support/test_files.h"

namespace drav {
namespace {

using test::hdr_line;
using test::pad80;
using test::set_hdr_line;

// Gives each test its own default header in h, which the tests then edit in place. The base SetUp
// runs first, because init_header draws on the sources that the base class holds, such as the
// clock and the environment. GoogleTest builds a new fixture object per test, so edits do not
// carry over.
class HdrLib : public test::FixedHdrSources {
protected:
    void SetUp() override {
        test::FixedHdrSources::SetUp();
        h = init_header();
    }
    HeaderBuffer h;
};

// ---- Reals ------------------------------------------------------------------------

// The 14-character field a real is written as, and what it reads back as.
TEST_F(HdrLib, RealFieldsAcrossTheFormatBoundaries) {
    struct Row {
        float value;
        std::string field;
    };
    // A real has 14 columns. Fixed form with seven decimals is used while it fits: -99999.5 takes
    // exactly 14, but -100000 would take 15 and changes to the exponent form. That form has six
    // mantissa digits, so 9999995 rounds from 0.9999995 to 1.000000 and is written as
    // 0.100000E+08.
    const std::vector<Row> rows = {
        {0.0f, "     0.0000000"},
        {0.01f, "  0.100000E-01"},       // exactly 0.01: exponent form
        {0.0100001f, "     0.0100001"},  // just above: fixed
        {-0.01f, " -0.100000E-01"},
        {0.005f, "  0.500000E-02"},
        {1.54184f, "     1.5418400"},
        {999999.0f, "999999.0000000"},  // just below a million: fixed
        {1.0e6f, "  0.100000E+07"},     // a million: exponent form
        {1.5e6f, "  0.150000E+07"},
        {-99999.5f, "-99999.5000000"},   // widest negative that fits
        {-100000.0f, " -0.100000E+06"},  // would need 15 characters
        {-999999.0f, " -0.999999E+06"},
        {-1.0e6f, " -0.100000E+07"},
        {9999995.0f, "  0.100000E+08"},  // mantissa rounds up into the next decade
        {1.0e-30f, "  0.100000E-29"},
        {3.4e38f, "  0.340000E+39"},
        {std::numeric_limits<float>::max(), "  0.340282E+39"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        StatusCode status = -99;
        // The put takes a span, so a single value is passed as a span of length one over the row's
        // own field.
        HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(&r.value, 1), status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(hdr_line(h, 55), pad80("DISTANC:" + r.field));
        // Starts at a value that is not in the table, so a read that stores nothing cannot pass
        // for a round trip.
        float back = -1.0f;
        HDR_GET_NUM(h, kHdrDistanc, std::span<float>(&back, 1), status);
        ASSERT_EQ(status, 0);
        // Fixed form keeps 7 decimals, exponent form 6 significant digits.
        EXPECT_NEAR(back, r.value, std::max(5e-8f, std::fabs(r.value) * 5e-6f));
    }
}

TEST_F(HdrLib, ManyRealsFillFiveALineEachStartingWithTheLabel) {
    // The values mix both forms on one line: 1.0e7 and 0.001 need the exponent form, yet take the
    // same 14 columns as their neighbours.
    const std::array<float, 6> detpar = {1.5f, -2.25f, 3.0f, 1.0e7f, 0.001f, 6.0f};
    StatusCode status = -99;
    HDR_PUT_NUM(h, kHdrDetpar, detpar, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hdr_line(h, 67), pad80("DETPAR :     1.5000000    -2.2500000     3.0000000  "
                                     "0.100000E+08  0.100000E-02"));
    EXPECT_EQ(hdr_line(h, 68), pad80("DETPAR :     6.0000000"));
    std::array<float, 6> back{};
    HDR_GET_NUM(h, kHdrDetpar, std::span<float>(back), status);
    ASSERT_EQ(status, 0);
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], detpar[i], std::fabs(detpar[i]) * 1e-6f) << i;
}

// ---- Integers -----------------------------------------------------------------

TEST_F(HdrLib, SingleIntegerRoundTrip) {
    struct Row {
        std::int32_t value;
        std::string line;
    };
    // A single integer is right-aligned in 10 columns. -999999999 fills them exactly, while
    // -1000000000 has 11 characters and makes the field one column longer instead of being cut.
    const std::vector<Row> rows = {
        {0, "NROWS  :         0"},
        {512, "NROWS  :       512"},
        {-1, "NROWS  :        -1"},
        {2147483647, "NROWS  :2147483647"},
        {-999999999, "NROWS  :-999999999"},
        {-1000000000, "NROWS  :-1000000000"},  // one column more
        {std::numeric_limits<std::int32_t>::min(), "NROWS  :-2147483648"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        StatusCode status = -99;
        HDR_PUT_NUM(h, kHdrNrows, std::span<const std::int32_t>(&r.value, 1), status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(hdr_line(h, 40), pad80(r.line));
        std::int32_t back = 7;
        HDR_GET_NUM(h, kHdrNrows, std::span<std::int32_t>(&back, 1), status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(back, r.value);
    }
}

// Array integers take 12 columns, unlike the 10 of a single integer. Six of them use the 72
// columns after the label, so eight values split into six and two.
TEST_F(HdrLib, IntegerArraysFillSixALine) {
    // The smallest 32-bit integer has 11 characters, the longest there is, and still leaves one
    // blank in a 12-column field to part it from its neighbour.
    const std::array<std::int32_t, 8> octmask = {
        std::numeric_limits<std::int32_t>::min(), -1, 0, 2147483647, 511, 962, 511, -451};
    StatusCode status = -99;
    HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(octmask), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hdr_line(h, 74), pad80("OCTMASK: -2147483648          -1           0  2147483647"
                                     "         511         962"));
    EXPECT_EQ(hdr_line(h, 75), pad80("OCTMASK:         511        -451"));
    std::array<std::int32_t, 8> back{};
    HDR_GET_NUM(h, kHdrOctmask, std::span<std::int32_t>(back), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, octmask);
}

// What an integer field reads as: the value, or the status with the caller's
// value left alone.
TEST_F(HdrLib, IntegerFieldReading) {
    // The field text is what follows the label, and value is what the caller's variable holds
    // afterwards, which is 99 when the read fails.
    struct Row {
        std::string field;
        StatusCode status;
        std::int32_t value;
    };
    // A blank field counts as 0 without an error, and blanks around the digits are ignored. A plus
    // sign is refused although a minus is accepted, and a blank between digits has its own status.
    // In the last row the 1 stands in column 40, the last one read: 8 for the label, 31 blanks,
    // then the digit.
    const std::vector<Row> rows = {
        {"", 0, 0},
        {"   007  ", 0, 7},
        {"-1", 0, -1},
        {"-0", 0, 0},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", kHdrIntegerOverflow, 99},
        {"-2147483649", kHdrIntegerOverflow, 99},
        {"99999999999999999999999", kHdrIntegerOverflow, 99},
        {"12 34", 2003, 99},
        {"+5", 2001, 99},
        {"--5", 2002, 99},
        {"5-", 2002, 99},
        {"-", 2001, 99},
        {"1.0", 2002, 99},
        {"x12", 2001, 99},
        // Only columns 9-40 count: a mark at column 41 is not read.
        {std::string(31, ' ') + "1X", 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE('"' + r.field + '"');
        // Writes the line directly, because HDR_PUT_NUM could not produce such malformed fields.
        set_hdr_line(h, 40, "NROWS  :" + r.field);
        // Set again for each row, so that 99 after a failed read proves the variable was not
        // written.
        std::int32_t value = 99;
        StatusCode status = -99;
        HDR_GET_NUM(h, kHdrNrows, std::span<std::int32_t>(&value, 1), status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(value, r.value);
    }
}

TEST_F(HdrLib, WiderReadingsOfSingleIntegersGiveZerosForBlankFields) {
    // The line holds a single 1. The other four fields are blank and must come back as 0, so the
    // array starts at 9 to show that zeros were really stored.
    std::array<std::int32_t, 5> nexp{9, 9, 9, 9, 9};
    StatusCode status = -99;
    HDR_GET_NUM(h, kHdrNexp5, std::span<std::int32_t>(nexp), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(nexp, (std::array<std::int32_t, 5>{1, 0, 0, 0, 0}));

    // Ten digits fill the whole field of a single integer. They still lie within the first
    // 12-column field of an integer array, so the two-value key reads the number complete and
    // finds its second field blank.
    const std::int32_t count = 1234567890;
    HDR_PUT_NUM(h, kHdrNcounts, std::span<const std::int32_t>(&count, 1), status);
    std::array<std::int32_t, 2> two{9, 9};
    HDR_GET_NUM(h, kHdrNcounts2, std::span<std::int32_t>(two), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(two, (std::array<std::int32_t, 2>{1234567890, 0}));
}

// ---- Texts --------------------------------------------------------------------

TEST_F(HdrLib, TextItemsKeepSeventyCharacters) {
    // The text is five characters longer than the 70 an item keeps. Label and text then end at
    // column 78, and columns 79 and 80 stay blank.
    const std::string text75 = std::string(70, 'a') + "BCDEF";
    StatusCode status = -99;
    HDR_PUT_TEXT(h, kHdrSample, text75, 0, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hdr_line(h, 7), "SAMPLE :" + std::string(70, 'a') + "  ");
    FixedText<80> back("x");
    HDR_GET_TEXT(h, kHdrSample, back.span(), 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back.str(), std::string(70, 'a'));

    // A short field receives the start of the text.
    FixedText<4> shortf;
    // The result is cut to the size of the caller's field, here four characters.
    HDR_GET_TEXT(h, kHdrSample, shortf.span(), 0, status);
    EXPECT_EQ(shortf.view(), "aaaa");
}

// Header lines are ASCII: every text item takes a text beyond ASCII in its
// ASCII form and gives the text back as it was.
TEST_F(HdrLib, TextsBeyondAsciiAreWrittenInTheirAsciiFormInEveryTextItem) {
    const struct {
        const char* name;
        std::string text;
        std::string form;
    } texts[] = {
        {"file name", "S\xC3\xA4v\xC3\xA9\xE2\x82\xAC.mfrm", "S\\u00E4v\\u00E9\\u20AC.mfrm"},
        {"user", "Anna \xC3\x96" "berg", "Anna \\u00D6berg"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1_001.mfrm",
         "\\u041F\\u0440\\u043E\\u0431\\u0430_1_001.mfrm"},
        {"a byte of no character", "t\xEAte", "t\\xEAte"},
    };
    // Counted so that the loop cannot pass by skipping the whole catalogue, for instance if the
    // type test below were wrong.
    int items = 0;
    for (const HdrCatalogueItem& item : kHdrCatalogue) {
        int first = 0, count = 0, type = 0;
        FixedText<8> label;
        HDR_DECODE_KEY(*item.key, first, count, type, label.span());
        // Type codes 101 to 200 are texts; numeric items have no text form to check.
        if (type < 101 || type > 200) continue;
        ++items;
        for (const auto& t : texts) {
            SCOPED_TRACE(label.str() + " " + t.name);
            StatusCode status = -99;
            // Index count - 1 addresses the last line of the item. It is 0 for a one-line item and
            // 7 for TITLE, whose line is then 11 + 8 - 1 = 18.
            HDR_PUT_TEXT(h, *item.key, t.text, count - 1, status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(hdr_line(h, first + count - 1), pad80(label.str() + t.form));
            // Scans the item lines as a whole, so a byte above 0x7F would be found on a line other
            // than the one just written too.
            EXPECT_TRUE(std::all_of(h.begin(), h.begin() + kHdrItemLines * kHdrLineLength,
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
            FixedText<80> back;
            HDR_GET_TEXT(h, *item.key, back.span(), count - 1, status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(back.str(), t.text);
        }
    }
    EXPECT_GT(items, 20);

    // A form longer than the item keeps whole escapes: what reads back is
    // the start of the text, whole letters.
    const std::string long_text = std::string(66, 'a') + "\xC3\xA9\xC3\xA9";
    StatusCode status = -99;
    HDR_PUT_TEXT(h, kHdrSample, long_text, 0, status);
    EXPECT_EQ(hdr_line(h, 7), pad80("SAMPLE :" + std::string(66, 'a')));
    // Here the first escape ends exactly at 64 + 6 = 70 and is kept, while the second is dropped.
    // A cut in the middle would leave a fragment that cannot be turned back into its letter.
    HDR_PUT_TEXT(h, kHdrSample, std::string(64, 'a') + "\xC3\xA9\xC3\xA9", 0, status);
    EXPECT_EQ(hdr_line(h, 7), pad80("SAMPLE :" + std::string(64, 'a') + "\\u00E9"));
    FixedText<80> back;
    HDR_GET_TEXT(h, kHdrSample, back.span(), 0, status);
    EXPECT_EQ(back.str(), std::string(64, 'a') + "\xC3\xA9");
}

TEST_F(HdrLib, TitleLinesAreAddressedByIndex) {
    StatusCode status = -99;
    HDR_PUT_TEXT(h, kHdrTitle, "last line", 7, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hdr_line(h, 18), pad80("TITLE  :last line"));
    FixedText<80> t;
    HDR_GET_TEXT(h, kHdrTitle, t.span(), 0, status);
    EXPECT_EQ(t.str(), "New Frame");
    HDR_GET_TEXT(h, kHdrTitle, t.span(), 7, status);
    EXPECT_EQ(t.str(), "last line");
}

// ---- Failures -----------------------------------------------------------------

// Each failing call, its status, and that the header is left as it was.
TEST_F(HdrLib, FailingCallsGiveTheirStatusAndChangeNothing) {
    // A full copy to compare with after each failing call.
    const HeaderBuffer before = h;
    // These three are the targets of the failing gets. Their starting values must survive, which
    // shows that a refused call writes nothing to the caller.
    FixedText<80> text("keep");
    std::array<float, 9> reals;
    reals.fill(-7.0f);
    std::array<std::int32_t, 9> ints;
    ints.fill(-7);
    const std::array<float, 1> one_real{1.0f};
    const std::array<std::int32_t, 1> one_int{1};
    // The call is stored as a function that takes the status by reference, so gets and puts with
    // different argument types can share one table. The code is the bare HDR code without the
    // facility.
    struct Row {
        const char* what;
        std::function<void(StatusCode&)> call;
        int code;
    };
    // Gets give 4 for a wrong type, 5 for a line out of range and 6 for a wrong label. Puts give 8
    // for a wrong type and 9 for a line out of range. Code 7 serves both directions when the span
    // is shorter than the item: CELL needs six values, and gets five in one row and one in
    // another.
    const std::vector<Row> rows = {
        {"real get with a text key",
         [&](StatusCode& s) { HDR_GET_NUM(h, kHdrType, std::span<float>(reals), s); }, 4},
        {"text get with a real key",
         [&](StatusCode& s) { HDR_GET_TEXT(h, kHdrDistanc, text.span(), 0, s); }, 4},
        {"integer get with a real key",
         [&](StatusCode& s) { HDR_GET_NUM(h, kHdrDistanc, std::span<std::int32_t>(ints), s); }, 4},
        {"real get with an integer key",
         [&](StatusCode& s) { HDR_GET_NUM(h, kHdrNrows, std::span<float>(reals), s); }, 4},
        {"get with type 251",
         [&](StatusCode& s) {
             // By the rule for array types, 251 would ask for 51 integers. The array has nine, so
             // status 4 instead of 7 shows that the type is refused before the size is looked at.
             HDR_GET_NUM(h, HeaderItemKey(40, 1, 251, "NROWS  :"), std::span<std::int32_t>(ints),
                         s);
         },
         4},
        {"title line 8", [&](StatusCode& s) { HDR_GET_TEXT(h, kHdrTitle, text.span(), 8, s); }, 5},
        {"title line -1", [&](StatusCode& s) { HDR_GET_TEXT(h, kHdrTitle, text.span(), -1, s); },
         5},
        {"key beyond the item lines",
         [&](StatusCode& s) {
             HDR_GET_TEXT(h, HeaderItemKey(93, 3, 170, "TITLE  :"), text.span(), 0, s);
         },
         5},
        {"wrong label",
         [&](StatusCode& s) {
             HDR_GET_NUM(h, HeaderItemKey(55, 1, 1, "CENTER :"), std::span<float>(reals), s);
         },
         6},
        {"array too small",
         [&](StatusCode& s) { HDR_GET_NUM(h, kHdrCell, std::span<float>(reals).first(5), s); }, 7},
        {"text put with an integer key",
         [&](StatusCode& s) { HDR_PUT_TEXT(h, kHdrNrows, "text", 0, s); }, 8},
        {"real put with an integer key",
         [&](StatusCode& s) { HDR_PUT_NUM(h, kHdrNrows, std::span<const float>(one_real), s); }, 8},
        {"integer put with a real key",
         [&](StatusCode& s) {
             HDR_PUT_NUM(h, kHdrDistanc, std::span<const std::int32_t>(one_int), s);
         },
         8},
        {"number put with a text key",
         [&](StatusCode& s) { HDR_PUT_NUM(h, kHdrType, std::span<const float>(one_real), s); }, 8},
        {"title line 8 put", [&](StatusCode& s) { HDR_PUT_TEXT(h, kHdrTitle, "x", 8, s); }, 9},
        {"put into the filler",
         [&](StatusCode& s) { HDR_PUT_TEXT(h, HeaderItemKey(93, 1, 170, "TITLE  :"), "x", 0, s); },
         9},
        {"too few values to put",
         [&](StatusCode& s) { HDR_PUT_NUM(h, kHdrCell, std::span<const float>(one_real), s); }, 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StatusCode status = -99;
        r.call(status);
        // The expected status joins the HDR code with its facility number. The header is compared
        // after each row because the rows share one h, and a change would carry over into the next
        // row.
        EXPECT_EQ(status, ERR_STATUS(r.code, kFacHdr));
        EXPECT_TRUE(h == before);
        EXPECT_EQ(text.str(), "keep");
        EXPECT_EQ(reals[0], -7.0f);
        EXPECT_EQ(ints[0], -7);
    }
}

TEST_F(HdrLib, ReadsStopAtTheLastItemLine) {
    // A key whose values would run on into the filler lines.
    const std::array<float, 5> five{1, 2, 3, 4, 5};
    StatusCode status = -99;
    HDR_PUT_NUM(h, HeaderItemKey(92, 1, 5, "ENDING2:"), std::span<const float>(five), status);
    ASSERT_EQ(status, 0);
    std::array<float, 7> v;
    v.fill(-7.0f);
    HDR_GET_NUM(h, HeaderItemKey(92, 2, 7, "ENDING2:"), std::span<float>(v), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrPastMaxLineGet, kFacHdr));
    EXPECT_EQ(v[4], 5.0f);
    EXPECT_EQ(v[5], -7.0f);
    // A put of the same key writes its first line and stops before the filler.
    const std::string filler = hdr_line(h, 93);
    const std::array<float, 7> seven{1, 2, 3, 4, 5, 6, 7};
    // The put needs the same second line and stops there as well, with the status for puts instead
    // of the one for gets.
    HDR_PUT_NUM(h, HeaderItemKey(92, 2, 7, "ENDING2:"), std::span<const float>(seven), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrPastMaxLinePut, kFacHdr));
    EXPECT_EQ(hdr_line(h, 93), filler);
}

TEST_F(HdrLib, BadRealFieldsGiveConversionStatuses) {
    struct Row {
        std::string second_field;
        StatusCode status;
    };
    // Each entry is exactly 14 columns wide, so it covers the second field of CENTER. A blank real
    // is an error, unlike a blank integer, which reads as 0.
    const std::vector<Row> rows = {
        {"              ", 599},
        {"         1.2.3", 2064},
        {"           abc", 2064},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second_field);
        set_hdr_line(h, 54, "CENTER :   256.0000000" + r.second_field);
        std::array<float, 2> c{-7.0f, -7.0f};
        StatusCode status = -99;
        HDR_GET_NUM(h, kHdrCenter, std::span<float>(c), status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(c[0], 256.0f);  // read before the failure
        EXPECT_EQ(c[1], -7.0f);
    }
}

TEST_F(HdrLib, ContinuationLineWithAnotherLabelStopsTheRead) {
    set_hdr_line(h, 49, "CELX   :    90.0000000");
    std::array<float, 7> cell;
    cell.fill(-7.0f);
    StatusCode status = -99;
    HDR_GET_NUM(h, kHdrCell, std::span<float>(cell), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrLabelMismatch, kFacHdr));
    EXPECT_EQ(cell[4], 90.0f);
    EXPECT_EQ(cell[5], -7.0f);
    EXPECT_EQ(cell[6], -7.0f);
}

TEST_F(HdrLib, ValuesBeyondTheItemsLinesStopThePut) {
    // Six reals on a one-line item: the first line is written, status 9, and
    // the next item is not touched.
    const std::string next = hdr_line(h, 88);
    const std::array<float, 6> v = {1, 2, 3, 4, 5, 6};
    StatusCode status = -99;
    // The key allows one line, but six reals need two. The put does not check this beforehand, so
    // a status of 9 can come with a line that has already been changed.
    HDR_PUT_NUM(h, HeaderItemKey(87, 1, 6, "AUTORNG:"), std::span<const float>(v), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrPastMaxLinePut, kFacHdr));
    EXPECT_EQ(hdr_line(h, 87), pad80("AUTORNG:     1.0000000     2.0000000     3.0000000     "
                                     "4.0000000     5.0000000"));
    EXPECT_EQ(hdr_line(h, 88), next);
}

TEST_F(HdrLib, LabelMismatchIsReportedOnTheConsoleAtDebugLevelTwo) {
    // The debug level is global to the program, so it is saved here and set back before the check,
    // or later tests would run at level 2.
    const int saved = DBG_LEVEL();
    DBG_SET_LEVEL(2);
    set_hdr_line(h, 40, "NROWZ  :       512");
    std::int32_t v = 0;
    StatusCode status = -99;
    std::string out;
    {
        // The capture lives in its own block, so it ends before the level is restored. The text
        // has to be copied out while the object still exists.
        drav::testing::ConsoleCapture console;
        HDR_GET_NUM(h, kHdrNrows, std::span<std::int32_t>(&v, 1), status);
        out = console.text();
    }
    DBG_SET_LEVEL(saved);
    EXPECT_NE(out.find("Bad HDR item exp,read: NROWS  : NROWZ  :"), std::string::npos) << out;
}

// ---- Sub-labels -----------------------------------------------------------------

TEST_F(HdrLib, SubLabelledValuesFollowTheDetectorName) {
    StatusCode status = -99;
    // Putting the name rewrites the whole line. It must come before the sub-labelled puts, or it
    // would wipe them out.
    HDR_PUT_TEXT(h, kHdrDettype, "ZOLT", 0, status);
    const float cm = 1.5f;
    const float pix = 40.0f;
    // A sub-labelled put adds to the line instead of replacing it: a blank, the sub-label, then
    // the number without its leading blanks.
    HDR_PUT_NUM(h, kHdrDettypeCmtogrid, std::span<const float>(&cm, 1), status);
    ASSERT_EQ(status, 0);
    HDR_PUT_NUM(h, kHdrDettypePixpercm, std::span<const float>(&pix, 1), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hdr_line(h, 78), pad80("DETTYPE:ZOLT CMTOGRID:1.5000000 PIXPERCM:40.0000000"));

    float back = 0;
    // Read in the opposite order to the writing, which shows that a value is found by its
    // sub-label and not by its place on the line.
    HDR_GET_NUM(h, kHdrDettypePixpercm, std::span<float>(&back, 1), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, 40.0f);
    HDR_GET_NUM(h, kHdrDettypeCmtogrid, std::span<float>(&back, 1), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(back, 1.5f);
    FixedText<80> name;
    // The plain text key knows nothing of sub-labels and returns the rest of the line, appended
    // values included.
    HDR_GET_TEXT(h, kHdrDettype, name.span(), 0, status);
    EXPECT_EQ(name.str(), "ZOLT CMTOGRID:1.5000000 PIXPERCM:40.0000000");
}

// A put does not look for an earlier copy of its sub-label, and a get stops at the first one
// found. To change such a value, the text line has to be rewritten first, as the end of this test
// does.
TEST_F(HdrLib, SecondAppendAddsACopyAndTheFirstIsRead) {
    StatusCode status = -99;
    const float first = 2.0f;
    const float second = 3.0f;
    HDR_PUT_NUM(h, kHdrDettypeCmtogrid, std::span<const float>(&first, 1), status);
    HDR_PUT_NUM(h, kHdrDettypeCmtogrid, std::span<const float>(&second, 1), status);
    EXPECT_EQ(hdr_line(h, 78), pad80("DETTYPE:UNKNOWN CMTOGRID:2.0000000 CMTOGRID:3.0000000"));
    float back = 0;
    HDR_GET_NUM(h, kHdrDettypeCmtogrid, std::span<float>(&back, 1), status);
    EXPECT_EQ(back, 2.0f);

    // Rewriting the text line clears the appended values.
    HDR_PUT_TEXT(h, kHdrDettype, "Multiwire", 0, status);
    EXPECT_EQ(hdr_line(h, 78), pad80("DETTYPE:Multiwire"));
    back = -7.0f;
    // DETTYPE itself still matches; the status is for the missing sub-label.
    HDR_GET_NUM(h, kHdrDettypeCmtogrid, std::span<float>(&back, 1), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrLabelMismatch, kFacHdr));
    EXPECT_EQ(back, -7.0f);
}

TEST_F(HdrLib, TemperatureValuesReadBackEvenWhenTheyFillTheirFields) {
    struct Row {
        std::array<float, 3> values;
        std::string line;
    };
    // The first value follows TEMP: directly and may fill its 14 columns. For a later value the
    // blank in front is the separator: -99999.5 would need all 14 columns in fixed form, so it is
    // written as -0.999995E+05. The last one loses half a unit, 123456.5 becoming 123456, which is
    // within the tolerance of about 0.6.
    const std::vector<Row> rows = {
        {{100.0f, 5.0f, 10.0f}, "LOWTEMP:         1 TEMP:100.0000000     5.0000000    10.0000000"},
        // A later value that would fill its whole field takes the exponent
        // form, so that a blank still separates it from the one before.
        {{-12345.5f, -99999.5f, 123456.5f},
         "LOWTEMP:         1 TEMP:-12345.5000000 -0.999995E+05  0.123456E+06"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        StatusCode status = -99;
        const std::int32_t flag = 1;
        // Writing the flag rewrites the line and removes the TEMP values of the row before.
        // Otherwise the new ones would be appended behind them, and the read would return the old
        // set.
        HDR_PUT_NUM(h, kHdrLowtemp, std::span<const std::int32_t>(&flag, 1), status);
        HDR_PUT_NUM(h, kHdrLowtempTemp, std::span<const float>(r.values), status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(hdr_line(h, 52), pad80(r.line));
        std::array<float, 3> back{};
        HDR_GET_NUM(h, kHdrLowtempTemp, std::span<float>(back), status);
        EXPECT_EQ(status, 0);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], r.values[i], std::fabs(r.values[i]) * 5e-6f) << i;
    }
}

// A sub-labelled put on a line with another label reports success although nothing is stored. A
// caller cannot learn from the status that the value is missing, while a get on such a line gives
// a label mismatch.
TEST_F(HdrLib, SubLabelledPutOnALineOfAnotherLabelIsSkipped) {
    set_hdr_line(h, 52, "OTHER  :         0");
    const HeaderBuffer before = h;
    const std::array<float, 3> t{1, 2, 3};
    StatusCode status = -99;
    HDR_PUT_NUM(h, kHdrLowtempTemp, std::span<const float>(t), status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(h == before);
}

TEST(HdrAppendSub, PlacesTheSubLabelAfterTheLastCharacterAndCutsAtColumn80) {
    struct Row {
        std::string header_line, new_line, result;
    };
    // The new line carries the value behind the item's ordinary label, and the sub-label goes
    // between the old text and that value. A blank is put in even when the old text is empty. With
    // 72 characters of text the line is full and stays as it is, and so does a line with another
    // label.
    const std::vector<Row> rows = {
        {"DETTYPE:KVB", "DETTYPE:2.0000000", "DETTYPE:KVB CMTOGRID:2.0000000"},
        {"DETTYPE:", "DETTYPE:2.0000000", "DETTYPE: CMTOGRID:2.0000000"},
        {"DETTYPE:" + std::string(60, 'x'), "DETTYPE:2.0000000",
         "DETTYPE:" + std::string(60, 'x') + " CMTOGRID:2.0"},
        {"DETTYPE:" + std::string(72, 'x'), "DETTYPE:2.0000000", "DETTYPE:" + std::string(72, 'x')},
        {"OTHER  :KVB", "DETTYPE:2.0000000", "OTHER  :KVB"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header_line);
        std::string line = pad80(r.header_line);
        // The sub-label is passed padded with blanks, which do not appear in the result. The line
        // is changed in place, so it must already have its 80 characters.
        HDR_APPEND_SUB("CMTOGRID:   ", pad80(r.new_line), std::span<char>(line));
        EXPECT_EQ(line, pad80(r.result));
    }
}

// ---- Keys and status texts ---------------------------------------------------------

TEST(HdrDecodeKey, ByteValue255StandsForZero) {
    // Start values that no key here decodes to, so that each result must come from the call.
    int first = -1, count = -1, type = -1;
    FixedText<8> label;
    HDR_DECODE_KEY(kHdrFormat, first, count, type, label.span());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(label.view(), "FORMAT :");
    // Type 208 is above 127, so this also checks that the key bytes are read as unsigned values.
    HDR_DECODE_KEY(kHdrOctmask, first, count, type, label.span());
    EXPECT_EQ(first, 74);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(type, 208);
    EXPECT_EQ(label.view(), "OCTMASK:");
    EXPECT_EQ(std::string_view(kHdrFormat).size(), 12u);
    EXPECT_EQ(std::string_view(kHdrFormat).substr(0, 3), "\xff\x01\xff");
    EXPECT_EQ(std::string_view(kHdrLowtempTemp).size(), 20u);
    // In a key with a sub-label, the sub-label follows the item label directly and is filled up
    // with blanks.
    EXPECT_EQ(std::string_view(kHdrLowtempTemp).substr(3), "LOWTEMP:TEMP:    ");
}

TEST(HdrErrorText, Table) {
    // Codes 1 to 10 have a text of their own. Other codes give the complete status number: the
    // facility part is 72220672, so code 11 appears as 72220683 and code 0 as the bare base.
    const std::vector<std::pair<int, std::string>> rows = {
        {1, "Attempt to write a 32-bit frame in PARVEN format"},
        {2, "Bad CREATED time/date string in frame header"},
        {3, "Frame header was shorter than expected"},
        {4, "Header item was different data type than expected"},
        {5, "Request for header item past maximum line number"},
        {6, "Header item label does not match the one requested"},
        {7, "Array to small to receive requested header item"},
        {8, "Attempt to put wrong data type in header item"},
        {9, "Attempt to write past maximum line of header item"},
        {10, "Unrecognized PARVEN frame format"},
        {11, "HDR_LIB error #  72220683"},
        {0, "HDR_LIB error #  72220672"},
    };
    for (const auto& [code, expected] : rows) {
        FixedText<60> text("old");
        HDR_ERROR_TEXT(ERR_STATUS(code, kFacHdr), text.span());
        EXPECT_EQ(text.str(), expected) << code;
    }
    // Three outcomes without a message: status 0 leaves the field as it was, while a status of
    // another facility and a plain system status both blank it. A caller can tell the cases apart
    // only if the field had text before.
    FixedText<60> text("old");
    HDR_ERROR_TEXT(0, text.span());
    EXPECT_EQ(text.str(), "old");
    HDR_ERROR_TEXT(ERR_STATUS(3, kFacFra), text.span());
    EXPECT_EQ(text.str(), "");
    HDR_ERROR_TEXT(2064, text.span());
    EXPECT_EQ(text.str(), "");
    // A short field receives the start of the text.
    FixedText<8> small;
    HDR_ERROR_TEXT(ERR_STATUS(6, kFacHdr), small.span());
    EXPECT_EQ(small.view(), "Header i");
}

// ---- Block transfers -----------------------------------------------------------

class HdrFile : public HdrLib {
protected:
    // Uses EXPECT because a GoogleTest ASSERT returns without a value and cannot stand in a
    // function that returns a handle. After a failed open the test therefore runs on with whatever
    // handle it was given.
    FileHandle open(const char* word) {
        StatusCode status = -99;
        const FileHandle file = BLK_OPEN(dir / "frame.hdr", "", word, 0, status);
        EXPECT_EQ(status, 0);
        return file;
    }
    void close(FileHandle file) {
        StatusCode status = -99;
        BLK_CLOSE(file, status);
        EXPECT_EQ(status, 0);
    }
    testing::TempDir dir;
};

TEST_F(HdrFile, WriteThenReadGivesTheItemLinesBack) {
    FileHandle file = open("NEW");
    StatusCode status = -99;
    // The length written comes from the header's own HDRBLKS item. The default of 15 blocks covers
    // the whole buffer, filler lines included.
    HDR_WRITE(file, h, status);
    ASSERT_EQ(status, 0);
    close(file);
    EXPECT_EQ(dir.read("frame.hdr"), std::string(h.data(), h.size()));

    HeaderBuffer back;
    // The marker shows how far the read went. Item lines end at 93 * 80 = 7440, so the byte at
    // that index must still be '#'.
    back.fill('#');
    file = open("OLD");
    HDR_READ(file, back, 7680, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(back.data(), 7440), std::string(h.data(), 7440));
    EXPECT_EQ(back[7440], '#');  // the filler lines are not read
    close(file);
}

TEST_F(HdrFile, WriteTakesItsLengthFromHdrblks) {
    struct Row {
        std::string field;
        std::size_t bytes;
        StatusCode status;
    };
    // HDRBLKS counts blocks of 512 bytes, so 2 gives 1024. 16 blocks would be 8192 bytes, more
    // than the 7680 in the buffer, and is refused like zero and negative counts. A field that is
    // not a number passes on the status of the integer read.
    const std::vector<Row> rows = {
        {"2", 1024, 0},
        {"15", 7680, 0},
        {"16", 0, ERR_STATUS(kHdrShort, kFacHdr)},
        {"0", 0, ERR_STATUS(kHdrShort, kFacHdr)},
        {"-3", 0, ERR_STATUS(kHdrShort, kFacHdr)},
        {"1x", 0, 2002},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        set_hdr_line(h, 2, "HDRBLKS:" + r.field);
        // The file of the row before is still there, and opening with "NEW" starts over with an
        // empty one. The expected size of 0 for the refused rows depends on that.
        const FileHandle file = open("NEW");
        StatusCode status = -99;
        HDR_WRITE(file, h, status);
        EXPECT_EQ(status, r.status);
        close(file);
        EXPECT_EQ(dir.read("frame.hdr").size(), r.bytes);
    }
}

TEST_F(HdrFile, WriteAtBlockOneOverwritesTheStartOfAFrameFile) {
    // Longer than the header and filled with one letter, so any byte changed outside the first two
    // blocks would stand out.
    dir.write("frame.hdr", std::string(10000, 'd'));
    set_hdr_line(h, 2, "HDRBLKS:2");
    // "UPDATE" opens the existing file for writing and keeps its content, unlike "NEW".
    const FileHandle file = open("UPDATE");
    StatusCode status = -99;
    HDR_WRITE(file, h, status);
    EXPECT_EQ(status, 0);
    close(file);
    const std::string bytes = dir.read("frame.hdr");
    EXPECT_EQ(bytes.substr(0, 1024), std::string(h.data(), 1024));
    EXPECT_EQ(bytes.substr(1024), std::string(10000 - 1024, 'd'));
}

TEST_F(HdrFile, ShortReadsAndFailures) {
    HeaderBuffer back;
    StatusCode status = -99;
    // 1000 bytes are fewer than the 7440 of the item lines. The read reports the header as short
    // but still delivers the bytes it found, up to index 999.
    dir.write("frame.hdr", std::string(1000, 'z'));
    FileHandle file = open("OLD");
    HDR_READ(file, back, 7680, status);
    EXPECT_EQ(status, ERR_STATUS(kHdrShort, kFacHdr));
    EXPECT_EQ(back[999], 'z');
    close(file);

    dir.write("frame.hdr", std::string(h.data(), h.size()));
    file = open("OLD");
    // The file is complete this time; the short status comes from the length of 512 that the
    // caller allows.
    HDR_READ(file, back, 512, status);
    EXPECT_EQ(status, ERR_STATUS(kHdrShort, kFacHdr));
    // A read-only file cannot take the header.
    HDR_WRITE(file, h, status);
    EXPECT_EQ(status, kWinAccessDenied);
    close(file);

    // The variable still holds the old handle after the close, and using it gives an error status
    // from the system.
    HDR_READ(file, back, 7680, status);  // closed
    EXPECT_EQ(status, kWinInvalidHandle);
}

}  // namespace
}  // namespace drav
