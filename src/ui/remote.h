// Remote command text: what the remote-control client sends.
//
// The remote link (shell/net_link.h) reads its sockets inside the message
// pump and hands every receive of a connection to ev_remote_text.  The text
// is buffered per connection and taken a line at a time; a line ends at LF
// or CR LF.  The first five characters of a line name what it is:
//
//   ABORT    break flag := 1 (with a beep); the command queue is emptied
//   BREAK    pause state 1 (stop the collection at the next frame); queue emptied
//   PAUSE    pause state 2
//   RESUM..  pause state 0 (RESUME, RESUMED, ...)
//   SLAM:    one or more command lines: each "SLAM:" starts one, which
//            begins after the "SLAM:" and its blanks and runs to the next
//            "SLAM:" of the line or to its end; empty ones are ignored
//
// Case counts; anything else (and a line shorter than five characters) is
// ignored, and so are NUL bytes.  A control word that arrives without its line end acts at once,
// and the rest of its line is then ignored; a "SLAM:" line waits for its end.
// A command longer than 511 characters, a line longer than 1024 characters
// and a command that finds kRemoteQueueMax lines already queued are refused
// with a message on the console and to the client (a status line).  Each
// kind of refused or ignored text (those three, a line that is no command,
// NUL bytes) is kept for the user the first time in the run, with the
// service named as every message names it (net_service_title):
// "Instrument service \"PelkService\" at unix:/path: Remote text line
// longer than 1024 characters refused.".  A receive of no bytes is a
// disconnect: the connection's unfinished line is dropped.  Text is only
// taken while the program is online (EV_SET_ONLINE).  A connection forgotten
// while its receive is being taken (a refusal's send failed and took the
// link down) is read no further: the rest of that receive is dropped.
//
// The queued command lines are read by the command reader through
// EV_REMOTE_PENDING and EV_NEXT_REMOTE_COMMAND (shell/slam_sources.h).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "support/seam.h"
#include "support/text.h"

namespace drav {

constexpr std::size_t kRemoteCellSize = 512;     // a queued line and its NUL
constexpr std::size_t kRemoteCommandMax = 511;   // longest command line
constexpr std::size_t kRemoteLineMax = 1024;     // longest received line
constexpr std::size_t kRemoteQueueMax = 1024;    // queued command lines
constexpr std::size_t kRemoteNotesMax = 8;       // notes waiting for the user

// The pause states the control words set (SCAN_SET_PAUSE), through a seam
// bound by the program's wiring (program/wiring.h).
enum class RemotePause : std::uint8_t { kRun, kBreak, kPause };
inline Seam<void(RemotePause state)> remote_set_pause_seam{"SCAN_SET_PAUSE"};
// The pause state back to its start (tests: ui_input_reset).
inline Seam<void()> remote_pause_reset_seam{"pause_state_reset"};

struct RemoteCommand {
    std::array<char, kRemoteCellSize> cell{};  // the line and a NUL
    std::int32_t length = 0;

    std::string_view text() const { return {cell.data(), static_cast<std::size_t>(length)}; }
};

// First in, first out.
struct RemoteCommandQueue {
    std::deque<RemoteCommand> lines;
};
RemoteCommandQueue& remote_command_queue();

// Lets remote text in and makes closing the window ask first.
struct OnlineFlag {
    std::int32_t value = 0;
};
OnlineFlag& online_flag();

// 1 when a command line is queued and the program is online, else 0.
std::int32_t EV_REMOTE_PENDING();
// Take the oldest queued line into line (cut at the field's end,
// blank-padded; a blank field when none is queued); status 0.  When the queue
// is empty afterwards, the remote client is told so (tag "SQ", value 0).
void EV_NEXT_REMOTE_COMMAND(StatusCode& status, TextOut line);
// Append the first n characters of text (at most 511) as a new line; false
// (and the refusal reported) when the queue already holds kRemoteQueueMax.
bool ev_queue_remote_command(TextIn text, std::int32_t n);
void ev_clear_remote_queue();

// OnlineFlag := flag (non-zero: online); the display's no-close flag is set
// so that a main window created afterwards has no close box.
void EV_SET_ONLINE(std::int32_t flag);
std::int32_t EV_GET_ONLINE();

// One receive of a connection (any number identifying it, for example its
// socket).  An empty receive is the connection's end.
// The bytes are taken as they are (a NUL byte is skipped).
void ev_remote_text(std::int32_t connection, std::string_view received);
// How the notes of refused text name the client: "The instrument service"
// until the link sets its name and address.
void ev_set_remote_service_name(std::string_view name);
// Forget what is buffered for the connection.
void ev_remote_disconnect(std::int32_t connection);

// What the remote side did that the user must be told of (a refused text, a
// service link taken down).  The pump cannot show it (nothing waits for
// the user inside the pump): it is kept until the command loop reports it
// between commands.  A text already waiting is not kept twice, and at most
// kRemoteNotesMax are kept.
void ev_remote_note(std::string_view text);
// The notes kept, oldest first; none are kept afterwards.
std::vector<std::string> ev_take_remote_notes();
// Whether a note is kept.
bool ev_remote_notes_waiting();

// How tagged integers reach the remote client: NET_SEND_INT by default;
// nullptr restores it.  Returns the previous sender.
using RemoteIntSender = int (*)(TextIn tag, std::int32_t value);
RemoteIntSender ev_set_remote_int_sender(RemoteIntSender sender);
// How refusals reach the client as status lines: NET_SEND_LINE by default.
using RemoteLineSender = int (*)(std::int32_t length, TextIn text);
RemoteLineSender ev_set_remote_line_sender(RemoteLineSender sender);

// Empty queue, offline, no buffered text, the default senders (for tests).
void remote_reset();

}  // namespace drav
