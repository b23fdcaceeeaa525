// Dividing the frame in memory by a flood frame (DISPLAY's "*" combination
// of the displayed frame with a second frame).
//
// Each pixel is divided by the flood frame's pixel, normalised to the mean
// of the flood frame's central 32 x 32 block, and pixels where the flood is
// weak (below a third of that mean) become 0.
#pragma once

#include <cstddef>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// Status of a flood frame whose central mean is 0 or less: dividing by it
// would give nothing meaningful, so the frame is left as it was.
constexpr StatusCode kFloodCentreEmpty = 1052;

// frame_image: the frame memory, 4 bytes per pixel (frame_header NPIXELB 4,
// else FRA_LIB kFraCombineNot32); flood_image: the flood frame as read from
// its file, 1, 2 or 4 bytes per pixel followed by its overflow table.  Both
// headers must give NOVERFL, NROWS, NCOLS, NPIXELB and LINEAR, and the
// sizes must agree (else kFraSizeMismatch).  The frame's LINEAR becomes
// (1, 0), its TYPE gains " & ", the flood's TYPE and " MULT_FF", NCOUNTS the
// sum of the new counts.  Any failure leaves frame and header unchanged.
void FLOOD_APPLY_FRAME(std::span<std::byte> frame_image, HeaderOut frame_header,
                       std::span<const std::byte> flood_image, HeaderIn flood_header,
                       StatusCode& status);

}  // namespace drav
