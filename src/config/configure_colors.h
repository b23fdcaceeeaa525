// The colour settings: the window, cursor, overlay and graph colours and the
// colour table of the image display (configuration fields 46-54).
//
// A colour is the decimal integer R x 1000000 + G x 1000 + B (each component
// 0 to 255), written as nine digits RRRGGGBBB ("064192200" is R 64, G 192,
// B 200).  In a parameter block a colour field holds that text, and in its
// number slot the colour as a 32-bit integer in the slot's 32 bits.
//
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// The colour integer kept in a number slot, and the slot that keeps one.
inline std::int32_t param_colour(float slot) { return std::bit_cast<std::int32_t>(slot); }
inline float param_colour_slot(std::int32_t colour) { return std::bit_cast<float>(colour); }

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

// The colour picker of a colour field: the system colour chooser titled with
// the label (without trailing blanks, at most 63 characters), starting at
// colour.  Chosen: value receives the colour as nine digits, colour the
// colour value; returns 0.  Cancelled: value receives the old colour as nine
// digits with leading zeros; returns -1.
std::int32_t CONFIGURE_PICK_COLOR(TextIn label, TextOut value, std::int32_t& colour);

// The contrast ratio of two RRRGGGBBB colours: (lighter + 0.05) / (darker +
// 0.05) of their relative luminances, from 1 (the same) to 21.
double configure_contrast(std::int32_t foreground, std::int32_t background);

// red = colour div 1000000, green = (colour - red x 1000000) div 1000, blue =
// the remainder.
void CONFIGURE_SPLIT_RGB(std::int32_t colour, std::int32_t& red, std::int32_t& green,
                         std::int32_t& blue);

}  // namespace drav
