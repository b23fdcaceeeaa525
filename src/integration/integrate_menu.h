// The INTEGRATE verb: one integration option, from the command's qualifier
// or from the module's option menu, followed by INTEGRATE /WRITE after a
// successful /CHI, /2THETA or /PIXEL chosen from the menu or run in menu
// mode.  "/RECTANGLE" exists only when TEKO$SERVICE translates to a
// non-blank value.  Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "support/err.h"
#include "ui/option_menu.h"

namespace drav {

StatusCode INTEGRATE_MENU(std::int32_t& mode);

// The service options (INTEGRATE /RECTANGLE, CALIBRATE's configuration
// update) exist when TEKO$SERVICE translates to a non-blank value.
bool integrate_service_defined();

// The menu shown when no qualifier chose (viewport of the message line): at
// the start option_menu_choose; tests replace it.
using IntegrateMenuChoice = std::function<std::int32_t(OptionMenu& menu, std::int32_t viewport)>;
IntegrateMenuChoice& integrate_menu_choice();
void integrate_menu_choice_reset();

}  // namespace drav
