/*
 * Builds audit records, sends them to the audit service over a socket and appends those of the
 * info and log categories to a file. audit_write drives this: it forms the record, connects when
 * no link is open, sends, then files, and a failed send does not keep the record from its file.
 * Losses are counted in g_audit with the cause of the first one, and are told when the link
 * returns or when audit_take_losses is called. The link, the identity overrides and the cause of
 * the present outage are shared state, which audit_reset puts back to its defaults.
 */
#include "shell/audit.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "os/clock.h"
#include "os/file.h"
#include "os/oserror.h"
#include "os/self.h"
#include "shell/net_link.h"
#include "shell/version.h"
#include "support/lnm.h"
#include "support/err.h"
#include "support/str.h"
#include "ui/remote.h"
#include "ui/unattended.h"

namespace drav {

namespace {

AuditLink g_audit;
// Values set here replace what the system reports for program path, user name and product version;
// unset ones fall back to it.
AuditIdentity g_identity;
// Why records do not reach the service: what began the present outage
// (cleared by a connection).
std::string g_down_cause;

// The first cause stays: a refused reconnect after a broken link does not replace the break that
// began the outage.
void went_down(std::string cause) {
    if (g_down_cause.empty()) g_down_cause = std::move(cause);
}

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view label_of(std::int32_t category) {
    switch (category) {
        case kAuditInfo: return "Info:";
        case kAuditLog: return "Log:";
        case kAuditFile: return "File:";
        case kAuditAlert: return "Alert:";
        case kAuditAuthorize: return "Authorize:";
        default: return "???:";
    }
}

// An empty name tells audit_write that the category goes to the service only.
std::string_view file_name_of(std::int32_t category) {
    if (category == kAuditInfo) return kAuditInfoFileName;
    if (category == kAuditLog) return kAuditLogFileName;
    return {};
}

// A field of the record: line ends cannot start a line of their own.
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else
            out += c;
    }
    return out;
}

// "/opt/x/tool.v2.exe" gives "TOOL.V2": only the last extension goes. A path without "/" gives the
// fixed name.
std::string program_name() {
    const std::string path = g_identity.program_path ? *g_identity.program_path : os_program_path();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "HALVEX";
    std::string name = path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A dot in first place is part of the name, so ".tool" does not become empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    for (char& c : name) c = STR_UPCASE_CHAR(c);
    return name;
}

// Weekday of a civil date (0 Sunday).
int weekday(int year, int month, int day) {
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

void date_and_time(std::string& date, std::string& time) {
    const CivilTime t = civil_time_local(clock_epoch_us());
    char buffer[64];
    // Keeps both table indices in range. January of year 1 becomes year 0 inside weekday, which
    // still gives an index that is not negative.
    if (t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
        t.day <= 31) {
        const std::string_view wd = kWeekdays[static_cast<std::size_t>(weekday(t.year, t.month, t.day))];
        const std::string_view mon = kMonths[static_cast<std::size_t>(t.month - 1)];
        std::snprintf(buffer, sizeof buffer, "%.3s %02d-%.3s-%04d", wd.data(), t.day, mon.data(),
                      t.year);
        date = buffer;
    } else {
        date = "Unknown date";
    }
    // Second 60 is accepted, as a leap second can produce it.
    if (t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
        t.second <= 60) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        time = buffer;
    } else {
        time = "Unknown time";
    }
}

std::string user_name() {
    // The login name of the process's user does not change while it runs:
    // looked up once, not for every record.
    static const std::string login = os_user_name();
    // Only the login name is cached, so an override set later still takes effect on the next
    // record. TEKO$USERNAME is asked only when the name is empty.
    std::string user = g_identity.user_name ? *g_identity.user_name : login;
    if (!user.empty()) return user;
    FixedText<256> value;
    ENV_GET("TEKO$USERNAME", value.span());
    user = value.str();
    return user.empty() ? "Unknown user" : user;
}

// A record the configured service did not get.
void count_not_sent() {
    // When nothing names the service, there is nobody to miss the record, and it is not a loss.
    if (!g_audit.configured) return;
    // The cause is copied at the first loss of a count, so it is still there after a connection
    // clears g_down_cause.
    if (g_audit.not_sent++ == 0)
        g_audit.not_sent_cause = g_down_cause.empty() ? std::string("it could not be reached") : g_down_cause;
}

// A record its file did not take; cause names the file and why.
void count_not_filed(std::string cause) {
    if (g_audit.not_filed++ == 0) g_audit.not_filed_cause = std::move(cause);
}

std::string records_text(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " audit record was" : " audit records were");
}

std::string not_sent_text() {
    return records_text(g_audit.not_sent) + " not sent to the audit service \"" + std::string(kAuditServiceType) +
           "\" (" + g_audit.not_sent_cause + ")";
}

void report_connect_failure() {
    // One report per outage: the flag goes down here and comes up again when audit_connect
    // succeeds.
    if (!g_audit.report_connect) return;
    g_audit.report_connect = false;
    net_report("Failed to open connection to name \"" + std::string(kLoopbackHost) + "\" type \"" +
               std::string(kAuditServiceType) + "\"\n");
}

// The service took nothing in time: said once, and not tried again.
void stall(StatusCode status) {
    if (g_audit.stalled) return;
    g_audit.stalled = true;
    went_down(net_down_cause(status));
    net_report_down(kAuditServiceType, status);
}

// Bytes sent, or -1 (the connection is then closed).
int send_record(const std::string& record) {
    // No cause is noted here, since whatever closed or refused the link has already noted it.
    if (g_audit.socket == kNoSocket) return -1;
    if (StatusCode s = os_socket_send(g_audit.socket, record, net_send_wait_ms()); s != 0) {
        went_down(net_down_cause(s));
        // Only a timeout stalls the link; after another error the next record may try to connect
        // again.
        if (s == kWinSemTimeout) stall(s);
        audit_close();
        return -1;
    }
    return static_cast<int>(record.size());
}

}  // namespace

AuditLink& audit_link() { return g_audit; }
AuditIdentity& audit_identity() { return g_identity; }

// Blanks are dropped and a NUL ends the text, so "V4.1 .16" becomes "V4.1.16", cut at
// kAuditVersionMax characters.
void audit_version(TextOut buffer) {
    const std::string_view product =
        g_identity.product_version ? std::string_view(*g_identity.product_version) : kProductVersion;
    std::string version;
    for (char c : product) {
        if (c == '\0' || version.size() == kAuditVersionMax) break;
        if (c != ' ') version += c;
    }
    if (version.empty()) version = "v?.?.?";
    text_set(buffer, version);
}

// Each record is two lines ending in CR LF: a head with program, version, date, time and user,
// then the indented label and text. The fields from outside go through escaped, so their line ends
// cannot add a line to a record.
std::string audit_record(std::int32_t category, TextIn text) {
    FixedText<kAuditVersionMax + 1> version;
    audit_version(version.span());
    std::string date, time;
    date_and_time(date, time);
    const std::size_t length = static_cast<std::size_t>(STR_LEN_NONBLANK(text));
    std::string record = escaped(program_name());
    record += ' ';
    record += escaped(version.str());
    record += ":  Date: " + date + "  Time: " + time + "  User: " + escaped(user_name()) + "\r\n";
    record += "  ";
    record += label_of(category);
    record += ": ";
    // The limit applies before escaping and counts characters of the caller's text; the written
    // text may be longer.
    record += escaped(text.substr(0, std::min(length, kAuditTextMax)));
    record += "\r\n";
    return record;
}

// Tries the logical name, then the directory above the program's own, then the user's data
// directory. "/opt/drav/bin/prog" gives "/opt/drav", "/bin/prog" gives "/", and "/prog" has no
// directory above and goes to the last choice.
std::string audit_file_directory() {
    FixedText<256> value;
    StatusCode status = -1;
    LNM_TRANSLATE(kAuditDirLogical, value.span(), status);
    // A directory set by name is returned without a test for writing; if it cannot be used, the
    // append in audit_write fails and is counted.
    if (status == 0) {
        std::string dir = value.str();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    const std::string path = g_identity.program_path ? *g_identity.program_path : os_program_path();
    const std::size_t last = path.rfind('/');
    if (last != std::string::npos && last > 0) {
        const std::size_t above = path.rfind('/', last - 1);
        if (above != std::string::npos) {
            std::string dir = above == 0 ? std::string("/") : path.substr(0, above);
            if (os_directory_writable(dir)) return dir;
        }
    }
    return os_data_directory();
}

// The result depends on the category: with a file it is 0 when the record was filed and -1 when
// not, whatever became of the sending; without one it is the number of bytes sent, or -1.
StatusCode audit_write(WindowHandle main_window, std::int32_t category, TextIn text) {
    const std::string record = audit_record(category, text);
    if (g_audit.socket == kNoSocket && !g_audit.stalled) audit_connect(main_window);
    const int sent = send_record(record);
    if (sent < 0) count_not_sent();

    const std::string_view file = file_name_of(category);
    if (file.empty()) return sent;
    const std::string dir = audit_file_directory();
    if (dir.empty()) {
        count_not_filed(std::string(file) + " (no directory for it)");
        return -1;
    }
    // The root already ends in "/", so none is added to it.
    const std::string path = (dir == "/" ? dir : dir + "/") + std::string(file);
    const StatusCode filed = os_append_file(path, record);
    if (filed == 0) return 0;
    // Each failure gets words: the fixed ones for kWinOpenFailed, else those of err_file_words,
    // else the bare number.
    std::string words = filed == kWinOpenFailed ? std::string(kOsNotRegularWords) : err_file_words(filed);
    if (words.empty()) words = "error " + std::to_string(filed);
    count_not_filed(path + " (" + words + ")");
    return -1;
}

StatusCode AUDIT_INFO(TextIn text) { return audit_write(V_GET_HWND(), kAuditInfo, text); }
StatusCode AUDIT_LOG(TextIn text) { return audit_write(V_GET_HWND(), kAuditLog, text); }
StatusCode AUDIT_FILE(TextIn text) { return audit_write(V_GET_HWND(), kAuditFile, text); }

void audit_connect(WindowHandle /*main_window*/) {
    ServiceAddress address;
    const StatusCode looked_up = net_service_address(kAuditServiceType, address);
    // A service the environment or the services database names: records it
    // does not get are lost.
    g_audit.configured = looked_up != kWinFileNotFound;
    if (StatusCode s = looked_up; s != 0) {
        went_down("its address is no service address");
        if (g_audit.report_lookup)
            net_report("GetTypeByName for \"" + std::string(kAuditServiceType) + "\" failed: " +
                       std::to_string(s) + "\n");
        g_audit.report_lookup = false;
        return;
    }
    std::int32_t protocol = 0;
    std::string why;
    const SocketHandle s = net_open_socket_saying(kAuditServiceType, protocol, why);
    // The general report and the spoken reason have separate flags: the first may come again after
    // a later connection is lost, the second is not repeated once unreachable_said is set.
    if (s == kNoSocket) {
        went_down(why.empty() ? std::string("it could not be reached") : why);
        report_connect_failure();
        // Said once, at the first record (the program's start).
        if (!why.empty() && !std::exchange(g_audit.unreachable_said, true))
            net_say_unreachable(kAuditServiceType, why, "its records go to the audit files only");
        return;
    }
    // The greeting goes out before the socket is stored, so a failure here closes the local handle
    // and g_audit never holds a link that was not greeted.
    if (StatusCode sent = os_socket_send(s, kLinkGreeting, net_send_wait_ms()); sent != 0) {
        went_down(net_down_cause(sent));
        os_socket_close(s);
        if (sent == kWinSemTimeout)
            stall(sent);
        else
            report_connect_failure();
        return;
    }
    g_audit.socket = s;
    g_audit.report_connect = true;
    // A service that was there and went away is counted, not said now.
    g_audit.unreachable_said = true;
    net_watch_sockets();
    g_down_cause.clear();
    // Back after a loss: how many records it missed, said now.
    if (g_audit.not_sent > 0) {
        // The text is made from the count and its stored cause, so it has to come before the count
        // is zeroed.
        ev_remote_note(not_sent_text());
        g_audit.not_sent = 0;
    }
}

SocketHandle audit_open_socket(TextIn host, TextIn service_type, std::int32_t options,
                               std::int32_t& protocol) {
    return net_open_socket(host, service_type, options, protocol);
}

// Closes the link only: loss counts, causes and the stalled flag stay, so a later
// audit_take_losses still has them.
void audit_close() {
    os_socket_close(g_audit.socket);
    g_audit.socket = kNoSocket;
}

// Reads and discards what the service sends, in order to notice that it has closed the link before
// the next record is due. A call takes at most 16 reads of 1024 bytes, 16384 in all, so a steady
// sender cannot hold up the caller.
void audit_poll_socket() {
    if (g_audit.socket == kNoSocket) return;
    std::array<char, 1024> buffer{};
    for (int i = 0; i < 16; ++i) {
        std::size_t n = 0;
        StatusCode status = 0;
        const SocketReceive r = os_socket_receive(g_audit.socket, buffer, n, status);
        if (r == SocketReceive::kData) continue;
        if (r == SocketReceive::kEnd || r == SocketReceive::kError) {
            // The end of the link is noted as a cause but no loss is counted, as no record was
            // being sent.
            went_down(net_down_cause(kWinBrokenPipe));
            audit_close();
        }
        return;
    }
}

// Hands over the losses and zeroes the counts, so each loss is told once. The old causes stay but
// are overwritten by the first loss of the next count.
std::vector<std::string> audit_take_losses() {
    std::vector<std::string> said;
    if (g_audit.not_sent > 0) said.push_back(not_sent_text());
    if (g_audit.not_filed > 0)
        said.push_back(records_text(g_audit.not_filed) + " not written to " + g_audit.not_filed_cause);
    g_audit.not_sent = 0;
    g_audit.not_filed = 0;
    return said;
}

void audit_end_run() {
    for (const std::string& line : audit_take_losses()) ui_note_line(line);
    audit_close();
}

void audit_reset() {
    // The socket has to be closed before the assignment below, which would otherwise drop the
    // handle while it is still open.
    audit_close();
    g_audit = AuditLink{};
    g_identity = AuditIdentity{};
    g_down_cause.clear();
}

}  // namespace drav
