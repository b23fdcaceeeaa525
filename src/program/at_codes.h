// What the command reader's "@x" codes (shell/cmd_support.h) read from the
// subsystems: the frame in memory's header, the displayed frame's name, the
// goniometer's axis positions.
#pragma once

#include "shell/cmd_support.h"

namespace drav {

detail::DisplayedFrameParts program_displayed_frame_parts();
detail::AtKind program_header_code(char letter, TextOut value, float& number, StatusCode& status);
void program_read_angles(AtAxisPositions& angles, StatusCode& status);

}  // namespace drav
