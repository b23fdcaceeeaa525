// The menu table: the entries of the menu bar, each a label (its nesting,
// check mark and user level coded in leading character triples), the
// command line queued when it is picked and a help line, and the menu id of
// each entry (128 + its 1-based index, set at start-up).
//
// Label coding (read by the menu-bar builder, ui/menubar.h): a label that
// does not begin with "." is a top-level menu; every other label begins
// with one three-character group per nesting depth (at most two), each
// ".", a mark ("." none, "+" checked, "-" greyed, "_" separator) and a
// user-level code ("." every level, a digit d from level d on, a letter
// only at the level of its place in the alphabet counted from 0 for "a").
// "&" marks the mnemonic; backslash-"t" separates the key text.  Command
// lines of top-level entries, submenu headings and separators are never
// queued.
//
// The table is built into the program and changed only in memory: the
// start-up edits below, the user tasks (entries 153 to 164) and the check
// marks (APP_SET_MENU_MARK).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kMenuEntries = 176;
constexpr std::int32_t kMenuFirstId = 129;  // id of entry 1

constexpr std::size_t kMenuLabelWidth = 40;
constexpr std::size_t kMenuCommandWidth = 24;
constexpr std::size_t kMenuHelpWidth = 80;

// The user-task slots: entries 153 to 164 take the labels and help lines of
// the first twelve user tasks; their command lines "USER 1" to "USER 12" stay.
constexpr std::int32_t kMenuUserTaskFirst = 153;
constexpr std::int32_t kMenuUserTaskCount = 12;

struct MenuTable {
    std::array<FixedText<40>, kMenuEntries> labels;
    std::array<FixedText<24>, kMenuEntries> commands;
    std::array<FixedText<80>, kMenuEntries> help;
    std::array<std::int32_t, kMenuEntries> ids{};
};

// One entry of the built-in table.
struct MenuTableEntry {
    std::string_view label;
    std::string_view command;
    std::string_view help;
};
// The built-in table, entry 1 first.
const std::array<MenuTableEntry, kMenuEntries>& menu_table_entries();

// The one table of the program: the built-in table, ids 0 until start-up
// sets them.
MenuTable& menu_table();
// The built-in table again, ids 0 (tests).
void menu_table_reset();
// Fill table with the built-in entries (ids unchanged).
void menu_table_load(MenuTable& table);

// ids := 129, 130, ... (entry i has id 128 + i).
void menu_table_set_ids(MenuTable& table);
// The id of the entry that gives the command line the keyboard (its command
// line MENUMODE, its key Ctrl+K); 0 when the table has none or no ids yet.
std::int32_t menu_table_command_line_id(const MenuTable& table);

// ---- Start-up edits ------------------------------------------------------------

// For a detector that is not the multiwire type (detector_type not 1):
// after every entry whose label begins with "...&Detector", the entries 1
// to 5 and 7 to 11 after it get the level "P" in their second group (the
// sixth label character), which hides them at every user level; entry 6
// after it ("......&Add...") stays.  Entries beyond the table are not
// touched.  A multiwire detector changes nothing.
void menu_table_edit_detector(MenuTable& table, std::int32_t detector_type);

// For a service installation: labels whose first group is "..S" or ".+S"
// become level "3", except the entry whose text is "Level &3", which
// becomes visible at every level ("."); second groups "..S" or ".+S" become
// level "3".  Separators ("._S") keep their level.
void menu_table_edit_service(MenuTable& table);

}  // namespace drav
