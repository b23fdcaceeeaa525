// Stream sockets to local services.
//
// The program is the client of services on the same computer and never
// connects anywhere else.  A service's address is a Unix socket path or a
// TCP port on the loopback address 127.0.0.1:
//
//   "unix:/path/to/socket"   a Unix stream socket
//   "tcp:port"               127.0.0.1, port 1-65535
//
// or the TCP port that /etc/services gives for the service's name.  A
// connection is only kept when its peer is ours: on a Unix socket the
// peer's user id (SO_PEERCRED) must be the program's own; a TCP peer must be
// 127.0.0.1.
//
// A send waits until every byte is written, but never longer than its
// caller's time-out: a peer that takes nothing for that long gives
// ERROR_SEM_TIMEOUT (part of the bytes may have gone out); a peer that has
// gone gives ERROR_BROKEN_PIPE, never a signal.  Receiving never waits: it looks at
// the socket with a time-out of 0 and takes what is there.
//
// Errors are Windows error numbers (os_error): 2 or 3 no socket file, 5 the
// peer is not ours, 51 nobody listening, 87 a malformed address, 109 the
// peer has gone, 121 the peer took nothing within the time-out.
//
// Main thread only (the expected peer user id is for tests; it may be read
// from any thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

using SocketHandle = std::int32_t;
constexpr SocketHandle kNoSocket = -1;

enum class ServiceTransport { kUnix, kTcp };

struct ServiceAddress {
    ServiceTransport transport = ServiceTransport::kTcp;
    std::string path;        // kUnix: the socket file
    std::uint16_t port = 0;  // kTcp: on 127.0.0.1
};

// Read an address text ("unix:/path" or "tcp:port"; blanks around it are
// ignored).  0, or 87 when it is neither (an empty path, a path longer than
// a Unix socket name can hold, a port outside 1-65535 or with other
// characters than digits).
StatusCode os_parse_service_address(std::string_view text, ServiceAddress& out);
// Why an address text cannot be used, in words ("neither \"unix:/path\" nor
// \"tcp:port\"", "the port is no number", "port 99999 is outside 1-65535", "a
// socket path holds at most 107 characters", "PATH is no socket" for a path
// that is there as a file of another kind), or empty when it can.
// unix_only: only "unix:/path" is an address ("not \"unix:/path\"").
std::string os_service_address_fault(std::string_view text, bool unix_only);

// The TCP port of a service name in /etc/services (the name as given, case
// counts).  0, or 2 when there is no such entry.
StatusCode os_service_port(std::string_view service_name, std::uint16_t& port);

// Connect a stream socket to the address and check its peer.  0 and the
// socket, or the error (out is then kNoSocket and nothing is left open).
StatusCode os_socket_connect(const ServiceAddress& address, SocketHandle& out);
// The address as it is written ("unix:/path", "tcp:port").
std::string os_service_address_text(const ServiceAddress& address);
// Why a connect to the address failed with status, in words: "nothing
// listens at unix:/path" (no socket file, or none accepting), "nothing
// listens at tcp:port", "what answers at ADDRESS is not this user's service
// or refuses access", "no answer from ADDRESS in time", else "ADDRESS cannot
// be reached (error N)".
std::string os_socket_connect_words(const ServiceAddress& address, StatusCode status);

// Write all of bytes, waiting at most wait_ms milliseconds in all for the
// peer to take them.  0, or the error (kept sockets stay open: the caller
// closes them).
StatusCode os_socket_send(SocketHandle socket, std::string_view bytes, int wait_ms);

enum class SocketReceive {
    kNothing,  // no data waiting
    kData,     // received bytes were stored
    kEnd,      // the peer closed its side
    kError,    // the receive failed (status)
};
// Take what is waiting, at most buffer.size() bytes, without waiting.
SocketReceive os_socket_receive(SocketHandle socket, std::span<char> buffer,
                                std::size_t& received, StatusCode& status);

// Close the socket (nothing for kNoSocket).
void os_socket_close(SocketHandle socket);

// The user id a Unix socket's peer must have: the program's own unless a
// test set another.
std::uint32_t os_socket_expected_peer_uid();
void os_socket_set_peer_uid(std::uint32_t uid);
void os_socket_reset();

}  // namespace drav
