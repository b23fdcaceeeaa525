// Screen printing: the print key.
#pragma once

#include <cstdint>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The print-key action offered every key event by the event reader: prints
// the screen for the logical print key -12 or the character 16 (Ctrl+P);
// only the key code is read.  Returns the status of the print when one was
// made.  Not built yet: kNotAvailableYet.
StatusCode PRINT_QUICK(std::int32_t type, std::int32_t code, std::int32_t x, std::int32_t y,
                       std::int32_t extra);

// The print title (the site, the user name and today's date) in the field
// (80 characters), put on the message line so that it is printed with the
// screen.  Not built yet: the field is blanked and the result is
// kNotAvailableYet.
StatusCode print_title(TextOut title);

// The four stored PRINT settings: output name (80 characters), format code,
// threshold and greyscale flag.  Placeholders until the PRINT command is
// built: the getter leaves its outputs as they are, both return
// kNotAvailableYet.
StatusCode PRINT_GET_PARAMS(TextOut output, std::int32_t& format, std::int32_t& threshold,
                            std::int32_t& greyscale);
StatusCode PRINT_SET_PARAMS(TextIn output, std::int32_t format, std::int32_t threshold,
                            std::int32_t greyscale);

}  // namespace drav
