// The listener of the radial-integration program's notices and SCAN
// /ACCEPTTARGETS (part of the link library RAD_LIB, instrument/rad_services.h).
//
// While target lists are accepted, a listener thread connects to the notice
// channel (logical name DRAV$RADIAL_NOTICE_PIPE, else the socket
// "halvex_pipe_radio_to_drav_1.0" in the private socket directory; the
// server must have our user id), reads one 288-byte message per connection,
// checks and decodes it, queues it and answers with 288 zero bytes; a failed
// connection is tried again every 500 ms.  The thread touches nothing else:
// the main thread applies the queued messages in order from the message pump
// (rad_apply_messages), except while a RadApplyDefer lives (a command that
// uses the target list) or a goniometer library call is in progress:
//   17  clear the target list;
//   18  append a target: run 0, the frame number in decimal with at least
//       three digits, X, Y and the counting time (the present RSW angle is
//       read by the append);
//   20  queue "SCAN /MULTITARGETS "job" /TITLE="title" /SAMPLE="sample"
//       /NUMSAMPLE=n /DISPLAY=31 /REALTIME /CLEAR /STARTRUN=1 /ENDRUN=512"
//       as a listener's line (shell/slam.h);
//   any other code is answered and ignored.
// A message of another length is not answered (the connection is closed).
// A target the list's columns cannot hold, and a queue request with an empty
// job name, a quote or a control character in a text, or a line over 512
// characters, are traced on the console and answered like an ignored code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "instrument/rad_message.h"
#include "support/text.h"

namespace drav {

// A checked incoming message.
struct RadNotice {
    enum Kind { kIgnore, kClear, kAppend, kQueueLine } kind = kIgnore;
    float x = 0.0F;
    float y = 0.0F;
    float seconds = 0.0F;
    std::string frame_number;  // kAppend: at least three digits
    std::string line;          // kQueueLine: the command line
};
// Check and decode m; problem says why a message of code 18 or 20 is
// ignored (empty otherwise).
RadNotice rad_decode_notice(const RadMessage& m, std::string& problem);

// The target-list operations the applied messages call: SCAN_CLEAR_TARGETS
// and SCAN_APPEND_TARGET (instrument/target_list.h) by default; tests
// replace them.
struct RadTargetOps {
    std::function<StatusCode()> clear;
    std::function<StatusCode(std::int32_t& run, TextIn frame_number, float x, float y,
                             float seconds)>
        append;
};
RadTargetOps& rad_target_ops();

// Start and end the listener thread: 0, or the error of starting it (or of
// finding the channel's address).
StatusCode RAD_START_THREAD();
StatusCode RAD_CLOSE_THREAD();

// Start accepting target lists: nothing when a listener runs, else start the
// thread and set the accept flag (left as it was when starting fails).
StatusCode RAD_START_LISTENER();
// Stop accepting: wake the thread, wait for it to end, apply the messages
// already answered, clear the flag.  Nothing is applied after it returns.
StatusCode RAD_STOP_LISTENER();

// SCAN /ACCEPTTARGETS [ON | OFF]: no parameter toggles; a parameter whose
// first two characters are "ON" in any case, or "1", starts; anything else
// stops.  On success "SCAN /ACCEPTTARGETS ON" or "OFF", as the flag now
// stands, goes to the script recording when it is on.
StatusCode SCAN_ACCEPTTARGETS(std::int32_t& mode);

// Apply the queued messages in order (main thread; the message pump calls
// it).  Nothing while a RadApplyDefer lives or a goniometer library call is
// in progress.
void rad_apply_messages();

// While one lives, queued messages wait (main thread; nests).
class RadApplyDefer {
public:
    RadApplyDefer();
    ~RadApplyDefer();
    RadApplyDefer(const RadApplyDefer&) = delete;
    RadApplyDefer& operator=(const RadApplyDefer&) = delete;
};

// Stop a listener, drop what is queued, clear the flag and restore the
// target operations (tests).
void rad_listener_reset();

}  // namespace drav
