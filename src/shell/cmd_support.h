// Command support routines used by the command reader and the screen.
#pragma once

#include "support/text.h"

namespace drav {

// Value of an "@x" code (instrument positions, header items of the frame in
// memory, parts of the displayed frame's name): status 0 substituted, else
// not.  Placeholder until the command support module is built: status
// kNotAvailableYet, value untouched.
void CMD_SUBSTITUTE_AT(TextIn code, TextOut value, StatusCode& status);

// Show a text on the status line (a single blank clears it), send it to the
// remote client and, at debug level 3 or more, to the console.  Placeholder
// until the command support module is built: does nothing.
void CMD_SHOW_MESSAGE(TextIn text);

// PendingErrorText := the first 128 characters of text, blank-padded.
void CMD_SET_ERROR(TextIn text);

// The title (80 characters) of the next parameter dialog.  Placeholder until
// the parameter routine is built: does nothing.
void CMD_SET_DIALOG_TITLE(TextIn title);

// Show text and wait for a key.  Placeholder until the command support
// module is built: does nothing.
void CMD_WAIT_FOR_KEY(TextIn text);

}  // namespace drav
