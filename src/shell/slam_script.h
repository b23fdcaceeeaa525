// Scripts and flow commands: the part of the command language that the
// command reader hands "@" lines and "#" lines to.  The per-level flow state
// and error action live in SlamLevel (shell/slam.h).
#pragma once

#include "support/text.h"

namespace drav {

// Call the script name (the "@" line's verb without its "@"); on success the
// level rises by one and the calling line's parameters are the script's
// parameters.  Placeholder: status kNotAvailableYet, nothing changes.
void SLAM_CALL_SCRIPT(TextIn name, StatusCode& status);

// End the script of the current level and return to the calling level.
// Placeholder: status kNotAvailableYet, nothing changes.
void SLAM_RETURN_SCRIPT(StatusCode& status);

// Execute the flow command on the current line of the current level.
// Placeholder: status kNotAvailableYet, nothing changes.
void SLAM_FLOW_COMMAND(StatusCode& status);

// Apply the error action of the current level after a failed command.
// Placeholder until scripts are built: does nothing (no script can run yet).
void SLAM_ON_ERROR();

// The text of a reader status into text.  Placeholder until scripts are
// built: the support library's text of the status (ERR_SYSTEM_TEXT).
void SLAM_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
