// Fixed-length text routines: examples and edge cases.
#include "support/str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/err.h"

namespace drav {
namespace {

using namespace std::string_literals;

// ---- STR_LEN_NONBLANK ------------------------------------------------------

TEST(StrLenNonblank, Table) {
    struct Row {
        std::string text;
        int expected;
    };
    const std::vector<Row> rows = {
        {"AB  ", 2},
        {"A\0B"s, 1},
        {"    ", 0},
        {"", 0},
        {"A\t", 2},
        {"\tA", 2},
        {"ABC", 3},
        {" A ", 2},
        {"AB\0  "s, 2},
        {"AB\0\0\0"s, 2},   // NUL-filled C buffer
        {"\0   "s, 0},
        {"AB  \0"s, 4},     // the NUL is the last non-blank
        // Wide blank-filled fields (trailing blanks are skipped by words).
        {"A" + std::string(1023, ' '), 1},
        {"ABCDEFGH" + std::string(16, ' '), 8},
        {"ABCDEFGHI" + std::string(15, ' '), 9},
        {"ABCDEFG" + std::string(17, ' '), 7},
        {std::string(24, ' '), 0},
        {std::string(15, ' ') + "A" + std::string(8, ' '), 16},
        {"AB" + std::string(10, ' ') + "\0"s + std::string(9, ' '), 12},
    };
    for (const auto& r : rows) EXPECT_EQ(STR_LEN_NONBLANK(r.text), r.expected) << '"' << r.text << '"';
}

// ---- Comparisons -------------------------------------------------------------

TEST(StrFixed, Table) {
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    };
    const Case cases[] = {
        {12.0, 7, 2, "  12.00"},  {-3.26, 6, 1, "  -3.3"}, {271.0, 6, 1, " 271.0"},
        {12345.5, 6, 1, "******"}, {-999.5, 6, 1, "-999.5"}, {0.004, 4, 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(str_fixed(c.value, c.width, c.decimals), c.text) << c.value;
}

// Numbers as people write them, for forms, settings files, recordings and
// messages: the fewest digits that read back as the value, no exponent for
// ordinary values.
TEST(StrRealText, Table) {
    struct Case {
        float value;
        int most;
        const char* text;
    };
    const Case cases[] = {
        {30.0F, 9, "30"},
        {100.0F, 9, "100"},
        {99.0F, 9, "99"},
        {-1.0F, 9, "-1"},
        {0.0F, 9, "0"},
        {0.05F, 9, "0.05"},
        {0.1F, 9, "0.1"},
        {1.54184F, 9, "1.54184"},
        {3600.0F, 9, "3600"},
        {46655.0F, 9, "46655"},
        {1.0e6F, 9, "1000000"},
        {32767.5F, 9, "32767.5"},
        {255255255.0F, 9, "255255248"},
        {16777217.0F, 9, "16777216"},
        {0.0001F, 9, "0.0001"},
        {1.0e-5F, 9, "1e-05"},
        {2.5e20F, 9, "2.5e+20"},
        {133.33333F, 4, "133.3"},
        {12000.0F, 4, "12000"},
        {0.000123456F, 3, "0.000123"},
    };
    for (const Case& c : cases) {
        const std::string text = str_real_text(c.value, c.most);
        EXPECT_EQ(text, c.text) << c.value;
        if (c.most == 9) {
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
        }
    }
    EXPECT_EQ(str_real_text(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(str_real_text(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(StrCompare, Table) {
    struct Row {
        std::string a, b;
        int n;
        int nocase, exact;
    };
    const std::vector<Row> rows = {
        {"abc", "ABD", 3, -1, 1},
        {"abc", "ABD", 2, 0, 1},
        {"ABC", "ABCDEF", 99, 0, 0},  // common prefix only
        {"ABCDEF", "ABC", 6, 0, 0},
        {"ABD", "abc", 3, 1, -1},
        {"x", "y", 0, 0, 0},          // min(...) <= 0
        {"x", "y", -5, 0, 0},
        {"", "y", 3, 0, 0},
        {"A", "\xC0", 1, -1, -1},     // unsigned byte comparison
        {"[", "a", 1, 1, -1},         // '[' (91) vs 'A' (65) after upper-casing
        {"Open", "OPENED", 4, 0, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(STR_COMPARE_NOCASE(r.a, r.b, r.n), r.nocase) << r.a << " / " << r.b << " " << r.n;
        EXPECT_EQ(STR_COMPARE(r.a, r.b, r.n), r.exact) << r.a << " / " << r.b << " " << r.n;
    }
}

// ---- Case ----------------------------------------------------------------------

TEST(StrCase, UpDownTexts) {
    struct Row {
        std::string text, up, down;
    };
    const std::vector<Row> rows = {
        {"abC1z  ", "ABC1Z  ", "abc1z  "},
        {"", "", ""},
        {"ab\0cd "s, "AB\0cd "s, "ab\0cd "s},  // only up to the length (the NUL)
        {"\xE4" "a", "\xE4" "A", "\xE4" "a"},    // ASCII only
        {"[`{@", "[`{@", "[`{@"},
    };
    for (const auto& r : rows) {
        std::string u = r.text;
        STR_UPCASE(u);
        EXPECT_EQ(u, r.up);
        std::string d = r.up;
        STR_DOWNCASE(d);
        EXPECT_EQ(d, r.down);
    }
}

TEST(StrCase, CharsAndCodes) {
    EXPECT_EQ(STR_UPCASE_CHAR('a'), 'A');
    EXPECT_EQ(STR_UPCASE_CHAR('z'), 'Z');
    EXPECT_EQ(STR_UPCASE_CHAR('A'), 'A');
    EXPECT_EQ(STR_UPCASE_CHAR('1'), '1');
    EXPECT_EQ(STR_UPCASE_CHAR('{'), '{');
    EXPECT_EQ(STR_DOWNCASE_CHAR('A'), 'a');
    EXPECT_EQ(STR_DOWNCASE_CHAR('Z'), 'z');
    EXPECT_EQ(STR_DOWNCASE_CHAR('@'), '@');
    EXPECT_EQ(STR_DOWNCASE_CHAR('['), '[');
    EXPECT_EQ(STR_UPCASE_CODE(97), 65);
    EXPECT_EQ(STR_UPCASE_CODE(122), 90);
    EXPECT_EQ(STR_UPCASE_CODE(96), 96);
    EXPECT_EQ(STR_UPCASE_CODE(123), 123);
    EXPECT_EQ(STR_UPCASE_CODE(228), 228);
    EXPECT_EQ(STR_UPCASE_CODE(-1), -1);
    EXPECT_EQ(STR_DOWNCASE_CODE(65), 97);
    EXPECT_EQ(STR_DOWNCASE_CODE(90), 122);
    EXPECT_EQ(STR_DOWNCASE_CODE(64), 64);
    EXPECT_EQ(STR_DOWNCASE_CODE(91), 91);
}

// ---- Searching and sets ----------------------------------------------------------

TEST(StrScan, Table) {
    struct Row {
        std::string text, set;
        int expected;
    };
    const std::vector<Row> rows = {
        {"A B  ", " ", 2},
        {"ABC", "CB", 2},
        {"ABC", "xyz", 0},
        {"    ", " ", 1},       // all blank: only position 1 examined
        {"    ", ",", 0},
        {"", " ", 0},
        {"AB  ", " ", 0},       // trailing blanks are beyond the length
        {"AB\0, "s, ",", 0},    // length stops at the NUL
        {"a,b", ",;", 2},
        {"aBc", "b", 0},        // case-sensitive
    };
    for (const auto& r : rows) EXPECT_EQ(STR_SCAN(r.text, r.set), r.expected) << '"' << r.text << '"';
}

TEST(StrVerify, Table) {
    struct Row {
        std::string text, set;
        int expected;
    };
    const std::vector<Row> rows = {
        {"  X", " ", 3},
        {"    ", " ", 0},
        {"    ", "x", 0},       // all blank: 0
        {"", "x", 0},
        {"aab", "a", 3},
        {"aa  ", "a", 0},       // trailing blanks are beyond the length
        {"0123", "0123456789", 0},
        {"12.5", "0123456789", 3},
    };
    for (const auto& r : rows) EXPECT_EQ(STR_VERIFY(r.text, r.set), r.expected) << '"' << r.text << '"';
}

TEST(StrIndexNocase, Table) {
    struct Row {
        std::string text, part;
        int expected;
    };
    const std::vector<Row> rows = {
        {"Hello World", "WORLD", 7},
        {"Hello World", "world   ", 7},  // part's trailing blanks dropped
        {"Hello World", "o", 5},
        {"Hello World", "xyz", 0},
        {"Hello", "   ", 1},             // all-blank part at position 1
        {"", "", 1},
        {"", "a", 0},
        {"ab", "abc", 0},
        {"aaab", "AAB", 2},
        {"a b", " B", 2},
    };
    for (const auto& r : rows) EXPECT_EQ(STR_INDEX_NOCASE(r.text, r.part), r.expected) << r.text << " / " << r.part;
}

TEST(StrRindexChar, Table) {
    EXPECT_EQ(STR_RINDEX_CHAR("a\\b\\c", '\\'), 4);
    EXPECT_EQ(STR_RINDEX_CHAR("abc  ", ' '), 5);  // trailing blanks included
    EXPECT_EQ(STR_RINDEX_CHAR("abc", 'a'), 1);
    EXPECT_EQ(STR_RINDEX_CHAR("abc", 'x'), 0);
    EXPECT_EQ(STR_RINDEX_CHAR("", 'x'), 0);
    EXPECT_EQ(STR_RINDEX_CHAR("aBc", 'b'), 0);
}

TEST(StrListFindInt, Table) {
    const std::array<std::int32_t, 4> list = {4, 7, 0, 9};
    EXPECT_EQ(LIST_FIND_INT(list, 0, 9), 0);   // the list ends at the 0
    EXPECT_EQ(LIST_FIND_INT(list, 0, 7), 2);
    EXPECT_EQ(LIST_FIND_INT(list, 0, 0), 0);   // the end entry is not compared
    EXPECT_EQ(LIST_FIND_INT(list, 4, 9), 4);
    EXPECT_EQ(LIST_FIND_INT(list, 3, 9), 0);
    EXPECT_EQ(LIST_FIND_INT(list, 4, 0), 3);
    EXPECT_EQ(LIST_FIND_INT(list, 2, 4), 1);
    EXPECT_EQ(LIST_FIND_INT(list, 10, 9), 4);  // never beyond the list
    const std::array<std::int32_t, 5> neg = {3, 5, -1, 8, 9};
    EXPECT_EQ(LIST_FIND_INT(neg, -1, 8), 0);   // ends at the -1
    EXPECT_EQ(LIST_FIND_INT(neg, -1, 5), 2);
    EXPECT_EQ(LIST_FIND_INT(neg, -2, 9), 5);   // no end entry: whole list
    EXPECT_EQ(LIST_FIND_INT(neg, -2, 7), 0);
}

// ---- Editing ------------------------------------------------------------------------

TEST(StrAppend, Table) {
    struct Row {
        std::string suffix, text, expected;
    };
    const std::vector<Row> rows = {
        {"XYZ", "AB  ", "ABXY"},
        {"XYZ", "AB      ", "ABXYZ   "},
        {"XYZ", "ABCD", "ABCD"},         // no blank tail
        {"XYZ", "    ", "XYZ "},
        {"", "AB  ", "AB  "},
        {"C", "AB\0xy"s, "ABC  "},       // appended after the NUL-terminated part
    };
    for (const auto& r : rows) {
        std::string t = r.text;
        STR_APPEND(r.suffix, t);
        EXPECT_EQ(t, r.expected);
    }
}

TEST(StrJustify, Left) {
    struct Row {
        std::string text, expected;
    };
    const std::vector<Row> rows = {
        {"\t  ab", "ab   "},
        {"  ab  ", "ab    "},
        {"ab  ", "ab  "},
        {"    ", "    "},
        {"\t \t ", "\t \t "},     // only blanks and TABs: unchanged
        {"", ""},
        {"  a b", "a b  "},
        {" ab\0zz"s, "ab    "},    // the rest after the length becomes blank
    };
    for (const auto& r : rows) {
        std::string t = r.text;
        STR_LEFT_JUSTIFY(t);
        EXPECT_EQ(t, r.expected);
    }
}

TEST(StrJustify, Right) {
    struct Row {
        std::string text, expected;
    };
    const std::vector<Row> rows = {
        {"  ab  ", "    ab"},
        {"ab", "ab"},
        {"a b ", " a b"},
        {"\tab ", "  ab"},
        {"    ", "    "},
        {"", ""},
    };
    for (const auto& r : rows) {
        std::string t = r.text;
        STR_RIGHT_JUSTIFY(t);
        EXPECT_EQ(t, r.expected);
    }
}

TEST(StrCenter, Table) {
    struct Row {
        std::string field, text, expected;
    };
    const std::vector<Row> rows = {
        {"..........", "ABCD", "..ABCD...."},  // starts at 3
        {"..........", "ABC", "..ABC....."},   // (11/2) - (4/2) = 3
        {".....", "ABCDEFGH", "ABCDE"},        // starts at 1, cut
        {"......", "", "......"},
        {"", "AB", ""},
        {"....", "AB  ", "AB  "},              // the declared length counts
        {".........", "X", "...X....."},    // (10/2) - (2/2) = 4
    };
    for (const auto& r : rows) {
        std::string f = r.field;
        STR_CENTER(f, r.text);
        EXPECT_EQ(f, r.expected) << r.text;
    }
}

TEST(StrFitEllipsis, Table) {
    struct Row {
        std::string text;
        std::size_t field_len;
        int width, mode;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"ABCDEFGHIJ", 7, 7, 0, "...GHIJ"},
        {"ABCDEFGHIJ", 7, 7, 2, "ABCD..."},
        {"ABCDEFGHIJ", 7, 7, 1, "AB...IJ"},
        {"ABCDEFGHIJ", 6, 6, 1, "AB...J"},
        {"ABCDEFGHIJ", 6, 6, 5, "AB...J"},
        {"ABCDEFGHIJ", 6, 6, 0, "...HIJ"},
        {"ABCDEFGHIJ", 4, 4, 0, "ABCD"},        // w <= 4: plain cut
        {"ABCDEFGHIJ", 5, 5, 1, "A...J"},
        {"ABC   ", 5, 5, 0, "ABC  "},           // fits
        {"ABCDEFGHIJ", 10, 10, 0, "ABCDEFGHIJ"},
        {"ABCDEFGHIJ", 10, 7, 2, "ABCD...***"}, // only w characters touched
        {"ABCDEFGHIJ   ", 12, 12, 0, "ABCDEFGHIJ  "},
        {"ABCDEFGHIJ", 5, 99, 2, "AB..."},      // w = min(field, width)
        {"ABCDEFGHIJ", 5, 0, 2, "*****"},
        {"ABCDEFGHIJ", 5, -3, 2, "*****"},
        // A cut inside a UTF-8 character leaves it out whole.
        {"ab\xC3\xBC" "cdef\xC3\xA9" "gh", 6, 6, 0, "...gh "},
        {"ab\xC3\xBC" "cdef\xC3\xA9" "gh", 6, 6, 2, "ab... "},
        {"ab\xC3\xBC" "cdef\xC3\xA9" "gh", 8, 8, 1, "ab...gh "},
        {"ab\xC3\xBC" "cdef\xC3\xA9" "gh", 7, 7, 0, "...\xC3\xA9gh"},
    };
    for (const auto& r : rows) {
        std::string f(r.field_len, '*');
        STR_FIT_ELLIPSIS(r.text, f, r.width, r.mode);
        EXPECT_EQ(f, r.expected) << r.text << " w=" << r.width << " mode=" << r.mode;
    }
}

TEST(StrStripChars, Table) {
    struct Row {
        std::string text, set;
        std::size_t result_len;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"Hello, World", "lo", 12, "He, Wrd     "},
        {"Hello, World", "LO", 12, "He, Wrd     "},  // either case
        {"a-b-c  ", "-", 5, "abc  "},
        {"abcdef", "x", 3, "abc"},                   // cut at the result's end
        {"  ab ", "", 6, "  ab  "},
        {"", "x", 3, "   "},
        {"a b c", " ", 4, "abc "},
    };
    for (const auto& r : rows) {
        std::string res(r.result_len, '#');
        STR_STRIP_CHARS(r.text, r.set, res);
        EXPECT_EQ(res, r.expected) << r.text;
    }
}

TEST(StrSplit, PartExample) {
    std::array<FixedText<2>, 2> fields;
    int n = STR_SPLIT("a,,b , c", ",", std::span(fields), 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(fields[0].view(), "a ");
    EXPECT_EQ(fields[1].view(), "b ");
}

TEST(StrSplit, Table) {
    struct Row {
        std::string text, delims;
        int capacity;
        int count;
        std::vector<std::string> stored;  // 4-character elements
    };
    const std::vector<Row> rows = {
        {"a,,b , c", ",", 4, 3, {"a   ", "b   ", " c  "}},
        {"  one two   three  ", " ", 4, 3, {"one ", "two ", "thre"}},
        {",,,", ",", 4, 0, {}},
        {"", ",", 4, 0, {}},
        {"     ", " ", 4, 0, {}},
        {"x;y,z", ",;", 4, 3, {"x   ", "y   ", "z   "}},
        {"a b c d e", " ", 2, 5, {"a   ", "b   "}},
        {"a b", " ", 0, 2, {}},
        {"abc", ",", 4, 1, {"abc "}},
    };
    for (const auto& r : rows) {
        std::string buf(16, '#');
        int n = STR_SPLIT(r.text, r.delims, buf, 4, r.capacity);
        EXPECT_EQ(n, r.count) << r.text;
        std::string expected;
        for (const auto& s : r.stored) expected += s;
        expected.resize(16, '#');
        EXPECT_EQ(buf, expected) << r.text;
    }
}

TEST(StrSplit, NeverWritesBeyondTheArray) {
    std::string buf(6, '#');  // room for one 4-character element
    EXPECT_EQ(STR_SPLIT("a b c", " ", buf, 4, 10), 3);
    EXPECT_EQ(buf, "a   ##");
    std::array<FixedText<3>, 1> one;
    EXPECT_EQ(STR_SPLIT("a b c", " ", std::span(one), 10), 3);
    EXPECT_EQ(one[0].view(), "a  ");
}

// ---- STR_TO_REAL ------------------------------------------------------------------

TEST(StrToReal, Table) {
    struct Row {
        std::string text;
        StatusCode status;
        float value;  // expected value on status 0
    };
    const std::vector<Row> rows = {
        // The Part's examples and edge cases.
        {"   ", -1, 0},
        {"", -1, 0},
        {".", -1, 0},
        {"5", 0, 5.0f},
        {"1.5E2", 0, 150.0f},
        {"12", 0, 12.0f},
        {"1e3", 0, 1000.0f},
        {"-2.5", 0, -2.5f},
        // Blanks are ignored inside the field; the token length decides.
        {"12 .5", 0, 12.5f},
        {"1 2.5", -1, 0},        // token of one character and a point in the text
        {"1 2", 0, 1.0f},        // only the token is read
        {"  42  ", 0, 42.0f},
        {"1 e5", -1, 0},         // lone token and an exponent letter
        {"e", -1, 0},
        {"E5", 2064, 0},         // letter first: 'E5.' is no number
        // D exponent, signs, forms of the exponent.
        {"1.5D2", 0, 150.0f},
        {"1.5d-2", 0, 0.015f},
        {"2d3", 0, 2000.0f},
        {"2E+3", 0, 2000.0f},
        {"1.5+2", 0, 150.0f},    // signed exponent without a letter
        {"1.5-2", 0, 0.015f},
        {"+.5", 0, 0.5f},
        {"-0.25", 0, -0.25f},
        {"007", 0, 7.0f},
        {"1.5 E 2", 0, 150.0f},  // point in the text: all from b, blanks ignored
        {"  3.25", 0, 3.25f},
        {"3.", 0, 3.0f},
        // Not numbers: run-time I/O error 64 -> 2064.
        {"abc", 2064, 0},
        {"1.2.3", 2064, 0},
        {"1.5x", 2064, 0},
        {"1.5 x", 2064, 0},      // the rest after a blank is read too
        {"1e", 2064, 0},         // '1.e' has no exponent digits
        {"--1", 2064, 0},
        {"+.", 2064, 0},         // no digit
        {"1,5", 2064, 0},
        {"1\t2", 2064, 0},       // TAB is not a blank
        {"1.5\0\0"s, 2064, 0},   // the NULs are part of the field after the point
        {"1e50", 2064, 0},       // overflows a single-precision real
        // NUL ends the token when there is no point.
        {"7\0\0\0"s, 0, 7.0f},
        // At most 16 characters are read.
        {"1.000000000000009", 0, 1.0f},
        {"1.5" + std::string(12, ' ') + "9", 0, 1.59f},  // '9' is the 16th character
        {"1.5" + std::string(13, ' ') + "9", 0, 1.5f},   // '9' is the 17th: not read
        {"1.5" + std::string(12, ' ') + "x", 2064, 0},
        {"1.5" + std::string(13, ' ') + "x", 0, 1.5f},
    };
    for (const auto& r : rows) {
        float v = 123.0f;
        StatusCode st = STR_TO_REAL(r.text, v);
        EXPECT_EQ(st, r.status) << '"' << r.text << '"';
        if (r.status == 0)
            EXPECT_FLOAT_EQ(v, r.value) << '"' << r.text << '"';
        else
            EXPECT_EQ(v, 123.0f) << "value changed for \"" << r.text << '"';
    }
}

TEST(StrToReal, PointBeyondTheSixteenCharacters) {
    // The point lies beyond the 16 characters read, so the 7 implied decimals
    // of E16.7 apply: '1234567890123456' reads as 123456789.0123456.
    float v = 0;
    EXPECT_EQ(STR_TO_REAL("12345678901234567", v), 0);
    EXPECT_FLOAT_EQ(v, 123456789.0123456f);
    // Blanks before the point push it out of the field: '12' + blanks -> 12e-7.
    EXPECT_EQ(STR_TO_REAL("12" + std::string(14, ' ') + ".5", v), 0);
    EXPECT_FLOAT_EQ(v, 1.2e-6f);
}

// ---- STR_TO_INT_RADIX -----------------------------------------------------------

TEST(StrToIntRadix, Table) {
    struct Row {
        std::string text;
        int radix;
        std::int32_t value;
        int bad;
    };
    const std::vector<Row> rows = {
        {"1F", 16, 31, 0},
        {"12X4", 10, 4, 3},
        {"  123  ", 10, 123, 0},     // left-justified, trailing blanks ignored
        {"\t 77", 8, 63, 0},         // TAB counts as leading white space
        {"ff", 16, 255, 0},          // upper-cased
        {"", 10, 0, 0},
        {"    ", 10, 0, 0},
        {"-5", 10, 5, 1},            // a sign is not a digit
        {"1 2", 10, 2, 2},
        {"102", 2, 0, 3},            // read from the right: the '2' is bad
        {"101", 2, 5, 0},
        {"zz", 36, 35 * 36 + 35, 0},
        {"4294967295", 10, -1, 0},   // wraps like 32-bit arithmetic
        {"4294967296", 10, 0, 0},
        {"2147483648", 10, INT32_MIN, 0},
        {"12", 0, 0, 2},             // radix not limited: no digit is below 0
        {"12", -3, 0, 2},
        {"99", 100, 9 * 100 + 9, 0},
        {"12\0 34"s, 10, 12, 0},     // the length stops at the NUL
    };
    for (const auto& r : rows) {
        std::int32_t v = 77;
        int bad = 77;
        STR_TO_INT_RADIX(r.text, r.radix, v, bad);
        EXPECT_EQ(v, r.value) << '"' << r.text << "\" radix " << r.radix;
        EXPECT_EQ(bad, r.bad) << '"' << r.text << "\" radix " << r.radix;
    }
}

TEST(StrToIntRadix, OnlyThirtyTwoCharactersAreRead) {
    std::string t = std::string(31, '1') + "23";  // work field keeps 32 characters
    std::int32_t v = 0;
    int bad = 0;
    STR_TO_INT_RADIX(t, 2, v, bad);
    EXPECT_EQ(bad, 32);  // the '2' in column 32; the '3' was cut
    EXPECT_EQ(v, 0);
}

// ---- STR_FROM_INT_RADIX -----------------------------------------------------------

TEST(StrFromIntRadix, Table) {
    struct Row {
        std::int32_t value;
        int radix, min_digits;
        std::size_t length;
        StatusCode status;
        std::string expected;  // '#' marks an untouched character
    };
    const std::vector<Row> rows = {
        {255, 16, 4, 8, 0, "00FF    "},
        {0, 10, 1, 3, 0, "0  "},
        {5, 1, 1, 4, -1, "####"},
        {5, 37, 1, 4, -1, "####"},
        {4096, 16, 1, 3, -2, "000"},     // keeps the low-order digits
        {65535, 16, 1, 3, -2, "FFF"},
        {12, 10, 5, 4, -2, "####"},      // shorter than the minimum: unchanged
        {-255, 16, 1, 6, 0, "FF    "},   // sign dropped
        {35, 36, 1, 2, 0, "Z "},
        {5, 2, 8, 10, 0, "00000101  "},
        {123, 10, 1, 3, 0, "123"},
        {123, 10, 0, 5, 0, "123  "},
        {0, 10, 0, 3, 0, "   "},         // no digit written and no minimum
        {INT32_MIN, 16, 1, 10, 0, "80000000  "},
        {INT32_MAX, 2, 1, 32, 0, std::string(31, '1') + " "},
    };
    for (const auto& r : rows) {
        std::string t(r.length, '#');
        StatusCode st = 99;
        STR_FROM_INT_RADIX(r.value, r.radix, r.min_digits, t, st);
        EXPECT_EQ(st, r.status) << r.value << " radix " << r.radix;
        EXPECT_EQ(t, r.expected) << r.value << " radix " << r.radix;
    }
}

// ---- STR_FROM_INT_GROUPED ---------------------------------------------------------

TEST(StrFromIntGrouped, Table) {
    struct Row {
        std::int32_t value;
        std::size_t length;
        int width;
        StatusCode status;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {-1234567, 10, 10, 0, "-1,234,567"},
        {-1234567, 14, 14, 0, "    -1,234,567"},
        {999, 3, 3, 0, "999"},
        {999, 6, 6, 0, "   999"},
        {1234567, 8, 8, -1, " 1234567"},
        {1234567, 9, 9, 0, "1,234,567"},
        {1234567, 12, 8, -1, "     1234567"},   // width smaller than the text
        {1000, 5, 5, 0, "1,000"},
        {1000, 4, 4, -1, "1000"},
        {-100, 4, 4, 0, "-100"},                 // no comma before the sign
        {-100, 3, 3, -1, "-10"},                 // plain number cut, sign has no room
        {0, 4, 4, 0, "   0"},
        {100000, 7, 7, 0, "100,000"},
        {INT32_MIN, 16, 16, 0, "  -2,147,483,648"},
        {12345, 8, 0, -1, "   12345"},
        {12345, 8, 20, 0, "  12,345"},          // width beyond the text: its end
    };
    for (const auto& r : rows) {
        std::string t(r.length, '#');
        StatusCode st = 99;
        STR_FROM_INT_GROUPED(r.value, t, r.width, st);
        EXPECT_EQ(st, r.status) << r.value << " width " << r.width;
        EXPECT_EQ(t, r.expected) << r.value << " width " << r.width;
    }
}

// ---- Odometer ---------------------------------------------------------------------

TEST(StrIncrementName, Table) {
    struct Row {
        std::string text;
        int radix;
        StatusCode status;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"0099", 10, 0, "0100"},
        {"999", 10, -2, "000"},
        {"A-9", 10, 0, "B-0"},
        {"09Z", 36, 0, "0A0"},       // carry from upper-case Z makes '9' an 'A'
        {"0z", 36, 0, "10"},
        {"09z", 36, 0, "0a0"},       // carry from lower-case z makes '9' an 'a'
        {"ZZ", 36, -2, "00"},
        {"0f", 16, 0, "10"},
        {"0F", 16, 0, "10"},
        {"09", 16, 0, "0a"},         // no carry in: lower case
        {"a9", 16, 0, "aa"},
        {"19", 10, 0, "20"},
        {"1  ", 10, 0, "2  "},       // trailing blanks are not stepped
        {"    ", 10, -2, "    "},    // all blank: no change
        {"", 10, -2, ""},
        {" 9", 10, -2, " 0"},        // the blank passes the carry on
        {"frame_009", 10, 0, "frame_010"},
        {"AZ", 10, 0, "BA"},         // letters form their own wheel A-Z
        {"Az", 10, 0, "Ba"},
        {"ZZ9", 10, -2, "AA0"},
        {"07", 8, 0, "10"},
        {"0107", 8, 0, "0110"},
        {"11", 2, -2, "00"},
        {"0101", 2, 0, "0110"},
        {"run9", 0, 0, "runa"},      // radix clamped to 2: '9' lies above T = '1'
    };
    for (const auto& r : rows) {
        std::string t = r.text;
        EXPECT_EQ(STR_INCREMENT_NAME(t, r.radix), r.status) << '"' << r.text << "\" radix " << r.radix;
        EXPECT_EQ(t, r.expected) << '"' << r.text << "\" radix " << r.radix;
    }
}

TEST(StrDecrementName, Table) {
    struct Row {
        std::string text;
        int radix;
        StatusCode status;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"0100", 10, 0, "0099"},
        {"000", 10, -2, "999"},
        {"B-0", 10, 0, "A-9"},
        {"0A0", 36, 0, "09Z"},
        {"10", 36, 0, "0Z"},
        {"0a0", 36, 0, "09Z"},       // '0' always becomes the upper-case T
        {"10", 16, 0, "0F"},
        {"0a", 16, 0, "09"},
        {"BA", 10, 0, "AZ"},         // 'A' (= L0 in radix 10) borrows, becomes 'Z'
        {"Ba", 10, 0, "Az"},
        {"    ", 10, -2, "    "},
        {"", 10, -2, ""},
        {"frame_010", 10, 0, "frame_009"},
        {"10", 8, 0, "07"},
        {"10", 2, 0, "01"},
    };
    for (const auto& r : rows) {
        std::string t = r.text;
        EXPECT_EQ(STR_DECREMENT_NAME(t, r.radix), r.status) << '"' << r.text << "\" radix " << r.radix;
        EXPECT_EQ(t, r.expected) << '"' << r.text << "\" radix " << r.radix;
    }
}

TEST(StrIncrementDigit, Table) {
    struct Row {
        char c;
        int radix, carry_in;
        char expected;
        int carry;
        StatusCode status;
    };
    const std::vector<Row> rows = {
        // T < U <= 'Z'
        {'z', 10, 0, 'a', 1, 0},
        {'Z', 10, 0, 'A', 2, 0},
        {'z', 16, 0, 'g', 1, 0},    // lower-case form of T + 1 = 'G'
        {'Z', 16, 0, 'G', 2, 0},
        {'9', 8, 2, 'A', 0, 0},     // radix 8: '9' lies above T = '7'
        {'9', 8, 0, 'a', 0, 0},
        {'8', 8, 0, '9', 0, 0},
        {'G', 16, 0, 'H', 0, 0},
        {':', 10, 0, ';', 0, 0},
        {'@', 10, 0, 'A', 0, 0},
        // c >= '0', U <= T
        {'9', 10, 0, '0', 2, 0},
        {'F', 16, 0, '0', 2, 0},
        {'f', 16, 0, '0', 1, 0},
        {'9', 16, 2, 'A', 0, 0},
        {'9', 16, 1, 'a', 0, 0},
        {'9', 16, 0, 'a', 0, 0},
        {'a', 16, 0, 'b', 0, 0},
        {'5', 10, 0, '6', 0, 0},
        {'1', 2, 0, '0', 2, 0},
        {'Z', 36, 0, '0', 2, 0},
        {'z', 36, 0, '0', 1, 0},
        // anything else
        {' ', 10, 0, ' ', 1, -1},
        {'-', 36, 2, '-', 1, -1},
        {'[', 36, 0, '[', 1, -1},
        {'{', 10, 0, '{', 1, -1},
        {'\xE4', 10, 0, '\xE4', 1, -1},
    };
    for (const auto& r : rows) {
        std::string t = std::string("x") + r.c + "x";
        StatusCode st = 99;
        int carry = STR_INCREMENT_DIGIT(t, 2, r.radix, r.carry_in, st);
        EXPECT_EQ(t[1], r.expected) << "'" << r.c << "' radix " << r.radix;
        EXPECT_EQ(carry, r.carry) << "'" << r.c << "' radix " << r.radix;
        EXPECT_EQ(st, r.status) << "'" << r.c << "' radix " << r.radix;
        EXPECT_EQ(t[0], 'x');
        EXPECT_EQ(t[2], 'x');
    }
}

TEST(StrIncrementDigit, PositionOutsideTheText) {
    std::string t = "12";
    StatusCode st = 0;
    EXPECT_EQ(STR_INCREMENT_DIGIT(t, 0, 10, 0, st), 1);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(STR_INCREMENT_DIGIT(t, 3, 10, 0, st), 1);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(t, "12");
}

TEST(StrDecrementDigit, Table) {
    struct Row {
        char c;
        int radix;
        char expected;
        int borrow;
        StatusCode status;
    };
    const std::vector<Row> rows = {
        {'A', 10, 'Z', 1, 0},       // L0 = ':' -> 'A'
        {'a', 10, 'z', 1, 0},
        {'G', 16, 'Z', 1, 0},       // L0 = 'G'
        {'g', 16, 'z', 1, 0},
        {'0', 10, '9', 1, 0},
        {'0', 16, 'F', 1, 0},
        {'0', 36, 'Z', 1, 0},
        {'0', 2, '1', 1, 0},
        {'A', 16, '9', 0, 0},
        {'a', 36, '9', 0, 0},
        {'5', 10, '4', 0, 0},
        {'B', 10, 'A', 0, 0},
        {'b', 16, 'a', 0, 0},
        {'8', 8, 'Z', 1, 0},        // L0 = '8' in radix 8
        {'9', 8, '8', 0, 0},
        {'[', 36, 'Z', 1, 0},       // L0 = '[' in radix 36
        {' ', 10, ' ', 1, -1},
        {'-', 10, '-', 1, -1},
        {'{', 36, '{', 1, -1},
    };
    for (const auto& r : rows) {
        std::string t = std::string("x") + r.c + "x";
        StatusCode st = 99;
        int borrow = STR_DECREMENT_DIGIT(t, 2, r.radix, st);
        EXPECT_EQ(t[1], r.expected) << "'" << r.c << "' radix " << r.radix;
        EXPECT_EQ(borrow, r.borrow) << "'" << r.c << "' radix " << r.radix;
        EXPECT_EQ(st, r.status) << "'" << r.c << "' radix " << r.radix;
    }
}

TEST(StrOdometer, IncrementThenDecrementRoundTrips) {
    for (int radix : {2, 8, 10, 16, 36}) {
        std::string t = "0000";
        std::string prev = t;
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(STR_INCREMENT_NAME(t, radix), 0) << radix << " " << prev;
            if (radix > 10) {  // compare in upper case: the first step after 9 gives 'a'
                std::string u = t;
                STR_UPCASE(u);
                t = u;
            }
            std::string back = t;
            ASSERT_EQ(STR_DECREMENT_NAME(back, radix), 0);
            ASSERT_EQ(back, prev) << "radix " << radix;
            std::int32_t v = 0;
            int bad = 0;
            STR_TO_INT_RADIX(t, radix, v, bad);
            ASSERT_EQ(bad, 0);
            ASSERT_EQ(v, i + 1) << "radix " << radix << " " << t;
            prev = t;
            if (radix == 2 && i == 14) break;  // 1111 is the largest
        }
    }
}

// ---- Placeholders and ERR_IOSTAT ---------------------------------------------------

TEST(StrPlaceholders, Table) {
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(TRUE_CONST(&a, &b, &c), -1);
    EXPECT_EQ(TRUE_CONST(nullptr, nullptr, nullptr), -1);
    UTIL_NOP(&a);
    UTIL_NOP2(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(StrErrIostat, Table) {
    EXPECT_EQ(ERR_IOSTAT(0), 0);
    EXPECT_EQ(ERR_IOSTAT(-1), 599);
    EXPECT_EQ(ERR_IOSTAT(-2), 599);
    EXPECT_EQ(ERR_IOSTAT(1), 2001);
    EXPECT_EQ(ERR_IOSTAT(64), 2064);
    EXPECT_EQ(ERR_IOSTAT(999), 2999);
    EXPECT_EQ(ERR_IOSTAT(1000), 1000);
    EXPECT_EQ(ERR_IOSTAT(12345), 12345);
    EXPECT_EQ(kNotAvailableYet, 1999);
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

bool all_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The ASCII form of texts beyond ASCII: every character an escape, every
// form ASCII, and every text read back from its form as it was.
TEST(StrAsciiForm, EscapesWhatIsBeyondAsciiAndReadsItBack) {
    const struct {
        const char* name;
        std::string text;
        std::string form;
    } cases[] = {
        {"ASCII is its own form", "s_3_007.mfrm", "s_3_007.mfrm"},
        {"Latin-1 letters", "t\xC3\xAAte", "t\\u00EAte"},
        {"euro sign", "S\xC3\xA4v\xC3\xA9\xE2\x82\xAC", "S\\u00E4v\\u00E9\\u20AC"},
        {"user name", "Anna \xC3\x96" "berg", "Anna \\u00D6berg"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1", "\\u041F\\u0440\\u043E\\u0431\\u0430_1"},
        {"above U+FFFF", "a\xF0\x9F\x98\x80" "b", "a\\U0001F600b"},
        {"bytes of no character", "a\xFF" "b\xC3", "a\\xFFb\\xC3"},
        {"a backslash alone stays", "C:\\frames\\x1\\u12", "C:\\frames\\x1\\u12"},
        {"a backslash that would read as an escape", "\\u00E9 \\xC3 \\U0001F600",
         "\\u005Cu00E9 \\u005CxC3 \\u005CU0001F600"},
        {"the backslash's own escape", "\\u005C", "\\u005Cu005C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string form = str_ascii_form(c.text);
        EXPECT_EQ(form, c.form);
        EXPECT_TRUE(all_ascii(form));
        EXPECT_EQ(str_from_ascii_form(form), c.text);
        // The form of a form read back is the same form.
        EXPECT_EQ(str_ascii_form(str_from_ascii_form(form)), form);
    }
    // Escapes in either case read back; an escape of an ASCII character
    // (other than the backslash) or of a surrogate is no escape.
    EXPECT_EQ(str_from_ascii_form("caf\\u00e9"), "caf\xC3\xA9");
    EXPECT_EQ(str_from_ascii_form("\\u0041 \\uD800 \\x41 \\u00G0"), "\\u0041 \\uD800 \\x41 \\u00G0");
}

// Cut to a width, the form leaves out a whole escape, never a part of one.
TEST(StrAsciiForm, ALimitCutsBetweenEscapes) {
    const std::string text = "ab\xC3\xA9" "cd";
    EXPECT_EQ(str_ascii_form(text, 100), "ab\\u00E9cd");
    EXPECT_EQ(str_ascii_form(text, 8), "ab\\u00E9");
    EXPECT_EQ(str_ascii_form(text, 7), "ab");
    EXPECT_EQ(str_ascii_form(text, 2), "ab");
    EXPECT_EQ(str_ascii_form("abc", 2), "ab");
}

// A label as its dialog shows it: a single "&" marks the mnemonic and is
// not shown, "&&" shows one "&"; a dialog that shows the first "&" as it
// stands (a prompt list) shows that one.
TEST(StrLabelShown, MnemonicMarksAsTheDialogShowsThem) {
    const struct {
        const char* label;
        bool first_literal;
        const char* shown;
    } cases[] = {
        {"&Quadrant", false, "Quadrant"},
        {"Open && close shutter (Y/N)", false, "Open & close shutter (Y/N)"},
        {"Frame && display information", false, "Frame & display information"},
        {"Open & close shutter (Y/N)", true, "Open & close shutter (Y/N)"},
        {"&Quadrant", true, "&Quadrant"},
        {"a & b &c", true, "a & b c"},
        {"trailing &", false, "trailing "},
        {"no marks", false, "no marks"},
    };
    for (const auto& c : cases) EXPECT_EQ(str_label_shown(c.label, c.first_literal), c.shown) << c.label;
}

}  // namespace
}  // namespace drav
