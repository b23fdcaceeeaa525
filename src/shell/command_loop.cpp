#include "shell/command_loop.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "os/file_replace.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "shell/main_state.h"
#include "shell/main_services.h"
#include "shell/menu_table.h"
#include "shell/net_link.h"
#include "settings/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "support/err.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/menubar.h"
#include "ui/remote.h"
#include "ui/unattended.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// text with every character of `drop` removed, cut at the two characters
// backslash and "t".
std::string title_part(std::string_view text, std::string_view drop) {
    const std::size_t tab = text.find("\\t");
    if (tab != std::string_view::npos) text = text.substr(0, tab);
    std::string out;
    for (char c : text)
        if (drop.find(c) == std::string_view::npos) out += c;
    return std::string(text_trim(out));
}

void append_part(std::string& title, const std::string& part) {
    title += ' ';
    title += part;
}

bool script_running() {
    int level = 0;
    FixedText<80> name;
    int line = 0;
    SLAM_WHERE(level, name.span(), line);
    return level > 0;
}

// After a reported failure: the script error action (unless TEKO$ON is not
// 0); a failure that leaves no script running has ended the program's
// command line, and an unattended run then ends with a failure status.
void script_error_action() {
    // A break in an unattended run ends the run at the next turn, from the
    // line it stopped: no error action goes on with the script first.
    if (ui_unattended() && break_flag().value.load() != 0) return;
    if (main_program_state().script_error_override == 0.0F) main_services().slam_on_error();
    if (!script_running()) main_program_state().command_line_failed = true;
}

// A break (SIGINT) in a run that nobody watches ends the run: the standard
// error says "Interrupted" and where (the script and its line), every
// script is left without running another line, and the exit status is
// kExitInterrupted.  False in a run with somebody at the screen, where the
// break does what the scripts' error actions say.
// SIGTERM ends it the same way, saying "Terminated", with exit status
// kExitTerminated.
bool break_ends_unattended_run() {
    if (!ui_unattended()) return false;
    BRK_SET(0);
    const int signal = break_flag().terminate.exchange(0);
    const std::string_view said = command_loop_signal_text(signal);
    const std::string where = command_loop_script_position();
    ui_note_line(command_loop_at_line(said, where));
    slam_leave_scripts();
    main_program_state().exit_status = signal != 0 ? kExitSignalBase + signal : kExitInterrupted;
    return true;
}

}  // namespace

std::string_view command_loop_signal_text(int signal) {
    switch (signal) {
        case 0: return kInterruptedText;
        case 1: return kHungUpText;
        case 3: return kQuitText;
        default: return kTerminatedText;
    }
}

namespace {

// An unattended run started with a command line ends once that is over: at
// level 0, with no line queued and no remote command waiting, the next read
// would wait for a person at the prompt.
bool command_line_over() {
    MainProgramState& m = main_program_state();
    if (!ui_unattended() || !m.command_line_input || script_running() || slam_queue_pending() ||
        EV_REMOTE_PENDING() != 0)
        return false;
    m.exit_status = m.command_line_failed ? 1 : 0;
    return true;
}

// An unattended run without a command line takes its commands from the
// instrument service: once the service is not (or no longer) connected and
// nothing waits to be read, nobody can give it another command.
bool service_gone() {
    if (!ui_unattended() || main_program_state().command_line_input || script_running() ||
        slam_queue_pending() || EV_REMOTE_PENDING() != 0 || net_commands_can_come())
        return false;
    ui_note_line(std::string(kNoServiceToCommand));
    main_program_state().exit_status = 1;
    return true;
}

// EXIT or QUIT confirmed while remote commands waited: the number of them
// still to run before the run ends, else -1.  The command reader takes a
// waiting remote command before any other input at the prompt, so they run
// (and the scripts' lines no more); those that come later are said not run.
std::int64_t g_end_after_remote = -1;

// The run ends: remote commands still waiting are said not run.
LoopTurn end_run() {
    g_end_after_remote = -1;
    const std::size_t left = remote_command_queue().lines.size();
    if (left > 0 && EV_REMOTE_PENDING() != 0) {
        const std::string text = std::to_string(left) +
                                 (left == 1 ? " remote command" : " remote commands") +
                                 " not run: the program ends";
        ui_note_line(text);
        main_services().net_send_line(text);
    }
    return LoopTurn::kEnd;
}

// The run may end now: none of the remote commands that waited at EXIT or
// QUIT is left (one of them may have started a script, which runs first).
bool deferred_end_due() {
    if (g_end_after_remote < 0 || script_running()) return false;
    return g_end_after_remote == 0 || EV_REMOTE_PENDING() == 0;
}

}  // namespace

// ---- Options title ---------------------------------------------------------------

void APP_OPTIONS_TITLE(std::span<const FixedText<40>> labels,
                       std::span<const FixedText<24>> /*commands*/, std::int32_t index,
                       TextOut title) {
    std::string t = "Options for";
    const auto n = static_cast<std::int32_t>(labels.size());
    if (index < 1 || index > n) {
        text_set(title, t);
        return;
    }
    auto label = [&](std::int32_t i) { return labels[static_cast<std::size_t>(i - 1)].view(); };
    auto nested = [&](std::int32_t i) { return label(i)[0] == '.'; };
    auto second_level = [&](std::int32_t i) { return label(i)[3] == '.'; };

    const std::int32_t k = index;
    std::int32_t top = 0;    // 0: none
    std::int32_t first = 0;  // 0: none
    if (!nested(k)) {
        top = k;
    } else {
        if (!second_level(k)) {
            first = k;
        } else {
            for (std::int32_t j = k - 1; j >= 1; --j) {
                if (nested(j) && !second_level(j)) {
                    first = j;
                    break;
                }
            }
        }
        if (first >= 2) {
            for (std::int32_t j = first - 1; j >= 1; --j) {
                if (!nested(j)) {
                    top = j;
                    break;
                }
            }
        }
    }
    if (top != 0) append_part(t, title_part(label(top), "&"));
    if (first != 0 && first != top) append_part(t, title_part(label(first).substr(3), "&."));
    if (k != first && k != top)
        append_part(t, title_part(label(k).substr(second_level(k) ? 6 : 3), "&."));
    text_set(title, t);
}

// ---- Reports ---------------------------------------------------------------------

namespace {

// The run of the script whose stop hint was shown last.
std::uint64_t g_hinted_run = 0;
// The stop hint was shown and no report of the loop has taken its place
// since; it is still on the status line when nothing else has been written
// there after it either (g_hint_writes).
bool g_hint_shown = false;
std::uint64_t g_hint_writes = 0;

bool hint_on_line() { return g_hint_shown && cmd_status_line_writes() == g_hint_writes; }

// The status line of a running script: its name and how to stop it.
void show_script_hint() {
    int level = 0;
    FixedText<80> name;
    int line = 0;
    SLAM_WHERE(level, name.span(), line);
    if (level <= 0) return;
    g_hinted_run = slam_script_run();
    main_services().show_message("Script " + std::string(text_trim(name.view())) +
                                 std::string(kScriptStopHint));
    g_hint_shown = true;
    g_hint_writes = cmd_status_line_writes();
}

}  // namespace

void command_loop_scripts_over() {
    const bool on_line = hint_on_line();
    g_hint_shown = false;
    if (on_line && main_services().show_message) main_services().show_message(" ");
}

std::string command_loop_dropped_keys_text(std::int32_t n) {
    return n == 1 ? std::string("Stopped by a key: the key typed after it was dropped")
                  : "Stopped by a key: the " + std::to_string(n) + " keys typed after it were dropped";
}


std::string command_loop_script_position() {
    int level = 0;
    FixedText<80> name;
    int line = 0;
    SLAM_WHERE(level, name.span(), line);
    if (level <= 0) return {};
    // A continued command is named by the line where it begins.
    line = slam_command_first_line();
    char number[16];
    std::snprintf(number, sizeof number, "%4d", line);
    return name.str() + " @ line" + number;
}

std::string command_loop_at_line(std::string_view text, std::string_view where) {
    const std::string said(text_trim(text));
    return where.empty() ? said : said + " : " + std::string(where);
}

void command_loop_reader_error(TextIn item, StatusCode status) {
    g_hint_shown = false;
    std::string text(text_trim(item));
    if (!text.empty()) text += ": ";
    // A detail (the script file a call could not open) stands before the
    // status text, as in every report, and after the item it belongs to.
    const std::string detail = pending_error_text().str();
    // A file's status says in words what is wrong with the file named
    // ("SCRIPTS:x.slm: not found"), not its code.
    const std::string_view head = text_trim(item);
    const bool searched = !head.empty() && head[0] == '@' && !slam_script_search_places().empty();
    std::string said = detail.empty() ? detail : err_file_detail(detail, status, kPendingDetailLength * 2);
    // A script looked for in several places is not found, whatever the last
    // place's status says of its directory.
    if (searched && (status == 2 || status == 3)) {
        // The last place's own cause gives way to what the search found.
        std::string name = detail;
        if (err_says_missing(name)) name = name.substr(0, name.rfind(": "));
        said = name + ": not found";
    }
    if (!detail.empty()) {
        main_services().set_error(" ");
        if (said != detail) {
            text += said;
        } else {
            text += detail;
            text += msg_detail_separator(detail);
        }
    }
    if (detail.empty() || said == detail) {
        FixedText<256> status_text;
        SLAM_ERROR_TEXT(status, status_text.span());
        text += status_text.str();
    }
    // A script call that found nothing names every place it looked in.
    if (searched) text += std::string(kScriptLookedInText) + slam_script_search_places() + ")";
    const std::string where = command_loop_script_position();
    text = command_loop_at_line(text, where);
    // A line of random bytes is shown, never played to the terminal.
    main_services().report_error(-1, str_escape_controls(text));
    script_error_action();
}

namespace {
// A command's notice is on the status line: the next menu pick leaves it.
bool g_notice_kept = false;

// The loop waits for the next command: a note may be said at once.
bool g_waiting_for_command = false;

struct WaitingForCommand {
    WaitingForCommand() { g_waiting_for_command = true; }
    ~WaitingForCommand() { g_waiting_for_command = false; }
    WaitingForCommand(const WaitingForCommand&) = delete;
    WaitingForCommand& operator=(const WaitingForCommand&) = delete;
};
}  // namespace

void command_loop_after_handler(StatusCode status, std::int32_t mode, TextIn verb) {
    MainServices& s = main_services();
    if (status == 1029 && mode == 0) status = 0;
    // An unattended command that ended as cancelled because a wait of it
    // had nobody to answer: nobody interrupted it, and it did not do its
    // work.  It fails saying what it waited for.  (A break, SIGINT or
    // SIGTERM, ends such a run at the next turn, as interrupted.)
    const std::string declined = ui_take_declined();
    if (status == 1029 && ui_unattended() && !declined.empty() && break_flag().value.load() == 0) {
        s.set_error(ui_no_one_to_answer(declined));
        status = -1;
    }
    // Files replaced without a question are named once the command succeeded.
    if (status == 0)
        cmd_report_replaced();
    else
        cmd_take_replaced();
    cmd_forget_form_values();
    const bool notice = cmd_notice_shown();
    g_notice_kept = status == 0 && notice;
    if (status != 0) {
        g_hint_shown = false;
        // The same text in both modes: the status with its detail and the
        // verb (or the script line) it came from.
        const std::string where = command_loop_script_position();
        // What the reader made of a quote left open, which may be why.
        const std::string& quote = slam_state().open_quote;
        const std::string context =
            (quote.empty() ? std::string() : "(" + quote + ") ") + ": " +
            (mode != 0 && script_running() ? where : std::string(text_trim(verb)));
        s.report_error(status, context);
        if (mode != 0) script_error_action();
        return;
    }
    // ECHO's text and a command's notice stay on the status line; else a
    // running script says how to stop it.
    if (text_trim(verb) != "ECHO" && !notice) {
        if (script_running())
            show_script_hint();
        else
            s.show_message(" ");
    }
}

// ---- One turn --------------------------------------------------------------------

namespace {

LoopTurn turn(std::span<const DispatchRow> table);

// A report whose text says it all (a replace that failed behind a command,
// what the remote side did meanwhile): the detail a command left, reported
// or not, never stands in front of it, and stays for its own report.
void report_alone(StatusCode status, const std::string& text) {
    const FixedText<kPendingDetailLength> detail = err_pending_detail();
    err_set_pending_detail("");
    main_services().report_error(status, text);
    err_pending_detail() = detail;
}

}  // namespace

void command_loop_say_notes_while_waiting() {
    if (!g_waiting_for_command || !ev_remote_notes_waiting()) return;
    MainServices& s = main_services();
    for (const std::string& note : ev_take_remote_notes()) {
        g_hint_shown = false;
        s.show_message(note);
        ui_note_line(note);
        LOG_WRITE("!!" + note, 0);
    }
}

LoopTurn command_loop_turn(std::span<const DispatchRow> table) {
    const LoopTurn result = turn(table);
    // What the command logged is on disk once it has returned.
    LOG_FLUSH();
    // The files the command replaced (os/file_replace.h): a script's next
    // line goes on while the disk takes them; a line typed or sent, and the
    // end of the run, find them in place.  A replace that failed there is
    // reported as the failure of a command.
    if (result == LoopTurn::kEnd || !script_running()) os_replace_wait_all();
    for (const OsReplaceFailure& failed : os_replace_take_failures()) {
        g_hint_shown = false;
        if (failed.words.empty())
            report_alone(failed.status, failed.target);
        else
            report_alone(-1, failed.target + ": " + failed.words);
        script_error_action();
    }
    return result;
}

namespace {

LoopTurn turn(std::span<const DispatchRow> table) {
    MainServices& s = main_services();
    RunModeFlags& flags = run_mode_flags();

    // In a running script ESC is a break key too; a break ends what the
    // script's error action says, but never goes on with a loop.
    if (script_running()) brk_script_pending();
    if (s.check_interrupt() != 0) {
        if (break_ends_unattended_run()) return LoopTurn::kEnd;
        BRK_SET(0);
        StatusCode status = 0;
        command_loop_reset_controller_seam(status);
        SLAM_BREAK_ACTION();
        s.slam_on_error();
    }
    // Between commands: the standby timer and the acknowledgement of its
    // message.
    command_loop_standby_seam();
    // What the remote side did meanwhile (a refused text, a service link
    // taken down), kept by the pump, which cannot show it.
    for (const std::string& note : ev_take_remote_notes()) {
        g_hint_shown = false;
        report_alone(-1, note);
    }
    s.set_error(" ");
    // The lines a menu pick queued are over: the program is back in the
    // mode they were started from.
    if (flags.menu_after_queue && !slam_queue_pending() && !script_running()) {
        flags.menu_after_queue = false;
        if (flags.command_mode != 0 && EV_REMOTE_PENDING() == 0) flags.command_mode = 0;
    }
    if (EV_REMOTE_PENDING() != 0) flags.command_mode = 1;
    if (deferred_end_due()) return end_run();
    // Keys typed ahead are the next command line read at the prompt.  In
    // menu mode a Ctrl+K that came while the program was busy is picked
    // now, and the keys typed after it are the command line it opens.
    const std::int32_t dropped =
        ev_flush_between_commands(script_running()          ? TypedAhead::keep_aside
                                  : flags.command_mode != 0 ? TypedAhead::give_back
                                                            : TypedAhead::drop,
                                  menu_table_command_line_id(menu_table()));
    if (command_line_over() || service_gone()) return LoopTurn::kEnd;

    bool notice_kept = std::exchange(g_notice_kept, false);
    if (dropped > 0) {
        s.show_message(command_loop_dropped_keys_text(dropped));
        notice_kept = true;
    }
    if (flags.command_mode == 0) {
        if (!notice_kept) s.show_message(" ");
        // Lines already queued are read before the next pick.
        if (!slam_queue_pending()) {
            MenuTable& menu = menu_table();
            std::int32_t k = 0;
            {
                const WaitingForCommand waiting;
                k = s.menu_pick(menu.ids, kMenuEntries, 1);
            }
            if (k == 0) {
                s.report_error(-1, "Can't interpret menu selection");
                BRK_SET(0);
                return LoopTurn::kNext;
            }
            if (k < 0) {
                // A remote command: it runs in command mode.
                flags.command_mode = 1;
            } else if (k <= kMenuEntries) {
                SLAM_QUEUE_LINE(menu.commands[static_cast<std::size_t>(k - 1)].view());
                FixedText<80> title;
                APP_OPTIONS_TITLE(menu.labels, menu.commands, k, title.span());
                s.set_dialog_title(title.view());
            }
        }
        BRK_SET(0);
    } else {
        // No menu pick is read at the prompt: the bar shows it greyed, so
        // that no entry looks as if it could act.
        DLG_SHOW_GREY_MENU();
        s.net_send_line("Waiting for next command...");
    }

    StatusCode status = 0;
    s.win_select(7, status);
    if (status != 0) {
        V_CLOSE_DISPLAY();
        ERR_PRINT(status, " -- selecting DRAV display window");
        return LoopTurn::kFail;
    }
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());

    // One of the remote commands that waited at EXIT or QUIT is read now.
    if (g_end_after_remote > 0 && !script_running() && EV_REMOTE_PENDING() != 0) --g_end_after_remote;
    int kind = 0;
    FixedText<256> item;
    int row = 0;
    {
        // At the prompt (a script's lines are read without a wait).
        const WaitingForCommand waiting;
        row = SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                item.span(), status);
    }
    if (kind == 3 || s.check_interrupt() != 0) {
        if (break_flag().value.load() != 0 && break_ends_unattended_run()) return LoopTurn::kEnd;
        return LoopTurn::kResync;
    }
    if (row == 0) return LoopTurn::kNext;
    if (status != 0) {
        command_loop_reader_error(item.view(), status);
        return LoopTurn::kNext;
    }

    // A script that starts says how to stop it.
    if (script_running() && slam_script_run() != g_hinted_run) show_script_hint();

    // Dispatch.
    BRK_SET(0);
    s.set_error(" ");
    cmd_take_replaced();
    (void)ui_take_declined();
    // A line ended by a key other than ENTER (row -1) has no verb.
    FixedText<80> verb;
    float number = 0.0F;
    if (row > 0) SLAM_GET_ITEM("$VERB", verb.span(), number);
    const std::int32_t mode_before = flags.command_mode;
    const DispatchResult result = dispatch_verb(verb.view(), flags.command_mode, table);
    if (result.end) {
        // Remote commands waiting are never dropped by the end: they run
        // first, where the command reader takes them.
        if (g_end_after_remote < 0 && EV_REMOTE_PENDING() != 0) {
            g_end_after_remote = static_cast<std::int64_t>(remote_command_queue().lines.size());
            slam_leave_scripts();
            return LoopTurn::kNext;
        }
        return end_run();
    }
    // A handler run from menu mode that queued lines to be read in command
    // mode (USER, ADD's script); MENUMODE's own switch queues nothing.
    if (mode_before == 0 && flags.command_mode != 0 && slam_queue_pending())
        flags.menu_after_queue = true;
    command_loop_after_handler(result.status, flags.command_mode, verb.view());
    return LoopTurn::kNext;
}

}  // namespace

}  // namespace drav
