// Logical names and the environment.
//
// A logical name is an environment variable.  A name is looked up as given
// (its significant part: up to the last non-blank character, case unchanged)
// and, when it has no value and holds a "$", once more with every "$" replaced
// by "_", so that TEKO_DBGLEVEL stands for TEKO$DBGLEVEL on a shell that cannot
// set the first.  A value that is empty or all blanks counts as no value.  A
// value may itself be a logical name: LNM_TRANSLATE repeats the lookup up to
// 16 times.  Values are at most 255 characters.
//
// The routines keep no state between calls and may be used from any thread
// (as long as nobody changes the environment meanwhile).
#pragma once

#include "support/text.h"

namespace drav {

// Translate name through up to 16 levels.  status -1 when the name itself
// has no value (value then receives the name), 0 when at least one level
// translated (value receives the last translation found).  The chain is
// followed in a 256-character field; value receives the result cut or
// blank-padded to its width.  A blank name gives -1 and a blank value.
void LNM_TRANSLATE(TextIn name, TextOut value, StatusCode& status);

// One level: value receives the environment value of the name; when that
// leaves value blank and the name holds "$", the value of the name (cut to 80
// characters) with every "$" replaced by "_".  value is not written when
// neither has a value: the caller blanks it before the call.
void LNM_TRANSLATE_ONE(TextIn name, TextOut value);

// The environment lookup under both rules.  A blank name leaves value
// untouched.  Otherwise value is blanked and receives the value of the
// variable named by the significant part of name, or, when that is blank, of
// the name with every "$" replaced by "_"; at most 255 characters and at most
// the width of value.
void ENV_GET(TextIn name, TextOut value);

// The platform lookup for a zero-terminated name.  When the variable exists
// and size >= 1: the first size bytes of buffer are zeroed, the value is
// copied in, cut at size - 1 characters, and status is 0.  Otherwise status
// is -1 and buffer is untouched.  A name holding "=" names no variable.
void OS_GETENV(const char* name, char* buffer, int size, StatusCode& status);

// The user name: the translation of TEKO$USERNAME, or "UNKNOWN".
void ENV_USER_NAME(TextOut name);

}  // namespace drav
