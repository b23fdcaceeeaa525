#include "shell/cmd_support.h"
#include "shell/params.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "os/path.h"
#include "ui/colour_pick.h"
#include "settings/project_info.h"
#include "settings/system_config.h"
#include "shell/app.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "shell/net.h"
#include "settings/run_modes.h"
#include "shell/slam.h"
#include "support/console_sink.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/msgbox.h"
#include "ui/screen_areas.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

bool g_notice_shown = false;
std::string g_notice_text;  // the last notice, while the mark is set
// Files replaced without a question by the running command.
std::vector<std::string> g_replaced;
ParamRoutineState g_param_state;
LatticeSetting g_lattice;
CmdServices g_services;  // filled with default_services() below



std::size_t uz(int v) { return v < 0 ? 0 : static_cast<std::size_t>(v); }

// The text up to its last non-blank, at least one character.
std::string_view at_least_one(TextIn text) {
    std::string_view t = text_trim(text);
    if (t.empty() && !text.empty()) return text.substr(0, 1);
    return t;
}

// Equal ignoring case over the whole of both texts without trailing blanks.
bool same_nocase(TextIn a, TextIn b) {
    std::string_view x = text_trim(a);
    std::string_view y = text_trim(b);
    if (x.size() != y.size()) return false;
    return x.empty() || STR_COMPARE_NOCASE(x, y, static_cast<int>(x.size())) == 0;
}

// The extension classes of the default directories.
enum class ExtClass { frames, calibration, sysdata };

ExtClass classify_extension(TextIn spec) {
    FixedText<8> ext;
    FSPEC_EXTRACT(spec, ".E", ext.span());
    std::string_view e = text_trim(ext.view());
    if (e.empty()) return ExtClass::frames;
    std::string four(e.substr(0, std::min<std::size_t>(4, e.size())));
    for (char& c : four) c = STR_DOWNCASE_CHAR(c);
    for (const char* cal : {"._br", "._ix", "._if", "._it", "._ff", "._fl", "._dk"})
        if (four == cal) return ExtClass::calibration;
    if (four == ".lut" || four == ".std") return ExtClass::sysdata;
    return ExtClass::frames;
}

// The translation of the logical name chosen for "SYSDATA:".
FixedText<256> sysdata_directory() {
    FixedText<80> name;
    StatusCode st = 0;
    g_services.logical_name("SYSDATA:", name.span(), st);
    FixedText<256> dir;
    fspec_translate_device_name(name.view(), dir.span(), st);
    return dir;
}

void draw_status_line(TextIn text, std::int32_t colour, std::int32_t background) {
    StatusCode st = 0;
    V_SET_DRAW_MODE(0);
    // Every plane, so that a tool's restricted write mask cannot mix the
    // line's colours with what it held.
    V_SET_WMASK(-1);
    WIN_SELECT(kWinMessageLine, st);
    V_SET_COLOR(colour);
    V_SET_BACKGROUND(background);
    V_CLEAR(0, 0, 9999, 9999);
    // A text longer than the line is written short, in whole words.
    const std::size_t columns = msg_line_columns();
    if (columns > 0)
        V_TEXT(0, 0, msg_line_fit(text, columns), -1, 1);
    else
        V_TEXT(0, 0, text, -1, 1);
}

void console_line(TextIn text) {
    std::string line(at_least_one(text));
    line += '\n';
    console_write(line);
}

// Complete name with the default spec; 1 when the completed file exists.
// The values confirmed in a form by the running command.
std::vector<std::string> g_form_values;

// Was file (completed as full) named in a form of the running command, as
// it stands or without the extension the command added?
bool named_in_form(TextIn full, TextIn default_spec) {
    const std::string_view target = text_trim(full);
    for (const std::string& value : g_form_values) {
        FileNameText named;
        IOPEN_TRANSLATE(value, default_spec, named.span());
        const std::string_view v = text_trim(named.view());
        if (v.empty()) continue;
        if (v == target) return true;
        if (target.starts_with(v) && target[v.size()] == '.' &&
            target.find_first_of("/\\]", v.size()) == std::string_view::npos)
            return true;
    }
    return false;
}

bool completed_exists(TextIn name, TextIn default_spec, FileNameText& full) {
    IOPEN_TRANSLATE(name, default_spec, full.span());
    if (text_trim(full.view()).empty()) return false;
    std::int32_t exists = 0;
    DIR_EXIST("", full.view(), exists);
    return exists != 0;
}

void ask_overwrite(TextIn full, std::string_view tail, StatusCode& status) {
    FixedText<32> shortname;
    FSPEC_SHORTEN(full, shortname.span(), 32);
    std::string q = "Overwrite ";
    q += text_trim(shortname.view());
    q += tail;
    FixedText<100> question(q);
    g_services.ask_overwrite(question.view(), status);
}

CmdServices default_services() {
    CmdServices s;
    s.read_angles = [](AtAxisPositions& angles, StatusCode& status) { cmd_read_angles_seam(angles, status); };
    s.get_distance = [](float& distance, StatusCode& status) { cmd_get_distance_seam(distance, status); };
    s.logical_name = [](TextIn name, TextOut result, StatusCode& status) {
        APP_LOGICAL_NAME(name, result, status);
    };
    s.script_is_on = [] { return LOG_SCRIPT_IS_ON(); };
    s.script_write = [](TextIn text) { return LOG_SCRIPT_WRITE(text); };
    s.log_write = [](TextIn text, std::int32_t with_date) { return LOG_WRITE(text, with_date); };
    s.net_send_line = [](std::int32_t length, TextIn text) { return NET_SEND_LINE(length, text); };
    s.pick_colour = [](TextIn /*title*/, TextIn label, TextOut value, std::int32_t& colour) {
        return cmd_pick_colour_seam(label, value, colour);
    };
    s.file_dialog = [](TextOut start_spec, TextIn tmpl, TextIn title, int mode, TextOut file_name,
                       StatusCode& status) {
        std::array<char, 1024> scratch{};
        return UI_FILE_DIALOG(start_spec, tmpl, title, scratch, static_cast<int>(scratch.size()),
                              mode, file_name, status);
    };
    s.get_timeout = [](float& seconds) { return CONFIGURE_GET_TIMEOUT(seconds); };
    s.ask_overwrite = [](TextIn question, StatusCode& status) { MSG_ASK_YES_NO_SAFE(question, status); };
    s.status_line = [](TextIn text) {
        V_PUSH();
        draw_status_line(text, V_COLOR_WINFG(), V_COLOR_WINBG());
        V_POP();
    };
    return s;
}

// Defined after the objects above, so it runs after them.
const bool g_services_ready = (g_services = default_services(), true);

}  // namespace

CmdServices& cmd_services() { return g_services; }
void cmd_services_reset() {
    g_services = default_services();
    g_notice_shown = false;
    g_replaced.clear();
}

PendingErrorText& pending_error_text() { return err_pending_detail(); }
void pending_error_text_reset() { err_set_pending_detail(""); }

ParamRoutineState& param_routine_state() { return g_param_state; }
void param_routine_state_reset() { g_param_state = ParamRoutineState{}; }

LatticeSetting& lattice_setting() { return g_lattice; }
void lattice_setting_reset() { g_lattice = LatticeSetting{}; }

// ---- Status line, errors, break -------------------------------------------------

std::int32_t CMD_CHECK_INTERRUPT() {
    // The break flag's reading pumps the window messages itself: once is
    // enough for a check that loops make every few rows.
    if (BRK_PENDING() == 0) return 0;
    CMD_SHOW_MESSAGE("*INTERRUPT*");
    return 1;
}

namespace {
std::uint64_t g_status_line_writes = 0;
}  // namespace

std::uint64_t cmd_status_line_writes() { return g_status_line_writes; }

void CMD_SHOW_MESSAGE(TextIn text) {
    ++g_status_line_writes;
    g_services.status_line(text);
    const std::string_view t = text_trim(text);
    g_services.net_send_line(static_cast<std::int32_t>(t.size()), t);
    if (DBG_LEVEL() >= 3) console_line(text);
}

void CMD_SHOW_NOTICE(TextIn text) {
    CMD_SHOW_MESSAGE(text);
    g_services.log_write(text, 1);
    g_notice_shown = true;
    g_notice_text = std::string(text_trim(text));
}

bool cmd_notice_shown() { return std::exchange(g_notice_shown, false); }

std::string cmd_pending_notice() { return g_notice_shown ? g_notice_text : std::string(); }

StatusCode cmd_takes_parameters(std::string_view what, int most) {
    const std::string left = slam_words_left_over(most, grammar_takes_text(what, most));
    if (left.empty()) return 0;
    CMD_SET_ERROR(left);
    return -1;
}

void CMD_SET_ERROR(TextIn text) { err_set_pending_detail(text); }
void CMD_STORE_ERROR(TextIn text) { err_set_pending_detail(text); }

// ---- The next parameter dialog ------------------------------------------------------

void CMD_SET_DIALOG_TITLE(TextIn title) { g_param_state.dialog_title.set(title); }

void CMD_FRAME_PATTERN(TextIn pattern) {
    if (cmd_frame_old_names_seam() && pattern.size() >= 6 && STR_COMPARE_NOCASE(pattern, "*.mfrm", 6) == 0) {
        g_param_state.file_pattern.set("*.*");
    } else {
        g_param_state.file_pattern.set(pattern);
    }
}

// ---- Questions and waits -----------------------------------------------------------

void CMD_CONFIRM_OVERWRITE(std::int32_t command_mode, TextIn file, TextIn default_spec,
                           StatusCode& status) {
    status = 0;
    FileNameText full;
    if (!completed_exists(file, default_spec, full)) return;
    // Nobody to ask in an unattended run; a name typed on the command line
    // is the answer; a name confirmed in a form in the window is asked about.
    if (ui_unattended() || (command_mode != 0 && !named_in_form(full.view(), default_spec))) {
        g_replaced.emplace_back(text_trim(full.view()));
        return;
    }
    ask_overwrite(full.view(), ": Are you sure ? ", status);
}

void cmd_note_form_value(std::string_view value) {
    if (!text_trim(value).empty()) g_form_values.emplace_back(text_trim(value));
}

void cmd_forget_form_values() { g_form_values.clear(); }

std::vector<std::string> cmd_take_replaced() { return std::exchange(g_replaced, {}); }

bool cmd_file_exists(TextIn name, TextIn default_spec) {
    FileNameText full;
    return completed_exists(name, default_spec, full);
}

void cmd_report_replaced() {
    for (const std::string& name : cmd_take_replaced()) CMD_SHOW_NOTICE(std::string(kReplacedText) + name);
}

void CMD_CONFIRM_OVERWRITE_ALL(std::int32_t command_mode, TextIn file, TextIn default_spec,
                               std::int32_t count, StatusCode& status) {
    status = 0;
    if (command_mode != 0) return;
    FixedText<80> name(file);
    for (std::int32_t i = 0; i < count; ++i) {
        FileNameText full;
        if (completed_exists(name.view(), default_spec, full)) {
            ask_overwrite(full.view(), " and others: Are you sure ? ", status);
            return;
        }
        if (i + 1 == count) break;
        FixedText<80> next;
        StatusCode st = 0;
        cmd_next_frame_name_seam(name.view(), next.span(), st);
        if (st != 0) {
            status = st;
            return;
        }
        name = next;
    }
}

void CMD_WAIT_FOR_KEY(TextIn text) {
    if (ui_unattended()) {
        // Nobody to press a key: the time-out's ENTER, at once.
        ui_note_answer(text, "ENTER");
        CMD_SHOW_MESSAGE(" ");
        return;
    }
    if (run_mode_flags().command_mode == 0) {
        FixedText<80> title;
        APP_TITLE(title.span());
        WINPRM_INFO_BOX(text, title.view());
        return;
    }
    float timeout = 0.0F;
    g_services.get_timeout(timeout);
    FixedText<132> line(text);
    if (DBG_LEVEL() >= 3) console_line(line.view());
    // The notice says that it waits, and a command typed meanwhile is kept.
    msg_wait_notice(line.view(), timeout);
    CMD_SHOW_MESSAGE(" ");
}

// ---- Script recording --------------------------------------------------------------

namespace {

bool is_positional(std::string_view name) { return !name.empty() && name[0] == '$'; }
bool is_qualifier(std::string_view name) { return !name.empty() && name[0] == '/'; }
bool is_letter_value(std::string_view v, char up) {
    return v.size() == 1 && STR_UPCASE_CHAR(v[0]) == up;
}

// True when the value needs double quotes to come back as one item as it
// stands (quotes in it are written twice inside them).
bool needs_quotes(std::string_view v, char sw) {
    for (char c : v) {
        if (c == ' ' || c == ',' || c == '\t' || c == '/' || c == sw || c == '!' || c == '\'' ||
            c == '"')
            return true;
    }
    return !v.empty() && v.back() == '&';
}

// True when the reader would not give the value back as written, quoted or
// not: a whole "%x" is the script's parameter or variable, and a whole "@x"
// the parameter routine's instrument or frame value.
bool cannot_replay(std::string_view v) {
    if (v.size() == 2 && (v[0] == '%' || v[0] == '@')) {
        const char c = STR_UPCASE_CHAR(v[1]);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

}  // namespace

void detail::cmd_record_lines(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                              std::span<const FixedText<80>> values,
                              const std::function<void(TextIn line)>& write,
                              std::span<const std::string> whole,
                              std::span<const std::int32_t> flags) {
    char sw = '/';
    SLAM_SWITCH_CHAR(sw);
    const std::size_t count =
        std::min({static_cast<std::size_t>(std::max(n, 0)), names.size(), values.size()});
    // The qualifiers the verb's grammar row accepts.
    const std::string_view verb_text = text_trim(verb);
    const std::string_view verb_word = verb_text.substr(0, std::min(verb_text.find(' '), verb_text.size()));
    FixedText<kGrammarQualifierSetLength> set;
    StatusCode grammar_status = 0;
    const int row = grammar_find_verb(CommandGrammar, kGrammarRowLength, kGrammarRowCount,
                                      verb_word, grammar_status);
    if (row > 0) grammar_qualifier_set(CommandGrammar, kGrammarRowLength, kGrammarRowCount, row, set.span());
    auto in_grammar = [&](std::string_view qualifier) {
        return row <= 0 || grammar_check_qualifier(set.view(), qualifier.substr(1)) == 0;
    };
    // The last positional entry with a value: blank ones before it are
    // written as "", so that the values keep their places.
    std::size_t last_positional = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (is_positional(text_trim(names[i].view())) && !param_text(values, whole, i).empty())
            last_positional = i + 1;
    }

    // A qualifier with flags holds a value: its N is no switch left off.
    auto value_entry = [&](std::size_t i) { return i < flags.size() && flags[i] != 0; };
    auto left_off = [&](std::size_t i, std::string_view value) {
        return value.empty() || (is_letter_value(value, 'N') && !value_entry(i));
    };

    std::vector<std::string> lines;
    std::string line(verb_text);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = text_trim(names[i].view());
        const std::string value = param_text(values, whole, i);
        if (name.empty()) continue;
        const bool qualifier = is_qualifier(name);
        if (qualifier && left_off(i, value)) continue;
        // A qualifier the verb does not accept would stop the whole line.
        if (qualifier && !in_grammar(name)) continue;
        const bool positional = is_positional(name);
        if (positional && value.empty() && i + 1 > last_positional) continue;
        const bool switch_on = qualifier && is_letter_value(value, 'Y') && !value_entry(i);

        std::string item;
        if (!positional) {
            // A qualifier is written with the qualifier character in force.
            if (qualifier) {
                item += sw;
                item += name.substr(1);
            } else {
                item += name;
            }
            if (!switch_on) item += '=';
        }
        if (!switch_on) item += value.empty() || needs_quotes(value, sw) ? slam_quoted(value) : value;
        line += ' ';
        if (line.size() + 1 + name.size() + value.size() > 72) {
            lines.push_back(line + "&");
            line = " ";
        }
        line += item;
    }
    if (!text_trim(line).empty()) lines.push_back(line);

    // Warnings go before the command: a comment line inside a continued
    // command would end it.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = text_trim(names[i].view());
        const std::string value = param_text(values, whole, i);
        if (name.empty()) continue;
        if (is_qualifier(name) && left_off(i, value)) continue;
        if (is_qualifier(name) && !in_grammar(name))
            write("! " + std::string(name) + (is_letter_value(value, 'Y') ? "" : "=" + std::string(value)) +
                  " is left out: " + std::string(verb_word) + " does not accept it.");
        else if (!is_letter_value(value, 'Y') && cannot_replay(value))
            write("! The value of " + std::string(name) + " will not read back as recorded.");
    }
    // The reader joins continued lines into one of kSlamLineText characters.
    // (each "&" gives its place to the next line).
    std::size_t joined = 0;
    for (const std::string& l : lines) joined += l.size();
    if (!lines.empty()) joined -= lines.size() - 1;
    if (joined > kSlamLineText)
        write("! This command is longer than " + std::to_string(kSlamLineText) +
              " characters and will not read back as recorded.");
    for (const std::string& l : lines) write(l);
}

void CMD_RECORD_COMMAND(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                        std::span<const FixedText<80>> values, std::span<const std::int32_t> flags) {
    cmd_record_command_whole(verb, n, names, values, {}, flags);
}

void cmd_record_command_whole(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                              std::span<const FixedText<80>> values,
                              std::span<const std::string> whole,
                              std::span<const std::int32_t> flags) {
    if (!g_services.script_is_on()) return;
    detail::cmd_record_lines(verb, n, names, values,
                             [](TextIn line) { g_services.script_write(line); }, whole, flags);
}

// ---- Empty dialog routines ----------------------------------------------------------

std::int32_t CMD_NO_LIST() { return 0; }

void CMD_NO_CHECK(TextOut /*field_text*/, TextOut /*values*/, std::span<float> /*numbers*/,
                  std::int32_t /*n*/, std::int32_t /*field*/, std::int32_t& refresh) {
    refresh = 0;
}

// ---- Lattice ----------------------------------------------------------------------------

namespace {
void lattice_trace(const char* what) {
    if (DBG_LEVEL() < 5) return;
    std::string line = what;
    line += ' ';
    line += g_lattice.letter;
    line += ' ';
    line += std::to_string(g_lattice.number);
    line += '\n';
    console_write(line);
}
}  // namespace

void CMD_SET_LATTICE(TextIn letter, std::int32_t number) {
    g_lattice.letter = STR_UPCASE_CHAR(letter.empty() ? ' ' : letter[0]);
    g_lattice.number = number;
    lattice_trace("SET LATT:");
}

void CMD_GET_LATTICE(TextOut letter, std::int32_t& number) {
    text_set(letter, std::string_view(&g_lattice.letter, 1));
    number = g_lattice.number;
    lattice_trace("GET LATT:");
}

// ---- Default directories ---------------------------------------------------------------

void CMD_ADD_DEFAULT_DIR(TextIn spec, TextOut result) {
    const SystemConfig& cfg = system_config();
    // A name that says where it is (a device or a directory) is opened
    // there: only a bare name is looked for in the default directory.
    FixedText<256> place;
    FSPEC_EXTRACT(spec, "A:\\B\\", place.span());
    if (FSPEC_HAS_WILDCARD(spec) == 0 && STR_LEN_NONBLANK(place.view()) > 0) {
        text_set(result, spec);
        return;
    }
    if (FSPEC_HAS_WILDCARD(spec) != 0) {
        FSPEC_MERGE(spec, cfg.frames_directory.view(), result);
    } else {
        FSPEC_MERGE(cfg.frames_directory.view(), spec, result);
    }
    if (text_trim(spec).empty()) return;
    switch (classify_extension(spec)) {
        case ExtClass::calibration:
            FSPEC_MERGE(cfg.calibration_directory.view(), spec, result);
            break;
        case ExtClass::sysdata: {
            const FixedText<256> dir = sysdata_directory();
            FSPEC_MERGE(dir.view(), spec, result);
            break;
        }
        case ExtClass::frames:
            break;
    }
}

void CMD_STRIP_DEFAULT_DIR(TextIn spec, TextOut result) {
    const SystemConfig& cfg = system_config();
    FixedText<256> d;
    FSPEC_EXTRACT(spec, "A:\\B\\", d.span());
    FixedText<256> bare;
    FSPEC_EXTRACT(spec, "A.B", bare.span());
    bool strip = false;
    switch (classify_extension(spec)) {
        case ExtClass::calibration:
            strip = text_trim(d.view()) == text_trim(cfg.calibration_directory.view());
            break;
        case ExtClass::sysdata:
            strip = text_trim(d.view()) == text_trim(sysdata_directory().view());
            break;
        case ExtClass::frames:
            strip = same_nocase(d.view(), cfg.frames_directory.view());
            break;
    }
    text_set(result, strip ? bare.view() : spec);
}

namespace {

// A name that names a place: not blank, no placeholder ("$NULL",
// "$BASENAME"), no wildcard.
bool names_a_place(std::string_view given) {
    return !given.empty() && given[0] != '$' && FSPEC_HAS_WILDCARD(given) == 0;
}

}  // namespace

std::string cmd_name_in_working_directory(TextIn spec) {
    const std::string_view given = text_trim(spec);
    if (!names_a_place(given)) return std::string(given);
    FixedText<kFileNameText> full;
    IOPEN_TRANSLATE(given, " ", full.span());
    std::string below = os_path_below(full.view(), ".");
    return below.empty() ? std::string(given) : below;
}

std::string cmd_name_offered(TextIn spec) {
    FixedText<kFileNameText> stripped;
    CMD_STRIP_DEFAULT_DIR(spec, stripped.span());
    const std::string_view given = text_trim(spec);
    if (text_trim(stripped.view()) != given || !names_a_place(given))
        return std::string(text_trim(stripped.view()));
    FixedText<kFileNameText> full;
    IOPEN_TRANSLATE(given, " ", full.span());
    // The default directory of its extension: where a bare name goes.
    FixedText<256> bare;
    FSPEC_EXTRACT(given, "A.B", bare.span());
    FixedText<kFileNameText> dflt;
    CMD_ADD_DEFAULT_DIR(bare.view(), dflt.span());
    FixedText<kFileNameText> dflt_full;
    IOPEN_TRANSLATE(dflt.view(), " ", dflt_full.span());
    FixedText<kFileNameText> dflt_dir;
    FSPEC_EXTRACT(dflt_full.view(), "A:\\B\\", dflt_dir.span());
    // A default directory named by no directory is the working one.
    if (text_trim(dflt_dir.view()).empty()) dflt_dir.set(".");
    if (const std::string below = os_path_below(full.view(), dflt_dir.view());
        !below.empty() && below.find('/') == std::string::npos)
        return below;
    // In the working directory: a bare name would go to the default
    // directory, so it says where it is.
    if (std::string below = os_path_below(full.view(), "."); !below.empty())
        return below.find('/') == std::string::npos ? "./" + below : below;
    return std::string(given);
}

// ---- "@x" codes -----------------------------------------------------------------------------

detail::DisplayedFrameParts detail::displayed_frame_parts() { return displayed_frame_parts_seam(); }

// Fixed-point text of value with `decimals` decimals, left-justified and cut
// to `width` characters.
void detail::put_fixed(TextOut value, float v, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(v));
    std::string t(buf);
    if (t.size() > uz(width)) t.assign(uz(width), '*');
    const std::size_t first = t.find_first_not_of(' ');
    text_set(value, first == std::string::npos ? std::string() : t.substr(first));
}

detail::AtKind detail::cmd_at_value(char letter, TextOut value, float& number, StatusCode& status) {
    status = 0;
    if (letter >= '1' && letter <= '8') {
        AtAxisPositions angles{};
        StatusCode st = 0;
        g_services.read_angles(angles, st);
        number = angles[uz(letter - '1')];
        detail::put_fixed(value, number, 10, 3);
        return AtKind::number;
    }
    if (letter == '9') {
        float d = 0.0F;
        StatusCode st = 0;
        g_services.get_distance(d, st);
        if (st != 0) d = system_config().distance_cm;
        number = d;
        detail::put_fixed(value, d, 10, 3);
        return AtKind::number;
    }
    if (const AtKind kind = cmd_header_code_seam(letter, value, number, status); kind != AtKind::none)
        return kind;
    const DisplayedFrameParts p = displayed_frame_parts();
    switch (letter) {
        case 'F': text_set(value, p.file.view()); return AtKind::frame_part;
        case 'J': text_set(value, p.base.view()); return AtKind::frame_part;
        case 'R': text_set(value, p.run.view()); return AtKind::frame_part;
        case 'N': text_set(value, p.number.view()); return AtKind::frame_part;
        default: break;
    }
    return AtKind::none;
}

void CMD_SUBSTITUTE_AT(TextIn code, TextOut value, StatusCode& status) {
    status = -1;
    if (code.empty() || code[0] != '@') return;
    const char letter = code.size() >= 2 ? STR_UPCASE_CHAR(code[1]) : ' ';
    if (letter == 'P') {
        FixedText<80> project;
        CRYST_GET_PROJNAME(project.span());
        text_set(value, project.view());
        status = 0;
        return;
    }
    if (letter == 'Q') {
        const detail::DisplayedFrameParts p = detail::displayed_frame_parts();
        if (text_trim(p.directory.view()).empty()) {
            text_set(value, system_config().frames_directory.view());
        } else {
            std::string q;
            if (!text_trim(p.device.view()).empty()) {
                q += text_trim(p.device.view());
                q += ':';
            }
            q += fspec_separator_for(p.directory.view());
            q += text_trim(p.directory.view());
            text_set(value, q);
        }
        status = text_trim(TextIn(value.data(), value.size())).empty() ? -1 : 0;
        return;
    }
    float number = 0.0F;
    StatusCode st = 0;
    switch (detail::cmd_at_value(letter, value, number, st)) {
        case detail::AtKind::number: status = 0; break;
        case detail::AtKind::header_text: status = st; break;
        case detail::AtKind::frame_part:
        case detail::AtKind::none: status = text_trim(TextIn(value.data(), value.size())).empty() ? -1 : 0; break;
    }
}

}  // namespace drav
