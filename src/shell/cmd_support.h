// Command support routines used by the command reader and the screen.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// The detail text that a routine sets just before it returns a failure
// status; the error report (MSG_ERROR_TEXT) shows it in front of the status
// text.  One per process, 128 characters, blank at start.
using PendingErrorText = FixedText<128>;
PendingErrorText& pending_error_text();
// Blank it (tests).
void pending_error_text_reset();

// Value of an "@x" code (instrument positions, header items of the frame in
// memory, parts of the displayed frame's name): status 0 substituted, else
// not.  Placeholder until the command support module is built: status
// kNotAvailableYet, value untouched.
void CMD_SUBSTITUTE_AT(TextIn code, TextOut value, StatusCode& status);

// Show a text on the status line (a single blank clears it), send it to the
// remote client and, at debug level 3 or more, to the console.  Placeholder
// until the command support module is built: does nothing.
void CMD_SHOW_MESSAGE(TextIn text);

// Pump the window messages and read the break flag (BRK_PENDING); when it is
// set, show "*INTERRUPT*" on the status line and return 1, else 0.  The flag
// is not cleared.
std::int32_t CMD_CHECK_INTERRUPT();

// PendingErrorText := the first 128 characters of text, blank-padded.
void CMD_SET_ERROR(TextIn text);

// The title (80 characters) of the next parameter dialog.  Placeholder until
// the parameter routine is built: does nothing.
void CMD_SET_DIALOG_TITLE(TextIn title);

// Show text and wait for a key.  Placeholder until the command support
// module is built: does nothing.
void CMD_WAIT_FOR_KEY(TextIn text);

}  // namespace drav
