#include "ui/menubar.h"

#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

bool dlg_is_menu_id(std::int32_t) { return false; }
bool dlg_menu_busy() { return false; }
void dlg_menu_help(std::int32_t) {}
void dlg_free_menus() {}

void dlg_show_help_line(std::int32_t viewport, const char* text) {
    V_PUSH();
    V_SET_DRAW_MODE(0);
    StatusCode status = 0;
    V_SELECT(viewport, status);
    if (status != 0) {  // not the current viewport instead
        V_POP();
        return;
    }
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_SET_COLOR(V_COLOR_WINFG());
    V_CLEAR(0, 0, 9999, 9999);
    v_text(0, 0, text != nullptr ? text : "", -1, 1);
    V_POP();
}

}  // namespace drav
