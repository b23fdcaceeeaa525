/*
 * Owns the link to the instrument service: one control and one data connection, kept in a single
 * NetLink that the senders share. net_connect tries once, installs the socket hooks, sends the
 * greeting and only then marks the link connected. From then on the event code calls
 * net_wait_sockets for the handles to wait on and net_poll_sockets to read them, and received text
 * is passed to ev_remote_text. Failed sends come back through net_send_failed, which closes both
 * connections and reports the cause. The audit connection is polled and watched here too, but its
 * state is kept elsewhere.
 */
#include "shell/net_link.h"

#include <array>
#include <cstdio>
#include <string>

#include "os/oserror.h"
#include "shell/audit.h"
#include "support/err.h"
#include "support/str.h"
#include "support/lnm.h"
#include "ui/events.h"
#include "ui/remote.h"

namespace drav {

namespace {

NetLink g_link;
// Result of the one connection attempt; later net_connect calls return it unchanged.
StatusCode g_connect_status = 0;
int g_send_wait_ms = kNetSendWaitMs;

// A pump takes at most this many receives from the control connection, so
// that a flood of text cannot hold the main thread.
constexpr int kReceivesPerPoll = 16;
// With 16 receives per poll, at most 16 * 1024 = 16384 bytes are taken at a time; the rest waits
// for the next poll.
constexpr std::size_t kReceiveSize = 1024;

// Empty for a type that has no address setting. The match is exact, so callers pass the type
// already trimmed.
std::string_view logical_name_of(std::string_view service_type) {
    if (service_type == kInstrumentServiceType) return kInstrumentServiceLogical;
    if (service_type == kAuditServiceType) return kAuditServiceLogical;
    return {};
}

bool is_loopback_host(std::string_view host) {
    return host == kLoopbackHost || host == "127.0.0.1";
}

std::string quoted_failure(std::string_view host, std::string_view type) {
    return "Failed to open connection to name \"" + std::string(host) + "\" type \"" +
           std::string(type) + "\"\n";
}

}  // namespace

NetLink& net_link() { return g_link; }

void net_report(std::string_view line) {
    // A console trace: written only where TEKO$DBGLEVEL asks for traces, so
    // that a start without the services leaves no console file behind.
    if (DBG_LEVEL() < 1) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The address comes from the type's logical name when that is defined, otherwise from the service
// port lookup with TCP. out is meant to be used only when 0 is returned.
StatusCode net_service_address(TextIn service_type, ServiceAddress& out) {
    const std::string_view type = text_trim(service_type);
    const std::string_view logical = logical_name_of(type);
    if (!logical.empty()) {
        FixedText<256> value;
        StatusCode status = -1;
        LNM_TRANSLATE(logical, value.span(), status);
        // A defined setting is final: if it does not parse, its error is returned and the port
        // lookup is not tried.
        if (status == 0) return os_parse_service_address(text_trim(value.view()), out);
    }
    std::uint16_t port = 0;
    if (StatusCode s = os_service_port(type, port); s != 0) return s;
    out = ServiceAddress{ServiceTransport::kTcp, {}, port};
    return 0;
}

// False once the service has closed its side, even though the control connection may still be open
// for sending.
bool net_commands_can_come() {
    return g_link.control != kNoSocket && g_link.control_open_for_reading;
}

// Empty both when the logical name is not defined and when its value is a usable address, so an
// empty result means there is nothing to complain about.
std::string net_address_setting_fault(std::string_view logical, bool unix_only, std::string_view consequence) {
    FixedText<256> value;
    StatusCode status = -1;
    LNM_TRANSLATE(logical, value.span(), status);
    if (status != 0) return {};
    const std::string_view text = text_trim(value.view());
    const std::string why = os_service_address_fault(text, unix_only);
    if (why.empty()) return {};
    // A long value is shown by its two ends.
    FixedText<80> shown;
    STR_FIT_ELLIPSIS(text, shown.span(), 80, 1);
    return std::string(logical) + " \"" + std::string(text_trim(shown.view())) + "\" is no service address (" +
           why + ")" + std::string(consequence);
}

SocketHandle net_open_socket(TextIn host, TextIn service_type, std::int32_t /*options*/,
                             std::int32_t& protocol) {
    // Any other host name is refused before an address is looked up or a connection tried.
    if (!is_loopback_host(text_trim(host))) return kNoSocket;
    std::string why;
    return net_open_socket_saying(service_type, protocol, why);
}

// On kNoSocket, why may still be empty: the address could not be determined, or its setting is at
// fault and is reported separately. protocol is written only on success.
SocketHandle net_open_socket_saying(TextIn service_type, std::int32_t& protocol, std::string& why) {
    why.clear();
    ServiceAddress address;
    if (net_service_address(service_type, address) != 0) return kNoSocket;
    SocketHandle s = kNoSocket;
    if (const StatusCode status = os_socket_connect(address, s); status != 0) {
        // An address setting refused at start is said there.
        const std::string_view logical = logical_name_of(text_trim(service_type));
        if (logical.empty() || net_address_setting_fault(logical, false).empty())
            why = os_socket_connect_words(address, status);
        return kNoSocket;
    }
    protocol = address.transport == ServiceTransport::kUnix ? kProtocolUnixStream : kProtocolTcp;
    return s;
}

std::string net_service_title(std::string_view service_type) {
    std::string title = std::string(service_type == kAuditServiceType ? "Audit" : "Instrument") + " service \"" +
                        std::string(service_type) + "\"";
    ServiceAddress address;
    // When no address can be determined, the title simply ends after the service type.
    if (net_service_address(service_type, address) == 0) title += " at " + os_service_address_text(address);
    return title;
}

void net_say_unreachable(std::string_view service_type, std::string_view why,
                         std::string_view consequence) {
    // An empty reason keeps the message back, which is how the cases net_open_socket_saying leaves
    // unexplained stay silent here.
    if (why.empty()) return;
    const std::string line = std::string(service_type == kAuditServiceType ? "Audit" : "Instrument") +
                             " service \"" + std::string(service_type) + "\": " + std::string(why) + "; " +
                             std::string(consequence);
    net_report(line + "\n");
    ev_remote_note(line);
}

StatusCode net_connect(WindowHandle /*main_window*/) {
    if (g_link.attempted) return g_connect_status;
    // Set before the first step that can fail, so a failed attempt also counts and is not repeated
    // until net_reset.
    g_link.attempted = true;

    ServiceAddress address;
    if (StatusCode s = net_service_address(kInstrumentServiceType, address); s != 0) {
        net_report("GetTypeByName for \"" + std::string(kInstrumentServiceType) +
                   "\" failed: " + std::to_string(s) + "\n");
        return g_connect_status = s;
    }
    std::int32_t protocol = 0;
    std::string why;
    const SocketHandle control = net_open_socket_saying(kInstrumentServiceType, protocol, why);
    if (control == kNoSocket) {
        net_report(quoted_failure(kLoopbackHost, kInstrumentServiceType));
        net_say_unreachable(kInstrumentServiceType, why, "the program goes on without it");
        return g_connect_status = kWinRemoteNotListening;
    }
    // Stored before the greeting is sent, because net_send_failed acts on errors other than a
    // timeout only when the socket is g_link.control.
    g_link.control = control;
    g_link.control_open_for_reading = true;
    ev_set_remote_service_name(net_service_title(kInstrumentServiceType));
    net_watch_sockets();
    if (StatusCode s = os_socket_send(control, kLinkGreeting, g_send_wait_ms); s != 0) {
        net_send_failed(control, s);
        return g_connect_status = s;
    }
    // Up to here NET_IS_CONNECTED gives 0, so no other message can go out ahead of the greeting.
    g_link.connected = 1;
    // The data connection is optional: without it the result is still 0 and status lines work,
    // while tagged sends return -1.
    g_link.data = net_open_socket(kLoopbackHost, kInstrumentServiceType, 0, protocol);
    if (g_link.data == kNoSocket) net_report(quoted_failure(kLoopbackHost, kInstrumentServiceType));
    return g_connect_status = 0;
}

// Closes both connections but keeps attempted and the registered file, so net_connect does not
// reconnect afterwards. Calling it again on a link that is already down is harmless to the state.
void net_link_down() {
    if (g_link.control != kNoSocket) {
        // Told before the close, while the handle still names this connection.
        ev_remote_disconnect(g_link.control);
        os_socket_close(g_link.control);
    }
    os_socket_close(g_link.data);
    g_link.control = kNoSocket;
    g_link.data = kNoSocket;
    g_link.connected = 0;
    g_link.control_open_for_reading = false;
}

std::string net_down_cause(StatusCode status) {
    // Whole seconds are shown as such: a wait of 2000 gives "2 s", 1500 gives "1500 ms".
    if (status == kWinSemTimeout)
        return "it took nothing for " + (g_send_wait_ms % 1000 == 0 ? std::to_string(g_send_wait_ms / 1000) + " s"
                                                                    : std::to_string(g_send_wait_ms) + " ms");
    if (status == kWinBrokenPipe) return "it closed the connection";
    return "a send failed with error " + std::to_string(status);
}

void net_report_down(std::string_view service_type, StatusCode status) {
    const std::string line =
        net_service_title(service_type) + ": connection down (" + net_down_cause(status) + "); going on without it";
    net_report(line + "\n");
    // Shown by the command loop between commands: this may be inside the pump.
    ev_remote_note(line);
}

// On the control connection every error takes the link down; on another socket only a timeout
// does, since each further send could block for the full wait again. Other data errors leave the
// link as it is.
void net_send_failed(SocketHandle socket, StatusCode status) {
    if (socket == kNoSocket || (socket != g_link.control && status != kWinSemTimeout)) return;
    // With both connections already gone there is nothing to close, and the loss is not reported a
    // second time.
    if (g_link.control == kNoSocket && g_link.data == kNoSocket) return;
    net_link_down();
    net_report_down(kInstrumentServiceType, status);
}

int net_send_wait_ms() { return g_send_wait_ms; }
void net_set_send_wait_ms(int ms) { g_send_wait_ms = ms; }

void net_poll_sockets() {
    if (g_link.control != kNoSocket && g_link.control_open_for_reading) {
        // Kept as a copy because ev_remote_text may lead to net_link_down, which resets
        // g_link.control; the comparison in the loop detects that.
        const SocketHandle control = g_link.control;
        std::array<char, kReceiveSize> buffer{};
        for (int i = 0; i < kReceivesPerPoll; ++i) {
            std::size_t n = 0;
            StatusCode status = 0;
            const SocketReceive r = os_socket_receive(control, buffer, n, status);
            if (r == SocketReceive::kData) {
                ev_remote_text(control, std::string_view(buffer.data(), n));
                // A refusal told to the service may have taken the link
                // down: the closed connection is not read again.
                if (g_link.control != control) break;
                continue;
            }
            if (r == SocketReceive::kEnd) {
                // The service closed its side: nothing more to read.  The link
                // goes down at the next failed send.
                ev_remote_text(control, {});
                g_link.control_open_for_reading = false;
            }
            break;  // nothing waiting, or a receive error (ignored)
        }
    }
    // Reached whatever the state of the control connection, so audit input is served even when the
    // instrument link is down.
    audit_poll_socket();
}

// Fills out from the front and returns the number of handles written. Handles that do not fit are
// dropped: with room for one and both connections open, only the control connection is watched.
int net_wait_sockets(std::span<int> out) {
    std::size_t n = 0;
    const auto add = [&](SocketHandle s) {
        if (s != kNoSocket && n < out.size()) out[n++] = s;
    };
    // A connection whose service closed its side stays readable: not
    // watched, or the wait would never sleep.
    if (g_link.control_open_for_reading) add(g_link.control);
    add(audit_link().socket);
    return static_cast<int>(n);
}

// The two hooks belong together: a watched socket with waiting input ends the wait, and the poll
// must then read it or the next wait would end at once.
void net_watch_sockets() {
    ev_set_socket_poll(net_poll_sockets);
    ev_set_socket_watch(net_wait_sockets);
}

void net_reset() {
    // Must come before the assignment, which would otherwise overwrite open handles without
    // closing them. Clearing the state also resets attempted, so net_connect may try again.
    net_link_down();
    g_link = NetLink{};
    g_connect_status = 0;
    g_send_wait_ms = kNetSendWaitMs;
}

}  // namespace drav
