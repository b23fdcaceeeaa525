#include "ui/menubar.h"

namespace drav {

bool dlg_is_menu_id(std::int32_t) { return false; }
bool dlg_menu_busy() { return false; }
void dlg_menu_help(std::int32_t) {}
void dlg_free_menus() {}

}  // namespace drav
