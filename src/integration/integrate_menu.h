// The INTEGRATE verb: one integration option, from the command's qualifier
// or from the module's option menu, followed by INTEGRATE /WRITE after a
// successful /CHI, /2THETA or /PIXEL chosen from the menu or run in menu
// mode.  "/RECTANGLE" exists only when TEKO$SERVICE translates to a
// non-blank value.  Main thread only.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

StatusCode INTEGRATE_MENU(std::int32_t& mode);

}  // namespace drav
