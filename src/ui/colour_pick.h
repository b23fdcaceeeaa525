// The colour picker of the colour fields in parameter blocks and forms.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// The colour picker of a colour field: the system colour chooser titled with
// the label (without trailing blanks, at most 63 characters), starting at
// colour.  Chosen: value receives the colour as nine digits, colour the
// colour value; returns 0.  Cancelled: value receives the old colour as nine
// digits with leading zeros; returns -1.
std::int32_t CONFIGURE_PICK_COLOR(TextIn label, TextOut value, std::int32_t& colour);

}  // namespace drav
