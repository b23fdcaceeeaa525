// The ECHO and WAIT verbs.
//
// ECHO text... [/OUT=file|$SCREEN] [/APPEND] joins its positional items with
// single blanks (cut at 80 characters) and shows the text on the status
// line, or writes it as one line to a file (replaced, or appended to with
// /APPEND).  WAIT t pauses for t seconds (-1 to 3600); 0 or less waits for
// ENTER; ENTER, the left mouse button or a remote command end any wait and
// the break flag ends it at once.  The elapsed time is measured on the
// steady clock, so a wait across midnight ends on time.
//
// The values of one call stay as the defaults of the next (EchoWaitValues).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// The remembered parameter values of ECHO and WAIT.
struct EchoWaitValues {
    FixedText<80> echo_text{"Echo command text"};
    FixedText<80> echo_out{"$SCREEN"};
    FixedText<80> echo_append{"N"};
    FixedText<80> wait_delay{"1"};
};
EchoWaitValues& echo_wait_values();
void echo_wait_reset();

inline constexpr std::string_view kWaitForEnterText =
    "Waiting until either ENTER or left mouse button is pressed";

StatusCode ECHO_CMD(std::int32_t& mode);
StatusCode WAIT_CMD(std::int32_t& mode);

}  // namespace drav
