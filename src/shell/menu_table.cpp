#include "shell/menu_table.h"

namespace drav {

namespace {

MenuTable& storage() {
    static MenuTable table;
    return table;
}

}  // namespace

MenuTable& menu_table() { return storage(); }

void menu_table_reset() { storage() = MenuTable{}; }

void menu_table_set_ids(MenuTable& table) {
    for (std::int32_t i = 0; i < kMenuEntries; ++i)
        table.ids[static_cast<std::size_t>(i)] = kMenuFirstId + i;
}

}  // namespace drav
