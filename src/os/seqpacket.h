// Message sockets to the companion programs.
//
// A companion link is a local Unix socket of type SOCK_SEQPACKET: every send
// is one message whose boundaries the receiver sees, never split or joined.
// Addresses are those of socket.h ("unix:/path"); the peer's user id
// (SO_PEERCRED) must be os_socket_expected_peer_uid().  Errors are the
// Windows numbers of socket.h: 2 or 3 no socket file, 5 the peer or the
// socket file is not ours, 87 a malformed address or a TCP one (the peer's
// user id can only be checked on a Unix socket), 121 a wait ran out.
//
// Every wait is bounded by the caller's milliseconds.  The calls block the
// calling thread; any thread may use its own sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/oserror.h"
#include "os/socket.h"

namespace drav {


// The program's private socket directory: $XDG_RUNTIME_DIR/drav, else
// /tmp/drav-<uid>, made with mode 0700 when missing.  0 and the directory,
// or 5 when it is not a directory of ours closed to others (a link is
// refused), or the error of making it.
StatusCode os_private_socket_dir(std::string& dir);

// Listen for one peer on a Unix address.  A socket file left at the path is
// removed first when it is a socket of ours (a link is never followed);
// anything else there gives 5.  0 and the listening socket, or the error.
StatusCode os_seqpacket_listen(const ServiceAddress& address, SocketHandle& out);

// Wait at most wait_ms for a peer whose user id is ours; peers of another
// user are closed and the wait goes on.  0 and the connection, 121 when
// the time ran out, or the error of the wait.
StatusCode os_seqpacket_accept(SocketHandle listener, int wait_ms, SocketHandle& out);

// Close a listening socket and remove its socket file (when it is still a
// socket).
void os_seqpacket_unlisten(SocketHandle listener, const ServiceAddress& address);

// Connect to a listening peer and check its user id.  0 and the connection,
// or the error (nothing left open).
StatusCode os_seqpacket_connect(const ServiceAddress& address, SocketHandle& out);

// Send bytes as one message, waiting at most wait_ms for room.  0, 121, or
// the error (109 the peer has gone).
StatusCode os_seqpacket_send(SocketHandle socket, std::span<const char> bytes, int wait_ms);

enum class MessageReceive {
    kMessage,  // one whole message; received its length
    kTooLong,  // a message longer than the buffer (the buffer holds its start)
    kEnd,      // the peer closed its side
    kTimeout,  // nothing within the wait
    kError,    // the receive failed (status)
};
// Receive one message of at most buffer.size() bytes, waiting at most
// wait_ms.
MessageReceive os_seqpacket_receive(SocketHandle socket, std::span<char> buffer, int wait_ms,
                                    std::size_t& received, StatusCode& status);

// ---- One exchange, the program as the server -------------------------------------

struct ExchangeLimits {
    int connect_ms = 1000;  // the wait for a peer
    int send_ms = 1000;     // the wait to send the request
    int reply_ms = 10000;   // the wait for the reply
};

enum class ExchangeOutcome {
    kReplied,       // a reply of the expected length arrived
    kNoPeer,        // no peer of ours connected in time
    kSocketFailed,  // the socket could not be made (or the address was refused)
    kWaitFailed,    // waiting for the peer failed
    kNoReply,       // nothing arrived within the reply wait
    kBadReply,      // a reply of another length, a failed receive or a closed peer
};

// Listen on address, wait for one peer, send request (its outcome is not
// looked at), receive one reply of exactly reply.size() bytes into reply;
// the connection and the socket file are gone on every way out.
ExchangeOutcome os_seqpacket_exchange(const ServiceAddress& address,
                                      std::span<const char> request, std::span<char> reply,
                                      const ExchangeLimits& limits);

}  // namespace drav
