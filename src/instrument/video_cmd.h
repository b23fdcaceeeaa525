// The VIDEO verb: puts the video program into live mode (/LIVE) or freezes
// its picture (/FREEZE); without either the option menu "VIDEO" (Exit,
// Live, Still) is shown (ui/option_menu.h, the verbs' convention).
// Failures are facility 1151 statuses (instrument/vid_services.h).
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

StatusCode VIDEO_MENU(std::int32_t& mode);

}  // namespace drav
