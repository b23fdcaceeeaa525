// The radial-integration link library (status facility 1154): the requests
// to the radial-integration program.
//
// Each request is one exchange on the request channel
// (instrument/companion_link.h; logical name DRAV$RADIAL_REQUEST_PIPE, else
// the socket "halvex_pipe_drav_to_radio_1.0" in the private socket
// directory) with this program as the server: wait up to 1000 ms for the
// radial-integration program to connect, send one 288-byte RadMessage
// (instrument/rad_message.h), read one 288-byte reply.
//
// Results of an exchange: 0 the reply arrived; 1 no radial-integration
// program of ours connected within 1000 ms; 2 the socket could not be made;
// 3 the wait for the connection failed; 4 no reply within
// kCompanionReplyWaitMs; 5 a reply of another length, a failed read or a
// peer that closed.
//
// The listener of the incoming channel and SCAN /ACCEPTTARGETS are in
// instrument/rad_listener.h; the texts of the statuses are RAD_ERROR_TEXT
// (instrument/instrument_texts.h).
//
// Main thread only; an exchange blocks the caller without pumping messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "instrument/rad_message.h"
#include "support/err.h"

namespace drav {

// The status of a non-zero result r.
constexpr StatusCode rad_status(std::int32_t r) { return r == 0 ? 0 : kFacRad * 65536 + r; }
// The status of an operator's abort in the radial-integration program.
constexpr StatusCode kRadUserAbort = kFacRad * 65536 + 7;
// The refusal of the list commands while target lists are accepted.
constexpr StatusCode kRadListBusy = kFacRad * 65536 + 6;

// One exchange: send request, the reply into reply.
std::int32_t rad_transact(const RadMessage& request, RadMessage& reply);

// The requests; each returns 0 or 1154 x 65536 + the result.  RAD_SEND_POINT
// and RAD_SEND_END give kRadUserAbort when the reply's code is not 0.
// Texts are sent as given; one that does not fit 256 bytes with its NUL is
// not sent (result 2).
StatusCode RAD_PING();
StatusCode RAD_SEND_GRID(float x_begin, float x_end, float x_step, float y_begin, float y_end,
                         float y_step);
StatusCode RAD_SEND_POINT(float x, float y, std::int32_t counts);
StatusCode RAD_SEND_END(std::string_view result_file);
StatusCode RAD_SEND_TARGET_START(float x, float y);
StatusCode RAD_SEND_TARGET_END();
StatusCode RAD_SEND_SETTINGS(float seconds, float kv, float ma, float distance, float centre_x,
                             float centre_y, std::int32_t frame_size);
StatusCode RAD_SEND_FILENAME(std::string_view text, float background_x, float background_y,
                             float kv, float ma, float background_seconds);

}  // namespace drav
