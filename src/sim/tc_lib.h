// The temperature controller library, simulated (facility 1155): the
// temperature stage of the world.  Temperatures in degrees C, ramp rates in
// degrees C per minute.  The stage moves from its present temperature to the
// set point at the ramp rate (0: the stage's fastest rate) and lands exactly
// on it; with the settings' temp_noise each reading carries noise, so that a
// reading never equals the set point exactly.
//
// Every call first brings the world up to date (sim_update) and returns its
// status (0 or of facility 1155).  Calls that ask the controller need it
// open (tc_open); the port is the library's own.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

StatusCode tc_setport(std::int32_t port);
// Fails unless the port set is the one the controller is on (the settings'
// temp_port; by default the two agree).
StatusCode tc_open();
StatusCode tc_close();
StatusCode tc_getlimits(float& low, float& high);
StatusCode tc_getsettemp(float& value);
// Negative when the stage has no ramp rate that can be set.
StatusCode tc_getramprate(float& value);
StatusCode tc_gettemp(float& value);
// Accepted and ignored when the ramp rate cannot be set; 0 is the fastest
// rate; a negative rate is refused otherwise.
StatusCode tc_setramprate(float value);
// A set point outside the limits is refused.
StatusCode tc_settemp(float value);
// Limit: which 0 the low limit, 1 the high one.
StatusCode tc_setlimits(std::int32_t limit, std::int32_t which);
// The text of a status of the library into buffer (terminated when there is
// room); the buffer is left as it is for a status of another facility.
void tc_get_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
