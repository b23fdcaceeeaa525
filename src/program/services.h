// The program's own routines behind the service tables of the lower
// folders: what start-up and the command loop (shell/main_services.h), the
// texts and prompts (ui/errtext.h) and the screen's mode switch and redraw
// (ui/screen_areas.h) call when no test replaced them.
#pragma once

#include "shell/main_services.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"

namespace drav {

MainServices main_services_defaults();
MsgServices msg_services_defaults();
ScreenServices screen_services_defaults();
// What the screen's redraw reads (ui/screen_areas.h).
std::int32_t screen_frame_columns();
ScreenTrace screen_trace();

}  // namespace drav
