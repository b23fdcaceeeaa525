// The detector library, simulated: opening it, its message routine, the
// detector type, timed, flood-field and rate-meter collections
// (sim_detector.h counts them in the world's time), the flood tables, the
// PDC of the multiwire detector, and the texts of its statuses.  Every call
// first brings the world of the simulated instrument up to date
// (sim_instrument.h) and answers from it.  Statuses are 0 or of
// facility 1150; calls that need the detector give "not open" before det_open
// and "does not answer" after a detector-drop fault until it is opened again.
// Sizes are 1..2048 and every buffer is checked against its size before use.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/sim_instrument.h"
#include "support/text.h"

namespace drav {

StatusCode det_open();
// The routine through which the library shows its messages.
void det_callbacks(DetMessageRoutine routine);
std::int32_t det_get_detector_type();
// The flood table the library applies: the multiwire detector's X and Y
// tables (2 x 16384 byte offsets, copied at the call); a CCD kind refuses it
// (the caller then corrects in software).
StatusCode det_update_floodfieldtables(std::span<const std::int32_t> table);
// The image of size x size the next collection accumulates onto (copied: the
// library's image holds it and the counts; det_read_frameimagebuffer hands
// back the sum).
StatusCode det_update_frameimagebuffer(std::span<const std::int32_t> image, std::int32_t size);
// Start a timed collection onto the image given: it ends after seconds or
// when the counts reach count_limit (0 or less: none).  The drive-scan flag
// is accepted and has no effect here.
StatusCode det_start_collect(std::int32_t count_limit, float seconds, std::int32_t size,
                             std::int32_t scan_flag);
// 1 while the collection runs, 0 once it ended (and before any), a status of
// facility 1150 on failure.  The outputs: overflowed pixels (above 65535),
// counts (while running the expected counts so far; -1 for CCD kinds except
// in rate-meter readings), on-time counts, flags (bit 1: end of the series)
// and the seconds counted.  After det_request_abort the first call ends the
// collection.
StatusCode det_get_status(std::int32_t& overflow, std::int32_t& counts, std::int32_t& on_time,
                          std::int32_t& flags, float& elapsed);
StatusCode det_request_abort();
// The library's image (the base and the counts so far) into image.
StatusCode det_read_frameimagebuffer(std::span<std::int32_t> image, std::int32_t size);
// Empty the library's image.
StatusCode det_clear_frameimagebuffer();
// Start a flood-field collection into the library's own image (of size; it
// keeps its counts until det_clear_frameimagebuffer) and, for the multiwire
// detector, into the raw projections.
StatusCode det_start_floodfield(std::int32_t count_limit, float seconds, std::int32_t size);
// Multiwire: the raw X then Y projections of the last flood collection
// (2 x 16384 counts) into table.  CCD kinds leave it untouched.
StatusCode det_read_floodfieldtables(std::span<std::int32_t> table);
// Start one rate-meter reading: it counts only (the image stays as it is).
StatusCode det_start_ratemeter(std::int32_t count_limit, float seconds, std::int32_t size,
                               std::int32_t scan_flag);
// The five PDC values: X-ADC source, Y-ADC source, bias (0 Cu), high voltage
// (0 off), remote control (0 manual).
StatusCode det_pdc_status(std::array<std::int32_t, 5>& values);
// Set the ADC sources (0 X-position, 1 X-energy, 2 Y-position, 3 Y-energy)
// and the bias (0 Cu, else Fe); -1 leaves a value as it is.  Fails with
// "Can't set up PDC. It's set to MANUAL." when remote control is off.
StatusCode det_pdc_setup(std::int32_t x_source, std::int32_t y_source, std::int32_t bias);
// Back to X-position, Y-position and the Cu bias (fails like det_pdc_setup).
StatusCode det_pdc_reset();
// The text of a status of the library (and of the layer's own 1150/10) into
// buffer (terminated when there is room): the table's text, else "DETECTOR
// error #" and the status word; the buffer is left as it is for a status of
// another facility.
void det_get_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
