#include "ui/errtext.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "os/clock.h"
#include "os/path.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "support/err.h"
#include "support/mth.h"
#include "support/seam.h"
#include "support/str.h"
#include "ui/dialog_host.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/msgbox.h"
#include "ui/print_native.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

std::size_t uz(int v) { return static_cast<std::size_t>(std::max(v, 0)); }

// ---- The program's own status texts ----------------------------------------------

struct OwnText {
    StatusCode code;
    std::string_view text;
};

constexpr StatusCode kNoXrays = 1032;

constexpr std::array<OwnText, 32> kOwnTexts = {{
    {1024, "Bad DRAV window ID"},
    {1025, "Detector data not yet taken or overwritten"},
    {1026, "Goniometer in collision!"},
    {1027, "Bad control panel button combination"},
    {1028, "Use UPDATE command to update angles first"},
    {1029, "Interrupted by user"},
    {1030, "A frame must be displayed first"},
    {1033, "Parameter mismatch in config. file"},
    {1034, "Config. file record size is too large"},
    {1035, "Frame is too large for this option"},
    {1036, "Not enough reflections in the array"},
    {1037, "No solution (reflections are coplanar)"},
    {1038, "No room in array"},
    {1039, "No acceptable set of 3 solutions found"},
    {1040, "No orientation matrix available"},
    {1041, "Specified frames don't belong to same series"},
    {1042, "Still frame encountered in frame series"},
    {1043, "Command requires a MARLEND/TORV controller"},
    {1044, "Angle being home is lost: issue UPDATE, then HOMEAXIS commands"},
    {1045, "Command requires a phi axis"},
    {1046, "Command requires a XYZ axis"},
    {1047, "Command requires a chi axis"},
    {1048, "Pole image frames are not supported"},
    {1051, "Config file is for a different detector type"},
    {1052, "Flood frame has no counts in its centre"},
    {1200, "This feature is not yet implemented"},
    {kPrintFailed, "Printer error: the page was not printed"},
    {kPrintPageTooSmall, "Printer page is smaller than the screen"},
    {kPrintFormatNoOutput, "This print format writes no output"},
    {kDialogNotShown, "The dialog could not be shown"},
    {kCommandNotBuilt, "Command not available in this build"},
    {kNotAvailableYet, "Not available yet"},
}};

// The modules that own status texts, in the order they are asked: the
// support library's own two are bound here, the others by the program's
// wiring (program/wiring.h).
std::array<Seam<void(StatusCode, TextOut)>, kErrorTextModules> g_module_chain = {{
    Seam<void(StatusCode, TextOut)>{"GC_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"FRA_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"HDR_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"SPA_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"MTH_ERR_TEXT", MTH_ERR_TEXT},
    Seam<void(StatusCode, TextOut)>{"DET_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"RAW_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"PROJ_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"RAD_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"TEMP_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"VID_ERROR_TEXT"},
    Seam<void(StatusCode, TextOut)>{"ERR_TEXT", ERR_TEXT},
}};

bool is_empty(TextOut part) { return STR_LEN_NONBLANK(TextIn(part.data(), part.size())) < 1; }

// The status text of status into part (blank on entry).
void status_text(StatusCode status, TextOut part) {
    if (status == kNoXrays) {
        float rate = 0.0F;
        msg_services().get_min_cps(rate);
        text_set(part, "No x-rays (frame < " + str_real_text(rate) + " counts/second)");
        return;
    }
    for (const OwnText& own : kOwnTexts) {
        if (own.code == status) {
            text_set(part, own.text);
            return;
        }
    }
    for (const Seam<void(StatusCode, TextOut)>& routine : g_module_chain) {
        if (!is_empty(part)) return;
        routine(status, part);
    }
}

MsgServices& services() {
    static MsgServices s = msg_services_defaults_seam();
    return s;
}

bool command_mode() { return run_mode_flags().command_mode != 0; }

FixedText<132> program_title() {
    FixedText<132> title;
    msg_services().app_title(title);
    return title;
}

constexpr std::string_view kPressEnter = "--Press ENTER to continue, ESC to quit";
// After the question, one blank between (the question's own trailing blanks
// are not kept).
constexpr std::string_view kYesOrNo = " (Y or ENTER=YES; N or ESC=NO)";
constexpr std::string_view kNoticeWaits = "--Press a key to go on";
// Their short forms, for a line that cannot hold a question and the long one.
constexpr std::string_view kPressEnterShort = " (ENTER or ESC)";
constexpr std::string_view kNoticeWaitsShort = " (press a key)";
constexpr std::string_view kYesOrNoShort = " (Y/N)";

// Does text end in a full stop or a colon of its own (not an ellipsis)?
bool msg_ends_in_own_mark(std::string_view text) {
    if (text.empty()) return false;
    const char last = text.back();
    if (last == ':') return true;
    return last == '.' && (text.size() < 2 || text[text.size() - 2] != '.');
}

// Does text end in a file's name (its last word holds a dot or a path
// separator), not in words about it?
bool ends_in_file_name(std::string_view text, std::string_view& name) {
    const std::size_t blank = text.find_last_of(' ');
    name = blank == std::string_view::npos ? text : text.substr(blank + 1);
    return name.find_first_of("./\\") != std::string_view::npos && name.back() != '.';
}

// The text up to its last non-blank (STR_LEN_NONBLANK).
std::string_view significant(TextIn text) { return text.substr(0, uz(STR_LEN_NONBLANK(text))); }

constexpr std::string_view kOmitted = "...";

// The bytes of the longest start of text (whole characters) within `cells`.
std::size_t head_within(std::string_view text, std::size_t cells) {
    std::size_t at = 0, used = 0;
    while (at < text.size()) {
        const std::size_t next = str_char_next(text, at);
        const std::size_t c = msg_cells(text.substr(at, next - at));
        if (used + c > cells) break;
        used += c;
        at = next;
    }
    return at;
}

// Where the longest end of text (whole characters) within `cells` starts.
std::size_t tail_within(std::string_view text, std::size_t cells) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at = str_char_next(text, at)) starts.push_back(at);
    std::size_t from = text.size(), used = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const std::size_t c = msg_cells(text.substr(*it, from - *it));
        if (used + c > cells) break;
        used += c;
        from = *it;
    }
    return from;
}

// The words' ends (the byte after each word's last) and starts.
std::vector<std::size_t> word_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' ')) ends.push_back(i + 1);
    return ends;
}
std::vector<std::size_t> word_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) starts.push_back(i);
    return starts;
}

// The start of text in whole words within `cells`, its last punctuation
// (",;:.-") and blanks dropped when `before_mark`; "" when its first word
// does not fit.  A start that ends a sentence is preferred when it keeps
// at least half of what the last word that fits keeps.
std::string words_head(std::string_view text, std::size_t cells, bool before_mark) {
    std::string last, sentence;
    for (const std::size_t end : word_ends(text)) {
        std::string_view head = text.substr(0, end);
        const bool ends_sentence = std::string_view(".;!?").find(head.back()) != std::string_view::npos;
        if (before_mark) {
            const std::size_t keep = head.find_last_not_of(" ,;:.-");
            head = head.substr(0, keep == std::string_view::npos ? 0 : keep + 1);
        }
        if (msg_cells(head) > cells) break;
        last = head;
        if (ends_sentence) sentence = head;
    }
    if (!sentence.empty() && 2 * msg_cells(sentence) >= msg_cells(last)) return sentence;
    return last;
}

// The end of text in whole words within `cells`; "" when its last word
// does not fit.
std::string words_tail(std::string_view text, std::size_t cells) {
    for (const std::size_t start : word_starts(text)) {
        const std::string_view tail = text.substr(start);
        if (msg_cells(tail) <= cells) return std::string(tail);
    }
    return {};
}

// Draw line on area (the message line, or the command line above it for
// the first row of a question) in the prompt colours; the caller pushed the
// drawing state.
void draw_line(std::int32_t area, TextIn line) {
    StatusCode status = 0;
    V_SET_DRAW_MODE(0);
    WIN_SELECT(area, status);
    V_SET_BACKGROUND(V_COLOR_HIGHLIGHT());
    V_SET_COLOR(v_text_colour_on(V_COLOR_HIGHLIGHT()));
    V_CLEAR(0, 0, 9999, 9999);
    V_TEXT(0, 0, line, -1, 1);
}

// kept: a key that answers nothing but ends the wait, left for whatever
// reads keys next (typed ahead of the command line).
enum class Answer { none, yes, no, kept };

// The characters the message line holds; 0 when there is no screen.
std::size_t message_line_columns() {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinMessageLine, x, y, w, h, status);
    std::int32_t cw = 0, ch = 0, d = 0;
    V_TEXT_EXTENT("M", cw, ch, d);
    if (status != 0 || w <= 0 || cw <= 0) return 0;
    return static_cast<std::size_t>(w / cw);
}

// The rows of a question: the last on the message line; a first row on
// the command line above it, whose pixels are given back afterwards.
class PromptRows {
public:
    void draw(const std::vector<std::string>& rows) {
        if (rows.size() > 1) {
            StatusCode status = 0;
            std::int32_t x = 0, y = 0;
            WIN_AREA_RECT(kWinCommandLine, x, y, w_, h_, status);
            if (!saved_ && status == 0 && w_ > 0 && h_ > 0) {
                pixels_.assign(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0);
                WIN_SELECT(kWinCommandLine, status);
                V_GET_IMAGE(pixels_, 0, 0, w_, h_);
                saved_ = true;
            }
            draw_line(kWinCommandLine, rows.front());
        } else {
            restore();
        }
        draw_line(kWinMessageLine, rows.empty() ? std::string() : rows.back());
    }
    // The command line as it was.
    void restore() {
        if (!saved_) return;
        StatusCode status = 0;
        V_SET_DRAW_MODE(0);
        V_SET_WMASK(-1);
        WIN_SELECT(kWinCommandLine, status);
        V_PUT_IMAGE(pixels_, 0, 0, w_, h_);
        V_PUT_IMAGE({}, 0, 0, 0, 0);  // draws a pending single row
        saved_ = false;
    }

private:
    std::vector<std::uint8_t> pixels_;
    std::int32_t w_ = 0, h_ = 0;
    bool saved_ = false;
};

// Show the question and the answer hint on the message line and wait for a
// key that answer() decides; a time-out counts as the key timeout_key (ENTER
// unless given), and the line counts down the seconds left, naming the
// answer that the time-out gives; any key it leaves undecided is followed
// by the break check.  Returns 0 or 1029.
template <class Decide>
StatusCode command_prompt(TextIn question, std::string_view hint, Decide answer,
                          std::int32_t timeout_key, std::string_view timeout_answer, float timeout) {
    V_PUSH();
    const std::size_t columns = message_line_columns();
    const bool timed = timeout > 0.0F;
    const std::int64_t end_us =
        timed ? clock_steady_us() + static_cast<std::int64_t>(static_cast<double>(timeout) * 1e6)
              : 0;
    PromptRows rows;
    if (!timed) rows.draw(msg_prompt_rows(question, hint, columns));
    std::int64_t shown = -1;
    StatusCode result = 0;
    for (;;) {
        std::int32_t type = 0;
        std::int32_t code = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t ignored = 0;
        float wait = 0.0F;
        if (timed) {
            const std::int64_t left_us = end_us - clock_steady_us();
            if (left_us > 0) {
                const std::int64_t seconds = (left_us + 999'999) / 1'000'000;
                if (seconds != shown) {
                    shown = seconds;
                    rows.draw(msg_prompt_rows(
                        question, std::string(hint) + msg_countdown(timeout_answer, seconds),
                        columns));
                }
                // Wake up when the figure changes.
                wait = static_cast<float>(left_us - (seconds - 1) * 1'000'000) / 1e6F;
                EV_READ_MOUSE_KEYS(wait, type, code, x, y, ignored);
                if (type == kEventTimeout) continue;
            } else {
                type = kEventTimeout;
            }
        } else {
            EV_READ_MOUSE_KEYS(0.0F, type, code, x, y, ignored);
        }
        if (type == kEventTimeout) {
            type = kEventKey;
            code = timeout_key;
        }
        if (type != kEventKey) continue;
        const Answer a = answer(code);
        if (a == Answer::yes) {
            result = 0;
            break;
        }
        if (a == Answer::no) {
            result = kInterruptedByUser;
            break;
        }
        if (a == Answer::kept) {
            ev_unread_typed_ahead();
            result = 0;
            break;
        }
        if (msg_services().check_interrupt() != 0) {
            result = kInterruptedByUser;
            break;
        }
    }
    rows.restore();
    V_POP();
    return result;
}

}  // namespace

MsgServices& msg_services() { return services(); }

void msg_services_reset() { services() = msg_services_defaults_seam(); }

void msg_bind_error_text(ErrorTextModule module, void (*routine)(StatusCode, TextOut)) {
    g_module_chain[static_cast<std::size_t>(module)].bind(routine);
}

// ---- MSG_ERROR_TEXT ----------------------------------------------------------------------

void MSG_ERROR_TEXT(StatusCode status, TextOut text) {
    detail::msg_error_text(status, text, status_text);
}

void detail::msg_error_text(StatusCode status, TextOut text, const StatusTextRoutine& texts) {
    text_blank(text);
    const std::size_t n = text.size();
    if (n == 0) return;

    const TextIn detail = err_pending_detail().view();
    const std::size_t p = uz(STR_LEN_NONBLANK(detail));
    std::size_t start = 0;
    if (p > 0) {
        std::copy_n(detail.begin(), std::min(p, n), text.begin());
        start = std::min(p + 2, n - 1);
    }
    if (status == 0 || status == -1) return;
    // A status below -1 is no system, run-time or module status: a routine's
    // own failure mark, like -1, whose meaning its detail text carries.
    if (status < -1 && p > 0) return;
    // What the reader that failed said the status means for its file.
    const std::string words = err_status_words(status);
    if (!words.empty()) {
        const std::string_view said = detail.substr(0, p);
        // Words that name their file themselves stand alone.
        if (p > 0 && (said == words || words.starts_with(std::string(said) + ": "))) {
            text_set(text, words);
            return;
        }
        const std::string joined = (words.starts_with("is ") ? " " : ": ") + words;
        text_set(text, p == 0 ? words : said.ends_with(joined) ? std::string(said) : std::string(said) + joined);
        return;
    }
    // A file's status that no reader put in words: what it means for the
    // file named last in the detail ("NAME: not found", "NAME is a
    // directory"), not its code.
    const std::string file_words = err_file_words(status);
    const std::string_view said = detail.substr(0, p);
    if (!file_words.empty() && (said.ends_with(": " + file_words) || said.ends_with(" is a directory") ||
                                err_says_missing(said))) {
        // The detail said it already: no code after it.
        text_set(text, said);
        return;
    }
    std::string_view file;
    if (!file_words.empty() && p > 0 && ends_in_file_name(detail.substr(0, p), file)) {
        text_set(text, std::string(detail.substr(0, p)) + (os_path_is_directory(file)
                                                                ? std::string(" is a directory")
                                                                : ": " + err_file_words(status, file)));
        return;
    }
    if (!file_words.empty() && p > 0) {
        // After other words, too, the file's status is said in words, once,
        // and never by the system's code.
        text_set(text, said.find(file_words) != std::string_view::npos ? std::string(said)
                                                                        : std::string(said) + ": " + file_words);
        return;
    }

    const TextOut part = text.subspan(start);
    texts(status, part);
    if (p == 0) return;

    // "%1" in the status text takes the detail text.
    const std::string_view status_part(part.data(), part.size());
    const std::size_t mark = status_part.find("%1");
    if (mark != std::string_view::npos) {
        std::string rebuilt(status_part.substr(0, mark));
        rebuilt.append(detail.substr(0, p));
        rebuilt.append(status_part.substr(mark + 2, 80));
        text_set(text, rebuilt);
        return;
    }
    const std::string_view status_said = significant(status_part);
    if (status_said.empty() || start >= n - 1) return;
    std::string joined(detail.substr(0, p));
    joined += msg_detail_separator(detail.substr(0, p));
    joined += status_said;
    text_set(text, joined);
}

std::string_view msg_detail_separator(std::string_view detail) {
    if (detail.empty()) return {};
    const char last = detail.back();
    if (static_cast<unsigned char>(last) >= static_cast<unsigned char>('A')) return "--";
    if (std::string_view(".:;,!?").find(last) != std::string_view::npos) return " ";
    return ": ";
}

// ---- Prompts -------------------------------------------------------------------------------

namespace {

float configured_timeout() {
    float timeout = 0.0F;
    msg_services().get_timeout(timeout);
    return timeout;
}

void press_enter(TextIn message, std::int32_t timeout_key, StatusCode& status) {
    if (ui_unattended()) {
        // Nobody to answer: the answer of the time-out, at once.
        status = timeout_key == -2 ? 0 : kInterruptedByUser;
        const std::string text = std::string(significant(message)) + std::string(kPressEnter);
        if (status == 0)
            ui_note_answer(text, "ENTER");
        else
            ui_note_declined(text, "ESC", significant(message));
    } else if (!command_mode()) {
        status = WINPRM_OK_CANCEL(message, program_title()) != 0 ? kInterruptedByUser : 0;
    } else {
        status = command_prompt(
            message, kPressEnter,
            [](std::int32_t code) {
                if (code == -2) return Answer::yes;
                if (code == -1 || code == 3) return Answer::no;
                return Answer::none;
            },
            timeout_key, timeout_key == -2 ? "ENTER" : "ESC", configured_timeout());
    }
    msg_services().show_message(" ");
}

}  // namespace

void MSG_PRESS_ENTER(TextIn message, StatusCode& status) { press_enter(message, -2, status); }

void MSG_PRESS_ENTER_NO_TIMEOUT(TextIn message, StatusCode& status) {
    press_enter(message, -1, status);
}

namespace {

// The question; nobody's answer (the time-out, an unattended run) is yes,
// or no when no_by_default.
void ask_yes_no(TextIn question, bool no_by_default, StatusCode& status) {
    if (ui_unattended()) {
        // The time-out's answer.
        status = no_by_default ? kInterruptedByUser : 0;
        const std::string text = std::string(significant(question)) + std::string(kYesOrNo);
        if (no_by_default)
            ui_note_declined(text, "NO", significant(question));
        else
            ui_note_answer(text, "YES");
    } else if (!command_mode()) {
        status = WINPRM_YES_NO(question, program_title()) != 0 ? kInterruptedByUser : 0;
    } else {
        status = command_prompt(
            question, kYesOrNo,
            [](std::int32_t code) {
                if (code == 'y' || code == 'Y' || code == -2) return Answer::yes;
                if (code == 'n' || code == 'N' || code == -1 || code == 3) return Answer::no;
                return Answer::none;
            },
            no_by_default ? -1 : -2, no_by_default ? "NO" : "YES", configured_timeout());
    }
    msg_services().show_message(" ");
}

}  // namespace

void MSG_ASK_YES_NO(TextIn question, StatusCode& status) { ask_yes_no(question, false, status); }

StatusCode msg_wait_notice(TextIn text, float timeout) {
    return command_prompt(
        text, kNoticeWaits,
        [](std::int32_t code) {
            if (code == -2 || code == -1 || code == 3) return Answer::yes;
            // A typed key (the next command begun) ends the wait and stays.
            if (code >= 32 && code < 256) return Answer::kept;
            return Answer::none;
        },
        -2, "ENTER", timeout);
}

void MSG_ASK_YES_NO_SAFE(TextIn question, StatusCode& status) {
    ask_yes_no(question, true, status);
}

std::string msg_countdown(std::string_view answer, std::int64_t seconds) {
    return "  " + std::string(answer) + " in " + std::to_string(seconds) + " s";
}

std::size_t msg_cells(std::string_view text) { return v_text_cells(text).size(); }

namespace {

// The word of text that byte `at` falls in: its start and end.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t at) {
    const std::size_t blank = at == 0 ? std::string_view::npos : text.rfind(' ', at - 1);
    const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    return {start, std::min(text.find(' ', at), text.size())};
}

// A cut at byte `at` falls inside a word wider than `cells`, which could
// never show whole.
bool inside_wide_word(std::string_view text, std::size_t at, std::size_t cells) {
    if (at == 0 || at >= text.size() || text[at] == ' ' || text[at - 1] == ' ') return false;
    const auto [start, end] = word_at(text, at);
    return msg_cells(text.substr(start, end - start)) > cells;
}

// The start of text in `cells`: whole words (their last punctuation and
// blanks dropped when before_mark), or, where the room ends inside a word
// wider than the room, up to there; `whole` says which.
std::string start_within(std::string_view text, std::size_t cells, bool before_mark, bool& whole) {
    const std::size_t cut = head_within(text, cells);
    whole = !inside_wide_word(text, cut, cells);
    return whole ? words_head(text, cells, before_mark) : std::string(text.substr(0, cut));
}

// The end of text in `cells`, as start_within.
std::string end_within(std::string_view text, std::size_t cells, bool& whole) {
    const std::size_t cut = tail_within(text, cells);
    whole = !inside_wide_word(text, cut, cells);
    return whole ? words_tail(text, cells) : std::string(text.substr(cut));
}

}  // namespace

std::string msg_fit_words(std::string_view text, std::size_t cells, MsgGiveWay way) {
    if (msg_cells(text) <= cells) return std::string(text);
    // No room for a mark: what fits of the start.
    if (cells <= kOmitted.size() + 1) return std::string(text.substr(0, head_within(text, cells)));
    const std::size_t room = cells - kOmitted.size();
    const std::string mark(kOmitted);
    bool whole = true;
    if (way == MsgGiveWay::kEnd || cells < 2 * mark.size() + 6)
        return start_within(text, room, true, whole) + mark;
    if (way == MsgGiveWay::kStart) return mark + end_within(text, room, whole);
    // The middle: " ... " between a start in the first half of the room
    // and an end in the rest (no blank beside the mark where a word was
    // cut).
    const std::size_t middle_room = room - 2;
    bool head_whole = true, tail_whole = true;
    const std::string head = start_within(text, middle_room / 2, false, head_whole);
    if (head.empty()) return mark + end_within(text, room, whole);
    const std::string_view rest = text.substr(head.size());
    const std::size_t tail_room = room - msg_cells(head) - (head_whole ? 1 : 0);
    std::string tail = end_within(rest, tail_room - 1, tail_whole);
    if (!tail_whole) {
        // A cut word takes no blank: the cell is its own.
        bool whole_then = false;
        std::string wider = end_within(rest, tail_room, whole_then);
        if (!whole_then) tail = std::move(wider);
    }
    return head + (head_whole ? " " : "") + mark + (tail_whole ? " " : "") + tail;
}

namespace {

// The status line's short forms (" or " as "/", ...).
std::string written_short(std::string s) {
    const auto replace_all = [&s](std::string_view from, std::string_view to) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    };
    replace_all(" or ", "/");
    replace_all("buttons", "btns");
    replace_all("button", "btn");
    replace_all("w/ mouse", "w/mouse");
    replace_all("; ", ";");
    replace_all(", ", ",");
    return s;
}

}  // namespace

std::string msg_line_fit(TextIn text, std::size_t columns) {
    const std::string whole(significant(text));
    if (msg_cells(whole) <= columns) return whole;
    const std::string s = written_short(whole);
    if (msg_cells(s) <= columns) return s;
    // Paths give up their middle (those of the text itself: "/" of the
    // short forms is none), their last names and what is said of them
    // kept.
    const std::string paths = msg_shorten_paths(whole, columns + (whole.size() - s.size()));
    if (const std::string short_paths = written_short(paths); msg_cells(short_paths) <= columns)
        return short_paths;
    // Still too long: words go from the end of the text as it is written,
    // its last sentences first.
    return msg_fit_words(paths, columns, MsgGiveWay::kEnd);
}

std::size_t msg_line_columns() { return message_line_columns(); }

std::string msg_shorten_paths(std::string_view text, std::size_t width) {
    constexpr std::string_view kDots = "...";
    constexpr std::string_view kSeparators = "/\\";
    struct Path {
        std::size_t start, length, tail, target;
    };
    // The paths: words with a separator before their last name (after any
    // separator and punctuation that end the word: "dir/,", "drav._sc).").
    std::vector<Path> paths;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        const std::size_t last_name = word.find_last_not_of("/\\,;:)]}.");
        const std::size_t separator = last_name == std::string_view::npos
                                          ? std::string_view::npos
                                          : word.find_last_of(kSeparators, last_name);
        if (separator != std::string_view::npos && separator > 0)
            paths.push_back({start, word.size(), word.size() - separator, word.size()});
        start = end + 1;
    }
    // The longest path gives a character at a time, so that the paths end
    // up alike in length; each keeps a character of its start, "..." and
    // its last name.
    for (std::size_t excess = text.size() > width ? text.size() - width : 0; excess > 0; --excess) {
        Path* longest = nullptr;
        for (Path& p : paths)
            if (p.target > 1 + kDots.size() + p.tail && (longest == nullptr || p.target > longest->target))
                longest = &p;
        if (longest == nullptr) break;  // every path as short as it goes
        // The first cut puts "..." in place of four characters.
        longest->target = std::min(longest->target - 1, longest->length - 1);
    }
    std::string t(text);
    for (auto p = paths.rbegin(); p != paths.rend(); ++p) {
        if (p->target == p->length) continue;
        const std::string_view word = text.substr(p->start, p->length);
        const std::size_t rest = p->target - kDots.size() - p->tail;
        const std::size_t head = (rest + 1) / 2;
        // Whole UTF-8 characters on either side of the dots.
        t.replace(p->start, p->length,
                  std::string(word.substr(0, str_char_start(word, head))) + std::string(kDots) +
                      std::string(word.substr(str_char_end(word, p->length - p->tail - (rest - head)))));
    }
    return t;
}

namespace {

// The hint with the keys of the answers in short (its countdown kept).
std::string short_hint(std::string_view hint) {
    for (const auto& [long_form, short_form] : {std::pair{kYesOrNo, kYesOrNoShort},
                                                std::pair{kPressEnter, kPressEnterShort},
                                                std::pair{kNoticeWaits, kNoticeWaitsShort}})
        if (hint.starts_with(long_form)) return std::string(short_form) + std::string(hint.substr(long_form.size()));
    return std::string(hint);
}

// The question on two rows of columns characters, the hint (long when it
// fits, else short) at the end of the second: broken at the question's own
// line break (the blank at `own` in q, npos when none) when both parts fit,
// else at the last blank that lets the rest fit the second row, else after
// the last path separator that does.  Empty when it does not go.
std::vector<std::string> two_rows(std::string_view q, std::string_view hint, std::string_view shorter,
                                  std::size_t own, std::size_t columns) {
    // The first row ends at `end`; the second starts at `next`.
    const auto rows_at = [&](std::size_t end, std::size_t next) -> std::vector<std::string> {
        if (end == 0 || end > columns) return {};
        for (const std::string_view h : {hint, shorter})
            if (q.size() - next + h.size() <= columns)
                return {std::string(q.substr(0, end)), std::string(q.substr(next)) + std::string(h)};
        return {};
    };
    if (own < q.size()) {
        if (std::vector<std::string> rows = rows_at(own, own + 1); !rows.empty()) return rows;
    }
    const std::string_view head = q.substr(0, std::min(q.size(), columns + 1));
    if (const std::size_t blank = head.find_last_of(' '); blank != std::string_view::npos)
        if (std::vector<std::string> rows = rows_at(blank, blank + 1); !rows.empty()) return rows;
    const std::size_t separator = head.substr(0, std::min(head.size(), columns)).find_last_of("/\\");
    if (separator == std::string_view::npos) return {};
    return rows_at(separator + 1, separator + 1);
}

}  // namespace

std::vector<std::string> msg_prompt_rows(TextIn question, std::string_view hint, std::size_t columns) {
    const std::string_view raw = significant(question);
    const std::string q = str_one_line(raw);
    // Where the question's own first line break stands in q.
    const std::size_t break_at = raw.find_first_of("\r\n");
    const std::size_t own = break_at == std::string_view::npos ? std::string::npos
                                                               : str_one_line(raw.substr(0, break_at)).size();
    const std::string shorter = short_hint(hint);
    if (columns == 0 || q.size() + hint.size() <= columns) return {q + std::string(hint)};
    if (q.size() + shorter.size() <= columns) return {q + shorter};
    if (std::vector<std::string> rows = two_rows(q, hint, shorter, own, columns); !rows.empty()) return rows;
    // Paths give up their middle until the question fits the two rows.
    std::string last = q;
    for (std::size_t room = q.size(); room-- > 0;) {
        const std::string fitted = msg_shorten_paths(q, room);
        if (fitted == last && fitted.size() > room) break;  // as short as they go
        last = fitted;
        if (std::vector<std::string> rows = two_rows(fitted, shorter, shorter, std::string::npos, columns);
            !rows.empty())
            return rows;
    }
    return {msg_prompt_line(q, hint, columns)};
}

std::string msg_prompt_line(TextIn question, std::string_view hint, std::size_t columns) {
    const std::string_view q = significant(question);
    const std::size_t whole = msg_cells(q) + msg_cells(hint);
    if (columns == 0 || whole <= columns) return std::string(q) + std::string(hint);
    // The keys of the answers in short, so that the whole question and the
    // countdown after it show.
    const std::string shorter = short_hint(hint);
    if (msg_cells(q) + msg_cells(shorter) <= columns) return std::string(q) + shorter;
    // Still too long: a path in the question gives up its middle, so that
    // what is named (its last name) and what is asked stay; then its first
    // words go.
    const std::size_t room = columns > msg_cells(shorter) ? columns - msg_cells(shorter) : 0;
    const std::string fitted = msg_shorten_paths(q, room);
    return msg_fit_words(fitted, room, MsgGiveWay::kStart) + shorter;
}

namespace {

// The text with each run of blanks outside double quotes as one blank: the
// padding of a number ("line   1") is what a line gives up first.
std::string padding_squeezed(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

}  // namespace

std::string msg_report_line(TextIn text, std::size_t columns) {
    constexpr std::string_view kHint = " -- Press ENTER or mouse to return.";
    constexpr std::string_view kReportHintShort = " -- ENTER to return.";
    constexpr std::string_view kDots = "...";
    const std::size_t limit = columns == 0 ? 131 : std::min<std::size_t>(columns, 131);
    std::string line = std::string(significant(text)) + std::string(kHint);
    if (msg_cells(line) <= limit) return line;
    // Too long: the padding goes before any word.
    const std::string squeezed = padding_squeezed(significant(text));
    const std::string_view t = squeezed;
    // The whole text first: the hint in short, or none.
    const std::size_t text_cells = msg_cells(t);
    for (const std::string_view hint : {kReportHintShort, std::string_view{}})
        if (text_cells + hint.size() <= limit) return std::string(t) + std::string(hint);
    // Too long for the line: a file's path gives up its middle, never what
    // is said of the file.
    for (const std::string_view hint : {kReportHintShort, std::string_view{}})
        if (const std::string fitted = msg_shorten_paths(t, limit - hint.size());
            msg_cells(fitted) <= limit - hint.size())
            return fitted + std::string(hint);
    if (const std::string least = msg_shorten_paths(t, 0);
        least.size() < t.size() && limit > kReportHintShort.size() + kDots.size()) {
        // Paths as short as they go and still too long: the end gives way
        // in words, after the first file and what is said of it.
        return msg_fit_words(least, limit - kReportHintShort.size(), MsgGiveWay::kEnd) +
               std::string(kReportHintShort);
    }
    // No path to shorten: the text gives up its middle words, so that the
    // status at its start and the cause and the verb at its end stay
    // readable; the hint goes first (the window shows the whole text in a
    // box beside it).
    return msg_fit_words(t, limit, MsgGiveWay::kMiddle);
}

namespace {

// The report's text: the status's text (with the detail whole, a file's
// whole path and what is said of it), a blank and the context.
using ReportText = FixedText<kPendingDetailLength + 256>;
ReportText report_text(StatusCode status, TextIn context, std::string* alone = nullptr) {
    ReportText text;
    MSG_ERROR_TEXT(status, text);
    std::string whole(significant(text.view()));
    if (alone != nullptr) *alone = whole;
    // A context that goes on with its own colon (": VERB") takes the place
    // of the full stop or colon the text ends with: one mark between them.
    const std::string_view after = text_trim(context);
    const std::size_t first = after.find_first_not_of(' ');
    if (first != std::string_view::npos && after[first] == ':' && msg_ends_in_own_mark(whole)) whole.pop_back();
    if (whole.size() < text.size()) {
        // A context alone stands without a blank before it.
        if (!whole.empty()) whole += ' ';
        whole.append(context.substr(0, 255));
        text_set(text.span(), whole);
    }
    return text;
}

void report_to_log(TextIn text) {
    msg_services().log_write("!" + std::string(52, '*'), 0);
    msg_services().log_write("!!" + std::string(significant(text)), 0);
    // The detail belonged to this report: a later message holds its own
    // text only.
    err_set_pending_detail("");
}

}  // namespace

std::string msg_record_error(StatusCode status, TextIn context) {
    if (status == 0) return {};
    std::string alone;
    const ReportText text = report_text(status, context, &alone);
    ERR_REPORT(status, text);
    msg_services().net_send_text("SM", text);
    ui_note_line(significant(text));
    report_to_log(text);
    return alone;
}

void MSG_REPORT_ERROR(StatusCode status, TextIn context) {
    if (status == 0) return;

    const ReportText text = report_text(status, context);

    ERR_REPORT(status, text);
    msg_services().net_send_text("SM", text);
    // Also for a script run from a terminal or unattended: the error stays
    // readable after the message line has been drawn over.
    ui_note_line(significant(text));
    V_SET_DRAW_MODE(0);

    if (!command_mode()) {
        if (!ui_unattended()) WINPRM_WARNING_BOX(text, program_title());
    } else {
        V_PUSH();
        const std::string line = msg_report_line(text, message_line_columns());
        draw_line(kWinMessageLine, line);
        V_POP();
        // A text the line cannot hold whole is shown whole in a box too.
        if (!ui_unattended() && line.find(significant(text)) == std::string::npos)
            WINPRM_WARNING_BOX(text, program_title());
    }

    report_to_log(text);
}

}  // namespace drav
