#include "shell/slam.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/args.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/net.h"
#include "shell/slam_script.h"
#include "shell/slam_sources.h"
#include "support/fspec.h"
#include "support/err.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "support/lnm.h"
#include "support/rdf.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"

namespace drav {

namespace {

SlamState g_state;
// Counts the commands SLAM_READ_COMMAND has read.
int g_commands_read = 0;

std::unique_ptr<MemorySlamSources> g_default_sources;
SlamSources* g_sources = nullptr;

// The queued command lines: written by any thread, read by the main thread.
struct QueuedLine {
    FixedText<512> text;
    bool from_listener = false;  // queued by the radial-integration listener
    std::string directory;       // where a script the line calls is looked for first
};
struct SlamQueue {
    std::mutex lock;
    std::deque<QueuedLine> lines;
    // The line a command of a running script handed on (slam_run_next).
    std::optional<std::string> next;
};
SlamQueue g_queue;
// The line last read is a listener's queued line.
bool g_listener_line = false;
// The directory of the line last read at level 0 (empty: none).
std::string g_line_directory;
std::string g_start_directory;

constexpr std::size_t kToken = 80;

std::string_view meaningful(TextIn t) {
    return t.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(t)));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int letter_index(char c) { return STR_UPCASE_CHAR(c) - 'A'; }

// 2 when text reads as a number (a real, else a sexagesimal time), else 1;
// number is the value read (or what the failed time read left).
int read_item_number(TextIn text, float& number) {
    float v = 0.0f;
    if (STR_TO_REAL(text, v) == 0) {
        number = v;
        return 2;
    }
    StatusCode st = FSECTIME(v, text);
    number = v;
    return st == 0 ? 2 : 1;
}

// Parameter d (1 to 9; 0 the tenth) of the calling level, or nothing at level 0.
// One that the call did not give is noted as the command's missing
// parameter; one given blank ("") is blank.
std::string caller_param(char d) {
    SlamState& s = g_state;
    const int index = d == '0' ? 9 : d - '1';
    if (s.level > 0) {
        const SlamLevel& caller = s.levels[static_cast<std::size_t>(s.level - 1)];
        if (index < caller.param_count)
            return std::string(text_trim(caller.params[static_cast<std::size_t>(index)].view()));
    }
    if (s.missing_parameter.empty()) s.missing_parameter = std::string("%") + d;
    return {};
}

// Variable X (either case) of the current level.
std::string level_variable(char x) {
    const SlamState& s = g_state;
    const SlamLevel& lev = s.levels[static_cast<std::size_t>(s.level)];
    return std::string(text_trim(lev.variables[static_cast<std::size_t>(letter_index(x))].view()));
}

// A quoted part of a token has just been closed: tok[open] and tok.back() are
// its quotes.  Replaces it when it is a '%d', '%X', '@X' or a logical name.
bool substitute_quoted(std::string& tok, std::size_t open, StatusCode& status) {
    const std::string quoted = tok.substr(open + 1, tok.size() - open - 2);
    std::string replacement;
    bool replace = false;
    if (quoted.size() == 2 && quoted[0] == '%' && is_digit(quoted[1])) {
        replacement = caller_param(quoted[1]);
        replace = true;
    } else if (quoted.size() == 2 && quoted[0] == '%' && is_letter(quoted[1])) {
        replacement = level_variable(quoted[1]);
        replace = true;
    } else if (quoted.size() == 2 && quoted[0] == '@' && is_letter(quoted[1])) {
        FixedText<80> value;
        StatusCode st = 0;
        CMD_SUBSTITUTE_AT(quoted, value.span(), st);
        if (st == 0) {
            replacement = value.str();
            replace = true;
        } else {
            status = kSlamUndefinedVariable;
        }
    } else if (quoted.size() >= 2) {
        FixedText<256> value;
        StatusCode st = 0;
        LNM_TRANSLATE(std::string_view(quoted).substr(0, quoted.size() - 1), value.span(), st);
        if (st == 0) {
            replacement = value.str();
            replace = true;
        }
    }
    if (replace) {
        tok.resize(open);
        tok += text_trim(replacement);
    }
    return replace;
}

// A whole token (or its text after the first "=") that is exactly "%d" or
// "%X" is replaced by that parameter or variable.  True when it was.
bool substitute_whole(std::string& tok) {
    auto value_of = [](std::string_view part, std::string& out) {
        if (part.size() != 2 || part[0] != '%') return false;
        if (is_digit(part[1])) {
            out = caller_param(part[1]);
            return true;
        }
        if (is_letter(part[1])) {
            out = level_variable(part[1]);
            return true;
        }
        return false;
    };
    std::string_view t = text_trim(tok);
    std::string out;
    if (value_of(t, out)) {
        tok = out;
        return true;
    }
    const std::size_t eq = t.find('=');
    if (eq != std::string_view::npos && value_of(t.substr(eq + 1), out)) {
        tok = std::string(t.substr(0, eq + 1)) + out;
        return true;
    }
    return false;
}

// The text between a leading quote and the next quote (or the end).
std::string_view between_quotes(std::string_view t) {
    std::string_view inner = t.substr(1);
    const std::size_t close = inner.find('\'');
    return close == std::string_view::npos ? inner : inner.substr(0, close);
}

// The end of a script file met open blocks: they are left.
void close_blocks_at_end(SlamLevel& lev) {
    lev.if_state = 0;
    lev.if_open = 0;
    lev.if_line = -1;
    lev.while_state = 0;
    lev.while_open = 0;
}

}  // namespace

// ---- State ---------------------------------------------------------------------

SlamState& slam_state() { return g_state; }

SlamSources& slam_sources() {
    if (g_sources == nullptr) {
        if (!g_default_sources) g_default_sources = std::make_unique<MemorySlamSources>();
        g_sources = g_default_sources.get();
    }
    return *g_sources;
}

SlamSources* slam_set_sources(SlamSources* sources) {
    SlamSources* old = &slam_sources();
    g_sources = sources;
    return old;
}

void slam_reset() {
    StatusCode ignored = 0;
    SLAM_CLOSE_SCRIPT(ignored);
    g_state = SlamState();
    brk_set_escape_breaks(false);
    {
        std::lock_guard<std::mutex> guard(g_queue.lock);
        g_queue.lines.clear();
        g_queue.next.reset();
    }
    g_listener_line = false;
    g_line_directory.clear();
    g_start_directory.clear();
    g_default_sources.reset();
    g_sources = nullptr;
}

bool slam_queue_pending() {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    return !g_queue.lines.empty() || g_queue.next.has_value();
}

namespace {

// Queue line (from any thread) and wake the program waiting at its prompt.
void queue_line(QueuedLine line) {
    {
        std::lock_guard<std::mutex> guard(g_queue.lock);
        g_queue.lines.push_back(std::move(line));
    }
    ev_wake();
}

}  // namespace

void SLAM_QUEUE_LINE(TextIn text) { queue_line(QueuedLine{FixedText<512>(text), false, {}}); }

void slam_run_next(TextIn text) {
    if (g_state.level == 0) {
        SLAM_QUEUE_LINE(text);
        return;
    }
    std::lock_guard<std::mutex> guard(g_queue.lock);
    g_queue.next = std::string(meaningful(text));
}

void slam_drop_next() {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    g_queue.next.reset();
}

void slam_queue_listener_line(TextIn text) { queue_line(QueuedLine{FixedText<512>(text), true, {}}); }

void slam_queue_line_in(TextIn text, std::string_view directory) {
    queue_line(QueuedLine{FixedText<512>(text), false, std::string(directory)});
}

bool slam_command_from_listener() { return g_listener_line; }

const std::string& slam_line_directory() { return g_line_directory; }

void slam_set_start_directory(std::string_view directory) { g_start_directory = directory; }
const std::string& slam_start_directory() { return g_start_directory; }

void SLAM_SET_PROMPT(TextIn text) { g_state.prompt.set(text); }

void SLAM_SWITCH_CHAR(char& result) {
    if (g_state.switch_char != ' ') {
        result = g_state.switch_char;
        return;
    }
    ARGS_SWITCH_CHAR(result);
}

void SLAM_SET_SWITCH_CHAR(char& old_char, char new_char) {
    old_char = g_state.switch_char;
    g_state.switch_char = new_char;
}

void SLAM_WHERE(int& level, TextOut script_name, int& line_number) {
    level = g_state.level;
    text_blank(script_name);
    line_number = 0;
    if (level <= 0) return;
    std::string_view verb = text_trim(g_state.levels[static_cast<std::size_t>(level - 1)].verb.view());
    if (!verb.empty() && verb[0] == '@') verb.remove_prefix(1);
    // A long path is shown shortened, as names are.
    const std::size_t width = std::min<std::size_t>(79, script_name.size());
    text_set(script_name.first(width), file_name_shown(verb, width));
    line_number = g_state.current().lines_read;
}

int slam_command_first_line() {
    if (g_state.level <= 0) return 0;
    const SlamLevel& lev = g_state.current();
    return lev.line_first > 0 ? std::min(lev.line_first, lev.lines_read) : lev.lines_read;
}

// ---- Script channel --------------------------------------------------------------

void SLAM_OPEN_SCRIPT(TextIn file, StatusCode& status) {
    StatusCode ignored = 0;
    SLAM_CLOSE_SCRIPT(ignored);
    FixedText<256> message;
    const RdfChannel channel = RDF_OPEN(file, "", message.span(), status);
    if (channel == 0 || status != 0) {
        if (channel != 0) RDF_CLOSE(channel, ignored);
        if (status == 0) status = 2;
        return;
    }
    g_state.script_channel = channel;
}

void SLAM_CLOSE_SCRIPT(StatusCode& status) {
    status = 0;
    if (g_state.script_channel == -1) return;
    RDF_CLOSE(g_state.script_channel, status);
    g_state.script_channel = -1;
}

void SLAM_READ_SCRIPT_LINE(TextOut line, StatusCode& status) {
    text_blank(line);
    if (g_state.script_channel == -1) {
        status = -1;
        return;
    }
    RDF_READ_LINE(g_state.script_channel, line, static_cast<int>(line.size()), status);
    // A last line without a line end still counts when it is not blank.
    if (status == -1 && STR_LEN_NONBLANK({line.data(), line.size()}) > 0) status = 0;
}

void slam_rewind_script(StatusCode& status) {
    if (g_state.script_channel == -1) {
        status = -2;
        return;
    }
    RDF_REWIND(g_state.script_channel, status);
}

// ---- Reading a line ------------------------------------------------------------------

namespace {

// The next line of the script into rest; too_long when it does not fit
// there (the rest of the file's line is then skipped).
void read_script_line_into(TextOut rest, StatusCode& status, bool& too_long) {
    std::string text(rest.size() + 1, ' ');
    SLAM_READ_SCRIPT_LINE(TextOut(text.data(), text.size()), status);
    too_long = text.back() != ' ';
    std::copy_n(text.data(), rest.size(), rest.data());
}

// The statuses of a script line that was read but cannot be cut: the
// line's own fault, not the file's.
bool is_line_fault(StatusCode status) {
    return status == kSlamTooManyParams || status == kSlamTooManyQualifiers ||
           status == kSlamItemTooLong || status == kSlamUndefinedVariable;
}

}  // namespace

void SLAM_READ_LINE(TextOut line, int& kind, StatusCode& status) {
    SlamSources& src = slam_sources();
    SlamState& s = g_state;
    const bool window = s.level == 0 && src.window_open();
    std::size_t p = 0;  // where the next piece goes
    kind = -1;
    status = 0;
    g_listener_line = false;
    if (s.level == 0) g_line_directory.clear();
    {
        // A line the script's last command handed on runs before the
        // script's next line; its position stays that command's line.
        std::lock_guard<std::mutex> guard(g_queue.lock);
        if (g_queue.next) {
            text_blank(line);
            text_set(line, *g_queue.next);
            g_queue.next.reset();
            kind = kSlamKindLine;
            return;
        }
    }
    if (s.level > 0) s.current().line_first = s.current().lines_read + 1;
    for (;;) {
        TextOut rest = line.subspan(std::min(p, line.size()));
        bool from_queue = false;
        if (s.level > 0) {
            StatusCode st = 0;
            bool too_long = false;
            read_script_line_into(rest, st, too_long);
            if (st == -1) {
                status = -1;
                return;
            }
            if (st != 0) {
                status = ERR_IOSTAT(st);
                return;
            }
            kind = kSlamKindLine;
            ++s.current().lines_read;
            if (too_long) {
                // Refused whole: a line cut to its field would run another
                // command than the one written.
                constexpr std::size_t kShown = 40;
                const std::string_view start =
                    text_trim(std::string_view(line.data(), std::min(line.size(), kShown)));
                s.error_item.set(std::string(start) + "...");
                s.error_limit = line.size();
                status = kSlamItemTooLong;
                return;
            }
        } else {
            // The prompt text: the prompt, one blank and a NUL.
            std::string prompt(text_trim(s.prompt.view()));
            prompt += ' ';
            prompt += '\0';
            const int room = static_cast<int>(rest.size()) - 1;  // one place kept for a NUL
            text_blank(rest);
            for (;;) {
                if (src.remote_pending()) {
                    // A break still pending (a remote abort that came in with
                    // the commands after it) ends this read first: the loop
                    // clears it, and the commands queued after the abort are
                    // read in the next turn instead of being dropped with it.
                    if (break_flag().value.load() != 0) {
                        kind = 3;
                        break;
                    }
                    StatusCode st = 0;
                    src.next_remote_command(st, rest);
                    kind = kSlamKindLine;
                    break;
                }
                {
                    std::lock_guard<std::mutex> guard(g_queue.lock);
                    if (!g_queue.lines.empty()) {
                        text_set(rest, g_queue.lines.front().text.view());
                        g_listener_line = g_queue.lines.front().from_listener;
                        g_line_directory = g_queue.lines.front().directory;
                        g_queue.lines.pop_front();
                        from_queue = true;
                    }
                }
                if (from_queue) {
                    kind = kSlamKindLine;
                    break;
                }
                if (!window) {
                    if (src.console_at_end()) {
                        // Standard input is over: wait for another source.
                        const int k = src.wait_for_input();
                        if (k == 0) continue;
                        kind = k;
                        break;
                    }
                    src.console_write(prompt);
                    kind = src.console_read_line(rest, std::max(room, 0));
                    if (kind == kSlamKindRefused) {
                        // Too long for what is left of the line: the whole
                        // command, continued lines too, is dropped unrun.
                        text_blank(line);
                        kind = kSlamKindLine;
                        return;
                    }
                    break;
                }
                // The command-line window: the prompt at the left, the
                // editing field after it.
                src.draw_prompt(prompt);
                int w = src.char_width();
                if (w <= 0) w = 1;
                const int n = static_cast<int>(text_trim(s.prompt.view()).size()) + 2;
                const int x = n * w;
                // The field holds the whole line; the editor scrolls it
                // through the part of the window that is left.
                const int max_chars = std::max(0, room);
                int flags = 0;
                int cursor = 0;
                int changed = 0;
                for (;;) {
                    src.set_plain_keys(1);
                    kind = src.read_line_window(x, 0, 1, rest, max_chars, flags, cursor, changed);
                    if (kind <= 256) break;
                    flags = 5;
                }
                if (kind == kSlamKindRemoteFirst) {
                    text_blank(rest);
                    continue;
                }
                if (kind == kSlamKindRefused) {
                    // More was typed than the field holds: as on the
                    // console, the whole command is dropped unrun.
                    text_blank(line);
                    kind = kSlamKindLine;
                    return;
                }
                break;
            }
            if (s.echo_unit >= 0 && !rest.empty()) {
                // The line read, at least one character.
                const std::string_view t = text_trim({rest.data(), rest.size()});
                src.write_unit(s.echo_unit, t.empty() ? std::string_view(rest.data(), 1) : t);
            }
        }
        status = 0;
        if (from_queue) return;
        // A line ending in "&" continues with the next line read.  Only a
        // line that was entered continues: a read that gave none ends here.
        if (kind != kSlamKindLine) return;
        const int last = STR_LEN_NONBLANK({line.data(), line.size()});
        if (last == 0 || line[static_cast<std::size_t>(last - 1)] != '&') return;
        p = static_cast<std::size_t>(last - 1);
        line[p] = ' ';
    }
}

// ---- Tokens --------------------------------------------------------------------------------

namespace {

// The 1-based column of a quote the last token left open with separators
// after it (the rest of the line went into the token); 0 when none.
int g_open_quote_column = 0;

// The token reader; limit is the most characters a token may have.  quoted
// tells whether the token had double quotes, or was a parameter or variable
// replaced (so that "", or a blank value, is an empty item rather than the
// end of the line: the items after it are still read).
void next_token(TextIn line, int& position, TextIn separators, TextOut token, char& delimiter,
                StatusCode& status, std::size_t limit, bool& quoted, bool& literal_quote) {
    status = 0;
    quoted = false;
    literal_quote = false;
    g_open_quote_column = 0;
    text_blank(token);
    delimiter = ' ';
    const int n = STR_LEN_NONBLANK(line);
    auto is_sep = [&](char c) { return separators.find(c) != TextIn::npos; };
    char sw = '/';
    SLAM_SWITCH_CHAR(sw);

    int i = std::max(position, 1) - 1;
    while (i < n && is_sep(line[static_cast<std::size_t>(i)])) ++i;
    int j = i;
    while (j < n && (line[static_cast<std::size_t>(j)] == ' ' || is_sep(line[static_cast<std::size_t>(j)]))) ++j;
    if (j >= n) {
        position = n + 1;
        return;
    }
    if (line[static_cast<std::size_t>(i)] == '!') {
        delimiter = '!';
        position = n + 1;
        return;
    }

    const int start = i;
    std::string tok;
    bool single = false;
    bool dbl = false;
    std::size_t open = 0;
    int single_at = 0;  // where the open quotes are in the line
    int dbl_at = 0;
    for (; i < n; ++i) {
        const char c = line[static_cast<std::size_t>(i)];
        // Inside double quotes a quote written twice is that quote as a
        // character: "" a double quote, '' a single quote that opens no
        // substitution.
        if (dbl && !single && (c == '"' || c == '\'') && i + 1 < n &&
            line[static_cast<std::size_t>(i + 1)] == c) {
            tok += c;
            literal_quote = true;
            ++i;
            continue;
        }
        if (c == '"') {
            dbl = !dbl;
            dbl_at = i;
            quoted = true;
            continue;
        }
        if (c == '\'') {
            tok += c;
            if (!single) {
                single = true;
                single_at = i;
                open = tok.size() - 1;
            } else {
                single = false;
                if (substitute_quoted(tok, open, status)) quoted = true;
            }
            continue;
        }
        if (!single && !dbl && is_sep(c)) {
            // With "-" as the qualifier character, a "-" right after "="
            // is a sign: -X=-5.
            const bool sign = c == '-' && sw == '-' && i > 0 && line[static_cast<std::size_t>(i - 1)] == '=';
            if (!sign) break;
        }
        tok += c;
    }
    position = i < n ? i + 2 : n + 1;
    delimiter = start > 0 ? line[static_cast<std::size_t>(start - 1)] : ' ';
    if (single || dbl) {
        // A quote left open runs to the end of the line: noted when it took
        // separators, items the line would otherwise have had (the
        // qualifier character alone is a path's "/").
        const int at = single && dbl ? std::min(single_at, dbl_at) : (single ? single_at : dbl_at);
        const TextIn rest = line.substr(static_cast<std::size_t>(at + 1), static_cast<std::size_t>(n - at - 1));
        const bool took = std::any_of(rest.begin(), rest.end(), [&](char c) { return c != sw && is_sep(c); });
        if (took) g_open_quote_column = at + 1;
    }

    // A "-" before a number is its sign, not a qualifier character.
    if (delimiter == '-') {
        float v = 0.0f;
        if (!tok.empty() && STR_TO_REAL(tok, v) == 0) {
            tok.insert(tok.begin(), '-');
            delimiter = ' ';
        }
    }
    if (substitute_whole(tok)) quoted = true;

    std::string refused;
    if (tok.size() > limit) {
        // Said whole, its middle given up for "..." where it is long; the
        // token keeps its last character in its last place.
        refused = path_shown_middle(tok, kToken);
        g_state.error_length = tok.size();
        const char last = tok.back();
        tok.resize(limit);
        tok.back() = last;
        status = kSlamItemTooLong;
    }
    text_set(token, tok);
    if (status != 0) g_state.error_item.set(refused.empty() ? tok : refused);
}

}  // namespace

std::string slam_quoted(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        out += c;
        if (c == '"' || c == '\'') out += c;
    }
    out += '"';
    return out;
}

void SLAM_NEXT_TOKEN(TextIn line, int& position, TextIn separators, TextOut token,
                     char& delimiter, StatusCode& status) {
    bool quoted = false;
    bool literal_quote = false;
    next_token(line, position, separators, token, delimiter, status, kToken, quoted, literal_quote);
}

// ---- Cutting a line ---------------------------------------------------------------------

void SLAM_READ_COMMAND(int& kind, int& position, StatusCode& status) {
    // The names a form confirmed belong to the command that showed it.
    cmd_forget_form_values();
    SlamLevel& lev = g_state.current();
    lev.verb.clear();
    g_state.missing_parameter.clear();
    g_state.open_quote.clear();
    g_state.error_limit = 0;
    g_state.error_length = 0;
    SLAM_READ_LINE(lev.line.span(), kind, status);
    position = 1;
    if (status != 0 || kind != kSlamKindLine) return;

    for (auto& p : lev.params) p.clear();
    for (auto& q : lev.qualifiers) q.clear();
    lev.param_literal.fill(false);
    lev.qualifier_literal.fill(false);
    lev.param_after.fill(0);
    lev.params_asked = 0;
    ++g_commands_read;
    int np = 0;
    // The qualifier just read (its index plus 1), 0 after any other token.
    int after_qualifier = 0;
    int nq = 0;

    char sw = '/';
    SLAM_SWITCH_CHAR(sw);
    const char separators[] = {' ', ',', sw, '\t'};
    const TextIn seps(separators, sizeof separators);
    // The verb of a script call is a file name: the qualifier character
    // within it belongs to its path (@sub/outer).
    const std::string_view text = lev.line.view();
    const std::size_t verb_at = text.find_first_not_of(" ,\t");
    const bool call = verb_at != std::string_view::npos && text[verb_at] == '@';
    const TextIn call_seps = " ,\t";

    bool first = true;
    for (;;) {
        // A qualifier holds its name, "=" and a value as long as a parameter.
        FixedText<kSlamQualifierText> tok;
        char delimiter = ' ';
        StatusCode st = 0;
        bool quoted = false;
        bool literal_quote = false;
        next_token(lev.line.view(), position, first && call ? call_seps : seps, tok.span(),
                   delimiter, st, tok.size(), quoted, literal_quote);
        if (g_open_quote_column != 0) {
            const char q = lev.line.view()[static_cast<std::size_t>(g_open_quote_column - 1)];
            g_state.open_quote = std::string("the ") + q + " at column " +
                                 std::to_string(g_open_quote_column) +
                                 " is not closed, so the rest of the line belongs to its item";
        }
        const std::string_view t = text_trim(tok.view());
        const bool qualifier = !first && delimiter == sw;
        if (st == 0) {
            // Names (the verb, a qualifier's name) hold 80 characters, items
            // (parameters, a qualifier's value) a file spec.
            const std::size_t eq = t.find('=');
            std::size_t limit = 0;
            if (first && call) {
                if (t.size() > kSlamItemText) limit = kSlamItemText;
            } else if (first || (qualifier && eq == std::string_view::npos)) {
                if (t.size() > kSlamNameText) limit = kSlamNameText;
            } else if (qualifier) {
                if (eq > kSlamNameText) limit = kSlamNameText;
                else if (t.size() - eq - 1 > kSlamItemText) limit = kSlamItemText;
            } else if (t.size() > kSlamItemText) {
                limit = kSlamItemText;
            }
            if (limit != 0) {
                // As the token reader shows it: the last place takes the last character.
                // The item whole as typed (a qualifier with its "/"), its
                // middle given up for "..." where it is long.
                st = kSlamItemTooLong;
                const std::string whole = (qualifier ? "/" : "") + std::string(t);
                g_state.error_item.set(path_shown_middle(whole, kToken));
                g_state.error_limit = limit;
                g_state.error_length = qualifier && eq != std::string_view::npos && limit == kSlamItemText
                                           ? t.size() - eq - 1
                                           : t.size();
            }
        }
        if (st == kSlamItemTooLong && qualifier && g_state.error_limit == 0) {
            // A qualifier is named with its "/".
            const std::string item = "/" + std::string(text_trim(g_state.error_item.view()));
            g_state.error_item.set(item);
            // The length said is that of its value.
            if (const std::size_t eq = t.find('='); eq != std::string_view::npos && g_state.error_length > eq)
                g_state.error_length -= eq + 1;
        }
        if (st == kSlamItemTooLong && g_state.error_limit == 0)
            g_state.error_limit = (first && !call) || (qualifier && t.find('=') == std::string_view::npos)
                                      ? kSlamNameText
                                      : kSlamItemText;
        if (st != 0) {
            status = st;
            break;
        }
        // A blank token ends the line, unless it was written as "": an empty
        // parameter in its place.
        if (t.empty() && !(quoted && !first && !qualifier)) break;
        if (first) {
            lev.verb.set(t);
            first = false;
        } else if (qualifier) {
            if (nq == kSlamQualifierCount) {
                status = kSlamTooManyQualifiers;
                g_state.error_item.set(t);
                break;
            }
            lev.qualifier_literal[static_cast<std::size_t>(nq)] = literal_quote;
            lev.qualifiers[static_cast<std::size_t>(nq++)].set(t);
            after_qualifier = nq;
        } else {
            if (np == kSlamParamCount) {
                status = kSlamTooManyParams;
                g_state.error_item.set(t);
                break;
            }
            lev.param_literal[static_cast<std::size_t>(np)] = literal_quote;
            lev.param_after[static_cast<std::size_t>(np)] = std::exchange(after_qualifier, 0);
            lev.params[static_cast<std::size_t>(np++)].set(t);
        }
    }

    // A parameter in quotes is a logical name: its translation, or the name.
    // A quote written twice inside double quotes is a character of the text.
    for (int k = 0; k < np; ++k) {
        FixedText<kSlamItemText>& p = lev.params[static_cast<std::size_t>(k)];
        if (p[0] != '\'' || lev.param_literal[static_cast<std::size_t>(k)]) continue;
        const std::string name(between_quotes(text_trim(p.view())));
        StatusCode st = 0;
        LNM_TRANSLATE(name, p.span(), st);
    }
    lev.param_count = np;
    lev.qualifier_count = nq;
}

// ---- Next command ------------------------------------------------------------------------

int SLAM_NEXT_COMMAND(TextIn grammar, int row_length, int row_count, int echo_unit, int& kind,
                      TextOut item, StatusCode& status) {
    SlamState& s = g_state;
    s.echo_unit = echo_unit;
    text_blank(item);
    // Lines of flow commands can run on without a command in between (an
    // endless #WHILE loop); before every line of a script the break keys are
    // looked for, and a break returns without a command.  Not between a
    // #WEND that goes back and its #WHILE read again: no loop is open
    // there, and a break must find the loop its error action may leave.
    bool at_loop_top = false;
    for (;;) {
        if (s.level > 0 && !std::exchange(at_loop_top, false) && brk_script_pending() != 0) {
            status = 0;
            return 0;
        }
        int position = 1;
        SLAM_READ_COMMAND(kind, position, status);
        SlamLevel& lev = s.current();

        if (s.level > 0 && status == -1) {
            // End of the script file.
            // Reported once: the blocks are closed, so that the next read
            // ends the script when the error action is not applied.
            // A block still open at the end is a syntax fault of the
            // script, whatever its error action: the rest never ran.  The
            // item names the file and the line that opened the block.
            if (lev.if_open != 0 || lev.while_open != 0) {
                const bool if_open = lev.if_open != 0;
                status = if_open ? kSlamIfOpenAtEnd : kSlamWhileOpenAtEnd;
                const int opened = if_open ? lev.if_line : lev.while_line;
                std::string item(text_trim(lev.script_file.view()));
                if (opened >= 0) item += " line " + std::to_string(opened);
                s.error_item.set(item);
                close_blocks_at_end(lev);
                return -1;
            }
            status = 0;
            StatusCode st = 0;
            SLAM_RETURN_SCRIPT(st);
            if (st != 0) {
                status = st;
                return -1;
            }
            if (s.level > 0) continue;
            return 0;
        }
        if (status != 0) {
            // A line that cannot be read ends every script.  One that was
            // read but cannot be cut is reported at its line, as an unknown
            // verb is, and the script's error action decides what follows.
            if (s.level > 0 && !is_line_fault(status)) {
                s.levels[0].line = lev.line;
                s.level = 0;
                slam_level_changed();
                StatusCode st = 0;
                SLAM_CLOSE_SCRIPT(st);
            }
            return -1;
        }
        if (kind != kSlamKindLine) return -1;

        std::string_view verb = text_trim(lev.verb.view());
        if (verb.empty()) continue;

        // Lines of a flow block that is not taken.
        const bool e_verb = verb.size() >= 2 && verb[0] == '#' && STR_UPCASE_CHAR(verb[1]) == 'E';
        const bool w_verb = verb.size() >= 2 && verb[0] == '#' && STR_UPCASE_CHAR(verb[1]) == 'W';
        if (lev.if_state != lev.if_open && !e_verb) continue;
        if (lev.while_state != lev.while_open && !w_verb) continue;

        if (verb[0] == '#') {
            const bool repeats = verb.size() == 5 && STR_COMPARE_NOCASE(verb, "#WEND", 5) == 0 &&
                                 (lev.while_state == 1 || lev.while_state == 3);
            StatusCode st = 0;
            SLAM_FLOW_COMMAND(st);
            if (st == 0) {
                at_loop_top = repeats;
                continue;
            }
            SlamLevel& now = s.current();
            if (now.error_action < kSlamActionStop) now.error_action = kSlamActionStop;
            status = st;
            return -1;
        }
        // A command that uses a parameter its script's call did not give
        // would run with a hole where the value belongs: it is refused.
        if (!s.missing_parameter.empty()) {
            // The status text names it.
            text_blank(item);
            s.error_item.set(s.missing_parameter);
            status = kSlamParameterNotGiven;
            return -1;
        }
        if (verb[0] == '@') {
            // A script call takes parameters only: a qualifier (also the
            // rest of an unquoted path, data/run1) is refused as a verb's
            // unknown qualifier is, rather than dropped.
            if (lev.qualifier_count > 0) {
                text_set(item, lev.qualifiers[0].view());
                status = kSlamUnrecognizedQualifier;
                return -1;
            }
            const FixedText<kSlamItemText> called = lev.verb;
            StatusCode st = 0;
            SLAM_CALL_SCRIPT(text_trim(called.view()).substr(1), st);
            if (st == 0) continue;
            text_set(item, called.view());
            status = st;
            return -1;
        }

        // The grammar: the verb, then every qualifier as given.
        const int row = grammar_find_verb(grammar, row_length, row_count, verb, status);
        if (row < 0) {
            text_set(item, verb);
            return -1;
        }
        TextIn row_text = grammar_row(grammar, row_length, row_count, row);
        lev.verb.set(row_text.substr(0, std::min(row_text.find(' '), row_text.size())));

        FixedText<kGrammarQualifierSetLength> set;
        grammar_qualifier_set(grammar, row_length, row_count, row, set.span());
        for (int k = 0; k < lev.qualifier_count; ++k) {
            const auto& q = lev.qualifiers[static_cast<std::size_t>(k)];
            StatusCode st = grammar_check_qualifier(set.view(), q.view());
            if (st != 0) {
                // The text of -260 looks at the qualifier in its line.
                s.error_item.set(q.view());
                text_set(item, q.view());
                status = st;
                return -1;
            }
        }
        status = 0;
        return row;
    }
}

// ---- Items ------------------------------------------------------------------------------------

namespace {

// The name part of a stored qualifier ("NAME" or "NAME=value").
std::string_view qualifier_stored_name(std::string_view q) {
    const std::size_t eq = q.find('=');
    return eq == std::string_view::npos ? q : q.substr(0, eq);
}

// True when the asked "/NAME" matches the stored qualifier q by prefix.
bool qualifier_matches(std::string_view asked, std::string_view q) {
    const std::string_view stored = qualifier_stored_name(q);
    std::string slashed = "/";
    slashed += stored;
    const int len = static_cast<int>(std::min(asked.size(), stored.size() + 1));
    return STR_COMPARE_NOCASE(slashed, asked, len) == 0;
}

}  // namespace

std::string slam_qualifier_name(TextIn name) {
    const std::string_view asked = meaningful(name);
    if (asked.size() < 2 || asked[0] != '/') return {};
    const SlamLevel& lev = g_state.current();
    std::string found;
    for (int k = 0; k < lev.qualifier_count; ++k) {
        const std::string_view q = text_trim(lev.qualifiers[static_cast<std::size_t>(k)].view());
        if (qualifier_matches(asked, q)) found = std::string(qualifier_stored_name(q));
    }
    return found;
}

int slam_commands_read() { return g_commands_read; }

int slam_params_asked() { return g_state.current().params_asked; }

void slam_take_all_params() { g_state.current().params_asked = kSlamParamCount; }

std::string slam_words_left_over(int taken, std::string_view takes) {
    const SlamLevel& lev = g_state.current();
    if (taken < 0 || lev.param_count <= taken) return {};
    auto param = [&](int k) { return std::string(text_trim(lev.params[static_cast<std::size_t>(k)].view())); };
    // The words as the line holds them (a quoted one in its quotes).
    auto shown = [&](int k) {
        const std::string w = param(k);
        return w.empty() || w.find_first_of(" ,\t\"'/") != std::string::npos ? slam_quoted(w) : w;
    };
    std::string words;
    for (int k = taken; k < lev.param_count; ++k) words += (k > taken ? " " : "") + shown(k);
    std::string text = words + (lev.param_count - taken == 1 ? ": a word left over; " : ": words left over; ");
    // The value the first word left over follows, written whole with the
    // words that follow it directly: a qualifier's value, or the parameter
    // before it.
    const int after = lev.param_after[static_cast<std::size_t>(taken)];
    std::string head;
    std::string value;
    if (after > 0) {
        const std::string_view q = text_trim(lev.qualifiers[static_cast<std::size_t>(after - 1)].view());
        const std::size_t eq = q.find('=');
        if (eq != std::string_view::npos && eq + 1 < q.size()) {
            char sw = '/';
            SLAM_SWITCH_CHAR(sw);
            head = std::string(1, sw) + std::string(q.substr(0, eq + 1));
            value = std::string(q.substr(eq + 1));
        }
    } else if (taken > 0) {
        value = param(taken - 1);
    }
    if (value.empty()) return text + std::string(takes);
    for (int k = taken; k < lev.param_count; ++k) {
        if (k > taken && lev.param_after[static_cast<std::size_t>(k)] != 0) break;
        value += " " + param(k);
    }
    return text + "a value of several words is quoted: " + head + slam_quoted(value);
}

void slam_use_up_items() {
    SlamLevel& lev = g_state.current();
    for (auto& p : lev.params) p.clear();
    lev.param_count = 0;
    for (auto& q : lev.qualifiers) q.clear();
    lev.qualifier_count = 0;
}

namespace {

// value := the item's text, its kind (1 or 2) returned; one that value
// cannot hold whole is refused rather than cut.
int item_value(std::string_view asked, TextIn text, TextOut value, float& number) {
    const std::string_view t = text_trim(text);
    if (t.size() > value.size()) {
        text_blank(value);
        number = 0.0f;
        MSG_REPORT_ERROR(-1, std::string(asked) + ": longer than the " +
                                 std::to_string(value.size()) + " characters it may hold: " +
                                 std::string(t));
        return 1;
    }
    text_set(value, t);
    return read_item_number(text, number);
}

}  // namespace

int SLAM_GET_ITEM(TextIn name, TextOut value, float& number) {
    text_blank(value);
    number = 0.0f;
    SlamLevel& lev = g_state.current();
    const std::string_view asked = meaningful(name);
    if (asked.empty()) return 0;

    auto begins = [&](std::string_view full) {
        return asked.size() <= full.size() &&
               STR_COMPARE_NOCASE(asked, full, static_cast<int>(asked.size())) == 0;
    };
    if (begins("$LINE")) {
        // The command reads its line itself: every word is its own.
        lev.params_asked = kSlamParamCount;
        text_set(value, lev.line.view());
        return 1;
    }
    if (begins("$VERB")) {
        text_set(value, lev.verb.view());
        return 1;
    }

    if (asked[0] == '$' && asked.size() >= 2 && is_digit(asked[1])) {
        const int d = asked[1] - '0';
        lev.params_asked = std::max(lev.params_asked, d == 0 ? kSlamParamCount : d);
        if (d != 0 && d > lev.param_count) return 0;
        const FixedText<kSlamItemText>& p = lev.params[static_cast<std::size_t>(d == 0 ? 9 : d - 1)];
        return item_value(asked, p.view(), value, number);
    }

    if (asked[0] == '/') {
        int result = 0;
        for (int k = 0; k < lev.qualifier_count; ++k) {
            const std::string_view q = text_trim(lev.qualifiers[static_cast<std::size_t>(k)].view());
            const std::size_t eq = q.find('=');
            if (!qualifier_matches(asked, q)) continue;
            result = 1;
            if (eq == std::string_view::npos) continue;
            std::string_view v = q.substr(eq + 1);
            FixedText<kSlamItemText> val(v);
            // A quoted value is a logical name when the name has a
            // translation (not a quote written twice: a character).
            if (v.size() >= 3 && v[0] == '\'' && !lev.qualifier_literal[static_cast<std::size_t>(k)]) {
                const std::size_t close = v.find('\'', 1);
                if (close != std::string_view::npos && close >= 2) {
                    FixedText<kSlamItemText> translated;
                    StatusCode st = 0;
                    LNM_TRANSLATE(v.substr(1, close - 1), translated.span(), st);
                    if (st == 0) val = translated;
                }
            }
            result = item_value(asked, val.view(), value, number);
        }
        return result;
    }
    return 0;
}

}  // namespace drav
