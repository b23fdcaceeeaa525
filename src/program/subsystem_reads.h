// The program's routines behind the smaller seams of the shell and the
// user interface: the curve SPAWN hands on, the remote pause words, the
// standby check between commands.
#pragma once

#include "shell/system_spawn.h"
#include "ui/remote.h"

namespace drav {

SpawnCurve spawn_curve();
StatusCode spawn_write_curve(std::int32_t command_mode, TextIn title, TextOut file, TextIn format,
                             std::int32_t append, float scale);
void remote_set_pause(RemotePause state);
void command_loop_standby();

}  // namespace drav
