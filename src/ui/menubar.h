// The menu bar: what the window procedure asks of it.
#pragma once

#include <cstdint>

namespace drav {

// Not built yet: there is no menu bar, so no id is a menu id, the greyed twin
// is never shown, and the help line and the freeing do nothing.

// True when id lies in the open pop-up menu's range or is in the identifier
// table.
bool dlg_is_menu_id(std::int32_t id);
// True while the greyed twin of the menu bar is shown.
bool dlg_menu_busy();
// Show the help line of the first table entry with that identifier.
void dlg_menu_help(std::int32_t id);
// Destroy both bars and free both tables (at window destruction).
void dlg_free_menus();

// Draw a help text (ends at its first NUL) in viewport, in copy mode, window
// foreground on window background, after clearing the viewport; the drawing
// state is kept; nothing is drawn when the viewport is not in use.  The menu
// bar and the dialogs show their help lines with it.
void dlg_show_help_line(std::int32_t viewport, const char* text);

}  // namespace drav
