// The menu bar: the label coding, the key texts, the bar built from the
// program's menu table at each user level, the greyed twin, waiting for a
// pick, the help line and the pop-up menu.
#include "ui/menubar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "operator_fixture.h"
#include "shell/menu_table.h"
#include "ui/remote.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// ---- Label coding ------------------------------------------------------------------

TEST(MenuLabels, UserLevelCodes) {
    // A digit is a minimum: '2' is shown at level 2 and above, up to INT_MAX. A letter, in either
    // case, must match exactly, counted from A = 0: P is 15, S is 18 and Z is 25. That is why 'Z'
    // is hidden at INT_MAX while '2' is shown.
    const struct {
        char code;
        std::int32_t level;
        bool shown;
    } cases[] = {
        {'.', 1, true},  {'+', 0, true},   {'2', 1, false}, {'2', 2, true},  {'2', 3, true},
        {'3', 2, false}, {'4', 3, false},  {'4', 4, true},  {'S', 3, false}, {'S', 18, true},
        {'s', 18, true}, {'P', 15, true},  {'P', 1, false}, {'Z', 25, true}, {'Z', 3, false},
        {'a', 0, true},  {'A', 1, false},  {'0', 0, true},  {'2', INT_MAX, true},
        {'Z', INT_MAX, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dlg_level_shown(c.code, c.level), c.shown) << c.code << " at " << c.level;
}

TEST(MenuLabels, Decoding) {
    // Each nesting level takes three characters: a dot, a mark ('+' checked, '-' greyed, '_'
    // separator) and the level code. Decoding at level n starts at character 3 * n, so
    // "..2..S&New..." gives code 2 at level 0 and code S at level 1. A label without the dots at
    // that place is not in the level, yet its fields are still cut at the same offsets: "&File"
    // yields code 'i' and caption "le".
    const struct {
        std::string label;
        std::int32_t level;
        bool in_level, checked, greyed, separator;
        char level_code;
        std::string caption, key_text;
        bool has_key, accelerator;
    } cases[] = {
        {"...&Switch", 0, true, false, false, false, '.', "&Switch", "", false, false},
        {"..2&Load", 0, true, false, false, false, '2', "&Load", "", false, false},
        {".+.---Enabled", 0, true, true, false, false, '.', "---Enabled", "", false, false},
        {".-.&Grey", 0, true, false, true, false, '.', "&Grey", "", false, false},
        {"._.------------", 0, true, false, false, true, '.', "------------", "", false, false},
        {"._Z------------", 0, true, false, false, true, 'Z', "------------", "", false, false},
        {"..SLevel &3  \tCtrl+3", 0, true, false, false, false, 'S', "Level &3  ", "Ctrl+3", true,
         true},
        {"......&Open...\tCtrl+D", 1, true, false, false, false, '.', "&Open...", "Ctrl+D", true,
         true},
        {"..2..S&New...", 1, true, false, false, false, 'S', "&New...", "", false, false},
        {"..2..S&New...", 0, true, false, false, false, '2', "..S&New...", "", false, false},
        {"......&Key\t~Ctrl+K", 1, true, false, false, false, '.', "&Key", " Ctrl+K", true, false},
        {"&File", 0, false, false, false, false, 'i', "le", "", false, false},
        {"...&Display", 1, false, false, false, false, 'i', "splay", "", false, false},
        {"", 1, false, false, false, false, '\0', "", "", false, false},
    };
    for (const auto& c : cases) {
        const MenuLabel m = dlg_decode_label(c.label, c.level);
        EXPECT_EQ(m.in_level, c.in_level) << c.label;
        EXPECT_EQ(m.checked, c.checked) << c.label;
        EXPECT_EQ(m.greyed, c.greyed) << c.label;
        EXPECT_EQ(m.separator, c.separator) << c.label;
        EXPECT_EQ(m.level_code, c.level_code) << c.label;
        EXPECT_EQ(m.caption, c.caption) << c.label;
        // The key text is what follows the TAB. A leading "~" turns into a blank and clears
        // accelerator, while has_key stays set so the text is still shown.
        EXPECT_EQ(m.key_text, c.key_text) << c.label;
        EXPECT_EQ(m.has_key, c.has_key) << c.label;
        EXPECT_EQ(m.accelerator, c.accelerator) << c.label;
    }
}

TEST(MenuLabels, TabPairsBecomeABlankAndATab) {
    // In these literals "\\t" is a backslash followed by the letter t, two characters, as the menu
    // table stores it. The pair becomes a blank and a real TAB, so the string keeps its length.
    std::string s = "......Ne&xt \\tCtrl+Right";
    dlg_expand_tabs(s);
    EXPECT_EQ(s, "......Ne&xt  \tCtrl+Right");
    // Only a backslash directly before a t counts: the first of the two and the one at the end
    // stay as they are.
    std::string t = "a\\\\tb\\";
    dlg_expand_tabs(t);
    EXPECT_EQ(t, "a\\ \tb\\");
}

TEST(MenuAccelerators, KeyTexts) {
    // Expected keys are Windows virtual-key codes. Function key n is 111 + n, so F1 is 112, F13 is
    // 124 and F24 is 135; F0 and F25 are outside the range and fail. Letters give the code of the
    // capital, whatever case the text uses.
    const struct {
        std::string text;
        bool ok;
        std::uint8_t modifiers;
        std::uint16_t key;
    } cases[] = {
        {"Ctrl+D", true, kAccelControl, 'D'},
        {"ctrl+d", true, kAccelControl, 'D'},
        {"Ctrl+Shft+F1", true, kAccelControl | kAccelShift, 112},
        {"Ctrl+Shift+C", true, kAccelControl | kAccelShift, 'C'},
        {"Shft+F13", true, kAccelShift, 124},
        {"Ctrl+Shft+F12", true, kAccelControl | kAccelShift, 123},
        {"F24", true, 0, 135},
        {"F5", true, 0, 116},
        {"Ctrl+Del", true, kAccelControl, 46},
        {"Ctrl+Right", true, kAccelControl, 39},
        {"Ctrl+Left", true, kAccelControl, 37},
        {"Ctrl+Up", true, kAccelControl, 38},
        {"Ctrl+Down", true, kAccelControl, 40},
        {"Alt+Home", true, kAccelAlt, 36},
        {"End", true, 0, 35},
        {"Ins", true, 0, 45},
        {"PgUp", true, 0, 33},
        {"PgDn", true, 0, 34},
        {"Num0", true, 0, 96},
        {"Ctrl+Num9", true, kAccelControl, 105},
        {"Num*", true, 0, 106},
        {"NumPl", true, 0, 107},
        {"Num-", true, 0, 109},
        {"Num.", true, 0, 110},
        {"Num/", true, 0, 111},
        {"Ctrl+1", true, kAccelControl, '1'},
        {" Ctrl + Shft + A ", true, kAccelControl | kAccelShift, 'A'},
        {"Delete", true, 0, 46},        // begins with a key name
        {"Ctrl+A+B", true, kAccelControl, 'A'},  // later tokens are ignored
        {"Control+A", false, 0, 0},     // "Control" is not "Ctrl": it is the key, and no key
        {"F25", false, 0, 0},
        {"F0", false, 0, 0},
        {"Ctrl+#", false, 0, 0},
        {"Ctrl", false, 0, 0},
        {"", false, 0, 0},
        {" Ctrl+K", true, kAccelControl, 'K'},  // a "~" made a blank: shown, never parsed
        {"Ctrl++", false, 0, 0},
    };
    for (const auto& c : cases) {
        // The 99s make sure the parser writes both outputs even when it fails: a rejected text
        // must leave 0 and 0, not the old contents.
        std::uint8_t mods = 99;
        std::uint16_t key = 99;
        EXPECT_EQ(dlg_parse_accelerator(c.text, mods, key), c.ok) << c.text;
        EXPECT_EQ(mods, c.modifiers) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
    }
}

// ---- The bar built from the menu table ------------------------------------------------

class MenuBarTest : public OperatorTest {
protected:
    // The base fixture comes first, since the viewport is opened on what it sets up. The ids must
    // be filled in before a bar is built; they are 128 plus the entry number counted from one,
    // which the tests below rely on.
    void SetUp() override {
        OperatorTest::SetUp();
        menu_bar_reset();
        menu_table_reset();
        menu_table_set_ids(menu_table());
        StatusCode status = 0;
        WIN_VIEWPORT(8, viewport, status);
        ASSERT_EQ(status, 0);
    }
    // Takes things down in the reverse order: the menu state goes before the base fixture.
    void TearDown() override {
        menu_bar_reset();
        menu_table_reset();
        OperatorTest::TearDown();
    }

    // Builds the bar from the program's menu table for one user level, replacing the bar made
    // before. References and pointers into the earlier bar must not be used after another call.
    StatusCode build(std::int32_t level, std::int32_t greyed = 0) {
        MenuTable& m = menu_table();
        // The status and the error text start with values that a good build has to overwrite, with
        // 0 and an empty string, so a build that sets neither is noticed.
        StatusCode status = 99;
        error.set("x");
        WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, scratch, greyed, level,
                        error.span(), status);
        return status;
    }

    // Entries (1-based) whose items the bar holds.
    static std::set<int> shown_entries() {
        std::set<int> out;
        collect(menu_bar_state().bar, true, out);
        return out;
    }
    // Walks the tree and turns ids back into entry numbers by taking off 128. This holds only for
    // bars made by build(), not for tests that supply their own ids.
    static void collect(const std::vector<MenuNode>& nodes, bool top, std::set<int>& out) {
        for (const MenuNode& n : nodes) {
            // A pull-down on the bar itself carries its position there instead of 128 plus its
            // entry, so it cannot be turned back and is left out. Nested pull-downs do carry their
            // entry's id and are counted.
            if (!(top && n.kind == MenuNode::Kind::kPopup)) out.insert(n.id - 128);
            collect(n.children, false, out);
        }
    }
    // at() throws when the bar is shorter than expected, which fails the test instead of reading
    // past the end.
    static const MenuNode& top(std::size_t position) { return menu_bar_state().bar.at(position); }

    std::int32_t viewport = 0;
    // Well above the 2 * 176 * 80 = 28160 bytes that the full table needs.
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(65536);
    FixedText<256> error;
};

TEST_F(MenuBarTest, TheTopLevelMenus) {
    ASSERT_EQ(build(1), 0);
    EXPECT_EQ(error.str(), "");
    std::vector<std::string> captions;
    for (const MenuNode& n : menu_bar_state().bar) {
        EXPECT_EQ(n.kind, MenuNode::Kind::kPopup) << n.caption;
        // The captions collected so far give the position, so the ids on the bar must run 0, 1, 2
        // and so on.
        EXPECT_EQ(n.id, static_cast<std::int32_t>(captions.size()));
        captions.push_back(n.caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Pro&ject", "&File", "&Edit", "&Collect",
                                                  "&Process", "&Analyze", "Pea&ks", "&Special",
                                                  "&User", "&Help"}));
    EXPECT_FALSE(dlg_menu_busy());
    EXPECT_NE(dlg_accelerators(), nullptr);
}

TEST_F(MenuBarTest, EntriesShownPerUserLevel) {
    // Entry: 3 "..2&Load", 2 "...&Switch", 13 "..3&Overwrite defaults", 133
    // "..4&Peaks...", 66 ".....4&Zero", 151 "..SLevel &3", 59 ".....S&Custom",
    // 154 "..Znone", 34 "..ZE&xit", 86 "..2..S&New..." under "..2&Flood",
    // 87 "..2..2&Load...", 12 "._3---" separator.
    const std::vector<int> probe = {2, 3, 12, 13, 133, 66, 151, 59, 154, 34, 86, 87};
    // Levels 15, 18 and 25 are those of the letters P, S and Z: each shows all probed entries with
    // digits plus the ones with its own letter. Level 25 shows fewer than 18 because Z does not
    // include S.
    const struct {
        std::int32_t level;
        std::vector<int> shown;
    } cases[] = {
        {1, {2}},
        {2, {2, 3, 87}},
        {3, {2, 3, 12, 13, 87}},
        {4, {2, 3, 12, 13, 133, 66, 87}},
        {15, {2, 3, 12, 13, 133, 66, 87}},           // "P"
        {18, {2, 3, 12, 13, 133, 66, 151, 59, 86, 87}},  // "S"
        {25, {2, 3, 12, 13, 133, 66, 154, 34, 87}},   // "Z"
        {INT_MAX, {2, 3, 12, 13, 133, 66, 87}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(build(c.level), 0) << c.level;
        const std::set<int> shown = shown_entries();
        std::vector<int> got;
        for (int e : probe)
            if (shown.count(e) != 0) got.push_back(e);
        // Both lists are put in the order of probe, so the order in the table above does not
        // matter. An expected entry that is missing from probe is dropped here without a failure
        // and has to be added there too.
        std::vector<int> want = c.shown;
        std::vector<int> ordered;
        for (int e : probe)
            if (std::find(want.begin(), want.end(), e) != want.end()) ordered.push_back(e);
        EXPECT_EQ(got, ordered) << "user level " << c.level;
    }
}

TEST_F(MenuBarTest, TheVariantWithoutALevelShowsDigitsAndHidesLetters) {
    MenuTable& m = menu_table();
    StatusCode status = 99;
    WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, scratch, 0, error.span(),
                    status);
    ASSERT_EQ(status, 0);
    const std::set<int> shown = shown_entries();
    // Leaving out the level has the effect of the highest one: entry 133 with its 4 is shown,
    // while the S entry 151 and the Z entry 154 match no letter and are hidden.
    EXPECT_EQ(shown.count(133), 1U);
    EXPECT_EQ(shown.count(151), 0U);
    EXPECT_EQ(shown.count(154), 0U);
}

TEST_F(MenuBarTest, NestedPullDownsMarksAndSeparators) {
    ASSERT_EQ(build(1), 0);
    const MenuNode& file = top(1);
    ASSERT_EQ(file.children.at(0).caption, "&Display");
    const MenuNode& display = file.children[0];
    EXPECT_EQ(display.kind, MenuNode::Kind::kPopup);
    // A nested pull-down keeps the id of its own entry, here 128 + 17 = 145, unlike those on the
    // bar.
    EXPECT_EQ(display.id, 128 + 17);
    ASSERT_EQ(display.children.size(), 5U);
    EXPECT_EQ(display.children[0].caption, "&Open... ");  // the blank before the TAB
    EXPECT_EQ(display.children[0].key_text, "Ctrl+D");
    EXPECT_TRUE(display.children[0].has_key);
    // The label already has a blank before its key mark, and the expansion adds another, so this
    // caption ends in two blanks.
    EXPECT_EQ(display.children[1].caption, "Ne&xt  ");
    EXPECT_EQ(display.children[1].key_text, "Ctrl+Right");

    // "._.------------" is a separator; ".+.---Enabled" is checked.
    const MenuNode* sep = menu_bar_find(128 + 26);
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep->kind, MenuNode::Kind::kSeparator);
    const MenuNode* enabled = menu_bar_find(128 + 28);
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->checked);
    EXPECT_EQ(enabled->caption, "---Enabled");
    // At level 1 "..2&Scriptfile..." and ".+2---Enabled" are hidden.
    EXPECT_EQ(menu_bar_find(128 + 29), nullptr);
    EXPECT_EQ(menu_bar_find(128 + 30), nullptr);

    // Flood is a level-2 heading: hidden at level 1, with its items.
    EXPECT_EQ(menu_bar_find(128 + 85), nullptr);
    // The new build invalidates file, display and the pointers found above; from here on only
    // flood, looked up afterwards, may be used.
    ASSERT_EQ(build(2), 0);
    const MenuNode* flood = menu_bar_find(128 + 85);
    ASSERT_NE(flood, nullptr);
    // Entry 86, "..2..S&New...", belongs to this heading too but needs level 18, so two items
    // remain.
    ASSERT_EQ(flood->children.size(), 2U);
    EXPECT_EQ(flood->children[0].caption, "&Load...");
    EXPECT_EQ(flood->children[1].caption, "Li&near");
}

TEST_F(MenuBarTest, TheIdentifierAndHelpTables) {
    ASSERT_EQ(build(1), 0);
    const MenuBarState& s = menu_bar_state();
    // The two tables run parallel: the help line of an id is found at the same index, as the
    // search for the heading does below.
    ASSERT_EQ(s.ids.size(), s.help.size());
    EXPECT_EQ(s.item_count, static_cast<std::int32_t>(s.ids.size()));
    EXPECT_EQ(s.help_width, 80);
    // The items of the first pull-down come before its heading, whose slot
    // holds its position in the bar.
    EXPECT_EQ(s.ids[0], 130);
    EXPECT_EQ(s.help[0], "Change to a different, existing project");
    // Id 0 is the position of the first pull-down on the bar. Its slot follows those of its items,
    // which is why the table begins with 130, the id of entry 2.
    const auto heading = std::find(s.ids.begin(), s.ids.end(), 0);
    ASSERT_NE(heading, s.ids.end());
    EXPECT_EQ(s.help[static_cast<std::size_t>(heading - s.ids.begin())],
              "Perform project management function");
    EXPECT_TRUE(dlg_is_menu_id(130));
    // A heading's position counts as a menu id as well, since the same table is searched.
    EXPECT_TRUE(dlg_is_menu_id(0));
    EXPECT_FALSE(dlg_is_menu_id(131));  // hidden at level 1
    EXPECT_FALSE(dlg_is_menu_id(500));
}

TEST_F(MenuBarTest, AcceleratorsOfTheTable) {
    ASSERT_EQ(build(1), 0);
    const std::vector<Accelerator>& table = *dlg_accelerators();
    // Finds the accelerator of an entry by its id, or gives null when the entry registered none;
    // the null is what the hidden entries are checked for.
    auto find = [&](std::int32_t entry) -> const Accelerator* {
        for (const Accelerator& a : table)
            if (a.id == 128 + entry) return &a;
        return nullptr;
    };
    const struct {
        std::int32_t entry;
        std::uint8_t modifiers;
        std::uint16_t key;
    } cases[] = {
        {18, kAccelControl, 'D'},
        {19, kAccelControl, 39},
        {43, kAccelControl, 46},
        {49, kAccelControl | kAccelShift, 'C'},
        {74, kAccelControl | kAccelShift, 112},
        {81, kAccelControl | kAccelShift, 123},
        {104, 0, 116},
        {149, kAccelControl, '1'},
        {176, kAccelControl, 'A'},
    };
    for (const auto& c : cases) {
        const Accelerator* a = find(c.entry);
        ASSERT_NE(a, nullptr) << c.entry;
        EXPECT_EQ(a->modifiers, c.modifiers) << c.entry;
        EXPECT_EQ(a->key, c.key) << c.entry;
    }
    // Hidden items register nothing: Ctrl+3 (LEVEL3) and the empty user
    // tasks; Ctrl+Shft+Z (GONIOMETER /ZERO, level 4).
    EXPECT_EQ(find(151), nullptr);
    EXPECT_EQ(find(154), nullptr);
    EXPECT_EQ(find(66), nullptr);
    // Level 18 is that of S, so entry 151 becomes visible and its Ctrl+3 is registered by the
    // rebuild.
    ASSERT_EQ(build(18), 0);
    EXPECT_NE(find(151), nullptr);
}

TEST_F(MenuBarTest, AHeadingWithoutShownItemsIsAPlainItem) {
    // At level 1 both items under "&Head" are hidden, one for its S and one for its 3. The heading
    // then has nothing to open and becomes an item that can be picked.
    std::vector<FixedText<40>> labels = {FixedText<40>("&Top"), FixedText<40>("...&Head"),
                                         FixedText<40>(".....S&Hidden"),
                                         FixedText<40>(".....3&Also"), FixedText<40>("...&After"),
                                         FixedText<40>("&Bare"), FixedText<40>("&Last")};
    std::vector<FixedText<80>> help(labels.size());
    for (std::size_t i = 0; i < help.size(); ++i) help[i].set("help " + std::to_string(i + 1));
    const std::vector<std::int32_t> ids = {11, 12, 13, 14, 15, 16, 17};
    StatusCode status = 99;
    WINPRM_MENU_BAR(viewport, labels, ids, 7, help, scratch, 0, 1, error.span(), status);
    ASSERT_EQ(status, 0);
    const MenuBarState& s = menu_bar_state();
    // "&Bare" has no items: a plain item of the bar; "&Last", the last
    // entry, is only ever taken as part of a pull-down.
    ASSERT_EQ(s.bar.size(), 2U);
    ASSERT_EQ(s.bar[0].children.size(), 2U);
    const MenuNode& head = s.bar[0].children[0];
    EXPECT_EQ(head.kind, MenuNode::Kind::kItem);
    // As a plain item it carries the id from the caller's list, 12, just as "&Bare" on the bar
    // carries 16 and not its position 1.
    EXPECT_EQ(head.id, 12);
    EXPECT_EQ(s.bar[0].children[1].caption, "&After");
    EXPECT_EQ(s.bar[1].kind, MenuNode::Kind::kItem);
    EXPECT_EQ(s.bar[1].id, 16);
    EXPECT_EQ(s.bar[1].caption, "&Bare");
}

TEST_F(MenuBarTest, AKeyTextWithATildeIsShownWithABlankAndRegistersNothing) {
    // The labels go in with the two-character key mark, so this also covers the expansion done
    // while building.
    std::vector<FixedText<40>> labels = {FixedText<40>("&Top"), FixedText<40>("...&Mark\\t~Ctrl+M"),
                                         FixedText<40>("...&Odd\\tCtrl+#"), FixedText<40>("&End")};
    std::vector<FixedText<80>> help(labels.size());
    const std::vector<std::int32_t> ids = {1, 2, 3, 4};
    StatusCode status = 99;
    WINPRM_MENU_BAR(viewport, labels, ids, 4, help, scratch, 0, 1, error.span(), status);
    ASSERT_EQ(status, 0);
    const MenuNode* mark = menu_bar_find(2);
    ASSERT_NE(mark, nullptr);
    // The blank at the end of the caption comes from the expanded key mark, the one at the front
    // of the key text from the "~".
    EXPECT_EQ(mark->caption, "&Mark ");
    EXPECT_EQ(mark->key_text, " Ctrl+M");
    const MenuNode* odd = menu_bar_find(3);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->key_text, "Ctrl+#");  // shown, no accelerator
    // The table is there but empty: both items show a key text, one withheld by its "~" and the
    // other because "#" is no known key.
    EXPECT_TRUE(dlg_accelerators()->empty());
}

TEST_F(MenuBarTest, TheAcceleratorTableHoldsAtMost128) {
    std::vector<FixedText<40>> labels = {FixedText<40>("&Top")};
    // The keys cycle through F1 to F24, so the 140 items share 24 different ones. Repeated keys
    // are not merged, or the table would stop at 24 and never reach its limit.
    for (int i = 0; i < 140; ++i) labels.emplace_back("...Item\\tCtrl+Shft+F" + std::to_string(i % 24 + 1));
    // The last entry only ends the pull-down; without it the last item would be the final label,
    // which is treated differently.
    labels.emplace_back("&End");
    std::vector<FixedText<80>> help(labels.size());
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < labels.size(); ++i) ids.push_back(static_cast<std::int32_t>(1000 + i));
    StatusCode status = 99;
    WINPRM_MENU_BAR(viewport, labels, ids, static_cast<std::int32_t>(labels.size()), help, scratch,
                    0, 1, error.span(), status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(dlg_accelerators()->size(), kMaxAccelerators);
    // Ids are 1000 plus the index, and index 0 is the heading. The first item is 1001, so the
    // 128th and last one registered is 1128.
    EXPECT_EQ(dlg_accelerators()->back().id, 1128);
    EXPECT_EQ(menu_bar_state().bar.at(0).children.size(), 140U);  // every item is still shown
}

TEST_F(MenuBarTest, Failures) {
    MenuTable& m = menu_table();
    StatusCode status = 0;
    // 2 n w bytes: 2 * 176 * 80.
    std::vector<std::uint8_t> small(2 * 176 * 80 - 1);
    WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, small, 0, 1, error.span(),
                    status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(error.str(), "not enough memory in SCRATCH array");

    // A good bar is made first so that the checks below can show it is gone after the failed call.
    ASSERT_EQ(build(1), 0);
    // More entries than the arrays hold: the bar cannot be made, and the
    // previous one is gone.
    WINPRM_MENU_BAR(viewport, std::span<const FixedText<40>>(m.labels).first(10), m.ids, 11,
                    m.help, scratch, 0, 1, error.span(), status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(error.str(), "Can't create menu bar");
    // A failure with -2 leaves no bar at all: even id 130, which the earlier bar held, is no
    // longer known.
    EXPECT_FALSE(menu_bar_state().exists);
    EXPECT_FALSE(dlg_is_menu_id(130));
}

TEST_F(MenuBarTest, TheGreyedTwinWithholdsTheAccelerators) {
    // With greyed set, the twin is on show from the start. The accelerators are withheld for as
    // long as it is, so no key can trigger an item.
    ASSERT_EQ(build(1, 1), 0);
    EXPECT_TRUE(dlg_menu_busy());
    EXPECT_EQ(dlg_accelerators(), nullptr);
    DLG_SHOW_LIVE_MENU();
    EXPECT_FALSE(dlg_menu_busy());
    EXPECT_NE(dlg_accelerators(), nullptr);
    // Showing the twin raises this counter, which lets the test see that the menu was put up
    // again.
    const std::uint64_t shown = menu_bar_state().shown_generation;
    DLG_SHOW_GREY_MENU();
    EXPECT_GT(menu_bar_state().shown_generation, shown);
    // After freeing there is neither a live nor a greyed bar, so the menu is not busy and there
    // are still no accelerators.
    dlg_free_menus();
    EXPECT_FALSE(dlg_menu_busy());
    EXPECT_EQ(dlg_accelerators(), nullptr);
    DLG_SHOW_GREY_MENU();  // no bar: nothing
    EXPECT_FALSE(dlg_menu_busy());
}

// ---- Help lines -------------------------------------------------------------------------

TEST_F(MenuBarTest, HighlightedItemsShowTheirHelpLine) {
    ASSERT_EQ(build(1), 0);
    main_window_proc(V_GET_HWND(), WindowMessage::kMenuSelect, 128 + 147, 0);
    EXPECT_EQ(area_text(8), "Re-draw current screen, e.g., if corrupted by window manager");
    // 7 is a position on the bar, counted from 0 at Pro&ject. Pull-downs get their help line
    // through the same lookup as items.
    main_window_proc(V_GET_HWND(), WindowMessage::kMenuSelect, 7, 0);  // the Special pull-down
    EXPECT_EQ(area_text(8), "Choose a special application");
    // A known text is put in place so that the unknown id 9999 can be seen to leave the line as it
    // was.
    dlg_show_help_line(viewport, "x");
    main_window_proc(V_GET_HWND(), WindowMessage::kMenuSelect, 9999, 0);
    EXPECT_EQ(area_text(8), "x");

    // While the twin is shown nothing is drawn.
    DLG_SHOW_GREY_MENU();
    main_window_proc(V_GET_HWND(), WindowMessage::kMenuSelect, 128 + 147, 0);
    EXPECT_EQ(area_text(8), "x");
}

TEST_F(MenuBarTest, TheHelpLineClearsTheMessageLineAndLeavesTheDrawingState) {
    // Colours and viewport are set or noted beforehand because drawing the help line has to put
    // them back for whoever draws next.
    V_SET_COLOR(5);
    V_SET_BACKGROUND(6);
    const std::int32_t current = V_GET_VIEWPORT();
    dlg_show_help_line(viewport, "A long line of help");
    // The short text follows a long one on purpose: without clearing, the end of the first line
    // would still be standing behind it.
    dlg_show_help_line(viewport, "Short");
    EXPECT_EQ(area_text(8), "Short");
    EXPECT_EQ(V_GET_COLOR(), 5);
    EXPECT_EQ(V_GET_BACKGROUND(), 6);
    EXPECT_EQ(V_GET_VIEWPORT(), current);
    // A viewport that is not open draws nothing anywhere.
    const std::vector<std::uint8_t> before(display_device().surface.pixels().begin(),
                                           display_device().surface.pixels().end());
    dlg_show_help_line(63, "nowhere");
    const std::vector<std::uint8_t> after(display_device().surface.pixels().begin(),
                                          display_device().surface.pixels().end());
    EXPECT_EQ(before, after);
}

// ---- Picks -------------------------------------------------------------------------------

TEST_F(MenuBarTest, APickGivesThePositionOfItsId) {
    // The bar starts as the twin. A pick with a last argument of 1 shows the live bar while it
    // waits and goes back to the twin when it returns.
    ASSERT_EQ(build(1, 1), 0);
    const MenuTable& m = menu_table();
    // Starts as true so that only the scheduled check, which runs at 5 and thus before the command
    // at 10, can make it false.
    bool busy_during_wait = true;
    host.schedule(5, [&] { busy_during_wait = dlg_menu_busy(); });
    host.menu_command(128 + 15, false, 10);  // Pro&ject / E&xit
    // The result is the place of the id in the list counted from one, so the command for pick 15
    // is commands[14].
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, kMenuEntries, 1), 15);
    EXPECT_EQ(m.commands[14].str(), "EXIT");
    EXPECT_FALSE(busy_during_wait);
    EXPECT_TRUE(dlg_menu_busy());  // the twin after the pick

    host.menu_command(128 + 18, true);  // an accelerator
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, kMenuEntries, 1), 18);

    // An id outside the list (here: a pull-down's position) gives 0.
    host.post(WindowMessage::kCommand, 3);
    // The command still ends the wait, so 0 means that something was picked which the list does
    // not hold.
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, kMenuEntries, 1), 0);
    // Only the first n ids count.
    host.menu_command(128 + 20);
    // Entry 20 lies just past the 19 ids that are searched.
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, 19, 1), 0);
}

TEST_F(MenuBarTest, APickIgnoresOtherEventsAndEndsForARemoteCommand) {
    ASSERT_EQ(build(1, 1), 0);
    const MenuTable& m = menu_table();
    // The key and the click reach the queue before the command; the wait has to throw them away
    // and go on.
    host.key('a', 'a');
    host.click(kButtonLeft, 3, 4);
    host.menu_command(128 + 147, false, 20);
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, kMenuEntries, 0), 147);
    EXPECT_TRUE(dlg_menu_busy());  // live 0: the bar stays as it was

    EV_SET_ONLINE(1);
    // Remote commands are switched on just before. One arriving ends the wait with -1, which no
    // pick can give, and the twin is put back as it is after a pick.
    host.remote("SLAM: REDRAW\n", 1, 30);
    EXPECT_EQ(WINPRM_MENU_PICK(m.ids, kMenuEntries, 1), -1);
    EXPECT_TRUE(dlg_menu_busy());
}

TEST_F(MenuBarTest, MenuCommandsOfOtherIdsDoNotReachTheRing) {
    ASSERT_EQ(build(1), 0);
    // An id the bar does not hold is turned away with 1 and queues nothing; a shown one returns 0
    // and adds one event.
    EXPECT_EQ(main_window_proc(V_GET_HWND(), WindowMessage::kCommand, 131, 0), 1);  // hidden
    EXPECT_TRUE(event_ring().empty());
    EXPECT_EQ(main_window_proc(V_GET_HWND(), WindowMessage::kCommand, 130, 0), 0);
    EXPECT_EQ(event_ring().count(), 1);
}

// ---- Pop-up menus ----------------------------------------------------------------------------

TEST_F(MenuBarTest, PopupMenus) {
    const std::vector<FixedText<20>> labels = {FixedText<20>("Zoom in"), FixedText<20>("Zoom out"),
                                               FixedText<20>("Reset")};
    const std::vector<std::int32_t> ids = {900, 901, 902};
    std::vector<std::uint8_t> work(256);
    FixedText<80> text;
    StatusCode status = 99;

    // The script picks by position, counted from one like the result: 2 is "Zoom out", whose id is
    // 901.
    dialogs.expect_popup_menu(2);
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<20>>(labels), ids, 3, 1, work,
                                text.span(), status),
              2);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(dialogs.popup_menus.size(), 1U);
    EXPECT_EQ(dialogs.popup_menus[0].labels,
              (std::vector<std::string>{"Zoom in", "Zoom out", "Reset"}));
    // The flag passed as 1 in the call is what sets this.
    EXPECT_TRUE(dialogs.popup_menus[0].right_button);
    // The range is closed again: the ids no longer count as menu ids.
    EXPECT_FALSE(dlg_is_menu_id(901));

    // An empty answer stands for a menu closed without a pick. The result is 0 with status 0, so
    // the status is what tells it from a failure.
    dialogs.expect_popup_menu(std::nullopt);
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<20>>(labels), ids, 3, 0, work,
                                text.span(), status),
              0);
    EXPECT_EQ(status, 0);

    // One byte less than the three labels of width 20 need, 3 * 20 = 60.
    std::vector<std::uint8_t> tiny(59);
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<20>>(labels), ids, 3, 0, tiny,
                                text.span(), status),
              0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(text.str(), "not enough memory in SCRATCH array");
    // No entries is an error as well, with the same status as too little work space.
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<20>>(labels), ids, 0, 0, work,
                                text.span(), status),
              0);
    EXPECT_EQ(status, -1);
    // Neither failing call opened a menu: no answer was queued for them, and the host recorded no
    // error.
    EXPECT_EQ(dialogs.remaining(), 0U);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MenuBarTest, APopupWaitConsumesOtherEvents) {
    const std::vector<FixedText<8>> labels = {FixedText<8>("One"), FixedText<8>("Two")};
    const std::vector<std::int32_t> ids = {40, 41};
    std::vector<std::uint8_t> work(64);
    FixedText<80> text;
    StatusCode status = 0;
    // The key is queued before the menu opens and is consumed by its wait, so a caller must not
    // expect earlier input to be there afterwards.
    host.key('q', 'q');
    dialogs.expect_popup_menu(std::nullopt);
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<8>>(labels), ids, 2, 0, work,
                                text.span(), status),
              0);
    EXPECT_TRUE(event_ring().empty());
}

}  // namespace
}  // namespace drav
