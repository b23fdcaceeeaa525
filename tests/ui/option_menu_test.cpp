// Option menus: the grid, the mnemonics, the dialog a menu asks for, the
// default option, the remembered position, the help line in the message
// line, the scratch check, the qualifier convention and the two-level menu.
#include "ui/option_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_fixture.h"
#include "shell/slam.h"
#include "ui/test_host.h"
#include "ui/viewport.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// ---- Layout ------------------------------------------------------------------------

TEST(ButtonMenuGrid, RowsAndColumns) {
    const struct {
        std::int32_t n, rows, columns;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3},  {4, 2, 2},  {5, 2, 3},
        {8, 2, 4}, {9, 3, 3}, {10, 3, 4}, {16, 4, 4}, {17, 5, 4}, {26, 6, 5},
    };
    for (const auto& c : cases) {
        std::int32_t rows = -1, columns = -1;
        dlg_button_menu_grid(c.n, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.n;
        EXPECT_EQ(columns, c.columns) << c.n;
    }
}

std::vector<std::string> with_mnemonics(const std::vector<std::string>& labels) {
    MnemonicSet used;
    std::vector<std::string> out;
    for (const std::string& l : labels) out.push_back(dlg_add_mnemonic(FixedText<32>(l).view(), used));
    return out;
}

TEST(Mnemonics, EachLabelGetsAnUnusedLetter) {
    // "Linear": L, n and r are used by then and the second rule bars i, e and
    // a too, so the last rule takes the vowel i.
    EXPECT_EQ(with_mnemonics({"Exit", "New", "Load", "Reprocess", "Linear"}),
              (std::vector<std::string>{"E&xit", "&New", "&Load", "&Reprocess", "L&inear"}));
    // A first character that is free is taken, lower-case vowels too; after
    // an "E" or a used one, lower-case vowels are passed over.
    EXPECT_EQ(with_mnemonics({"Average", "Edit", "Open", "in", "eat"}),
              (std::vector<std::string>{"&Average", "E&dit", "&Open", "&in", "ea&t"}));
    // Blanks, "-" and "_" are never taken; a label with nothing left keeps
    // no mnemonic.
    EXPECT_EQ(with_mnemonics({"- x", "X_x", "--"}),
              (std::vector<std::string>{"- &x", "X_x", "--"}));
    // Upper and lower case count as one character; only the lower-case
    // vowels are in the starting set.
    EXPECT_EQ(with_mnemonics({"Box", "box", "bOX", "xob"}),
              (std::vector<std::string>{"&Box", "bo&x", "b&OX", "xob"}));
}

TEST(Mnemonics, AFullSetTakesNoMore) {
    MnemonicSet used;
    // Characters without case take two places each: 60 fill the 120 left.
    for (int i = 0; i < 60; ++i) {
        const std::string label(1, static_cast<char>(0x80 + i));
        EXPECT_EQ(dlg_add_mnemonic(label, used), "&" + label) << i;
    }
    EXPECT_NE(used.set[127], ' ');
    const FixedText<128> full = used.set;
    const std::string next(1, static_cast<char>(0x80 + 60));
    EXPECT_EQ(dlg_add_mnemonic(next, used), "&" + next);
    EXPECT_EQ(dlg_add_mnemonic(next, used), "&" + next);  // not remembered
    EXPECT_TRUE(used.set == full);
}

TEST(ButtonMenuTemplate, ButtonsInRowsWithTheExitButtonFirst) {
    button_menu_reset();
    const std::vector<std::string> labels = {"E&xit", "&A", "&B", "&C", "&D"};
    const ButtonMenuRequest r = dlg_button_menu_template("FLOOD", labels, 3);
    EXPECT_EQ(r.title, "FLOOD");
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.y, 16);
    EXPECT_EQ(r.width, 64 * 3);
    EXPECT_EQ(r.height, 20 * 2);
    ASSERT_EQ(r.buttons.size(), 5U);
    const struct {
        int id, x, y;
    } expected[] = {{2, 4, 2}, {501, 68, 2}, {502, 132, 2}, {503, 4, 22}, {504, 68, 22}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.buttons[i].id, expected[i].id) << i;
        EXPECT_EQ(r.buttons[i].x, expected[i].x) << i;
        EXPECT_EQ(r.buttons[i].y, expected[i].y) << i;
        EXPECT_EQ(r.buttons[i].w, 56);
        EXPECT_EQ(r.buttons[i].h, 16);
        EXPECT_EQ(r.buttons[i].caption, labels[i]);
        EXPECT_EQ(r.buttons[i].default_button, i == 2) << i;
    }
    EXPECT_EQ(r.focus_id, 502);
}

TEST(ButtonMenuTemplate, ADefaultOutsideTheOptionsFocusesTheExitButton) {
    const std::vector<std::string> labels = {"E&xit", "&A", "&B"};
    for (std::int32_t d : {-1, 0, 1, 4}) {
        const ButtonMenuRequest r = dlg_button_menu_template("T", labels, d);
        EXPECT_EQ(r.focus_id, kDlgIdCancel) << d;
        EXPECT_TRUE(r.buttons[0].default_button) << d;
    }
}

// ---- The menu through a scripted dialog host ----------------------------------------------

class OptionMenuTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        button_menu_reset();
        slam_reset();
        StatusCode status = 0;
        WIN_VIEWPORT(8, viewport, status);
        ASSERT_EQ(status, 0);
        menu.title = "FLOOD";
        menu.qualifiers = {FixedText<16>("/NEW"), FixedText<16>("/LOAD"),
                           FixedText<16>("/REPROCESS"), FixedText<16>("/LINEAR")};
        for (const char* l : {"Exit", "New", "Load", "Reprocess", "Linear"}) menu.labels.emplace_back(l);
        for (const char* h : {"Return to master menu", "Acquire new flood", "Install a flood",
                              "Generate from projections", "Reset to linear"})
            menu.helps.emplace_back(h);
    }
    void TearDown() override {
        button_menu_reset();
        slam_reset();
        OperatorTest::TearDown();
    }

    std::int32_t show() {
        return UI_OPTION_MENU(viewport, menu.title, menu.labels, menu.helps, menu.count(),
                              menu.default_option, scratch, static_cast<std::int32_t>(scratch.size()));
    }

    std::int32_t viewport = 0;
    OptionMenu menu;
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(4096);
};

TEST_F(OptionMenuTest, TheDialogShowsTheLabelsWithTheirMnemonics) {
    dialogs.expect_button_menu(1);
    EXPECT_EQ(show(), 1);
    ASSERT_EQ(dialogs.button_menus.size(), 1U);
    const ButtonMenuRequest& r = dialogs.button_menus[0];
    EXPECT_EQ(r.title, "FLOOD");
    std::vector<std::string> captions;
    for (const DialogButton& b : r.buttons) captions.push_back(b.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"E&xit", "&New", "&Load", "&Reprocess", "L&inear"}));
    EXPECT_EQ(r.width, 192);
    EXPECT_EQ(r.height, 40);
    // The texts were not changed.
    EXPECT_EQ(menu.labels[1].str(), "New");
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(dialogs.remaining(), 0U);
}

TEST_F(OptionMenuTest, TheDefaultFollowsEveryChoiceButExit) {
    dialogs.expect_button_menu(3);
    dialogs.expect_button_menu(1);
    dialogs.expect_button_menu(5);
    EXPECT_EQ(show(), 3);
    EXPECT_EQ(menu.default_option, 3);
    EXPECT_EQ(show(), 1);
    EXPECT_EQ(menu.default_option, 3);
    EXPECT_EQ(show(), 5);
    EXPECT_EQ(menu.default_option, 5);
    ASSERT_EQ(dialogs.button_menus.size(), 3U);
    EXPECT_EQ(dialogs.button_menus[0].focus_id, kDlgIdCancel);
    EXPECT_EQ(dialogs.button_menus[1].focus_id, 502);
    EXPECT_EQ(dialogs.button_menus[2].focus_id, 502);
    EXPECT_TRUE(dialogs.errors.empty());
}

// A dialog host that reads the message line whenever the focus moves.
class ReadingHost : public ScriptedDialogHost {
public:
    std::function<std::string()> read;
    std::vector<std::string> lines;
    int button_menu(const ButtonMenuRequest& request) override {
        ButtonMenuRequest watched = request;
        watched.focus_changed = [this, &request](int id) {
            request.focus_changed(id);
            lines.push_back(read());
        };
        return ScriptedDialogHost::button_menu(watched);
    }
};

TEST_F(OptionMenuTest, TheMessageLineShowsTheHelpOfTheFocusedButton) {
    ReadingHost host;
    host.read = [this] { return area_text(8); };
    ScopedDialogHost scope(host);
    menu.default_option = 2;
    host.expect_button_menu(4, {3, 3, 1});
    EXPECT_EQ(show(), 4);
    // The focus starts on option 2; moving to the same button again draws
    // nothing new.
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Acquire new flood", "Install a flood",
                                                    "Install a flood", "Return to master menu"}));
    EXPECT_EQ(area_text(8), "");
    EXPECT_TRUE(host.errors.empty());
}

// The menu's callbacks run inside the toolkit's delivery of an event (the
// focus moves on a button's press; the menu is shown, moved): what they draw
// takes in no further events, or the button's release, already waiting,
// would be handled inside its press and the click lost.
TEST_F(OptionMenuTest, TheCallbacksTakeInNoEvents) {
    ScopedTestHost env;
    struct PumpCountingHost : ScriptedDialogHost {
        TestWindowHost* window = nullptr;
        std::vector<std::string> pumped;  // the callbacks that pumped
        int button_menu(const ButtonMenuRequest& request) override {
            ButtonMenuRequest watched = request;
            const auto counted = [this](const char* what, const std::function<void()>& call) {
                const int before = window->pumps;
                call();
                if (window->pumps != before) pumped.emplace_back(what);
            };
            watched.focus_changed = [&, counted](int id) { counted("focus", [&] { request.focus_changed(id); }); };
            watched.shown = [&, counted](int x, int y, int w, int h) {
                counted("shown", [&] { request.shown(x, y, w, h); });
            };
            watched.moved = [&, counted](int x, int y, int bx, int by) {
                counted("moved", [&] { request.moved(x, y, bx, by); });
            };
            return ScriptedDialogHost::button_menu(watched);
        }
    } host;
    host.window = &env.host;
    ScopedDialogHost scope(host);
    button_menu_state().loop_shown = [] { V_PUSH(); V_POP(); };  // a verb that draws when shown
    host.expect_button_menu(3, {2, 3}, ScriptedDialogHost::ButtonMenuMove{40, 60, 8, 16});
    EXPECT_EQ(show(), 3);
    EXPECT_EQ(host.pumped, std::vector<std::string>{});
    button_menu_state().loop_shown = nullptr;
}

TEST_F(OptionMenuTest, AMovedMenuOpensWhereItWasLeft) {
    dialogs.expect_button_menu(1, {}, ScriptedDialogHost::ButtonMenuMove{70, 150, 7, 15});
    dialogs.expect_button_menu(1);
    EXPECT_EQ(show(), 1);
    EXPECT_EQ(button_menu_state().x, 40);  // 70 * 4 / 7
    EXPECT_EQ(button_menu_state().y, 80);  // 150 * 8 / 15
    // Another verb's menu opens there.
    OptionMenu other;
    other.title = "SPATIAL";
    other.labels = {FixedText<32>("Exit"), FixedText<32>("New")};
    other.helps = {FixedText<64>("Return to master menu"), FixedText<64>("New")};
    EXPECT_EQ(UI_OPTION_MENU(viewport, other.title, other.labels, other.helps, 2,
                             other.default_option, scratch, 4096),
              1);
    ASSERT_EQ(dialogs.button_menus.size(), 2U);
    EXPECT_EQ(dialogs.button_menus[0].x, 8);
    EXPECT_EQ(dialogs.button_menus[0].y, 16);
    EXPECT_EQ(dialogs.button_menus[1].x, 40);
    EXPECT_EQ(dialogs.button_menus[1].y, 80);
}

TEST_F(OptionMenuTest, AMenuThatCannotBeShownGivesMinusOne) {
    dialogs.expect_button_menu(0);
    menu.default_option = 3;
    EXPECT_EQ(show(), -1);
    EXPECT_EQ(menu.default_option, 3);
    // Without a toolkit.
    DialogHost* previous = dialog_host_install(nullptr);
    EXPECT_EQ(show(), -1);
    dialog_host_install(previous);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(OptionMenuTest, ScratchTooSmall) {
    const std::string title = "FLOOD";
    FixedText<128> error("x");
    std::int32_t dflt = 1;
    // 240 n + 2 t + 22 = 1232 for five options: one byte less is refused.
    std::vector<std::uint8_t> big(8192);
    EXPECT_EQ(WINPRM_BUTTON_MENU(viewport, title, std::span<const FixedText<32>>(menu.labels),
                                 std::span<const FixedText<64>>(menu.helps), 5, dflt, big, 1231,
                                 error.span()),
              -1);
    EXPECT_EQ(error.str(), "Not enough space in scratch array");
    // The declared size suffices but the texts (2 n slots of 132 bytes and
    // the title) would run past the array: refused as well.
    std::vector<std::uint8_t> small(1300);
    EXPECT_EQ(WINPRM_BUTTON_MENU(viewport, title, std::span<const FixedText<32>>(menu.labels),
                                 std::span<const FixedText<64>>(menu.helps), 5, dflt, small, 1300,
                                 error.span()),
              -1);
    EXPECT_EQ(error.str(), "Not enough space in scratch array");
    EXPECT_TRUE(dialogs.button_menus.empty());

    dialogs.expect_button_menu(2);
    std::vector<std::uint8_t> exact(2 * 5 * 132 + 6);
    EXPECT_EQ(WINPRM_BUTTON_MENU(viewport, title, std::span<const FixedText<32>>(menu.labels),
                                 std::span<const FixedText<64>>(menu.helps), 5, dflt, exact,
                                 static_cast<std::int32_t>(exact.size()), error.span()),
              2);
    EXPECT_EQ(error.str(), "");
    EXPECT_EQ(dflt, 2);
}

TEST_F(OptionMenuTest, AQualifierOnTheCommandPicksItsOptionWithoutAMenu) {
    SlamLevel& lev = slam_state().levels[0];
    lev.qualifiers[0].set("LINEAR");
    lev.qualifiers[1].set("LOAD");
    lev.qualifier_count = 2;
    // Several present: the last in the menu's order wins.
    EXPECT_EQ(option_menu_choose(menu, viewport, scratch), 5);
    lev.qualifiers[0].set("REPROCESS");
    lev.qualifier_count = 1;
    EXPECT_EQ(option_menu_choose(menu, viewport, scratch), 4);
    EXPECT_TRUE(dialogs.button_menus.empty());
    EXPECT_EQ(menu.default_option, 1);

    lev.qualifier_count = 0;
    dialogs.expect_button_menu(3);
    EXPECT_EQ(option_menu_choose(menu, viewport, scratch), 3);
    EXPECT_EQ(menu.default_option, 3);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(OptionMenuTest, TwoLevelMenus) {
    std::vector<FixedText<32>> labels;
    std::vector<FixedText<64>> helps;
    for (const char* l : {"Exit", "Plain", "Group", "First", "Second", "Empty", "Last"}) {
        labels.emplace_back(l);
        helps.emplace_back(std::string("help ") + l);
    }
    const std::vector<std::int32_t> levels = {0, 0, 1, 2, 2, 1, 0};
    std::int32_t dflt = 1;
    auto run = [&] {
        return UI_SUBMENUS(viewport, "TOOLS", labels, helps, levels, 7, dflt, scratch, 4096);
    };

    dialogs.expect_button_menu(3);  // Group
    dialogs.expect_button_menu(2);  // Second
    EXPECT_EQ(run(), 5);
    ASSERT_EQ(dialogs.button_menus.size(), 2U);
    EXPECT_EQ(dialogs.button_menus[0].buttons.size(), 5U);  // Exit Plain Group Empty Last
    ASSERT_EQ(dialogs.button_menus[1].buttons.size(), 2U);
    EXPECT_EQ(dialogs.button_menus[1].buttons[0].caption, "&First");
    EXPECT_EQ(dflt, 3);

    dialogs.expect_button_menu(5);  // Last: a plain entry
    EXPECT_EQ(run(), 7);
    dialogs.expect_button_menu(4);  // Empty: a group without members
    EXPECT_EQ(run(), 6);
    EXPECT_TRUE(dialogs.errors.empty());

    EXPECT_EQ(UI_SUBMENUS(viewport, "TOOLS", labels, helps, levels, 0, dflt, scratch, 4096), -1);
    std::vector<FixedText<32>> many(51);
    std::vector<FixedText<64>> many_helps(51);
    std::vector<std::int32_t> many_levels(51, 0);
    EXPECT_EQ(UI_SUBMENUS(viewport, "TOOLS", many, many_helps, many_levels, 51, dflt, scratch, 4096),
              -1);
}

}  // namespace
}  // namespace drav
