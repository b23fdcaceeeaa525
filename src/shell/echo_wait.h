// The ECHO and WAIT verbs.
//
// ECHO text... [/OUT=file|$SCREEN] [/APPEND] [/WAIT=t] joins its positional
// items with single blanks (a joined text longer than 80 characters is
// refused, never cut) and shows the text on the status line, or writes it
// as one line to a file (replaced, or appended to with /APPEND).  /OUT and
// /APPEND count only where given: a text given without /OUT goes to the
// status line whatever an earlier ECHO wrote to; only ECHO's dialog offers
// the remembered file.  /WAIT=t then pauses as WAIT t does, its value
// checked as WAIT's before anything is written.  WAIT t pauses for t seconds (-1 to 3600); 0 or less waits for
// ENTER; ENTER, the left mouse button or a remote command end any wait and
// the break flag ends it at once.  The elapsed time is measured on the
// steady clock, so a wait across midnight ends on time.
//
// Both take their parameters through the parameter routine (CMD_GET_PARAMS)
// and write the completed command to the script recording.  The parameter
// blocks are process-wide: the values of one call stay as the initial
// values of the next.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// ECHO's block: "$1" (the text), "/OUT", "/APPEND".
ParamTable<3>& echo_params();
// WAIT's block: "$1" (the delay in seconds).
ParamTable<1>& wait_params();
// Both blocks at their initial values again (tests).
void echo_wait_reset();

inline constexpr std::string_view kEchoTooLongText = "Text longer than 80 characters refused";
inline constexpr std::string_view kWaitForEnterText =
    "Waiting until either ENTER or left mouse button is pressed";
// A timed wait's status line, followed by "  N s left": the keys that end
// the wait (ENTER, the left button) and those that stop it (a break).
inline constexpr std::string_view kTimedWaitText =
    "Waiting -- ENTER or left mouse button ends the wait, ESC or Ctrl+C stops...";

StatusCode ECHO_CMD(std::int32_t& mode);
StatusCode WAIT_CMD(std::int32_t& mode);

}  // namespace drav
