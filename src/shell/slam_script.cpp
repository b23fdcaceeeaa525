#include "shell/slam_script.h"

#include "support/err.h"

namespace drav {

void SLAM_CALL_SCRIPT(TextIn /*name*/, StatusCode& status) { status = kNotAvailableYet; }

void SLAM_RETURN_SCRIPT(StatusCode& status) { status = kNotAvailableYet; }

void SLAM_FLOW_COMMAND(StatusCode& status) { status = kNotAvailableYet; }

void SLAM_ON_ERROR() {}

void SLAM_ERROR_TEXT(StatusCode status, TextOut text) { ERR_SYSTEM_TEXT(status, text); }

}  // namespace drav
