// The menu table: the entries of the menu bar, each a label (its nesting,
// check mark and user level coded in leading character triples), the
// command line queued when it is picked and a help line, and the menu id of
// each entry (128 + its 1-based index, set at start-up).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kMenuEntries = 176;
constexpr std::int32_t kMenuFirstId = 129;  // id of entry 1

struct MenuTable {
    std::array<FixedText<40>, kMenuEntries> labels;
    std::array<FixedText<24>, kMenuEntries> commands;
    std::array<FixedText<80>, kMenuEntries> help;
    std::array<std::int32_t, kMenuEntries> ids{};
};

// The one table of the program.  Until the menu table's contents are built
// in, its entries are blank.
MenuTable& menu_table();
// The built-in table again, ids 0 (tests).
void menu_table_reset();

// ids := 129, 130, ... (entry i has id 128 + i).
void menu_table_set_ids(MenuTable& table);

}  // namespace drav
