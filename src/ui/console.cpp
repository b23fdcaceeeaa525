/*
 * Reads command lines and keys from the console and writes text to it, interpreting some ANSI
 * sequences on the way. The VT100 writers put an ESC before their text and send it through
 * CON_WRITE_TEXT, which lets CON_ANSI_ESCAPE act on the sequences it knows and passes the others
 * on unchanged. Input bytes collect in the one console record until next_input_line can cut a line
 * from them, so what follows a line feed waits for the next call. Cursor queries go both ways: the
 * question is written as text and the answer comes back as keys.
 */
#include "ui/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "os/clock.h"
#include "support/console_sink.h"
#include "support/str.h"
#include "ui/ev_read.h"

namespace drav {

namespace {

ConsoleState g_console;

constexpr char kEsc = '\x1b';
constexpr std::size_t kReadChunk = 512;  // one read of standard input
constexpr std::size_t kLineMax = 511;    // the most a line hands out
// The most of one line held while looking for its end: room for a whole line
// with blanks and a carriage return after it.
constexpr std::size_t kLineHeld = 4 * kReadChunk;
// A sequence with more parameters is not interpreted: after the tenth the parser stands on a ';',
// which is no final character it knows, and gives 0.
constexpr int kMaxParameters = 10;

// A negative length counts as 0; cast directly it would become a huge unsigned size.
std::size_t uz(long v) { return static_cast<std::size_t>(std::max(v, 0L)); }

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to console colour bits.
constexpr std::array<int, 8> kAnsiToConsole = {0, 4, 2, 6, 1, 5, 3, 7};

// Console colour bits to the ANSI colour order (the same table: it is its own
// inverse).
int console_to_ansi(int colour) { return kAnsiToConsole[static_cast<std::size_t>(colour & 7)]; }

void write_bytes(std::string_view bytes) { con_write_stdout(bytes, static_cast<int>(bytes.size())); }

long read_process_stdin(std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<long>(n);
        // A signal that arrives during the read is no end of input. Without the retry the -1 would
        // reach next_input_line, which sets input_ended for any result of 0 or less.
        if (errno != EINTR) return -1;
    }
}

// Take the next line (with its line feed, when it has one) from the bytes of
// standard input, reading more as needed; false when standard input has
// ended and nothing is left.  An over-long line gives its first chunk with
// overlong set; the rest of it is dropped.
bool next_input_line(std::string& line, bool& overlong) {
    ConsoleState& s = g_console;
    overlong = false;
    for (;;) {
        // The dropping outlasts the call: the over-long line is handed back at once, and its rest,
        // up to and including the line feed, is removed when the next line is asked for.
        if (s.discarding) {
            std::size_t nl = s.input.find('\n');
            if (nl != std::string::npos) {
                s.input.erase(0, nl + 1);
                s.discarding = false;
            } else {
                s.input.clear();
            }
        }
        if (!s.discarding) {
            std::size_t nl = s.input.find('\n');
            if (nl != std::string::npos) {
                line = s.input.substr(0, nl + 1);
                s.input.erase(0, nl + 1);
                return true;
            }
            if (s.input.size() >= kLineHeld) {
                // An over-long line: its first part is handed back to be
                // refused, the rest dropped.
                line = s.input.substr(0, kLineHeld);
                s.input.erase(0, kLineHeld);
                s.discarding = true;
                overlong = true;
                return true;
            }
            if (s.input_ended) {
                // A last line without a line feed is still handed out; only the call after it
                // gives false.
                if (s.input.empty()) return false;
                line = std::move(s.input);
                // A moved-from string has no specified content, and con_stdin_at_end relies on
                // this one being empty.
                s.input.clear();
                return true;
            }
        } else if (s.input_ended) {
            return false;
        }
        char buffer[kReadChunk];
        long n = s.reader ? s.reader(std::span<char>(buffer, kReadChunk))
                          : read_process_stdin(std::span<char>(buffer, kReadChunk));
        if (n <= 0) {
            // The loop goes round once more after the end, so that bytes still held are handed out
            // first. The mark stays until con_set_reader or a reset clears it.
            s.input_ended = true;
        } else {
            // A reader that reports more than the buffer holds is held to the buffer's size.
            s.input.append(buffer, std::min(uz(n), kReadChunk));
        }
    }
}

// A number of exactly three digits, held to 0..999.
std::string three_digits(std::int32_t n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", std::clamp(n, 0, 999));
    return buf;
}

std::string one_digit(std::int32_t n) { return std::string(1, static_cast<char>('0' + std::clamp(n, 0, 9))); }

void write_sequence(const std::string& after_esc) {
    std::string seq(1, kEsc);
    seq += after_esc;
    CON_WRITE_TEXT(seq);
}

}  // namespace

// ---- The console record ----------------------------------------------------------

ConsoleState& console_state() { return g_console; }

void console_state_reset() { g_console = ConsoleState{}; }

void con_set_kind(ConsoleKind kind) { g_console.kind = kind; }

// A kind set by con_set_kind decides alone; automatic asks the system at each call, and about
// standard output, not standard input.
bool con_is_terminal() {
    switch (g_console.kind) {
        case ConsoleKind::terminal: return true;
        case ConsoleKind::file: return false;
        case ConsoleKind::automatic: break;
    }
    return ::isatty(STDOUT_FILENO) == 1;
}

// Bytes held from the previous source, its end mark and a half-dropped line go as well; otherwise
// they would run into the first line of the new reader.
void con_set_reader(ConsoleReader reader) {
    g_console.reader = std::move(reader);
    g_console.input.clear();
    g_console.input_ended = false;
    g_console.discarding = false;
}

// True only once a read has met the end and the last held bytes were handed out; before the first
// read it is false even for an empty input.
bool con_stdin_at_end() { return g_console.input_ended && g_console.input.empty(); }

// ---- Output ------------------------------------------------------------------------

int con_write_stdout(std::string_view bytes, int count) {
    // The count is an upper limit: one beyond the text writes just the text, and 0 or less writes
    // nothing.
    if (count <= 0) return 0;
    console_write(bytes.substr(0, std::min(bytes.size(), static_cast<std::size_t>(count))));
    return 0;
}

void CON_BEGIN_LINE() { write_bytes("\r"); }

void CON_NEW_LINE() { write_bytes("\r\n"); }

void CON_WRITE(TextIn text) {
    // A leading '+' continues at the cursor: "+ok" writes "ok" where the line stands, while "ok"
    // first returns to column one and writes over what is there. Neither form adds a line feed.
    if (!text.empty() && text[0] == '+') {
        CON_WRITE_TEXT(text.substr(1));
        return;
    }
    CON_BEGIN_LINE();
    CON_WRITE_TEXT(text);
}

// Trailing blanks are cut before anything is written, so blank text gives no output. Each round
// moves pos past at least the ESC it found, either by the length the parser took or to the next
// ESC, so the loop ends.
void CON_WRITE_TEXT(TextIn text) {
    const std::string_view s = text.substr(0, uz(STR_LEN_NONBLANK(text)));
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t esc = s.find(kEsc, pos);
        if (esc == std::string_view::npos) {
            write_bytes(s.substr(pos));
            return;
        }
        if (esc > pos) write_bytes(s.substr(pos, esc - pos));
        const int taken = CON_ANSI_ESCAPE(s.substr(esc));
        if (taken > 0) {
            pos = esc + static_cast<std::size_t>(taken);
            continue;
        }
        // Not interpreted: the ESC and the text up to the next one, unchanged.
        std::size_t next = s.find(kEsc, esc + 1);
        if (next == std::string_view::npos) next = s.size();
        write_bytes(s.substr(esc, next - esc));
        pos = next;
    }
}

// Returns how many bytes were taken, or 0 to have the caller write the sequence itself. ESC
// "[2;5Hab" gives p = {2, 5}, puts the cursor in column 5 of row 2 and returns 6, leaving "ab" as
// text. A missing number reads as 0. A known sequence counts as taken also when the output is no
// terminal, so its colours and cursor moves do not end up in a file.
int CON_ANSI_ESCAPE(std::string_view seq) {
    if (seq.size() < 2 || seq[0] != kEsc || seq[1] != '[') return 0;
    std::array<int, kMaxParameters> p{};
    int count = 0;
    std::size_t i = 2;
    for (;;) {
        int value = 0;
        while (i < seq.size() && seq[i] >= '0' && seq[i] <= '9') {
            // The cap keeps a long run of digits from overflowing the int: the largest step is
            // 100000 * 10 + 9.
            value = std::min(value * 10 + (seq[i] - '0'), 100000);
            ++i;
        }
        p[static_cast<std::size_t>(count++)] = value;
        if (count < kMaxParameters && i < seq.size() && seq[i] == ';') {
            ++i;
            continue;
        }
        break;
    }
    if (i >= seq.size()) return 0;  // no final character
    switch (seq[i]) {
        case 'H':
        case 'f':
            // The sequence names the row first, CON_SET_CURSOR takes the column first; zeros are
            // raised to 1 there.
            CON_SET_CURSOR(count >= 2 ? p[1] : 0, p[0]);
            break;
        case 'J':
            con_clear_screen();
            break;
        case 'K':
            break;
        case 'm': {
            if (count == 1 && p[0] == 0) {
                CON_SET_COLORS(15, 0);
                break;
            }
            int fg = -1;
            int bg = -1;
            for (int k = 0; k < count; ++k) {
                const int v = p[static_cast<std::size_t>(k)];
                // Foregrounds get the bright bit, backgrounds do not: 31 (red) becomes 4 + 8 = 12,
                // which CON_SET_COLORS writes as 91, while 41 becomes 4 and is written as 41.
                if (v >= 30 && v <= 37) fg = kAnsiToConsole[static_cast<std::size_t>(v - 30)] + 8;
                if (v >= 40 && v <= 47) bg = kAnsiToConsole[static_cast<std::size_t>(v - 40)];
            }
            CON_SET_COLORS(fg, bg);
            break;
        }
        default:
            return 0;
    }
    return static_cast<int>(i + 1);
}

void con_clear_screen() {
    if (!con_is_terminal()) return;
    write_bytes("\x1b[2J\x1b[H");
}

void CON_SET_CURSOR(std::int32_t column, std::int32_t row) {
    if (!con_is_terminal()) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", std::max(row, 1), std::max(column, 1));
    write_bytes(buf);
}

// A negative colour keeps the recorded one, yet both are written each time. Without a terminal the
// record does not change either.
void CON_SET_COLORS(std::int32_t foreground, std::int32_t background) {
    if (!con_is_terminal()) return;
    ConsoleState& s = g_console;
    if (foreground >= 0) s.foreground = foreground & 15;
    if (background >= 0) s.background = background & 15;
    const int fg = ((s.foreground & 8) != 0 ? 90 : 30) + console_to_ansi(s.foreground);
    const int bg = ((s.background & 8) != 0 ? 100 : 40) + console_to_ansi(s.background);
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dm", fg, bg);
    write_bytes(buf);
}

// ---- VT100 writers -------------------------------------------------------------------

void CON_CURSOR_RIGHT(std::int32_t n) { write_sequence("[" + three_digits(n) + "C"); }
void CON_CURSOR_LEFT(std::int32_t n) { write_sequence("[" + three_digits(n) + "D"); }
void CON_CURSOR_TO(std::int32_t row, std::int32_t column) {
    write_sequence("[" + three_digits(row) + ";" + three_digits(column) + "H");
}
void CON_SAVE_CURSOR() { write_sequence("7"); }
void CON_RESTORE_CURSOR() { write_sequence("8"); }
void CON_SET_RENDITION(std::int32_t n) { write_sequence("[" + three_digits(n) + "m"); }
void CON_BOLD() { write_sequence("[1m"); }
void CON_UNDERLINE() { write_sequence("[4m"); }
void CON_BLINK() { write_sequence("[5m"); }
void CON_REVERSE() { write_sequence("[7m"); }
void CON_NORMAL() { write_sequence("[0m"); }
void CON_ERASE_TO_EOL() { write_sequence("[K"); }
void CON_ERASE_SCREEN(std::int32_t n) { write_sequence("[" + one_digit(n) + "J"); }
void CON_WINDOW_OP(std::int32_t n) { write_sequence("[" + one_digit(n) + "t"); }
void CON_SCROLL_REGION(std::int32_t top, std::int32_t bottom) {
    write_sequence("[" + three_digits(top) + ";" + three_digits(bottom) + "r");
}
// The '<', '=' or '>' after the bracket is no final character the parser knows, so these three go
// out unchanged.
void CON_PRIVATE_LT(std::int32_t n) { write_sequence("[<" + three_digits(n) + "m"); }
void CON_PRIVATE_EQ(std::int32_t n) { write_sequence("[=" + three_digits(n) + "m"); }
void CON_PRIVATE_GT(std::int32_t n) { write_sequence("[>" + three_digits(n) + "m"); }

// ---- Input -------------------------------------------------------------------------

int con_read_stdin(TextOut text, int limit, int& count) {
    count = 0;
    std::string line;
    bool overlong = false;
    // At the end of input the text is left as it was; a refused line leaves it blank. The count is
    // 0 in both cases.
    if (!next_input_line(line, overlong)) return -1;
    const std::size_t n = line.size();
    // Only the last two characters are looked at, enough for a CR LF pair. They turn into blanks
    // and still count: "LIST" with CR LF gives a count of 6.
    for (std::size_t k = n >= 2 ? n - 2 : 0; k < n; ++k) {
        if (line[k] == '\r' || line[k] == '\n') line[k] = ' ';
    }
    const std::size_t room = std::min(uz(limit), text.size());
    const std::size_t fits = std::min(kLineMax, room);
    std::fill_n(text.begin(), room, ' ');
    // A line that does not fit is refused whole: cut, it would be another command.
    if (overlong || text_trim(std::string_view(line)).size() > fits) {
        CON_WRITE_TEXT("Input line longer than " + std::to_string(fits) + " characters refused.");
        CON_NEW_LINE();
        return kConLineRefused;
    }
    const std::size_t taken = std::min(n, fits);
    std::copy_n(line.begin(), taken, text.begin());
    count = static_cast<int>(taken);
    return 0;
}

void CON_READ_STDIN(TextOut text, StatusCode& status) {
    int count = 0;
    status = con_read_stdin(text, static_cast<int>(text.size()), count);
}

std::int32_t CON_READ_LINE(TextOut text, std::int32_t n, std::int32_t /*keep*/) {
    const std::size_t room = std::min(uz(n), text.size());
    int count = 0;
    const int result = con_read_stdin(text.first(room), static_cast<int>(room), count);
    // A line that was read is reported as -2; the end of input (-1) and a refusal pass through.
    return result == 0 ? -2 : result;
}

std::int32_t CON_UNREAD_KEY(std::int32_t key) {
    // There is room for one key: a second is turned away until CON_WAIT_KEY has taken the first.
    if (g_console.key_pushed) return -1;
    g_console.key_pushed = true;
    g_console.pushed_key = key;
    return 0;
}

std::int32_t CON_WAIT_KEY() {
    if (g_console.key_pushed) {
        g_console.key_pushed = false;
        return g_console.pushed_key;
    }
    for (;;) {
        const std::int32_t key = UI_INKEY();
        if (key != -1) return key;
    }
}

namespace {

// The number in reply[from, to): 1 to 5 digits, else nothing.
bool reply_number(std::string_view reply, std::size_t from, std::size_t to, std::int32_t& value) {
    if (to <= from || to - from > 5 || to > reply.size()) return false;
    std::int32_t v = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return false;
        v = v * 10 + (reply[i] - '0');
    }
    value = v;
    return true;
}

}  // namespace

void CON_QUERY_CURSOR(std::int32_t& row, std::int32_t& column) {
    constexpr std::size_t kReplyField = 16;
    constexpr std::int64_t kWaitUs = 5'000'000;
    write_sequence("[6n");
    // The answer when no usable reply comes within the five seconds.
    row = 1;
    column = 1;
    std::array<char, kReplyField> reply{};
    std::size_t length = 0;
    std::size_t semicolon = 0;
    bool started = false;
    const std::int64_t start = clock_steady_us();
    while (clock_steady_us() - start < kWaitUs) {
        const std::int32_t key = UI_INKEY();
        if (key == -1) continue;
        const char c = static_cast<char>(key & 127);
        if (!started) {
            // Keys that come before the ESC of the reply are read and lost.
            if (c != kEsc) continue;
            started = true;
        }
        if (c == 'R') {
            const std::string_view r(reply.data(), length);
            std::int32_t rv = 0;
            std::int32_t cv = 0;
            // For ESC "[24;80R" the reply holds 7 characters with the semicolon at 4, so the row
            // is read from 2 to 4 and the column from 5 to 7. A second semicolon moves the mark,
            // and the row then fails on the first.
            if (length >= 2 && r[1] == '[' && semicolon > 0 && reply_number(r, 2, semicolon, rv) &&
                reply_number(r, semicolon + 1, length, cv)) {
                row = rv;
                column = cv;
            }
            return;
        }
        if (length < kReplyField) {
            reply[length] = c;
            if (c == ';') semicolon = length;
            ++length;
        }
    }
}

void CON_SCREEN_SIZE(std::int32_t& rows, std::int32_t& columns) {
    CON_SAVE_CURSOR();
    // A terminal stops the cursor at its last row and column, so the position asked for next is
    // the size. Without a reply the size comes out as 1 by 1.
    CON_CURSOR_TO(999, 999);
    CON_QUERY_CURSOR(rows, columns);
    CON_RESTORE_CURSOR();
}

}  // namespace drav
