// Text regions, output pacing and the pager on the test screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "operator_fixture.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/pager.h"
#include "ui/remote.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// Runs the text region, the output pacing and the pager on keys queued beforehand, so a call that
// waits for input finds its answer already there. The pager state, the break flag and the menu
// hook outlive a single test, hence the resets on both sides.
class PagerTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        pager_reset();
        brk_reset();
        StatusCode status = 0;
        V_SELECT(1, status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        // A test that installed scripted_menu would otherwise hand it on to the tests that follow.
        pager_set_menu(nullptr);
        pager_reset();
        brk_reset();
        OperatorTest::TearDown();
    }

    // Adds up the inuse flags of the viewport table, so that comparing two results shows whether a
    // refused call left a viewport open.
    static int open_viewports() {
        int n = 0;
        for (const Viewport& v : viewport_table().slots) n += v.inuse;
        return n;
    }
    std::string store_line(std::int32_t i) const {
        const std::int32_t columns = text_region_get(record, kTrColumns);
        return std::string(reinterpret_cast<const char*>(record.data()) + 40 + (i - 1) * columns,
                           static_cast<std::size_t>(columns));
    }
    // Opens a region over a freshly zeroed record of the given size and returns the viewport, or
    // -1 when refused. The record is replaced each time, so store_line and text_region_get see
    // only the region made last.
    std::int32_t region(std::int32_t columns, std::int32_t rows, std::int32_t step,
                        std::int32_t size) {
        record.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
        return UI_TEXT_REGION(1, 0, 0, "Out", columns, rows, step, 176, 177, record, size, {}, 0);
    }

    // A key with the character Windows gives it.
    void press(int vk) { host.key(vk, vk == kVkEscape ? 27 : vk == kVkReturn ? 13 : 0); }

    std::vector<std::uint8_t> record;
};

TEST_F(PagerTest, TextRegionRefusesBadSizesWithoutOpening) {
    const int before = open_viewports();
    struct Case {
        std::int32_t columns, rows, size;
    };
    // One column more than the 135 accepted below, no columns at all, and a record one byte short:
    // 10 columns by 3 rows need 30 bytes of text and 40 of header, 70 in all, and 69 are offered.
    for (const Case& c : {Case{136, 2, 136 * 2 + 40}, Case{0, 2, 100}, Case{10, 3, 10 * 3 + 39}}) {
        EXPECT_EQ(region(c.columns, c.rows, 1, c.size), -1) << c.columns << " " << c.size;
        EXPECT_EQ(open_viewports(), before);
    }
    EXPECT_GT(region(135, 2, 1, 135 * 2 + 40), 0);
}

TEST_F(PagerTest, TextRegionLineHeightIsShortWhenTheViewportIsTooLow) {
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    ASSERT_EQ(h + d, 14);
    std::int32_t inuse = 0, x = 0, y = 0, vw = 0, vh = 0, bg = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, x, y, vw, vh, bg, depth, fixed, title);
    const std::int32_t fit = vh / 18 - 3;  // (fit + 2) 18 stays below the height
    ASSERT_GT(fit, 0);
    ASSERT_GT(region(10, fit, 1, 10 * fit + 40), 0);
    EXPECT_EQ(text_region_get(record, kTrLineHeight), 18);
    EXPECT_EQ(text_region_get(record, kTrWidth), 10 * w);
    // One row past the limit. With a height of 400, 400 / 18 is 22: fit is 19 and (19 + 2) 18 =
    // 378 stays inside, while tall is 21 and (21 + 2) 18 = 414 does not, so the spacing drops from
    // 18 to the bare 14 of the font.
    const std::int32_t tall = vh / 18 - 2 + 1;
    ASSERT_GT(region(10, tall, 1, 10 * tall + 40), 0);
    EXPECT_EQ(text_region_get(record, kTrLineHeight), 14);
}

TEST_F(PagerTest, PaceOutputScrollsByTheStep) {
    struct Case {
        std::int32_t step;
        std::vector<std::string> rows;
        std::int32_t next;
    };
    // Three lines fill the region and the fourth forces a scroll. A step of 0 acts as one line:
    // "one" goes and the next line is 4, past the last row, so the following scroll waits until
    // there is a line to store. A step of 5 is more than the 3 rows, so the region is emptied and
    // the fourth line lands in row 1.
    const Case cases[] = {
        {0, {"two", "three", "four"}, 4},
        {5, {"four", "", ""}, 2},
    };
    for (const Case& c : cases) {
        ASSERT_GT(region(6, 3, c.step, 6 * 3 + 40), 0);
        StatusCode status = -1;
        for (const char* t : {"one", "two", "three", "four-and-more"}) UI_PACE_OUTPUT(record, t, status);
        EXPECT_EQ(status, 0);
        for (int i = 0; i < 3; ++i) {
            // The last text is longer than the 6 columns and is stored cut, so "four" in the table
            // stands for "four-a". Shorter rows are padded with blanks, and an empty one becomes
            // six blanks.
            std::string want = c.rows[static_cast<std::size_t>(i)] == "four" ? "four-a" : c.rows[static_cast<std::size_t>(i)];
            want.resize(6, ' ');
            EXPECT_EQ(store_line(i + 1), want) << "step " << c.step << " row " << i + 1;
        }
        EXPECT_EQ(text_region_get(record, kTrNextLine), c.next);
    }
}

TEST_F(PagerTest, PaceOutputOnAClosedRegionFails) {
    ASSERT_GT(region(6, 3, 1, 6 * 3 + 40), 0);
    StatusCode status = 0;
    V_CLOSE(text_region_get(record, kTrViewport), {}, 0, status);
    UI_PACE_OUTPUT(record, "x", status);
    EXPECT_EQ(status, -1);
    // 1000 rows of 6 columns would take 6040 bytes with the header, against the 58 the record has.
    text_region_put(record, kTrRows, 1000);  // a damaged record
    UI_PACE_OUTPUT(record, "x", status);
    EXPECT_EQ(status, -1);
}

// Ctrl+S holds the output until Ctrl+Q; a break during the wait drops the
// line.
TEST_F(PagerTest, PaceOutputWaitsForCtrlQAndABreakDropsTheLine) {
    ASSERT_GT(region(6, 3, 1, 6 * 3 + 40), 0);
    StatusCode status = -1;
    // Both keys must be queued before the call: the first starts the hold inside UI_PACE_OUTPUT
    // and the second ends it, with nobody else to press it meanwhile.
    host.key('S', 19);
    host.key('Q', 17);
    UI_PACE_OUTPUT(record, "one", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store_line(1), "one   ");
    EXPECT_EQ(text_region_get(record, kTrNextLine), 2);

    host.key('S', 19);
    host.key('C', 3);  // Ctrl+C: a break
    UI_PACE_OUTPUT(record, "two", status);
    EXPECT_NE(BRK_PENDING(), 0);
    // The dropped line leaves neither text nor an advanced line number, so row 2 is still free for
    // the next output.
    EXPECT_EQ(store_line(2), "      ");
    EXPECT_EQ(text_region_get(record, kTrNextLine), 2);
}

// A remote command waiting holds nothing: Ctrl+S and Ctrl+Q are still read
// while it waits for the command reader.
TEST_F(PagerTest, PaceOutputReadsCtrlQWhileARemoteCommandWaits) {
    ASSERT_GT(region(6, 3, 1, 6 * 3 + 40), 0);
    EV_SET_ONLINE(1);
    ev_queue_remote_command("REDRAW", 6);
    StatusCode status = -1;
    host.key('S', 19);
    host.key('Q', 17);
    UI_PACE_OUTPUT(record, "one", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store_line(1), "one   ");
    // The hold read only the two keys and left the command in its queue. It is cleared afterwards
    // so that no later test receives it.
    EXPECT_EQ(EV_REMOTE_PENDING(), 1);
    ev_clear_remote_queue();
}

TEST_F(PagerTest, WaitEnterIgnoresOtherKeys) {
    host.key('X', 'x');
    press(kVkReturn);
    host.key('Y', 'y');
    // The X is swallowed and ENTER ends the wait. The Y behind it must stay queued, which the next
    // read confirms.
    UI_WAIT_ENTER("word    ");
    EXPECT_EQ(UI_INKEY(), 'y');
}

// Unattended, the pager's waits end at once: ENTER for the wait for ENTER,
// ESC (quit) for the pager's key, each noted on the standard error.
TEST_F(PagerTest, UnattendedWaitsEndAtOnce) {
    ui_set_unattended(true);
    // No key is queued here. The time comes from the test clock, and no time passing on it shows
    // that neither call waited.
    const std::int64_t t0 = env.clock.steady_us();
    ::testing::internal::CaptureStderr();
    UI_WAIT_ENTER("word    ");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "word --Press ENTER to continue.  [ENTER]\n");
    StatusCode status = 0;
    UI_PAGER_SETUP(1, 1, 0, 176, 177, kPagerView | kPagerNoHighlight, 0, status);
    ASSERT_EQ(status, 0);
    std::vector<char> lines(3 * 10, ' ');
    // Bytes 10 to 15 are the start of the second row. The pager gets a width of 10, the current
    // row as index 1 and the last row as index 2, both counted from 0.
    std::copy_n("second", 6, lines.begin() + 10);
    bool changed = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UI_PAGER(lines, 10, 1, 2, {}, nullptr, nullptr, changed), kPagerQuit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "second  [ESC]\n");
    EXPECT_EQ(elapsed_ms(t0), 0);
}

// ---- The pager -----------------------------------------------------------------------

std::int32_t g_menu_answer = 0;
int g_menu_calls = 0;
std::int32_t g_menu_n = 0;
std::string g_menu_first_label;
// Stands in for the option menu: it notes how often it was called, the number of entries and the
// first label, then returns g_menu_answer. Labels are packed 32 characters each. The default moves
// only for answers above 1, so choosing the first entry leaves it as it was.
std::int32_t scripted_menu(std::int32_t, TextIn, TextIn labels, std::size_t, TextIn, std::size_t,
                           std::int32_t n, std::int32_t& default_option, std::span<std::uint8_t>,
                           std::int32_t, TextOut) {
    ++g_menu_calls;
    g_menu_n = n;
    g_menu_first_label = std::string(text_trim(labels.substr(0, 32)));
    if (g_menu_answer > 1) default_option = g_menu_answer;
    return g_menu_answer;
}

TEST_F(PagerTest, KeysAndMenuGiveTheResultsOfEachMode) {
    pager_set_menu(scripted_menu);
    // The same key or answer means different things in each mode. ENTER opens the menu in edit and
    // view, but in choose it accepts the line at once, so F1 opens the menu there. Answer 1 gives
    // kPagerExit in edit, where the first entry is "Exit", but kPagerQuit in view, where "Quit
    // (Esc)" comes first and exit is answer 2.
    enum M { edit = 0, view = kPagerView | kPagerNoHighlight, choose = kPagerView };
    struct Case {
        int flags;
        int vk;
        std::int32_t menu_answer;
        std::int32_t result;
        int menus;
        std::int32_t menu_n;
        const char* first_label;
    };
    const Case cases[] = {
        {edit, kVkNext, 0, kPagerPageDown, 0, 0, ""},
        {edit, kVkPrior, 0, kPagerPageUp, 0, 0, ""},
        {edit, kVkEscape, 0, kPagerQuit, 0, 0, ""},
        {edit, kVkReturn, 5, kPagerTop, 1, 12, "Exit"},
        {edit, kVkF1, 12, kPagerPaste, 1, 12, "Exit"},
        {edit, kVkReturn, 1, kPagerExit, 1, 12, "Exit"},
        {view, kVkReturn, 1, kPagerQuit, 1, 7, "Quit (Esc)"},
        {view, kVkReturn, 2, kPagerExit, 1, 7, "Quit (Esc)"},
        {view, kVkF1 + 7, 0, kPagerCut, 0, 0, ""},  // F8
        {view, kVkEscape, 0, kPagerQuit, 0, 0, ""},
        {choose, kVkReturn, 0, kPagerExit, 0, 0, ""},
        {choose, kVkF1, 7, kPagerWrite, 1, 7, "Quit (Esc)"},
        {choose, kVkDown, 0, kPagerLineDown, 0, 0, ""},
    };
    for (const Case& c : cases) {
        StatusCode status = 0;
        UI_PAGER_SETUP(1, 1, 0, 176, 177, c.flags, 0, status);
        ASSERT_EQ(status, 0);
        g_menu_answer = c.menu_answer;
        g_menu_calls = 0;
        press(c.vk);
        std::vector<char> lines(3 * 10, ' ');
        bool changed = false;
        const std::int32_t r = UI_PAGER(lines, 10, 1, 2, {}, nullptr, nullptr, changed);
        EXPECT_EQ(r, c.result) << "flags " << c.flags << " key " << c.vk;
        EXPECT_EQ(g_menu_calls, c.menus);
        // Without a menu call these two still hold the values of an earlier case.
        if (c.menus > 0) {
            EXPECT_EQ(g_menu_n, c.menu_n);
            EXPECT_EQ(g_menu_first_label, c.first_label);
        }
    }
}

TEST_F(PagerTest, MenuDefaultReturnsToFourOnExitAndQuit) {
    pager_set_menu(scripted_menu);
    StatusCode status = 0;
    UI_PAGER_SETUP(1, 1, 0, 176, 177, 0, 0, status);
    std::vector<char> lines(2 * 10, ' ');
    bool changed = false;
    // Answer 6 becomes the remembered default through the reference passed to the menu. Leaving
    // with ESC then puts it back to 4 without a menu being shown.
    g_menu_answer = 6;
    press(kVkReturn);
    EXPECT_EQ(UI_PAGER(lines, 10, 0, 1, {}, nullptr, nullptr, changed), kPagerBottom);
    EXPECT_EQ(pager_menu_default(), 6);
    press(kVkEscape);
    EXPECT_EQ(UI_PAGER(lines, 10, 0, 1, {}, nullptr, nullptr, changed), kPagerQuit);
    EXPECT_EQ(pager_menu_default(), 4);
}

int g_checks = 0;
// Line check that refuses an edited text containing an x. The message is set for accepted lines
// too, so reject alone carries the verdict.
void refuse_x(std::int32_t, TextIn, TextIn edited, TextOut, TextOut message, std::int32_t& reject) {
    ++g_checks;
    reject = edited.find('x') != TextIn::npos ? 1 : 0;
    text_set(message, "no x here");
}

TEST_F(PagerTest, RejectedEditThenEscRestoresTheLine) {
    StatusCode status = 0;
    UI_PAGER_SETUP(1, 1, 0, 176, 177, 0, 0, status);
    std::vector<char> lines(2 * 10, ' ');
    std::string second = "line two  ";
    std::copy(second.begin(), second.end(), lines.begin() + 10);
    g_checks = 0;
    host.key(kVkEnd);
    host.type("x");
    host.key(kVkNext);   // checked: refused, editing goes on
    press(kVkEscape);  // checked (the x is still there): refused, the line comes back
    press(kVkEscape);  // checked again, without a change: accepted
    bool changed = false;
    const std::int32_t r = UI_PAGER(lines, 10, 1, 2, {}, refuse_x, nullptr, changed);
    EXPECT_EQ(r, kPagerQuit);
    // A refused edit never reaches the caller's array. The three checks are the page key and both
    // ESC presses; the last one passes because the first ESC had already brought the old text
    // back.
    EXPECT_EQ(std::string(lines.begin() + 10, lines.end()), "line two  ");
    EXPECT_EQ(g_checks, 3);
}

TEST_F(PagerTest, IndexOutsideTheArrayQuits) {
    std::vector<char> lines(2 * 10, ' ');
    bool changed = false;
    // Index 2 lies past the last index 1, and the second call has a width of 0. No key is queued,
    // so both must return before waiting for one.
    EXPECT_EQ(UI_PAGER(lines, 10, 2, 1, {}, nullptr, nullptr, changed), kPagerQuit);
    EXPECT_EQ(UI_PAGER(lines, 0, 0, 1, {}, nullptr, nullptr, changed), kPagerQuit);
}

}  // namespace
}  // namespace drav
