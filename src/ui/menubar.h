// The menu bar: what the window procedure asks of it.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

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

// ---- Building the bar and waiting for a pick ---------------------------------------

// Build the live menu bar and its greyed twin from n entries (labels, menu
// ids and help lines, the scratch area for the copies), show the live one
// (the greyed twin when show_greyed is not 0), entries shown by the user
// level.  Status 0, or -1 / -2 with the error text.  Placeholder until the
// menu bar is built: status kNotAvailableYet and a blank error text.
void WINPRM_MENU_BAR(std::int32_t viewport, std::span<const FixedText<40>> labels,
                     std::span<const std::int32_t> ids, std::int32_t n,
                     std::span<const FixedText<80>> help, std::span<std::uint8_t> scratch,
                     std::int32_t show_greyed, std::int32_t user_level, TextOut error_text,
                     StatusCode& status);

// Wait for a menu pick (no time-out): the 1-based position of a menu command
// whose id is among the first n ids, 0 for a menu command with another id,
// -1 as soon as a remote command is waiting; other events are ignored.  live
// not 0 shows the live bar for the wait and the greyed twin after it (not
// yet: there is no bar to show until the menu bar is built).
std::int32_t WINPRM_MENU_PICK(std::span<const std::int32_t> ids, std::int32_t n,
                              std::int32_t live);

}  // namespace drav
