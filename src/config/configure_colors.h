// The colour settings: the window, cursor, overlay and graph colours and the
// colour table of the image display (configuration fields 46-54).
//
// A colour is the decimal integer R x 1000000 + G x 1000 + B (each component
// 0 to 255), written as nine digits RRRGGGBBB ("064192200" is R 64, G 192,
// B 200); settings/param_colour.h keeps it in a parameter block.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "settings/param_colour.h"
#include "support/text.h"

namespace drav {

// CONFIGURE /COLORS: ask the colour table name and the eight colours (fields
// 46-54) through the parameter routine, with CONFIGURE_CHECK_COLOR as field
// routine and "*.lut" files of SYSDATA: offered for the table; record the
// command, take the name and colours into SystemConfig and apply them.  A
// cancel (1029) or another failure of the parameter routine returns its
// status and changes nothing; so does a window foreground whose contrast on
// the window background is below 3 (-1, the pending text names both
// colours): window text must stay readable.  Otherwise the status of
// applying the colours.
StatusCode CONFIGURE_COLORS(std::int32_t mode);

// Apply the SystemConfig colours: window background, foreground, highlight,
// border and cursor to the drawing layer; read the colour table named in
// SystemConfig (SYSDATA: and ".lut" supply what the name lacks) into
// ColourLut, else build the default table and make the name the pending
// error text; copy ColourLut into DisplayPalette; redraw the colour bar and
// apply the present contrast again.  Returns the status of reading the
// colour table (0 when it was read).  mode is not used.
StatusCode CONFIGURE_APPLY_COLORS(std::int32_t mode);

// Make table the configuration's colour table and apply the colours
// (CONFIGURE_APPLY_COLORS).  A table that does not load is not kept: the
// configuration names the table it named before, which is shown again when
// it loads (else the default table stays).  Returns the status of the apply.
StatusCode configure_set_colour_table(TextIn table, std::int32_t mode);

// The field routine of the /COLORS dialog (field 1 the colour table name,
// fields 2 to n colours): a valid colour field (dlg_colour_text_valid) is
// rewritten with nine digits ("12" becomes "000000012"); one out of range
// ("300000000") is left as typed, so that the form refuses it with the range.
// answer is always 0.
void CONFIGURE_CHECK_COLOR(TextOut field_text, TextOut values, std::span<float> numbers,
                           std::int32_t n, std::int32_t field, std::int32_t& answer);

// The contrast ratio of two RRRGGGBBB colours: (lighter + 0.05) / (darker +
// 0.05) of their relative luminances, from 1 (the same) to 21.
double configure_contrast(std::int32_t foreground, std::int32_t background);

}  // namespace drav
