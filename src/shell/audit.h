// The audit log: records of the instrument's use, sent to the local audit
// service and, for two categories, appended to text files.
//
// A record is two lines of 8-bit text:
//
//   PROGRAM VERSION:  Date: ddd dd-MMM-yyyy  Time: HH:mm:ss  User: name CR LF
//   two blanks, the category label, ": ", the text CR LF
//
// (the labels end in a colon, so the second line of an Info record reads
// "  Info:: text").  The program name is the program file's name without
// directory and extension, in upper case ("HALVEX" when its path has no
// "/"); the version is the product version without blanks (at most 15
// characters, "v?.?.?" when there is none); the user is the login name from
// the password database, else TEKO$USERNAME, else "Unknown user".  The text
// is the caller's text without trailing blanks, at most 1023 characters.  A
// carriage return or line feed in any field is written as "<CR>" or "<LF>",
// so that no text can make a line of its own.
//
// Where the service is: the logical name DRAV$AUDIT_SERVICE ("unix:/path" or
// "tcp:port"), else the service type's name in /etc/services on 127.0.0.1
// (shell/net_link.h).  The connection is made for the first record, closed
// after a failed send and made again by the next record; it sends the
// greeting "L" CR LF NUL, then records.  What the service sends back is read
// by the pump and dropped.  A send waits at most as long as one to the
// instrument service (net_send_wait_ms): a service that takes nothing for
// that long is reported once, its connection is closed and no record tries
// it again for the run (the files still get theirs).
//
// Files: categories 0 and 1 also append their record to
// "HalvexInstrumentInfo.txt" and "HalvexInstrumentLog.txt" in the directory
// the logical name DRAV$AUDIT_DIR gives (a POSIX directory), else in the
// directory above the one holding the program file when the program may
// write there, else in the program's data directory.
//
// Connection failures are written to the standard output: a service that is
// not configured once per run, a service that cannot be reached once until a
// connection succeeds again.
//
// Records that are lost are counted and said, once, with how many: those a
// configured service did not get (it was away, took nothing, closed the
// connection, or its address is none), when a connection succeeds again and
// at the end of the run (audit_end_run); those their file did not take (a
// file that cannot be written, or a pipe, which is refused without
// waiting), at the end of the run.  Mid-run the text is a note for the
// command loop (ui/remote.h); at the end it goes to the standard error.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/socket.h"
#include "support/text.h"
#include "ui/vlib.h"

namespace drav {

constexpr std::int32_t kAuditInfo = 0;
constexpr std::int32_t kAuditLog = 1;
constexpr std::int32_t kAuditFile = 2;
constexpr std::int32_t kAuditAlert = 3;
constexpr std::int32_t kAuditAuthorize = 4;

inline constexpr std::string_view kAuditInfoFileName = "HalvexInstrumentInfo.txt";
inline constexpr std::string_view kAuditLogFileName = "HalvexInstrumentLog.txt";
inline constexpr std::string_view kAuditDirLogical = "DRAV$AUDIT_DIR";
constexpr std::size_t kAuditTextMax = 1023;
constexpr std::size_t kAuditVersionMax = 15;

// The audit connection and its report flags.
struct AuditLink {
    SocketHandle socket = kNoSocket;
    bool report_lookup = true;   // a service that is not configured: once per run
    bool report_connect = true;  // a service that cannot be reached: re-armed by a connection
    bool stalled = false;        // the service took nothing in time: not tried again
    bool configured = false;     // the service has an address (good or not) to send to
    // A configured service not reached before it was ever connected to: said
    // once per run (net_say_unreachable).
    bool unreachable_said = false;
    // Records lost since they were last said: not sent to the configured
    // service, not written to their file, each with the cause of the first.
    std::int64_t not_sent = 0;
    std::string not_sent_cause;
    std::int64_t not_filed = 0;
    std::string not_filed_cause;
};
AuditLink& audit_link();

// What the record names, when a test wants other values than the system's:
// the program file's path, the product version and the login name.
struct AuditIdentity {
    std::optional<std::string> program_path;
    std::optional<std::string> product_version;
    std::optional<std::string> user_name;
};
AuditIdentity& audit_identity();

// Category 0 ("Info:"): sent and appended to the Info file.  Category 1
// ("Log:"): sent and appended to the Log file.  Category 2 ("File:"): sent
// only.  The result is that of the file step for 0 and 1 (0, or -1 when the
// record could not be appended) and that of the send for 2 (the bytes sent,
// or -1); callers may ignore it.
StatusCode AUDIT_INFO(TextIn text);
StatusCode AUDIT_LOG(TextIn text);
StatusCode AUDIT_FILE(TextIn text);

// Build, send and file one record of any category (labels: 0 "Info:",
// 1 "Log:", 2 "File:", 3 "Alert:", 4 "Authorize:", others "???:").
StatusCode audit_write(WindowHandle main_window, std::int32_t category, TextIn text);

// The record audit_write sends for the category and text now.
std::string audit_record(std::int32_t category, TextIn text);

// Connect to the audit service and send the greeting; the connection stays
// none when that fails (reported as above).
void audit_connect(WindowHandle main_window);

// As net_open_socket (shell/net_link.h), for the audit service type.
SocketHandle audit_open_socket(TextIn host, TextIn service_type, std::int32_t options,
                               std::int32_t& protocol);

// Close the audit connection and mark it none.
void audit_close();

// The end of the run: the records lost and not yet said are said on the
// standard error, and the connection is closed.
void audit_end_run();

// "N audit record(s) ... not sent to the audit service \"TYPE\" (CAUSE)" and
// "... not written to PATH: WORDS" for the counts of the link, the lines
// said for them (none when nothing was lost); the counts are cleared.
std::vector<std::string> audit_take_losses();

// The version text (blanks removed, at most 15 characters, "v?.?.?" when
// there is none) at the start of buffer (16 characters), the rest blank.
void audit_version(TextOut buffer);

// The directory that receives the Info and Log files (no trailing "/"),
// empty when there is none.
std::string audit_file_directory();

// Read and drop what the audit service sent; the connection is closed when
// the service has closed its side.  Called by the pump (net_poll_sockets).
void audit_poll_socket();

// Close the connection, re-arm the reports, forget the identity (for tests).
void audit_reset();

}  // namespace drav
