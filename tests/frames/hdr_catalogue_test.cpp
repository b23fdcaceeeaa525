// Header item catalogue and HDR_INIT.
#include "frames/hdr_catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "frames/hdr_test_util.h"
#include "support/recio.h"
#include "support/test_files.h"
#include "support/err.h"

namespace drav {
namespace {

using test::hdr_line;
using test::pad80;

using HdrInit = test::FixedHdrSources;

// Joins ready-made fields with nothing between them, so each argument must already have its full
// 14-column width. Five fields give 70 characters, which with the 8-character label reach column
// 78 of 80.
std::string reals(const std::vector<std::string>& fields) {
    std::string s;
    for (const auto& f : fields) s += f;
    return s;
}

// Zero as a real is written: five blanks and nine characters, 14 columns in all. One blank too few
// would shift the later fields on a line that repeats it.
const std::string kZero = "     0.0000000";

// Every line of a default header, written out by hand.
TEST_F(HdrInit, GoldenDefaultHeader) {
    const std::vector<std::string> lines = {
        "FORMAT :        86",
        "VERSION:         8",
        "HDRBLKS:        15",
        "TYPE   :DEFAULT",
        "SITE   :UNKNOWN",
        "MODEL  :UNKNOWN",
        "USER   :UNKNOWN",
        "SAMPLE :UNKNOWN",
        "SETNAME:UNKNOWN",
        "RUN    :         0",
        "SAMPNUM:         0",
        "TITLE  :New Frame",
        "TITLE  :",
        "TITLE  :",
        "TITLE  :",
        "TITLE  :",
        "TITLE  :",
        "TITLE  :",
        "TITLE  :",
        "NCOUNTS:         0",
        "NOVERFL:         0",
        "MINIMUM:         0",
        "MAXIMUM:       255",
        "NONTIME:         0",
        "NLATE  :         0",
        "FILENAM:UNKNOWN",
        "CREATED:03/07/04   09:05:00",
        "CUMULAT:     0.0000000",
        "ELAPSDR:     0.0000000",
        "ELAPSDA:     0.0000000",
        "OSCILLA:         0",
        "NSTEPS :         1",
        "RANGE  :     0.2500000",
        "START  :     0.0000000",
        "INCREME:     0.2500000",
        "NUMBER :         0",
        "NFRAMES:         1",
        "ANGLES :     0.0000000     0.0000000     0.0000000     0.0000000",
        "NOVER64:         0",
        "NPIXELB:         1",
        "NROWS  :       512",
        "NCOLS  :       512",
        "WORDORD:         0",
        "LONGORD:         0",
        "TARGET :CU",
        "SOURCEK:    40.0000000",
        "SOURCEM:    40.0000000",
        "FILTER :UNKNOWN",
        "CELL   :     1.0000000     1.0000000     1.0000000    90.0000000    90.0000000",
        "CELL   :    90.0000000",
        "MATRIX :     1.0000000     0.0000000     0.0000000     0.0000000     1.0000000",
        "MATRIX :     0.0000000     0.0000000     0.0000000     1.0000000",
        "LOWTEMP:         0",
        "ZOOM   :     0.5000000     0.5000000     1.0000000",
        "CENTER :   256.0000000   256.0000000",
        "DISTANC:    12.0000000",
        "TRAILER:        -1",
        "COMPRES:NONE",
        "LINEAR :     1.0000000     0.0000000",
        "PHD    :     0.0000000     0.0000000",
        "PREAMP :     0.0000000",
        "CORRECT:UNKNOWN",
        "WARPFIL:UNKNOWN",
        "WAVELEN:     1.5418400     1.5405600     1.5443900     1.3922200",
        "MAXXY  :   255.0000000   255.0000000",
        "AXIS   :         2",
        "ENDING :     0.0000000     0.2500000     0.0000000     0.0000000",
        "DETPAR :" + reals({kZero, kZero, kZero, kZero, kZero}),
        "DETPAR :" + kZero,
        "LUT    :NONE",
        "DISPLIM:     0.0000000     0.0000000",
        "PROGRAM:UNKNOWN",
        "ROTATE :         0",
        "BITMASK:$NULL",
        "OCTMASK:           0          60           0         451         511         962",
        "OCTMASK:         511         451",
        "ESDCELL:     0.0200000     0.0200000     0.0200000     0.0200000     0.0200000",
        "ESDCELL:     0.0200000",
        "DETTYPE:UNKNOWN",
        "NEXP   :         1",
        "CCDPARM:    28.0000000     8.8000002    15.0000000   120.0000000 65535.0000000",
        "CHEM   :?",
        "MORPH  :?",
        "CCOLOR :?",
        "CSIZE  :?|?|?|?|?",
        "DNSMET :?",
        "DARK   :UNKNOWN",
        "AUTORNG:" + reals({kZero, kZero, kZero, kZero, kZero}),
        "ZEROADJ:" + reals({kZero, kZero, kZero, kZero}),
        "XTRANS :" + reals({kZero, kZero, kZero}),
        "HKL&XY :" + reals({kZero, kZero, kZero, kZero, kZero}),
        "AXES2  :" + reals({kZero, kZero, kZero, kZero}),
        "ENDING2:" + reals({kZero, kZero, kZero, kZero}),
    };
    // A line lost from or added to the list above is caught here, before it shows up as a long run
    // of shifted mismatches.
    ASSERT_EQ(lines.size(), 93u);
    std::string golden;
    for (const auto& l : lines) golden += pad80(l);
    // Two control bytes and 78 dots make one 80-column filler line. Three of these after the 93
    // item lines give 96 * 80 = 7680 bytes, which is the 15 blocks of 512 bytes that HDRBLKS
    // states.
    const std::string filler = std::string("\x1a\x04") + std::string(78, '.');
    golden += filler + filler + filler;
    ASSERT_EQ(golden.size(), 7680u);

    const HeaderBuffer h = init_header();
    // Comparing line by line first lets a failure name the line number. The comparison of the
    // whole buffer afterwards also covers its total length.
    for (int n = 0; n < kHdrLines; ++n)
        EXPECT_EQ(hdr_line(h, n), golden.substr(static_cast<std::size_t>(n) * 80, 80)) << n;
    EXPECT_EQ(std::string(h.data(), h.size()), golden);
}

// The catalogue names every item line exactly once and no item reaches the
// filler.
TEST(HdrCatalogue, ItemsCoverLinesZeroTo92Once) {
    // Counts how many catalogue items claim a line. At the end 0 means a gap and 2 means that two
    // items overlap.
    std::array<int, kHdrItemLines> owners{};
    for (const auto& item : kHdrCatalogue) {
        int first = 0, count = 0, type = 0;
        FixedText<8> label;
        HDR_DECODE_KEY(*item.key, first, count, type, label.span());
        ASSERT_LE(first + count, kHdrItemLines) << label.view();
        for (int n = first; n < first + count; ++n) ++owners[static_cast<std::size_t>(n)];
    }
    for (int n = 0; n < kHdrItemLines; ++n) EXPECT_EQ(owners[static_cast<std::size_t>(n)], 1) << n;
}

// Every item reads back with its catalogue default through its own key.
TEST_F(HdrInit, EveryItemReadsBackItsDefault) {
    const HeaderBuffer h = init_header();
    for (const auto& item : kHdrCatalogue) {
        // The type code picks the branch below. 101 to 200 is a text, 1 to 100 is that many reals,
        // 0 is a single integer, and above 200 it is an array of type - 200 integers, so 208 means
        // eight.
        int first = 0, count = 0, type = 0;
        FixedText<8> label;
        HDR_DECODE_KEY(*item.key, first, count, type, label.span());
        SCOPED_TRACE(std::string(label.view()));
        // A value that the checks do not expect, so a call that forgets to set its status fails
        // the test.
        StatusCode status = -99;
        if (type >= 101 && type <= 200) {
            // TITLE is filled from the argument of init_header and CREATED from the clock, so
            // their lines are not compared with the catalogue text. Items are told apart by the
            // address of their key.
            if (item.key == &kHdrTitle || item.key == &kHdrCreated) continue;
            FixedText<80> text;
            HDR_GET_TEXT(h, *item.key, text.span(), 0, status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(text.str(), item.text);
        } else if (type >= 1 && type <= 100) {
            // The -7 marks slots that the read did not fill, as no real default has that value.
            std::vector<float> v(static_cast<std::size_t>(type), -7.0f);
            HDR_GET_NUM(h, *item.key, std::span<float>(v), status);
            EXPECT_EQ(status, 0);
            for (std::size_t i = 0; i < v.size(); ++i)
                EXPECT_FLOAT_EQ(v[i], static_cast<float>(item.values[i])) << i;
        } else {
            // Type 0 carries no count of its own, so the single integer needs a vector of one.
            std::size_t n = type == 0 ? 1 : static_cast<std::size_t>(type - 200);
            std::vector<std::int32_t> v(n, -7);
            HDR_GET_NUM(h, *item.key, std::span<std::int32_t>(v), status);
            EXPECT_EQ(status, 0);  // TRAILER's -1 included
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ(v[i], static_cast<std::int32_t>(item.values[i])) << i;
        }
    }
}

// Several keys can describe the same line. Here a three-value key reads the four-value WAVELEN
// line, and a key with a sub-label looks for TEMP: on the LOWTEMP line.
TEST_F(HdrInit, OtherReadingsOfTheDefaults) {
    const HeaderBuffer h = init_header();
    StatusCode status = -99;
    std::array<float, 3> wl{};
    HDR_GET_NUM(h, kHdrWavelen3, wl, status);  // arrays convert to the spans
    EXPECT_EQ(status, 0);
    // Exact comparison works because seven decimals are enough to bring these floats back
    // unchanged.
    EXPECT_EQ(wl, (std::array<float, 3>{1.54184f, 1.54056f, 1.54439f}));
    std::array<float, 4> ending{};
    HDR_GET_NUM(h, kHdrEnding, std::span<float>(ending), status);
    EXPECT_EQ(ending, (std::array<float, 4>{0.0f, 0.25f, 0.0f, 0.0f}));
    // No temperature values until they are appended.
    std::array<float, 3> temp{-7.0f, -7.0f, -7.0f};
    // The default line is "LOWTEMP:         0" with no TEMP: on it. The missing sub-label gives
    // the same status as a wrong label, and the caller's values stay as they were.
    HDR_GET_NUM(h, kHdrLowtempTemp, std::span<float>(temp), status);
    EXPECT_EQ(status, ERR_STATUS(kHdrLabelMismatch, kFacHdr));
    EXPECT_EQ(temp[0], -7.0f);
}

TEST_F(HdrInit, SiteModelUserFileAndTitleComeFromTheirSources) {
    env_.set("TEKO_SITE", "Lab 3");  // the "_" form stands for TEKO$SITE
    env_.set("TEKO$ADMODEL", "   ");  // blank counts as unset
    env_.set("TEKO$USERNAME", "operator");
    drav::testing::TempDir dir;
    // The file has to exist before the open below, which uses "OLD".
    dir.write("a.mfrm", "");
    ASSERT_EQ(rio_open(12, dir / "a.mfrm", "OLD", "", "", 0), 0);
    // init_header takes the file name from the unit, so unit 12 must still be open during this
    // call. The title of 75 characters is longer than the 70 a line holds: 69 go on the first line
    // with a backslash as continuation mark, and the other 6 on the next.
    const HeaderBuffer h = init_header(std::string(75, 't'), 12);
    rio_close(12, false);
    EXPECT_EQ(hdr_line(h, 4), pad80("SITE   :Lab 3"));
    EXPECT_EQ(hdr_line(h, 5), pad80("MODEL  :UNKNOWN"));
    EXPECT_EQ(hdr_line(h, 6), pad80("USER   :operator"));
    EXPECT_EQ(hdr_line(h, 25), pad80("FILENAM:" + (dir / "a.mfrm")));
    EXPECT_EQ(hdr_line(h, 11), pad80("TITLE  :" + std::string(69, 't') + "\\"));
    EXPECT_EQ(hdr_line(h, 12), pad80("TITLE  :tttttt"));
    // Reading the title joins the two lines again and drops the backslash.
    EXPECT_EQ(hdr_get_title(h), std::string(75, 't'));

    // A unit that is not open, and unit -1, give no file name.
    EXPECT_EQ(hdr_line(init_header("x", 3), 25), pad80("FILENAM:UNKNOWN"));
    EXPECT_EQ(hdr_line(init_header("x", -1), 25), pad80("FILENAM:UNKNOWN"));
}

TEST_F(HdrInit, CreatedFollowsTheClockAndTheDateOrder) {
    // Day 31 cannot be taken for a month, so the two date orders give clearly different texts.
    clock_.set_epoch_us(epoch_us_from_utc(CivilTime{2026, 12, 31, 23, 59, 58, 0}));
    EXPECT_EQ(hdr_line(init_header(), 26), pad80("CREATED:12/31/26   23:59:58"));
    env_.set("TEKO$DATE", "EUROPEAN");
    // The reset stands between the new TEKO$DATE and the next header, so that nothing kept from
    // the first header decides the date order.
    time_text_state_reset();
    EXPECT_EQ(hdr_line(init_header(), 26), pad80("CREATED:31/12/26   23:59:58"));
}

// FrameHeader is shared by the whole program and not part of a fixture. One byte is dirtied first,
// so that the reset has something to clear even if the record was blank already.
TEST(FrameHeaderRecord, ResetBlanksIt) {
    FrameHeader[5] = 'x';
    frame_header_reset();
    EXPECT_EQ(std::string(FrameHeader.data(), FrameHeader.size()), std::string(7680, ' '));
}

}  // namespace
}  // namespace drav
