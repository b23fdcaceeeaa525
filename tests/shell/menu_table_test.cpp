// The menu table: its entries and ids, and the start-up edits for the
// detector type and a service installation, seen in the table and in the
// menu bar built from it.
#include "shell/menu_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/menubar.h"

namespace drav {
namespace {

class MenuTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu_table_reset();
        menu_bar_reset();
    }
    void TearDown() override {
        menu_table_reset();
        menu_bar_reset();
    }

    static std::string label(int entry) {
        return menu_table().labels[static_cast<std::size_t>(entry - 1)].str();
    }

    // The captions of the items of the pull-down or nested pull-down whose
    // heading is entry, built at user_level.
    static std::vector<std::string> items_under(int entry, std::int32_t user_level) {
        MenuTable& m = menu_table();
        menu_table_set_ids(m);
        std::vector<std::uint8_t> scratch(65536);
        FixedText<256> error;
        StatusCode status = 0;
        WINPRM_MENU_BAR(0, m.labels, m.ids, kMenuEntries, m.help, scratch, 0, user_level,
                        error.span(), status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> out;
        // Pull-downs of the bar are known by their position.
        const MenuNode* heading = nullptr;
        if (label(entry)[0] == '.') {
            heading = menu_bar_find(128 + entry);
        } else {
            for (const MenuNode& n : menu_bar_state().bar)
                if (n.caption == label(entry)) heading = &n;
        }
        if (heading == nullptr) return out;
        for (const MenuNode& n : heading->children)
            out.push_back(n.kind == MenuNode::Kind::kSeparator ? "---" : n.caption);
        return out;
    }
};

TEST_F(MenuTableTest, TheEntries) {
    const MenuTable& m = menu_table();
    const struct {
        int entry;
        std::string label, command, help;
    } cases[] = {
        {1, "Pro&ject", "...PROJECT...", "Perform project management function"},
        {15, "...E&xit", "EXIT", "Leave program and return to operating system"},
        {18, "......&Open...\\tCtrl+D", "DISPLAY /NEW", "Display a detector frame on the screen"},
        {20, "......Pre&vious \\tCtrl+Left", "DISPLAY /PREV", "Display previous frame in this series"},
        {69, "......&Generator...\\tCtrl+Shft+G", "GONIOMETER /GENERATOR",
         "Control the high voltage generator: kV & mA settings"},
        {79, "......&AcceptTargets...\\tCtrl+Shft+F10", "SCAN /ACCEPTTARGETS",
         "Toggle mode to accept targets from veldrony program"},
        {132, "..S..S&Rectangle...", "INTEGRATE /RECTANGLE",
         "Perform rectangle integration for detector testing"},
        {148, "._.------------", "---------", "Switch among user-interface complexity levels"},
        {153, "...&Demo loop \\tCtrl+F1", "USER 1", "Run demo loop"},
        {168, "..Znone \\tShft+F4", "USER 16", "..."},
        {176, "...&About \\tCtrl+A", "ABOUT", "Display program, trademark, and license information"},
    };
    for (const auto& c : cases) {
        const auto i = static_cast<std::size_t>(c.entry - 1);
        EXPECT_EQ(m.labels[i].str(), c.label) << c.entry;
        EXPECT_EQ(m.commands[i].str(), c.command) << c.entry;
        EXPECT_EQ(m.help[i].str(), c.help) << c.entry;
    }
    // Top-level labels are exactly those without a leading ".".
    int top = 0;
    for (const auto& l : m.labels) top += l[0] != '.';
    EXPECT_EQ(top, 10);
}

TEST_F(MenuTableTest, IdsAre128PlusTheEntry) {
    MenuTable& m = menu_table();
    EXPECT_EQ(m.ids[0], 0);
    menu_table_set_ids(m);
    for (int i = 1; i <= kMenuEntries; ++i) EXPECT_EQ(m.ids[static_cast<std::size_t>(i - 1)], 128 + i);
    EXPECT_EQ(m.ids.back(), 304);
    // The user tasks' command lines.
    for (int k = 0; k < kMenuUserTaskCount; ++k)
        EXPECT_EQ(m.commands[static_cast<std::size_t>(kMenuUserTaskFirst - 1 + k)].str(),
                  "USER " + std::to_string(k + 1));
}

TEST_F(MenuTableTest, ResetRestoresTheBuiltInTable) {
    MenuTable& m = menu_table();
    m.labels[0].set("changed");
    menu_table_set_ids(m);
    menu_table_reset();
    EXPECT_EQ(label(1), "Pro&ject");
    EXPECT_EQ(m.ids[0], 0);
}

TEST_F(MenuTableTest, ADetectorOtherThanMultiwireKeepsOnlyAdd) {
    const std::vector<std::string> all = {"&Cu Bias  ", "&Fe Bias  ", "---", "&Y vs X",
                                          "&E vs E",   "&Add...",   "&Reset  "};
    EXPECT_EQ(items_under(48, 1), all);

    menu_table_edit_detector(menu_table(), 1);  // multiwire: nothing changes
    EXPECT_EQ(label(49), "......&Cu Bias \\tCtrl+Shft+C");

    menu_table_edit_detector(menu_table(), 4);
    for (int e = 49; e <= 59; ++e) EXPECT_EQ(label(e)[5], e == 54 ? '.' : 'P') << e;
    EXPECT_EQ(label(60), "...&Goniometer");
    for (std::int32_t level : {1, 2, 3, 18})
        EXPECT_EQ(items_under(48, level), (std::vector<std::string>{"&Add..."})) << level;
    // Letter levels are still letters: "P" shows them at level 15 only.
    EXPECT_EQ(items_under(48, 15).size(), 11U);
}

TEST_F(MenuTableTest, AServiceInstallationMakesServiceEntriesLevelThree) {
    menu_table_edit_service(menu_table());
    EXPECT_EQ(label(151), "...Level &3 \\tCtrl+3");  // visible at every level
    EXPECT_EQ(label(59), ".....3&Custom");
    EXPECT_EQ(label(72), ".....3&Encoders...");
    EXPECT_EQ(label(86), "..2..3&New...");
    EXPECT_EQ(label(132), "..3..3&Rectangle...");
    EXPECT_EQ(label(58), "...._S------------");  // separators keep their level
    EXPECT_EQ(label(154), "..Znone \\tCtrl+F2");

    const std::vector<std::string> special = {"&Commandmode  ", "&System...", "Spawn &KARVENplus",
                                              "&Redraw",        "---",        "Level &1  ",
                                              "Level &2  ",     "Level &3  "};
    EXPECT_EQ(items_under(143, 1), special);
    EXPECT_EQ(items_under(48, 3).back(), "&Custom");
    EXPECT_EQ(items_under(48, 2).back(), "Y-E v&s X");
}

TEST_F(MenuTableTest, PicksOfTheWholeTable) {
    // Every entry that can be picked at level 3 has a command line that is
    // not a placeholder, and every id the bar holds is in the table.
    MenuTable& m = menu_table();
    menu_table_set_ids(m);
    std::vector<std::uint8_t> scratch(65536);
    FixedText<256> error;
    StatusCode status = 0;
    WINPRM_MENU_BAR(0, m.labels, m.ids, kMenuEntries, m.help, scratch, 0, 3, error.span(), status);
    ASSERT_EQ(status, 0);
    int items = 0;
    std::function<void(const std::vector<MenuNode>&, bool)> walk = [&](const std::vector<MenuNode>& nodes,
                                                                       bool top) {
        for (const MenuNode& n : nodes) {
            if (n.kind == MenuNode::Kind::kItem) {
                ASSERT_FALSE(top) << n.caption;
                ASSERT_GE(n.id, 129);
                ASSERT_LE(n.id, 304);
                const std::string command = m.commands[static_cast<std::size_t>(n.id - 129)].str();
                EXPECT_EQ(command.find("---"), std::string::npos) << n.caption;
                EXPECT_NE(command.substr(0, 3), "...") << n.caption;
                ++items;
            }
            walk(n.children, false);
        }
    };
    walk(menu_bar_state().bar, true);
    EXPECT_GT(items, 80);
}

// Ctrl+C is the break key in every mode: no entry takes it as its
// accelerator, which would run the entry instead of stopping a collection.
TEST_F(MenuTableTest, NoEntryTakesTheBreakKey) {
    for (const FixedText<40>& label : menu_table().labels) {
        const std::string_view l = text_trim(label.view());
        const std::size_t tab = l.find("\\t");
        if (tab == std::string_view::npos) continue;
        std::uint8_t modifiers = 0;
        std::uint16_t key = 0;
        if (!dlg_parse_accelerator(l.substr(tab + 2), modifiers, key)) continue;
        EXPECT_FALSE(modifiers == kAccelControl && key == 'C') << l;
    }
}

}  // namespace
}  // namespace drav
