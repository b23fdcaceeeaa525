// Saving the frame in memory, and the title list files.
#include "frames/save_frame.h"

#include <gtest/gtest.h>

#include "shell/cmd_support.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "frames/fra_read.h"
#include "frames/fra_status.h"
#include "frames/frame_test_util.h"
#include "shell/app.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/test_files.h"
#include "ui/solid_screen.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using test::hdr_int;
using test::hdr_line;
using test::pad80;

class SaveFrame : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        display_state_reset();
        iopen_reset();
        header = frame_header(512, 512, 4);
        for (std::size_t i = 0; i < 512 * 512; ++i) image.set(i, static_cast<std::int32_t>(i % 300));
    }
    void TearDown() override {
        display_state_reset();
        iopen_reset();
        test::FrameFixture::TearDown();
    }

    StatusCode save(const std::string& name, const std::string& title, int old = 0,
                    int max_display = 0, const std::string& dflt = " ") {
        return SAVE_FRAME(1, title, image.span(), header, work, name, dflt, old, max_display);
    }

    std::string spec(const std::string& name) const { return dir / name; }

    testing::TempDir dir;
    HeaderBuffer header{};
    test::Counts image{4 * 512 * 512};
    std::vector<std::byte> work = std::vector<std::byte>(8454144);
};

TEST_F(SaveFrame, WritesTheFileAndCompletesTheHeader) {
    display_state().current_slot = 3;
    ASSERT_EQ(save(spec("s_3_007.mfrm"), "A sample"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"s_3_007.mfrm"});
    EXPECT_EQ(hdr_line(header, 25), pad80("FILENAM:s_3_007.mfrm"));
    EXPECT_EQ(hdr_line(header, 11), pad80("TITLE  :A sample"));
    FixedText<20> program;
    APP_TITLE(program.span());
    EXPECT_EQ(hdr_line(header, 71), pad80("PROGRAM:" + program.str()));
    EXPECT_EQ(display_slots().slot[2].frame_name.str(), "s_3_007.mfrm");
    // The frame in memory keeps its 4-byte pixels; the header its packing facts.
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 0);
    EXPECT_EQ(hdr_int(header, kHdrMaximum), 299);

    // What was written reads back.
    HeaderBuffer h;
    StatusCode st = -1;
    const std::int32_t handle = FRA_OPEN(spec("s_3_007.mfrm"), " ", "OLD", h, st);
    ASSERT_EQ(st, 0);
    std::int32_t size = 0;
    FRA_READ_IMAGE(handle, frame_image_bytes(), h, size, st);
    ASSERT_EQ(st, 0);
    FRA_CLOSE(handle, st);
    EXPECT_EQ(hdr_line(h, 11), pad80("TITLE  :A sample"));
    EXPECT_EQ(hdr_line(h, 25), pad80("FILENAM:s_3_007.mfrm"));
    FRA_EXP32(frame_image_bytes(), h, work, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(FrameImage[299], 299);
    EXPECT_EQ(FrameImage[300], 0);
}

TEST_F(SaveFrame, ReplacesAnExistingFile) {
    dir.write("r.mfrm", "old contents");
    ASSERT_EQ(save(spec("r.mfrm"), "New"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"r.mfrm"});
    EXPECT_EQ(dir.read("r.mfrm").substr(0, 4), "FORM");
}

TEST_F(SaveFrame, DefaultSpecCompletesTheName) {
    ASSERT_EQ(save(dir.path() + "/d_1_001", "T", 0, 0, ".mfrm"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d_1_001.mfrm"});
    EXPECT_EQ(hdr_line(header, 25), pad80("FILENAM:d_1_001"));
}

// A failed save leaves an existing file as it was, and no temporary file.
TEST_F(SaveFrame, FailedSaveKeepsTheOldFile) {
    const struct {
        const char* what;
        std::string title;
        int old;
        StatusCode status;
    } cases[] = {
        {"title list missing", "$FILE:" + spec("missing.txt"), 0, 2029},
        {"old layout of a frame it cannot hold", "T", 1, fra_status(kFraSizeMismatch)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.old != 0) header = frame_header(300, 512, 4);
        dir.write("k_1_001.mfrm", "old contents");
        EXPECT_EQ(save(spec("k_1_001.mfrm"), c.title, c.old), c.status);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"k_1_001.mfrm"});
        EXPECT_EQ(dir.read("k_1_001.mfrm"), "old contents");
    }
}

// The status line tells the operator what the save does, and a title list
// that cannot be read leaves its error text for the error report.
TEST_F(SaveFrame, StatusLineAndErrorText) {
    std::vector<std::string> shown;
    cmd_services().status_line = [&shown](TextIn text) { shown.emplace_back(text_trim(text)); };
    pending_error_text_reset();
    auto cut = [](const std::string& line) { return line.substr(0, 80); };  // the line's width
    const std::string good = spec("m_1_001.mfrm");
    const std::string bad = spec("m_1_002.mfrm");
    const struct {
        std::string name;
        std::string title;
        StatusCode status;
        std::vector<std::string> lines;
        std::string error;
    } cases[] = {
        {good, "T", 0, {cut("Saving " + good), cut("Saved: " + good), ""}, ""},
        {bad, "$FILE:" + spec("none.txt"), 2029, {cut("Saving " + bad), ""},
         "$FILE: cannot read title(s) from " + spec("none.txt")},
        {dir.path() + "/$NULL", "T", 0, {""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        pending_error_text_reset();
        EXPECT_EQ(save(c.name, c.title), c.status);
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(pending_error_text().str(), c.error);
    }
    cmd_services_reset();
}

TEST_F(SaveFrame, MissingDirectoryFails) {
    EXPECT_EQ(save(spec("no/such/x.mfrm"), "T"), 3);
    EXPECT_TRUE(dir.list().empty());
}

// A device is written as it is: there is no file to put in place.
TEST_F(SaveFrame, DeviceIsWrittenDirectly) {
    EXPECT_EQ(save("NUL", "T"), 0);
    EXPECT_EQ(hdr_line(header, 25), pad80("FILENAM:NUL"));
}

TEST_F(SaveFrame, NullNameWritesNothing) {
    for (const char* name : {"$NULL", "$null.mfrm", "/some/where/$NULLxyz"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(save(dir.path() + "/" + name, "T"), 0);
        EXPECT_TRUE(dir.list().empty());
    }
}

TEST_F(SaveFrame, Titles) {
    dir.write("runs.txt",
              "2 Not this run\n"
              "3 First line of run 3\n"
              "3 Second line\n"
              "2 ends the group\n"
              "3 not taken\n");
    test::set_hdr_line(header, 12, "TITLE  :kept line 1");
    ASSERT_EQ(save(spec("f_3_007.mfrm"), "$FILE:" + spec("runs.txt")), 0);
    EXPECT_EQ(hdr_line(header, 11), pad80("TITLE  :First line of run 3"));
    EXPECT_EQ(hdr_line(header, 12), pad80("TITLE  :Second line"));
    EXPECT_EQ(hdr_line(header, 13), pad80("TITLE  :"));

    ASSERT_EQ(save(spec("f_3_008.mfrm"), "$title"), 0);
    EXPECT_EQ(hdr_line(header, 11), pad80("TITLE  :First line of run 3"));

    test::set_hdr_line(header, 12, "TITLE  :kept line 1");
    ASSERT_EQ(save(spec("f_3_009.mfrm"), std::string(75, 'x')), 0);
    // A title longer than a line goes on over the next, the line that
    // followed it after.
    EXPECT_EQ(hdr_line(header, 11), pad80("TITLE  :" + std::string(69, 'x') + "\\"));
    EXPECT_EQ(hdr_line(header, 12), pad80("TITLE  :xxxxxx"));
    EXPECT_EQ(hdr_line(header, 13), pad80("TITLE  :kept line 1"));
}

// Frame headers are ASCII: a file name, title or user name beyond ASCII goes
// into FILENAM, TITLE and USER in its ASCII form, reads back as it was, and
// the file keeps its own name on disk and in the display slot.
TEST_F(SaveFrame, NamesBeyondAsciiKeepTheHeaderAscii) {
    const struct {
        const char* name;
        std::string file;   // as on disk
        std::string title;
        std::string user;
        std::string filenam;  // the ASCII form in FILENAM
    } cases[] = {
        {"euro sign", "S\xC3\xA4v\xC3\xA9\xE2\x82\xAC.mfrm", "Probe f\xC3\xBCr 25 \xC2\xB0" "C",
         "Anna \xC3\x96" "berg", "S\\u00E4v\\u00E9\\u20AC.mfrm"},
        {"accent", "t\xC3\xAAte.mfrm", "t\xC3\xAAte", "Anna \xC3\x96" "berg", "t\\u00EAte.mfrm"},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1_001.mfrm", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\\u041F\\u0440\\u043E\\u0431\\u0430_1_001.mfrm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display_state().current_slot = 1;
        StatusCode st = -1;
        HDR_PUT_TEXT(header, kHdrUser, c.user, 0, st);
        ASSERT_EQ(save(spec(c.file), c.title), 0);
        const std::vector<std::string> files = dir.list();
        EXPECT_NE(std::find(files.begin(), files.end(), c.file), files.end());
        EXPECT_EQ(display_slots().slot[0].frame_name.str(), c.file);
        const std::string f = dir.read(c.file);
        ASSERT_GE(f.size(), kHdrBytes);
        EXPECT_TRUE(std::all_of(f.begin(), f.begin() + kHdrBytes,
                                [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
        EXPECT_EQ(std::string(f.data() + 25 * kHdrLineLength, kHdrLineLength), pad80("FILENAM:" + c.filenam));

        HeaderBuffer h;
        const std::int32_t handle = FRA_OPEN(spec(c.file), " ", "OLD", h, st);
        ASSERT_EQ(st, 0);
        FRA_CLOSE(handle, st);
        const std::array<std::pair<const HeaderItemKey*, std::string>, 3> items{
            {{&kHdrFilenam, c.file}, {&kHdrTitle, c.title}, {&kHdrUser, c.user}}};
        for (const auto& [key, text] : items) {
            FixedText<80> back;
            HDR_GET_TEXT(h, *key, back.span(), 0, st);
            EXPECT_EQ(st, 0);
            EXPECT_EQ(back.str(), text);
        }
    }
}

// A title longer than one line of TITLE goes on over its further lines (each
// but the last ending in a backslash, broken after a blank where one is
// near) and reads back whole; the lines that followed the old title (the
// project's title) follow the new one; a title the eight lines cannot hold
// is refused in words and the file is not written.
TEST_F(SaveFrame, LongTitlesGoOnOverTheFurtherLines) {
    std::string zh13, zh25, zh80, ascii75, backslash = "C:\\data\\";
    for (int i = 0; i < 13; ++i) zh13 += "\xD0\x96";
    for (int i = 0; i < 25; ++i) zh25 += "\xD0\x96";
    for (int i = 0; i < 80; ++i) zh80 += "\xD0\x96";
    for (int i = 0; i < 15; ++i) ascii75 += "abcd ";
    ascii75 += "e";
    const struct {
        const char* name;
        std::string title;
        int lines;                  // lines of TITLE the title takes (0: refused)
        std::string line0;          // line 0 as stored ("" not checked)
    } cases[] = {
        {"short", "A sample", 1, "TITLE  :A sample"},
        {"ends in a backslash", backslash, 1, "TITLE  :C:\\data\\u005C"},
        {"13 Cyrillic letters", zh13, 2, ""},
        {"25 Cyrillic letters", zh25, 3, ""},
        {"75 ASCII in words", ascii75, 2, "TITLE  :" + ascii75.substr(0, 65) + "\\"},
        {"80 Cyrillic letters", zh80, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusCode st = 0;
        HDR_INIT(-1, header, "old", st);
        HDR_PUT_TEXT(header, kHdrTitle, "Project title", 1, st);
        const std::string file = std::string("t") + std::to_string(&c - cases) + "_1_001.mfrm";
        pending_error_text_reset();
        if (c.lines == 0) {
            EXPECT_NE(save(spec(file), c.title), 0);
            EXPECT_EQ(pending_error_text().str(),
                      "Title too long for the frame header: it takes 8 lines of 70 characters (487 "
                      "characters in its ASCII form, where a letter beyond ASCII takes 6), the header "
                      "holds 7 for it (1 more hold the project's title and notes)");
            EXPECT_FALSE(dir.exists(file));
            continue;
        }
        ASSERT_EQ(save(spec(file), c.title), 0);
        HeaderBuffer h;
        const std::int32_t handle = FRA_OPEN(spec(file), " ", "OLD", h, st);
        ASSERT_EQ(st, 0);
        FRA_CLOSE(handle, st);
        EXPECT_EQ(hdr_get_title(h), c.title);
        EXPECT_EQ(hdr_title_lines(h), c.lines);
        if (!c.line0.empty()) EXPECT_EQ(hdr_line(h, 11), pad80(c.line0));
        for (int i = 0; i + 1 < c.lines; ++i) EXPECT_EQ(text_trim(hdr_line(h, 11 + i)).back(), '\\');
        EXPECT_EQ(hdr_line(h, 11 + c.lines), pad80("TITLE  :Project title"));
    }
}

// Showing the saved frame is the display's work: it shows the frame memory,
// which it refuses while that is marked invalid; the file is written anyway.
TEST_F(SaveFrame, DisplayAfterwards) {
    EXPECT_EQ(save(spec("v_1_001.mfrm"), "T", 0, 1000), 1025);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"v_1_001.mfrm"});
}

TEST_F(SaveFrame, OldLayout) {
    image.set(77, 70000);
    ASSERT_EQ(save(spec("o.001"), "Old", 1), 0);
    const std::string f = dir.read("o.001");
    EXPECT_EQ(f.size(), 525824u);  // 1024 + 6 x 4 + 2 x 262144, in whole blocks
    EXPECT_EQ(f.substr(0, 4), std::string("\0\0\0\x10", 4));
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 1);
}

// The same on a screen with its areas (solid glyphs); the status line is
// another area and is kept off the compared screen.
class SaveFrameOnScreen : public SaveFrame {
protected:
    void SetUp() override {
        SaveFrame::SetUp();
        for (const char* name : {"TEKO$BIGFONT", "TEKO_BIGFONT"}) env_.unset(name);
        vlib_reset();
        screen_areas_reset();
        ASSERT_NO_FATAL_FAILURE(test::open_solid_screen());
        cmd_services().status_line = [](TextIn) {};
    }
    void TearDown() override {
        cmd_services_reset();
        vlib_reset();
        screen_areas_reset();
        SaveFrame::TearDown();
    }
};

// A frame that is not displayed has its title, name and date written into
// the frame-information panel, and nothing outside it.
TEST_F(SaveFrameOnScreen, FactsGoToTheInformationPanel) {
    StatusCode st = 1;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(kWinFrameInfo, x, y, w, h, st);
    ASSERT_EQ(st, 0);
    auto pixels = display_device().surface.pixels();
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});

    EXPECT_EQ(save(spec("i_1_001.mfrm"), "Shown title"), 0);
    int inside = 0;
    int outside = 0;
    for (int py = 0; py < display_device().client_h; ++py)
        for (int px = 0; px < display_device().client_w; ++px) {
            const bool in = px >= x && px < x + w && py >= y && py < y + h;
            if (display_device().surface.at(px, py) != 0) (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

// A save that fails leaves the frame as the last good save left it: the
// file name in its header, the name of its display slot and the facts in
// the information panel.
TEST_F(SaveFrameOnScreen, AFailedSaveLeavesTheNameAndThePanelAsTheyWere) {
    display_state().current_slot = 1;

    ASSERT_EQ(save(spec("good_1_001.mfrm"), "Good title"), 0);
    const HeaderBuffer saved = header;
    const auto pixels = display_device().surface.pixels();
    const std::vector<std::uint8_t> screen(pixels.begin(), pixels.end());

    EXPECT_EQ(save(spec("no/such/bad_1_002.mfrm"), "Other title"), 3);
    EXPECT_EQ(hdr_line(header, 25), pad80("FILENAM:good_1_001.mfrm"));
    EXPECT_TRUE(header == saved);
    EXPECT_EQ(display_slots().slot[0].frame_name.str(), "good_1_001.mfrm");
    const auto after = display_device().surface.pixels();
    EXPECT_TRUE(std::equal(after.begin(), after.end(), screen.begin(), screen.end()));
}

// ---- Title lists ---------------------------------------------------------------------------

class TitleList : public SaveFrame {
protected:
    StatusCode read(const std::string& contents, const std::string& key, SaveTitles& titles) {
        dir.write("t.txt", contents);
        StatusCode st = -1;
        SAVE_READ_TITLES(spec("t.txt"), key, titles, st);
        return st;
    }
};

TEST_F(TitleList, FirstGroupOfMatchingLines) {
    SaveTitles t;
    t[5].set("stale");
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += "ab:" + std::to_string(i) + "\n";
    const struct {
        std::string contents;
        std::string key;
        StatusCode status;
        std::vector<std::string> titles;
    } cases[] = {
        {"A1 one\na1 two\nb1 three\na1 four\n", "a1", 0, {"one", "two"}},
        {"x\nA1 one", "A1   ", 0, {"one"}},
        {nine, "AB", 0, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"a1" + std::string(3, ' ') + std::string(100, 'z') + "\n", "a1", 0,
         {"  " + std::string(80 - 2, 'z')}},
        {"b1 x\nb2 y\n", "a1", 599, {}},
        {"", "a1", 599, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(read(c.contents, c.key, t), c.status);
        if (c.status != 0) continue;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(t[i].str(), i < c.titles.size() ? c.titles[i] : "") << i;
    }
}

TEST_F(TitleList, MissingFile) {
    SaveTitles t;
    StatusCode st = 0;
    SAVE_READ_TITLES(spec("none.txt"), "1", t, st);
    EXPECT_EQ(st, 2029);
}

}  // namespace
}  // namespace drav
