// The CONFIGURE command: the option menu, the two form pages "General"
// (/EDIT, fields 2-21) and "X-ray source" (/ADMIN, fields 22-45), reading and
// writing a configuration file (/READ, /WRITE), the goniometer model
// (/SHOWMODEL) and the colours (/COLORS, config/configure_colors.h); and the
// choice and field-change routines of the two pages.
//
// The pages edit the configuration form values (settings/system_config.h)
// and take the result into SystemConfig and the other modules.  Without a
// translation of TEKO$SERVICE the service fields are shown read-only
// (decided at the first page of the run).  In command mode the qualifiers set
// the fields and no form is shown.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The verb's handler: the last option qualifier in table order (/EDIT,
// /ADMIN, /READ, /WRITE, /SHOWMODEL, /COLORS) runs once and its status is
// the result; without one the option menu "CONFIGURE" is shown until Exit,
// and an option that fails (other than 1029) ends the command unless the
// break flag is set.
StatusCode CONFIGURE_MENU(std::int32_t& mode);

// The pages.  A cancel (1029) or another failure of the parameter routine
// returns its status; the frame-name rules typed into the page stay in force
// (they are handed to the frame library while typing), the octagon of the
// active area is put back.  Otherwise the status of applying the colours.
StatusCode CONFIGURE_EDIT(std::int32_t mode);
StatusCode CONFIGURE_ADMIN(std::int32_t mode);
// Read or save the configuration file named by field 1 ("._sc" added to a
// name without extension).  On failure the file name is the pending error
// text.
StatusCode CONFIGURE_READ(std::int32_t mode);
StatusCode CONFIGURE_WRITE(std::int32_t mode);
// Show the goniometer model, the frame sizes, the corrections and the
// directories on the status line and wait for a key.  Returns 0.
StatusCode CONFIGURE_SHOWMODEL(std::int32_t mode);

// The text /SHOWMODEL shows: nine lines separated by line feed and carriage
// return.
std::string configure_model_text();

// The choice routines of the pages: the frame sizes ("2048" only when the
// detector is not the multiwire type); the targets, units and filters.
std::int32_t CONFIGURE_GENERAL_CHOICES();
std::int32_t CONFIGURE_SOURCE_CHOICES();

// The field-change routines of the pages (field: page-relative, from 1;
// values: the page's n texts of 80 characters; numbers: the page's n
// numbers).  They may change the new text and the page's texts and numbers;
// answer -1 when other fields changed, else 0.
//   General: the calibration directory must exist (else the previous text
//   comes back with a message); the frame-name rules (fields 9-13) go to the
//   frame library at once when the typed text is an integer within the
//   field's limits, and the example name (field 14) follows them; a new frame
//   size rescales the beam centre (fields 19, 20) and the active octagon.
//   X-ray source: a target fills the four wavelengths from WAVELENG.THS in
//   the system directory, else from the built-in table; the units switch
//   converts the wavelengths between angstrom and nanometres.
void CONFIGURE_GENERAL_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                               std::int32_t n, std::int32_t field, std::int32_t& answer);
void CONFIGURE_SOURCE_CHANGED(TextOut field_text, TextOut values, std::span<float> numbers,
                              std::int32_t n, std::int32_t field, std::int32_t& answer);

// The pages' state as at program start: protection not yet decided, the
// built-in limits (tests).
void configure_pages_reset();

}  // namespace drav
