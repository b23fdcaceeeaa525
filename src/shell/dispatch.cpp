#include "shell/dispatch.h"

#include <array>
#include <filesystem>
#include <string>

#include "os/path.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/main_services.h"
#include "shell/main_state.h"
#include "shell/menu_table.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/seam.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/param_block.h"
#include "ui/print.h"
#include "ui/unattended.h"
#include "ui/vlib.h"

namespace drav {

namespace {

bool same_text(TextIn verb, std::string_view name) {
    const std::string_view v = text_trim(verb);
    return v == name;
}

void set_mark(TextIn command, std::int32_t state) {
    MenuTable& m = menu_table();
    APP_SET_MENU_MARK(command, m.commands, m.labels, kMenuEntries, state);
}

// Build the menu bar again; returns its status and error text.
StatusCode rebuild_menu_bar(FixedText<256>& error_text) {
    StatusCode status = 0;
    main_services().build_menu_bar(error_text.span(), status);
    return status;
}

void log_marks() {
    set_mark("LOGFILE /LTOGGLE", LOG_IS_ON() ? 1 : 0);
    set_mark("LOGFILE /STOGGLE", LOG_SCRIPT_IS_ON() ? 1 : 0);
}

// The whole path of the configuration file a save writes (the name as
// given when it makes no path).
std::string config_file_path(TextIn name) {
    FixedText<256> full;
    IOPEN_TRANSLATE(name, " ", full.span());
    OsPath path;
    if (os_path_from_spec(full.view(), path) != 0 || path.kind != OsPathKind::file)
        return std::string(text_trim(name));
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path.path, ec);
    return ec ? path.path : absolute.string();
}

DispatchResult do_exit(std::int32_t mode) {
    MainServices& s = main_services();
    bool save = true;
    if (mode == 0) {
        StatusCode answer = 0;
        s.press_enter(kSaveQuestion, answer);
        save = answer == 0;
    }
    if (save) {
        StatusCode status = 0;
        const FileNameText& file = main_program_state().config_file;
        s.cfg_save_file(file.view(), " ", status);
        if (status != 0) {
            // Said in plain words, of the file that failed; the run ends with
            // status 1, and in the window the user may stay rather than lose
            // the settings.
            const MainProgramState& state = main_program_state();
            const bool other = !state.save_failed_path.empty();
            const std::string path = other ? state.save_failed_path : config_file_path(file.view());
            std::string text = (other ? state.save_failed_what : std::string("Configuration file")) + " " + path +
                               " cannot be saved: ";
            const std::string words =
                os_path_is_directory(path) ? std::string("a directory has its name") : err_file_words(status);
            if (words.empty()) {
                FixedText<132> status_text;
                MSG_ERROR_TEXT(status, status_text.span());
                text += std::string(text_trim(status_text.view()));
            } else {
                text += words;
            }
            // The text says it all: no detail of a file written before
            // (the failed save's own, or another's) stands in front of it.
            pending_error_text_reset();
            s.report_error(-1, text);
            const int exit_status = main_program_state().exit_status;
            main_program_state().exit_status = 1;
            if (!ui_unattended()) {
                // The question says why, since the report may be gone from
                // the message line; leaving it unanswered loses nothing.
                StatusCode answer = 0;
                s.ask_yes_no_safe(text + ".  " + std::string(kQuitUnsavedQuestion), answer);
                if (answer != 0) {
                    main_program_state().exit_status = exit_status;
                    return {answer, false};
                }
            }
        }
    }
    if (mode == 0) {
        StatusCode answer = 0;
        s.press_enter(kExitQuestion, answer);
        if (answer != 0) return {answer, false};
    }
    return {0, true};
}

DispatchResult do_quit(std::int32_t mode) {
    if (mode != 0) return {0, true};
    StatusCode answer = 0;
    main_services().press_enter(kQuitQuestion, answer);
    if (answer != 0) return {answer, false};
    return {0, true};
}

StatusCode do_menu_mode(std::int32_t& mode) {
    MainServices& s = main_services();
    // Nobody answers the menus of an unattended run: refused, the mode and
    // the script left as they are.
    if (mode != 0 && ui_unattended()) {
        s.set_error("MENUMODE is refused in an unattended run (nobody can answer menus)");
        return -1;
    }
    s.slam_on_error();
    mode = mode == 0 ? 1 : 0;
    if (mode == 0) {
        StatusCode status = 0;
        s.win_select(7, status);
        // Blank the start of the command line (31 cells, drawn opaque so
        // that the blanks cover the old text).
        if (status == 0) v_text_opaque(0, 0, "                               ", -1, 1);
    }
    return 0;
}

StatusCode do_level(TextIn verb) {
    const std::string_view v = text_trim(verb);
    const std::int32_t level = v == "LEVEL1" ? 1 : (v == "LEVEL2" ? 2 : 3);
    APP_SET_USER_LEVEL(level);
    set_mark("LEVEL1", level == 1 ? 1 : 0);
    set_mark("LEVEL2", level == 2 ? 1 : 0);
    set_mark("LEVEL3", level == 3 ? 1 : 0);
    FixedText<256> error_text;
    const StatusCode status = rebuild_menu_bar(error_text);
    if (status != 0) {
        main_services().set_error(error_text.view());
        main_services().report_error(status, "can't create menubar");
    }
    return status;
}

void print_settings_for_plots() {
    if (main_services().screen_mode() == 0) return;
    FixedText<80> output;
    std::int32_t format = 0;
    std::int32_t threshold = 0;
    std::int32_t greyscale = 0;
    PRINT_GET_PARAMS(output.span(), format, threshold, greyscale);
    PRINT_SET_PARAMS(output.view(), format, 1, 0);
}

DispatchResult run_action(const DispatchRow& row, TextIn verb, std::int32_t& mode) {
    MainServices& s = main_services();
    switch (row.action) {
        case VerbAction::kExit: return do_exit(mode);
        case VerbAction::kQuit: return do_quit(mode);
        case VerbAction::kMenuMode: return {do_menu_mode(mode), false};
        case VerbAction::kLevel: return {do_level(verb), false};
        case VerbAction::kRedraw: return {s.redraw(0), false};
        case VerbAction::kHandler: break;
    }
    const std::int32_t before = s.screen_mode();
    if (row.screen >= 0) s.set_screen_mode(row.screen);
    if (row.print) print_settings_for_plots();
    // A command that fails leaves every block remembering what it held
    // before it (so does one left by an exception); one the user stopped
    // or cancelled (1029) ran with what it was given, and keeps it.
    struct Journal {
        bool kept = false;
        Journal() { param_journal_begin(); }
        ~Journal() { param_journal_end(kept); }
        Journal(const Journal&) = delete;
        Journal& operator=(const Journal&) = delete;
    };
    // A command that refuses what a form took after OK is recorded as a
    // report is (log, remote client), and its form comes back on what was
    // typed there, the refusal above its fields: the user mends the values
    // or cancels (which keeps what the blocks held before).  Not where
    // nobody answers, nor after a stop.
    struct Rounds {
        Rounds() { param_forms_round(); }
        ~Rounds() { param_forms_end(); }
        Rounds(const Rounds&) = delete;
        Rounds& operator=(const Rounds&) = delete;
    } const rounds;
    StatusCode status = 0;
    const std::string context = ": " + std::string(text_trim(verb));
    // The refusal that no form has shown yet.
    StatusCode refused = 0;
    std::string refused_detail;
    for (;;) {
        const std::uint32_t stops = break_flag().user_stops;
        {
            Journal journal;
            status = row.handler != nullptr ? row.handler(mode) : 0;
            // What a stop ended (a cancel, a key, the break) keeps the
            // values it was given, as a success does.
            journal.kept = status == 0 || status == kInterruptedByUser || break_flag().user_stops != stops;
        }
        if (status == 0 || status == kInterruptedByUser || !param_forms_taken() || ui_unattended() ||
            break_flag().value.load() != 0 || break_flag().user_stops != stops)
            break;
        refused = status;
        refused_detail = pending_error_text().str();
        param_forms_bring_back(msg_record_error(status, context));
        s.set_error(" ");
    }
    // A menu of options came back in place of the form, and the user left
    // it: the refusal is reported as it would have been.
    if (!param_forms_end().empty()) {
        s.set_error(refused_detail);
        s.report_error(refused, context);
        s.set_error(" ");
    }
    // A cancelled command leaves the screen as it found it.
    if (status == 1029 && row.screen >= 0 && before != row.screen) s.set_screen_mode(before);
    FixedText<256> ignored;
    switch (row.after) {
        case VerbAfter::kNone: break;
        case VerbAfter::kLogMarks:
            log_marks();
            rebuild_menu_bar(ignored);
            break;
        case VerbAfter::kScanMark:
            set_mark("SCAN /ACCEPTTARGETS", dispatch_scan_accepting_seam() ? 1 : 0);
            rebuild_menu_bar(ignored);
            break;
    }
    return {status, false};
}

// The row run.  A typed command's words that it never asked for (not
// through a form, not itself) are refused once it has run, never dropped
// without a word; forms refuse theirs before anything runs.
DispatchResult run_row(const DispatchRow& row, TextIn verb, std::int32_t& mode) {
    const bool typed = mode != 0;
    const int command = slam_commands_read();
    const int level = slam_state().level;
    DispatchResult result = run_action(row, verb, mode);
    if (result.end || result.status != 0 || !typed || row.action == VerbAction::kMenuMode) return result;
    if (command != slam_commands_read() || level != slam_state().level) return result;
    const int asked = slam_params_asked();
    const bool one = slam_state().current().param_count - asked == 1;
    const std::string left =
        slam_words_left_over(asked, std::string(text_trim(verb)) + (one ? " ran without it" : " ran without them"));
    if (!left.empty()) {
        main_services().set_error(left);
        result.status = -1;
    }
    return result;
}

}  // namespace

std::span<const DispatchRow> dispatch_table() { return dispatch_table_seam(); }

bool dispatch_row_matches(const DispatchRow& row, TextIn verb) {
    if (row.prefix) {
        const std::string_view v = text_trim(verb);
        return v.size() >= row.verb.size() && v.substr(0, row.verb.size()) == row.verb;
    }
    return same_text(verb, row.verb);
}

DispatchResult dispatch_verb(TextIn verb, std::int32_t& mode, std::span<const DispatchRow> table) {
    for (const DispatchRow& row : table)
        if (row.general && dispatch_row_matches(row, verb)) return run_row(row, verb, mode);
    const DispatchRow* found = nullptr;
    for (const DispatchRow& row : table) {
        if (!row.general && dispatch_row_matches(row, verb)) {
            found = &row;
            break;
        }
    }
    const bool keep = found != nullptr && found->keep_screen;
    if (!keep && !same_text(verb, "PEAKS") && !same_text(verb, "PLOTS"))
        main_services().set_screen_mode(0);
    if (found != nullptr) return run_row(*found, verb, mode);
    return {};
}

}  // namespace drav
