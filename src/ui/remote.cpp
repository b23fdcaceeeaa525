#include "ui/remote.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/err.h"
#include "ui/brk.h"
#include "ui/shell_calls.h"
#include "ui/vlib.h"

namespace drav {

namespace {

RemoteCommandQueue g_queue;
OnlineFlag g_online;
RemoteIntSender g_sender = nullptr;
RemoteLineSender g_line_sender = nullptr;

std::vector<std::string> g_notes;

// The connection whose receive is being taken, and whether it was forgotten
// meanwhile (a refusal's send failed and the link went down).
constexpr std::int32_t kNoConnection = -1;
std::int32_t g_reading = kNoConnection;
bool g_reading_dropped = false;

// What the client is, as the notes name it.
std::string g_service_name = "The instrument service";

// The kinds of text refused or dropped: each is kept for the user once a run.
enum class Refusal : std::uint8_t { kLongCommand, kLongLine, kQueueFull, kNoCommand, kNul, kCount };
std::array<bool, static_cast<std::size_t>(Refusal::kCount)> g_said{};

// What the user is told of a refusal, the first of its kind.
void note_once(Refusal kind, std::string_view message) {
    bool& said = g_said[static_cast<std::size_t>(kind)];
    if (std::exchange(said, true)) return;
    ev_remote_note(g_service_name + ": " + std::string(message));
}

// A refused text: on the console, to the client, and kept for the user.
void refuse(Refusal kind, std::string_view message) {
    ERR_CONSOLE_LINE(message);
    note_once(kind, message);
    (g_line_sender ? g_line_sender : ui_net_send_line_seam.routine())(
        static_cast<std::int32_t>(message.size()), message);
}

// Text that is no command, dropped as the protocol has it: on the console,
// and kept for the user once.
void drop(Refusal kind, std::string_view message) {
    ERR_CONSOLE_LINE(message);
    note_once(kind, message);
}

// The unfinished line of one connection.
struct ConnectionText {
    std::string line;
    bool skip_to_line_end = false;  // the line already acted or was refused
};
std::map<std::int32_t, ConnectionText> g_connections;


// The five-character words, at their offsets: 0 ABORT, 6 BREAK, 12 PAUSE,
// 18 RESUM(E), 24 SLAM:.
constexpr std::string_view kWords = "ABORT.BREAK.PAUSE.RESUMESLAM:.";
constexpr std::size_t kWordLength = 5;
enum class Word { kNone, kAbort, kBreak, kPause, kResume, kSlam };

Word word_of(std::string_view text) {
    if (text.size() < kWordLength) return Word::kNone;
    switch (kWords.find(text.substr(0, kWordLength))) {
        case 0: return Word::kAbort;
        case 6: return Word::kBreak;
        case 12: return Word::kPause;
        case 18: return Word::kResume;
        case 24: return Word::kSlam;
        default: return Word::kNone;
    }
}

void act(Word word) {
    switch (word) {
        case Word::kAbort:
            brk_handler(1);
            ev_clear_remote_queue();
            break;
        case Word::kBreak:
            remote_set_pause_seam(RemotePause::kBreak);
            ev_clear_remote_queue();
            break;
        case Word::kPause: remote_set_pause_seam(RemotePause::kPause); break;
        case Word::kResume: remote_set_pause_seam(RemotePause::kRun); break;
        default: break;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The commands of a "SLAM:" line (without its line end).
void queue_commands(std::string_view line) {
    constexpr std::string_view kSlam = "SLAM:";
    std::size_t at = 0;  // a "SLAM:"
    while (at != std::string_view::npos && !g_reading_dropped) {
        std::size_t start = at + kSlam.size();
        while (start < line.size() && is_blank(line[start])) ++start;
        std::size_t next = line.find(kSlam, start);
        std::string_view command =
            line.substr(start, (next == std::string_view::npos ? line.size() : next) - start);
        while (!command.empty() && (is_blank(command.back()) || command.back() == '\r'))
            command.remove_suffix(1);
        if (command.size() > kRemoteCommandMax) {
            refuse(Refusal::kLongCommand, "Remote command longer than 511 characters refused.");
        } else if (!command.empty()) {
            ev_queue_remote_command(command, static_cast<std::int32_t>(command.size()));
        }
        at = next;
    }
}

void refuse_line() { refuse(Refusal::kLongLine, "Remote text line longer than 1024 characters refused."); }

void take_line(std::string_view line) {
    Word word = word_of(line);
    if (word == Word::kSlam)
        queue_commands(line);
    else if (word != Word::kNone)
        act(word);
    else if (!line.empty())
        drop(Refusal::kNoCommand,
             "Remote text line that is no command ignored.");
}

// Take the bytes of one receive into c; false when the connection was
// forgotten on the way (the rest of the receive is then dropped).
bool take_received(ConnectionText& c, std::string_view received) {
    for (char ch : received) {
        if (ch == '\0') {
            drop(Refusal::kNul, "Remote text with NUL characters: they are dropped.");
            continue;
        }
        if (ch == '\n') {
            if (!c.skip_to_line_end) {
                std::string_view line = c.line;
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (line.size() > kRemoteLineMax)
                    refuse_line();
                else
                    take_line(line);
                if (g_reading_dropped) return false;
            }
            c.line.clear();
            c.skip_to_line_end = false;
            continue;
        }
        if (c.skip_to_line_end) continue;
        c.line.push_back(ch);
        if (c.line.size() > kRemoteLineMax + 1) {  // room for the CR of CR LF
            refuse_line();
            if (g_reading_dropped) return false;
            c.line.clear();
            c.skip_to_line_end = true;
        }
    }
    // A control word need not wait for its line end.
    if (!c.skip_to_line_end) {
        Word word = word_of(c.line);
        if (word != Word::kNone && word != Word::kSlam) {
            act(word);
            c.line.clear();
            c.skip_to_line_end = true;
        }
    }
    return !g_reading_dropped;
}

}  // namespace

RemoteCommandQueue& remote_command_queue() { return g_queue; }
OnlineFlag& online_flag() { return g_online; }

std::int32_t EV_REMOTE_PENDING() { return (!g_queue.lines.empty() && g_online.value != 0) ? 1 : 0; }

void EV_NEXT_REMOTE_COMMAND(StatusCode& status, TextOut line) {
    if (!g_queue.lines.empty()) {
        text_set(line, g_queue.lines.front().text());
        g_queue.lines.pop_front();
    } else {
        text_blank(line);
    }
    status = 0;
    if (g_queue.lines.empty()) (g_sender ? g_sender : ui_net_send_int_seam.routine())("SQ", 0);
}

bool ev_queue_remote_command(TextIn text, std::int32_t n) {
    if (g_queue.lines.size() >= kRemoteQueueMax) {
        refuse(Refusal::kQueueFull, "Remote command queue full (1024 commands): command refused.");
        return false;
    }
    RemoteCommand c;
    std::size_t len = std::min({text.size(), kRemoteCommandMax,
                                static_cast<std::size_t>(std::max<std::int32_t>(n, 0))});
    std::memcpy(c.cell.data(), text.data(), len);
    c.cell[len] = '\0';
    c.length = static_cast<std::int32_t>(len);
    g_queue.lines.push_back(c);
    return true;
}

void ev_clear_remote_queue() { g_queue.lines.clear(); }

void EV_SET_ONLINE(std::int32_t flag) {
    g_online.value = flag != 0 ? 1 : 0;
    display_device().no_close = true;
}

std::int32_t EV_GET_ONLINE() { return g_online.value; }

void ev_remote_text(std::int32_t connection, std::string_view received) {
    if (received.empty()) {
        ev_remote_disconnect(connection);
        return;
    }
    if (g_online.value == 0) {
        ev_remote_disconnect(connection);
        return;
    }
    // The connection's text is taken out of the table while it is read: a
    // refusal told to the client can take the link down, which forgets the
    // connection (ev_remote_disconnect) in the middle of the receive.
    ConnectionText c;
    if (auto at = g_connections.find(connection); at != g_connections.end()) {
        c = std::move(at->second);
        g_connections.erase(at);
    }
    const std::int32_t outer = std::exchange(g_reading, connection);
    const bool outer_dropped = std::exchange(g_reading_dropped, false);
    const bool kept = take_received(c, received);
    g_reading = outer;
    g_reading_dropped = outer_dropped;
    if (kept) g_connections[connection] = std::move(c);
}

void ev_remote_disconnect(std::int32_t connection) {
    g_connections.erase(connection);
    if (connection == g_reading) g_reading_dropped = true;
}

void ev_remote_note(std::string_view text) {
    if (g_notes.size() >= kRemoteNotesMax) return;
    if (std::find(g_notes.begin(), g_notes.end(), text) != g_notes.end()) return;
    g_notes.emplace_back(text);
}

std::vector<std::string> ev_take_remote_notes() { return std::exchange(g_notes, {}); }

bool ev_remote_notes_waiting() { return !g_notes.empty(); }

void ev_set_remote_service_name(std::string_view name) { g_service_name = std::string(name); }

RemoteIntSender ev_set_remote_int_sender(RemoteIntSender sender) {
    RemoteIntSender previous = g_sender ? g_sender : ui_net_send_int_seam.routine();
    g_sender = sender;
    return previous;
}

RemoteLineSender ev_set_remote_line_sender(RemoteLineSender sender) {
    RemoteLineSender previous = g_line_sender ? g_line_sender : ui_net_send_line_seam.routine();
    g_line_sender = sender;
    return previous;
}

void remote_reset() {
    g_queue.lines.clear();
    g_online = OnlineFlag{};
    g_connections.clear();
    g_notes.clear();
    g_said = {};
    g_service_name = "The instrument service";
    g_reading = kNoConnection;
    g_reading_dropped = false;
    g_sender = nullptr;
    g_line_sender = nullptr;
}

}  // namespace drav
