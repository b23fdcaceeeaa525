// The remote-control link to the local instrument service: its connections.
//
// The program is the service's client.  When the main window has been made,
// net_connect opens two stream connections to the service: the control
// connection, which carries the greeting "L" CR LF NUL, the status lines out
// and the remote commands in, and the data connection, which only carries
// tagged values and file notices out (shell/net.h).  Nothing reconnects the
// link once it is down.
//
// No send holds the program: a send on either connection waits at most
// net_send_wait_ms for the service to take the bytes.  A service that takes
// nothing for that long (it accepted the connection and stopped reading),
// or a failed send on the control connection, takes the link down; that is
// said once, naming the service and the cause: a console trace at once, and
// a note (ui/remote.h) that the command loop reports between commands (the
// message line or a box, the standard error, the log); the program goes on
// as without a service.  Other failed sends on the
// data connection are ignored.
//
// Where a service is: the logical name of the service type (below) holding
// "unix:/path" or "tcp:port" (os/socket.h), else the service type's
// name in /etc/services on 127.0.0.1; with neither the link stays off.  The
// program never connects to another host than the loopback one, and keeps a
// connection only when its peer is ours.
//
// Incoming text is read inside the message pump (ev_set_socket_poll): every
// pump looks at the control connection without waiting and hands what it
// receives to ev_remote_text (ui/remote.h).  Text arriving on the audit
// connection (shell/audit.h) is read there as well, and dropped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/socket.h"
#include "support/err.h"
#include "ui/vlib.h"

namespace drav {

// The service types and the logical names that give their addresses.
inline constexpr std::string_view kInstrumentServiceType = "PelkService";
inline constexpr std::string_view kInstrumentServiceLogical = "DRAV$INSTRUMENT_SERVICE";
inline constexpr std::string_view kAuditServiceType = "Halvex_FDA_GLP_LogService";
inline constexpr std::string_view kAuditServiceLogical = "DRAV$AUDIT_SERVICE";
// The standard loopback host name: the only host connected to.
inline constexpr std::string_view kLoopbackHost = "localhost";
// The greeting sent once after connecting (4 bytes, its NUL included).
inline constexpr std::string_view kLinkGreeting{"L\r\n\0", 4};
// Protocol numbers given back by net_open_socket.
constexpr std::int32_t kProtocolUnixStream = 0;
constexpr std::int32_t kProtocolTcp = 6;
// The longest registered full path.
constexpr std::size_t kNetPathMax = 259;
// How long a send to a service waits for it to take the bytes: the
// default prompt time-out of command mode.
constexpr int kNetSendWaitMs = 10000;

// The link record of the run.
struct NetLink {
    SocketHandle control = kNoSocket;  // read by the pump
    SocketHandle data = kNoSocket;     // used only for sending
    std::int32_t connected = 0;        // greeting sent; cleared by a failed send
    std::int32_t file_id = 0;          // waiting file notice; -1 after it was sent
    std::string file_path;             // its full path (at most kNetPathMax characters)
    bool attempted = false;            // net_connect has run
    bool control_open_for_reading = false;  // the service has not closed its side
};
NetLink& net_link();

// The address a logical name gives when it cannot be used, said for
// start-up: "NAME \"VALUE\" is no service address (WHY): the program goes
// on without it", WHY from os_service_address_fault (unix_only: only
// "unix:/path" is an address); empty when the name has no translation or a
// usable one.  consequence replaces ": the program goes on without it".
std::string net_address_setting_fault(std::string_view logical, bool unix_only,
                                      std::string_view consequence = ": the program goes on without it");

// Open the link and have the pump read its incoming text.  Runs once per
// run: later calls do nothing and give the first call's status.  0 when the
// link came up, else the failure (also written to the standard output: the
// program runs on without the link).
StatusCode net_connect(WindowHandle main_window);

// Whether the instrument service can still send commands: its control
// connection is up and the service has not closed its side.
bool net_commands_can_come();

// Where a service of the given type is (the rule above).  0, 2 when it is
// not configured, 87 when its logical name holds no valid address.
StatusCode net_service_address(TextIn service_type, ServiceAddress& out);

// Look the service type up and connect to it on host (only the loopback
// host: "localhost" or "127.0.0.1").  Returns the connected socket and its
// protocol number, or -1.  Options are accepted and ignored: the connection
// is always a stream.
SocketHandle net_open_socket(TextIn host, TextIn service_type, std::int32_t options,
                             std::int32_t& protocol);
// The same with why it failed: the words of a service that is configured
// (an address in its logical name or in /etc/services) and could not be
// connected to ("nothing listens at unix:/path", os_socket_connect_words);
// empty when it connected, is not configured, or its address setting is
// refused at start already (net_address_setting_fault).
SocketHandle net_open_socket_saying(TextIn service_type, std::int32_t& protocol, std::string& why);

// How every message names a service: its kind, its type and, where one is
// configured, its address ("Instrument service \"PelkService\" at
// unix:/path").
std::string net_service_title(std::string_view service_type);

// A configured service that could not be connected to, said once for the
// run: "Instrument service \"PelkService\": nothing listens at
// unix:/path; the program goes on without it" (consequence the last part),
// as a console trace and a note (ui/remote.h) that the command loop reports
// with the other notes: on the message line or in a box, on the standard
// error and in the log.
void net_say_unreachable(std::string_view service_type, std::string_view why,
                         std::string_view consequence);

// Take down the link: both connections are closed and connected is cleared
// (a send on the control connection failed).
void net_link_down();

// A send on a connection of the link failed with status: on the control
// connection, or when the service took nothing in time, the link is taken
// down and reported (once; nothing when it is already down).
void net_send_failed(SocketHandle socket, StatusCode status);

// The longest wait of a send to a service, in milliseconds, and its change
// (tests; net_reset restores kNetSendWaitMs).
int net_send_wait_ms();
void net_set_send_wait_ms(int ms);

// Why a link to a service went down, in words: "it took nothing for 10 s"
// (status 121), "it closed the connection" (109), else "a send failed with
// error N".
std::string net_down_cause(StatusCode status);

// Report a service link down, as a console trace and a note for the user
// (ev_remote_note): the service type and the cause in words
// (net_down_cause).
void net_report_down(std::string_view service_type, StatusCode status);

// The pump's socket poll: the control connection's text to ev_remote_text,
// then the audit connection.
void net_poll_sockets();
// The sockets a wait for input wakes on: the control connection while the
// service may still send, and the audit connection.  Returns how many it
// wrote into out.
int net_wait_sockets(std::span<int> out);
// Have the pump read the links (net_poll_sockets) and the waits for input
// wake on them (net_wait_sockets).
void net_watch_sockets();

// Write one line to the standard output (the link's connection reports).
void net_report(std::string_view line);

// Close what is open and forget everything (for tests).
void net_reset();

}  // namespace drav
