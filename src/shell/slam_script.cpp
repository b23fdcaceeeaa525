#include "shell/slam_script.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/oserror.h"
#include "os/path.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/command_loop.h"
#include "shell/net.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/brk.h"

namespace drav {

namespace {

constexpr std::size_t kItem = 80;

// The runs of scripts called from level 0 so far, and the one running.
std::uint64_t g_script_runs = 0;
std::uint64_t g_script_run = 0;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view t) {
    std::string u(t);
    for (char& c : u) c = STR_UPCASE_CHAR(c);
    return u;
}

std::string_view left_trim(std::string_view t, std::string_view drop = " ") {
    const std::size_t k = t.find_first_not_of(drop);
    return k == std::string_view::npos ? std::string_view() : t.substr(k);
}

FixedText<80>& variable(SlamLevel& lev, char letter) {
    return lev.variables[static_cast<std::size_t>(STR_UPCASE_CHAR(letter) - 'A')];
}

// ---- The script file ---------------------------------------------------------------

// Size and last-write time of the file that full (a completed spec) names.
bool file_stamp(TextIn full, std::int64_t& size, std::int64_t& mtime) {
    OsPath path;
    if (os_path_find_existing(text_trim(full), path) != 0 || path.kind != OsPathKind::file) return false;
    std::error_code ec;
    const auto n = std::filesystem::file_size(path.path, ec);
    if (ec) return false;
    const auto t = std::filesystem::last_write_time(path.path, ec);
    if (ec) return false;
    size = static_cast<std::int64_t>(n);
    mtime = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    return true;
}

bool stamp_unchanged(const SlamLevel& lev) {
    std::int64_t size = -1;
    std::int64_t mtime = -1;
    return file_stamp(lev.script_path.view(), size, mtime) && size == lev.script_size &&
           mtime == lev.script_mtime;
}

// Read and drop count lines of the open script; false when it ends first.
bool skip_lines(int count) {
    FixedText<512> dropped;
    for (int k = 0; k < count; ++k) {
        StatusCode st = 0;
        SLAM_READ_SCRIPT_LINE(dropped.span(), st);
        if (st != 0) return false;
    }
    return true;
}

// Open the script of the current level again and read past the lines it has
// read, after checking that the file is still the one it was.
void reopen_current(StatusCode& status) {
    SlamState& s = slam_state();
    SlamLevel& lev = s.current();
    s.error_item = lev.script_file;
    SLAM_OPEN_SCRIPT(text_trim(lev.script_path.view()), status);
    if (status != 0) return;
    if (!stamp_unchanged(lev) || !skip_lines(lev.lines_read)) {
        StatusCode ignored = 0;
        SLAM_CLOSE_SCRIPT(ignored);
        status = kSlamScriptChanged;
    }
}

// Leave every script at once: the current line becomes the line of level 0.
void leave_all_scripts() {
    SlamState& s = slam_state();
    if (s.level > 0) {
        s.levels[0].line = s.current().line;
        s.level = 0;
        slam_level_changed();
    }
    StatusCode ignored = 0;
    SLAM_CLOSE_SCRIPT(ignored);
}

// The search of a script call: as written (in `first`, a directory, when
// it is not empty), in SYSDATA:, in SCRIPTS:.  A full name longer than its
// field is not opened: cut, it would name another file.  When none opens,
// the status is the last place's, and its full name the detail text.
// The places of the last search that found nothing.
std::string g_search_places;

// The directory part of a full name, with its separator ("" for a bare
// name).
std::string directory_of(std::string_view full) {
    const std::size_t cut = full.find_last_of("/\\:");
    return cut == std::string_view::npos ? std::string() : std::string(full.substr(0, cut + 1));
}

// A relative name with a directory part (sub/outer.slm) lies beneath a
// search directory that is a path: completed from it as a default, it would
// keep its own directory and take the place's root only.
std::string beneath(TextIn file, std::string_view dir) {
    const std::string_view f = text_trim(file);
    dir = text_trim(dir);
    const bool relative = !f.empty() && f[0] != '/' && f[0] != '\\' && f.find(':') == std::string_view::npos;
    if (!relative || dir.empty() || dir.back() != '/' || f.find_first_of("/\\") == std::string_view::npos)
        return std::string(f);
    return std::string(dir) + std::string(f);
}

// Open the script file in the first of the directories where it exists
// ("" stands for the name as written); full receives its name.  When none
// opens, the status is that of the last one tried and the places tried are
// kept for the report.  A place where the name is there but cannot be
// opened (a pipe or a device, refused without waiting; a directory; no
// access) ends the search with that status, the file named in the detail:
// the next place would run another script than the one the caller meant.
void open_by_search(TextIn file, const std::vector<std::string>& directories, TextOut full,
                    StatusCode& status) {
    std::vector<std::string> tried;
    std::string places;
    status = ERR_IOSTAT(kIoFileNameError);
    for (const std::string& dir : directories) {
        std::string name;
        detail::iopen_full_name(beneath(file, dir), text_trim(dir), name);
        // Each place once, named in full (translated, and a place relative
        // to the current directory with that directory); a logical name
        // without a translation is tried but is no place to name.
        OsPath path;
        const bool translated = os_path_from_spec(name, path) == 0;
        std::string place = directory_of(translated ? path.path : name);
        if (translated && (place.empty() || place[0] != '/')) {
            std::error_code ec;
            const std::string here = std::filesystem::current_path(ec).string();
            if (!ec) place = here + "/" + (place == "./" ? std::string() : place);
        }
        if (translated) place = std::filesystem::path(place).lexically_normal().string();
        if (std::find(tried.begin(), tried.end(), place) != tried.end()) continue;
        tried.push_back(place);
        if (translated) {
            if (!places.empty()) places += ", ";
            places += place;
        }
        if (name.size() > full.size()) {
            status = ERR_IOSTAT(kIoFileNameError);
            err_note_open_failure(name);
            continue;
        }
        text_set(full, name);
        SLAM_OPEN_SCRIPT(name, status);
        if (status == 0 || (status != kWinFileNotFound && status != kWinPathNotFound)) {
            g_search_places.clear();
            return;
        }
    }
    g_search_places = places;
}

// ---- Flow commands -----------------------------------------------------------------------

// The next token of the working copy from the 1-based position.
std::string next_token(std::string_view wc, int& position, std::string_view separators,
                       StatusCode& status, char* delimiter = nullptr) {
    FixedText<kItem> token;
    char d = ' ';
    SLAM_NEXT_TOKEN(wc, position, separators, token.span(), d, status);
    if (delimiter != nullptr) *delimiter = d;
    return token.str();
}

// An "@" code with a value is replaced by the value.
void substitute_at(std::string& token) {
    if (token.size() != 2 || token[0] != '@') return;
    FixedText<kItem> value;
    StatusCode st = 0;
    CMD_SUBSTITUTE_AT(token, value.span(), st);
    if (st == 0) token = value.str();
}

// An integer of at most the first `width` characters: optional sign, digits,
// blanks ignored.
bool read_integer(std::string_view text, std::size_t width, std::int64_t& value) {
    text = text.substr(0, std::min(width, text.size()));
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    std::size_t k = 0;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        k = 1;
    }
    if (k >= digits.size()) return false;
    std::int64_t v = 0;
    for (; k < digits.size(); ++k) {
        if (!is_digit(digits[k])) return false;
        v = v * 10 + (digits[k] - '0');
        if (v > 2147483648LL) return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = v;
    return true;
}

std::string format_integer(std::int32_t v) { return std::to_string(v); }

// Fixed point with seven decimals in 15 places, or 15 asterisks.
std::string format_real(float v) {
    if (!std::isfinite(v)) return std::string(15, '*');
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%15.7f", static_cast<double>(v));
    if (n < 0 || n > 15) return std::string(15, '*');
    return std::string(left_trim(buffer));
}

StatusCode flow_on_error(std::string_view wc, int position) {
    SlamLevel& lev = slam_state().current();
    StatusCode st = 0;
    const std::string err = next_token(wc, position, " \t", st);
    if (st != 0) return st;
    if (err.size() < 3 || upper(err.substr(0, 3)) != "ERR") return kSlamBadFlowSyntax;
    std::string action = next_token(wc, position, " \t", st);
    if (st != 0) return st;
    if (upper(action) == "THEN") {
        action = next_token(wc, position, " \t", st);
        if (st != 0) return st;
    }
    const std::string a = upper(action);
    static constexpr std::pair<std::string_view, int> kActions[] = {
        {"BREAK", kSlamActionBreak}, {"NEXT", kSlamActionNext},   {"CONTINUE", kSlamActionContinue},
        {"STOP", kSlamActionStop},   {"EXIT", kSlamActionExit},
    };
    for (const auto& [word, code] : kActions) {
        if (a.find(word) != std::string::npos) {
            lev.error_action = code;
            return 0;
        }
    }
    return kSlamBadFlowSyntax;
}

StatusCode flow_let(std::string& wc, std::size_t verb_length) {
    SlamLevel& lev = slam_state().current();
    std::size_t p = verb_length;
    while (p < wc.size() && (wc[p] == ' ' || wc[p] == '\t')) ++p;
    if (p + 2 >= wc.size() || wc[p] != '%' || !is_letter(wc[p + 1]) ||
        (wc[p + 2] != '=' && wc[p + 2] != ' '))
        return kSlamBadFlowSyntax;
    FixedText<80>& var = variable(lev, wc[p + 1]);
    const std::size_t eq = wc.find('=');
    if (eq == std::string::npos) return kSlamBadFlowSyntax;
    const std::string_view value_part = text_trim(left_trim(std::string_view(wc).substr(eq + 1)));
    const bool quoted = value_part.find('"') != std::string_view::npos;
    const bool arithmetic =
        !quoted && value_part.size() > 1 && value_part.find_first_of("+-*/", 1) != std::string_view::npos;

    int position = static_cast<int>(eq) + 2;
    StatusCode st = 0;
    if (!arithmetic) {
        std::string token = next_token(wc, position, " =\t", st);
        if (st != 0) return st;
        substitute_at(token);
        var.set(token);
        return 0;
    }

    constexpr std::string_view kSeparators = "+-*/ =\t";
    std::string a = next_token(wc, position, kSeparators, st);
    if (st != 0) return st;
    // The operator: the first of + - * / from the character that ended a.
    const std::size_t ender = static_cast<std::size_t>(std::max(position - 2, 0));
    const std::size_t op_at = wc.find_first_of("+-*/", ender);
    if (a.empty() || op_at == std::string::npos) return kSlamBadFlowSyntax;
    const char op = wc[op_at];
    wc[op_at] = ' ';
    position = static_cast<int>(op_at) + 2;
    std::string b = next_token(wc, position, kSeparators, st);
    if (st != 0) return st;
    substitute_at(a);
    substitute_at(b);

    if (a.find('.') == std::string::npos && b.find('.') == std::string::npos) {
        std::int64_t x = 0;
        std::int64_t y = 0;
        if (!read_integer(a, 12, x) || !read_integer(b, 12, y)) return kSlamBadFlowSyntax;
        std::int64_t r = 0;
        switch (op) {
            case '+': r = x + y; break;
            case '-': r = x - y; break;
            case '*': r = x * y; break;
            default:
                if (y == 0) return kSlamDivideByZero;
                r = x / y;
                break;
        }
        // 32-bit arithmetic: the result wraps.
        var.set(format_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(r) & 0xffffffffULL))));
        return 0;
    }
    float x = 0.0F;
    float y = 0.0F;
    if (STR_TO_REAL(a, x) != 0 || STR_TO_REAL(b, y) != 0) return kSlamBadFlowSyntax;
    float r = 0.0F;
    switch (op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        default:
            if (y == 0.0F) return kSlamDivideByZero;
            r = x / y;
            break;
    }
    var.set(format_real(r));
    return 0;
}

StatusCode flow_increment(std::string_view wc, std::string_view verb) {
    SlamLevel& lev = slam_state().current();
    const std::string_view digits = verb.substr(4);
    int radix = 10;
    if (!digits.empty()) {
        if (digits.size() > 2) return kSlamBadFlowSyntax;
        radix = 0;
        for (char c : digits) {
            if (!is_digit(c)) return kSlamBadFlowSyntax;
            radix = radix * 10 + (c - '0');
        }
    }
    if (radix < 2 || radix > 36) return kSlamBadFlowSyntax;
    const std::string_view rest = left_trim(wc.substr(verb.size()), " \t");
    if (rest.size() < 3 || rest[0] != '%' || !is_letter(rest[1]) || rest[2] != ' ')
        return kSlamBadFlowSyntax;
    // A wrap of the whole text (9 -> 0, 99 -> 00) keeps its width and the
    // status 0, and is said, so that a loop counting past it can be mended.
    FixedText<80>& var = variable(lev, rest[1]);
    const std::string before(text_trim(var.view()));
    if (STR_INCREMENT_NAME(var.span(), radix) != 0 && !before.empty())
        CMD_SHOW_NOTICE("#INC %" + std::string(1, STR_UPCASE_CHAR(rest[1])) + " wrapped " + before +
                        " -> " + std::string(text_trim(var.view())) + ": start from " +
                        std::string(before.size() + 1, '0') + " to count past " + before);
    return 0;
}

// The condition of #IF, #ELSEIF and #WHILE: the text between the parentheses.
bool condition(std::string_view wc, std::size_t verb_length, StatusCode& status) {
    int position = static_cast<int>(verb_length) + 2;
    FixedText<kItem> token;
    char d = ' ';
    SLAM_NEXT_TOKEN(wc, position, "()", token.span(), d, status);
    if (status != 0) return false;
    return SLAM_EVAL_CONDITION(token.view(), status);
}

StatusCode flow_wend(SlamLevel& lev) {
    if (lev.while_open == 0) return kSlamWhileMissing;
    lev.while_open = 0;
    // An #IF opened inside the body ends with the pass.
    if (lev.if_open != 0 && lev.if_line > lev.while_line) {
        lev.if_open = 0;
        lev.if_state = 0;
        lev.if_line = -1;
    }
    const bool repeat = lev.while_state == 1 || lev.while_state == 3;
    lev.while_state = 0;
    if (!repeat) return 0;
    SlamState& s = slam_state();
    if (!stamp_unchanged(lev)) {
        s.error_item = lev.script_file;
        return kSlamScriptChanged;
    }
    StatusCode st = 0;
    slam_rewind_script(st);
    if (st != 0) return st;
    if (!skip_lines(lev.while_line - 1)) {
        s.error_item = lev.script_file;
        return kSlamScriptChanged;
    }
    lev.lines_read = lev.while_line - 1;
    return 0;
}

// ---- Conditions ------------------------------------------------------------------------------

enum class SideKind { kInteger, kReal, kText };

SideKind side_kind(std::string_view t) {
    SideKind k = SideKind::kInteger;
    for (char c : t) {
        if (is_digit(c) || c == ' ') continue;
        if (c == '.') {
            k = SideKind::kReal;
            continue;
        }
        return SideKind::kText;
    }
    return k;
}

// One side: leading blanks removed, one token with every substitution.
std::string condition_side(std::string_view t, StatusCode& status) {
    t = left_trim(t);
    int position = 1;
    FixedText<kItem> token;
    char d = ' ';
    static constexpr char kNul[1] = {'\0'};
    SLAM_NEXT_TOKEN(t, position, std::string_view(kNul, 1), token.span(), d, status);
    return std::string(text_trim(left_trim(token.view())));
}

template <typename T>
int compare(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- Calling and leaving scripts -------------------------------------------------------------

const std::string& slam_script_search_places() { return g_search_places; }

void SLAM_CALL_SCRIPT(TextIn name, StatusCode& status) {
    SlamState& s = slam_state();
    if (s.level >= kSlamMaxLevel) {
        status = kSlamNestedTooDeep;
        return;
    }
    // The name with its default extension must fit the level's name field:
    // cut, it would name another file.
    FixedText<2 * kSlamItemText> completed;
    FSPEC_DEFAULT_EXT(text_trim(name), ".slm", completed.span());
    FixedText<kSlamItemText> file;
    if (completed.str().size() > file.size()) {
        status = ERR_IOSTAT(kIoFileNameError);
        return;
    }
    file.set(completed.view());
    FixedText<256> full;
    // A script called by a script is looked for first beside its caller; a
    // script named on the program's command line in the directory the
    // program was started in; one typed at the prompt as written, then
    // there.  Then in SYSDATA: and SCRIPTS:.
    std::vector<std::string> directories;
    if (s.level > 0) {
        directories.push_back(directory_of(text_trim(s.current().script_path.view())));
        directories.emplace_back();
    } else if (!slam_line_directory().empty()) {
        directories.push_back(slam_line_directory());
    } else {
        directories.emplace_back();
        if (!slam_start_directory().empty()) directories.push_back(slam_start_directory());
    }
    for (std::string& d : directories)
        if (!d.empty() && d.back() != '/' && d.back() != '\\' && d.back() != ':') d += '/';
    for (const char* logical : {"SYSDATA:", "SCRIPTS:"}) {
        FixedText<80> name;
        StatusCode ignored = 0;
        APP_LOGICAL_NAME(logical, name.span(), ignored);
        directories.push_back(name.str());
    }
    open_by_search(file.view(), directories, full.span(), status);
    if (status != 0) {
        // The calling script reads on after its "@" line; the report names
        // the script that could not be opened, not the caller reopened.
        if (s.level > 0) {
            const FixedText<kPendingDetailLength> named = err_pending_detail();
            StatusCode st = 0;
            reopen_current(st);
            if (st != 0) leave_all_scripts();
            err_pending_detail() = named;
        }
        return;
    }
    const SlamLevel& caller = s.current();
    SlamLevel& lev = s.levels[static_cast<std::size_t>(s.level + 1)];
    lev.script_file = file;
    lev.script_path = full;
    lev.script_size = -1;
    lev.script_mtime = -1;
    file_stamp(full.view(), lev.script_size, lev.script_mtime);
    lev.lines_read = 0;
    lev.variables = caller.variables;
    lev.error_action = kSlamActionStop;
    lev.if_state = 0;
    lev.if_open = 0;
    lev.if_line = -1;
    lev.while_state = 0;
    lev.while_open = 0;
    lev.while_line = -1;
    if (s.level == 0) g_script_run = ++g_script_runs;
    ++s.level;
    slam_level_changed();
}

void slam_leave_scripts() { leave_all_scripts(); }

void slam_level_changed() {
    const int level = slam_state().level;
    NET_SEND_INT("SL", level);
    brk_set_escape_breaks(level > 0);
    if (level == 0) {
        // A line a command of a script that was left handed on goes with it.
        slam_drop_next();
        command_loop_scripts_over();
    }
}

std::uint64_t slam_script_run() {
    const SlamState& s = slam_state();
    return s.level > 0 ? g_script_run : 0;
}

void SLAM_RETURN_SCRIPT(StatusCode& status) {
    SlamState& s = slam_state();
    status = 0;
    if (s.level <= 0) return;
    SLAM_CLOSE_SCRIPT(status);
    if (status != 0) return;
    --s.level;
    slam_level_changed();
    if (s.level == 0) return;
    reopen_current(status);
    if (status != 0) leave_all_scripts();
}

// ---- Error action ---------------------------------------------------------------------------

void SLAM_ON_ERROR() {
    SlamState& s = slam_state();
    for (;;) {
        SlamLevel& lev = s.current();
        const int action = lev.error_action;
        if (action == kSlamActionNext || action == kSlamActionBreak) {
            if (lev.while_open != 0) {
                lev.while_state = action == kSlamActionNext ? 3 : 2;
                break;
            }
            lev.error_action = kSlamActionStop;
            continue;
        }
        if (action != kSlamActionStop) break;
        if (s.level == 0) break;
        StatusCode st = 0;
        SLAM_RETURN_SCRIPT(st);
        if (st != 0) {
            s.current().error_action = kSlamActionExit;
            break;
        }
        if (s.level == 0) break;
    }
    if (s.current().error_action == kSlamActionExit && s.level > 0) leave_all_scripts();
}

void SLAM_BREAK_ACTION() {
    SlamState& s = slam_state();
    for (int k = 1; k <= s.level; ++k) {
        int& action = s.levels[static_cast<std::size_t>(k)].error_action;
        if (action == kSlamActionContinue || action == kSlamActionNext) action = kSlamActionStop;
    }
}

// ---- Flow commands --------------------------------------------------------------------------

void SLAM_FLOW_COMMAND(StatusCode& status) {
    SlamState& s = slam_state();
    SlamLevel& lev = s.current();
    std::string wc(left_trim(lev.line.view(), " \t"));
    wc.resize(lev.line.size(), ' ');
    s.error_item.set(wc);
    const std::string verb = upper(text_trim(lev.verb.view()));
    const std::size_t after = verb.size() + 2;  // 1-based position after the verb and a blank
    status = 0;

    if (verb == "#ON") {
        status = flow_on_error(wc, static_cast<int>(after));
    } else if (verb == "#LET") {
        status = flow_let(wc, verb.size());
    } else if (verb.rfind("#INC", 0) == 0) {
        status = flow_increment(wc, verb);
    } else if (verb == "#IF") {
        if (s.level == 0) {
            status = kSlamOnlyInScript;
        } else if (lev.if_open != 0) {
            status = kSlamFlowTooDeep;
        } else {
            const bool yes = condition(wc, verb.size(), status);
            if (status == 0) {
                lev.if_state = yes ? 1 : 2;
                lev.if_open = 1;
                lev.if_line = lev.line_first;
            }
        }
    } else if (verb == "#ELSEIF" || verb == "#ELSE") {
        if (lev.if_open == 0) {
            status = kSlamIfMissing;
        } else if (lev.if_state == 1 || lev.if_state == 3) {
            lev.if_state = 3;
        } else if (lev.if_state == 2) {
            if (verb == "#ELSE") {
                lev.if_state = 1;
            } else {
                const bool yes = condition(wc, verb.size(), status);
                if (status == 0 && yes) lev.if_state = 1;
            }
        }
    } else if (verb == "#ENDIF") {
        if (lev.if_open == 0) {
            status = kSlamIfMissing;
        } else {
            lev.if_state = 0;
            lev.if_open = 0;
            lev.if_line = -1;
        }
    } else if (verb == "#WHILE") {
        if (s.level == 0) {
            status = kSlamOnlyInScript;
        } else if (lev.while_open != 0) {
            status = kSlamFlowTooDeep;
        } else {
            const bool yes = condition(wc, verb.size(), status);
            if (status == 0) {
                lev.while_state = yes ? 1 : 2;
                lev.while_open = 1;
                lev.while_line = lev.line_first;
            }
        }
    } else if (verb == "#WEND") {
        status = flow_wend(lev);
    } else if (verb == "#NEXT") {
        if (lev.while_open == 0) {
            status = kSlamWhileMissing;
        } else {
            lev.while_state = 3;
        }
    } else {
        status = kSlamUnrecognizedCommand;
    }
}

// ---- Conditions -------------------------------------------------------------------------------

bool SLAM_EVAL_CONDITION(TextIn text, StatusCode& status) {
    status = 0;
    const std::string t = upper(text_trim(text));
    if (t == "TRUE") return true;
    if (t == "FALSE") return false;

    static constexpr std::string_view kOperators[] = {"==", "<>", "|=", ">=", "<=", "=", ">", "<"};
    std::string_view op;
    std::size_t at = std::string::npos;
    for (std::string_view o : kOperators) {
        at = t.find(o);
        if (at != std::string::npos) {
            op = o;
            break;
        }
    }
    if (op.empty()) {
        status = kSlamBadFlowSyntax;
        return false;
    }
    const std::string left = condition_side(std::string_view(t).substr(0, at), status);
    if (status != 0) return false;
    const std::string right = condition_side(std::string_view(t).substr(at + op.size()), status);
    if (status != 0) return false;

    const SideKind kl = side_kind(left);
    const SideKind kr = side_kind(right);
    int order = 0;
    if (kl == SideKind::kInteger && kr == SideKind::kInteger) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        if ((!left.empty() && !read_integer(left, 10, a)) || (!right.empty() && !read_integer(right, 10, b))) {
            status = ERR_IOSTAT(64);
            return false;
        }
        order = compare(a, b);
    } else if (kl != SideKind::kText && kr != SideKind::kText) {
        float a = 0.0F;
        float b = 0.0F;
        if (!left.empty()) status = STR_TO_REAL(std::string_view(left).substr(0, std::min<std::size_t>(16, left.size())), a);
        if (status == 0 && !right.empty())
            status = STR_TO_REAL(std::string_view(right).substr(0, std::min<std::size_t>(16, right.size())), b);
        if (status != 0) return false;
        order = compare(a, b);
    } else {
        FixedText<80> a(upper(left));
        FixedText<80> b(upper(right));
        order = compare(a.view(), b.view());
    }
    if (op == "==" || op == "=") return order == 0;
    if (op == "<>" || op == "|=") return order != 0;
    if (op == ">=") return order >= 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    return order < 0;
}

// ---- Status texts -------------------------------------------------------------------------------

// Whether the qualifier `item` of `line` is a part of a path typed without
// quotes: its "/" follows a word with no blank between ("nosuch/z.txt"), or
// another "/" follows it ("/nosuch/deeper").
namespace {
std::string upcased(std::string_view text) {
    std::string up(text);
    for (char& c : up) c = STR_UPCASE_CHAR(c);
    return up;
}
}  // namespace

namespace {
bool slam_item_is_path_part(std::string_view line, std::string_view item) {
    if (item.empty()) return false;
    const std::string upper_line = upcased(line);
    const std::string upper_item = "/" + upcased(item);
    for (std::size_t at = upper_line.find(upper_item); at != std::string::npos;
         at = upper_line.find(upper_item, at + 1)) {
        const std::size_t end = at + upper_item.size();
        if (end < upper_line.size() && upper_line[end] == '/') return true;
        if (at > 0 && std::string_view(" \t,=\"'").find(upper_line[at - 1]) == std::string_view::npos) return true;
    }
    return false;
}
}  // namespace

void SLAM_ERROR_TEXT(StatusCode status, TextOut text) {
    struct Entry {
        StatusCode status;
        std::string_view text;
        bool item;
    };
    static constexpr Entry kTexts[] = {
        {-256, "More than 10 parameters in input command", false},
        {-257, "More than 50 qualifiers in input command", false},
        {-258, "Unrecognized command", false},
        {-259, "Ambiguous command;  please supply more characters", false},
        {-260, "Unrecognized qualifier", false},
        {-261, "Ambiguous qualifier; please supply more characters", false},
        {-262, "Command files nested too deeply", false},
        {-263, "Item too long: ", true},
        {-265, "Bad flow command syntax: ", true},
        {-266, "Command must be inside script file: ", true},
        {-267, "Flow nested too deep: ", true},
        {-268, "Bad flow structure (#IF missing): ", true},
        {-269, "Bad flow structure (#WHILE missing): ", true},
        {-270, "Bad flow structure (#ENDIF missing): ", true},
        {-271, "Bad flow structure (#WEND missing): ", true},
        {-272, "Divide by zero (#LET): ", true},
        {-273, "Program variable not defined: ", true},
        {-274, "Script file changed while it ran: ", true},
    };
    if (status == kSlamParameterNotGiven) {
        const std::string item(text_trim(slam_state().error_item.view()));
        text_set(text, item + " is not given: the call of this script has no parameter " +
                           (item.size() == 2 && item[1] == '0' ? std::string("10") : item.substr(1)));
        return;
    }
    for (const Entry& e : kTexts) {
        if (e.status != status) continue;
        std::string t(e.text);
        // A qualifier that runs on into another "/", or whose "/" follows a
        // word without a blank ("nosuch/z.txt"), is a path typed without
        // quotes.
        if (status == kSlamUnrecognizedQualifier && slam_item_is_path_part(
                                                        slam_state().levels[static_cast<std::size_t>(slam_state().level)].line.view(),
                                                        text_trim(slam_state().error_item.view())))
            t += " (a path with \"/\" must be quoted)";
        if (e.item) t += text_trim(slam_state().error_item.view());
        if (status == kSlamItemTooLong && slam_state().error_limit != 0)
            t += slam_state().error_length != 0
                     ? " (" + std::to_string(slam_state().error_length) + " characters, longer than the " +
                           std::to_string(slam_state().error_limit) + " it may have)"
                     : " (longer than " + std::to_string(slam_state().error_limit) + " characters)";
        text_set(text, t);
        return;
    }
    ERR_SYSTEM_TEXT(status, text);
}

}  // namespace drav
