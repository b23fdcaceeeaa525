// The collection engine's flood-field entry, as the flood correction uses it
// (instrument/add_engine.h holds the engine): the first sub-exposure goes
// through DETCOL_FLOOD, and the border of the frame is left as collected.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"

namespace drav {

// Called by the detector layer with the status just before the first
// collection starts.
using AddStartRoutine = void (*)(StatusCode& status);

// One flood-field collection into image and header: buffer receives the
// flood collection (for the multiwire detector the X and Y projections, 2 x
// 16384 counts).  seconds and counts are the limits, pre_clear and
// test_pattern the engine's flags (1 and 0 for a flood), real_time the live
// display and white the counts shown as white, reset_seconds the
// sub-exposure interval (0).  1029 on a break.
StatusCode ADDREQ_FLOOD(std::int32_t mode, std::span<std::int32_t> image, HeaderOut header,
                        std::span<std::int32_t> buffer, float seconds, std::int32_t counts,
                        std::int32_t pre_clear, std::int32_t test_pattern, std::int32_t real_time,
                        std::int32_t white, float reset_seconds, AddStartRoutine routine);

}  // namespace drav
