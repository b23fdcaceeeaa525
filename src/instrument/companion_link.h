// The channels to the companion programs (the video program and the
// radial-integration program).  Each channel is a local message socket
// (os/seqpacket.h) with the name of the companion's pipe: the
// address a logical name gives ("unix:/path"; "tcp:" is refused, since the
// peer's user id must be checked), else the pipe's name as a file in the
// program's private socket directory.  Each exchange makes its own socket,
// waits for one peer, sends one request, reads one reply and removes the
// socket again.
//
// Main thread only.
#pragma once

#include <string_view>

#include "os/seqpacket.h"
#include "support/text.h"

namespace drav {

// The logical names that give the channels' addresses.
inline constexpr std::string_view kVideoPipeLogical = "DRAV$VIDEO_PIPE";
inline constexpr std::string_view kRequestPipeLogical = "DRAV$RADIAL_REQUEST_PIPE";
inline constexpr std::string_view kNoticePipeLogical = "DRAV$RADIAL_NOTICE_PIPE";

// The bound on the wait for a reply, shared by both links.
constexpr int kCompanionReplyWaitMs = 10000;

// The address of a channel: the translation of logical when it has one,
// else pipe_name in os_private_socket_dir().  0, or 87 (a malformed or TCP
// address, a name too long for a socket) or the directory's error.
StatusCode companion_channel_address(TextIn logical, std::string_view pipe_name,
                                     ServiceAddress& out);

// The time limits of an exchange: 1000 ms for the peer, 1000 ms for the
// send, kCompanionReplyWaitMs for the reply.  Tests shorten them.
ExchangeLimits& companion_limits();
void companion_limits_reset();

}  // namespace drav
