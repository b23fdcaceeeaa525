// The default header of a new frame.
#pragma once

#include <cstdint>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// Fill header with a fresh default header (HDR_INIT with unit and title)
// and the items that the set-up determines: user, site, target, generator,
// filter and temperature flag, beam centre (its row turned: the
// configuration counts rows from the other edge), distance, wavelengths,
// colour table and program from SystemConfig; the installed flood and
// spatial corrections (CORRECT, WARPFIL, ZOOM) and the active octagon
// (OCTMASK); the frame size (NROWS, NCOLS) when it is 1024 or more; the
// detector type reported by the goniometer controller (DETTYPE with its
// CMTOGRID and PIXPERCM values, the pixel scale of that detector, and
// CCDPARM); the temperature settings ("TEMP:" on the LOWTEMP line for a set
// point above 0); and the sample description of ProjectInfo (SAMPLE, TITLE
// line 1, CHEM, MORPH, CCOLOR, DNSMET, and CSIZE: the three dimensions and
// the density joined by "|").  Nothing stops the routine early: status is
// that of the last item written (CSIZE).
void HDR_INIT_FROM_CONFIG(std::int32_t unit, HeaderOut header, TextIn title, StatusCode& status);

}  // namespace drav
