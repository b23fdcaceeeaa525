// The goniometer and generator controller library, simulated: opening and
// closing the controller, its port and goniometer model, installed axes,
// positions and travel limits, the generator, the shutter state, the
// detector type the controller reports, and the texts of its statuses.
//
// Every call answers from the shared state of the simulated instrument
// (sim_instrument.h).  Statuses are 0 for success or a status of facility
// 1101 whose text gcget_error_text gives.  Calls that move or ask the
// hardware fail with "not open" while the controller is closed; the queries
// of what the library holds (model, types, axes, limits, positions) answer
// in any case.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/instrument/sim_instrument.h"
#include "support/text.h"

namespace drav {

void gcopen(StatusCode& status);
void gcclose(StatusCode& status);
// 1 while the controller is open, else 0.
std::int32_t gc_is_open();
void gcsetport(std::int32_t port, StatusCode& status);
void gcset_goniometer(std::int32_t code);
std::int32_t gcget_goniometer();
// Reset the controller: the shutter closes.
void gcreset(StatusCode& status);
void gcflush();
// The shutter state word (not 0 open; value 2 attenuator in) and a second
// value (0.0).
void gcshut_status(std::int32_t& state, float& second);
// The present positions (and distance); status "not open" while closed, the
// positions are given in any case.
void gcreada(GcVector& positions, StatusCode& status);
// Tell the controller its positions; the second array is not used.
void gcupdate(const GcVector& positions, const GcVector& second, StatusCode& status);
// flag -1 when the positions must be updated or homed first, else 0.
void gc_needupdate(std::int32_t& flag);
void gcset_generator(float kv, float ma, StatusCode& status);
void gcget_generator(float& kv, float& ma, StatusCode& status);
void gcsetaxes(std::int32_t mask, std::int32_t second);
std::int32_t gcgetaxes();
void gcgetfulllimits(GcVector& low, GcVector& high);
std::int32_t gcget_controller_type();
std::int32_t gcget_detector_type();
// The sample-to-detector distance in cm and a second value (0.0).
void gcgetdistance(float& distance, float& second);
// The text of a status of the library into buffer (terminated when there is
// room); the buffer is left as it is for any other status.
void gcget_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
