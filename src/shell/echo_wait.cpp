#include "shell/echo_wait.h"

#include <array>
#include <string>

#include "os/clock.h"
#include "os/file_replace.h"
#include "os/path.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/unattended.h"

namespace drav {

namespace {

constexpr std::int32_t kAskedAndRequired = kParamAsk | kParamRequired;
constexpr std::int32_t kSwitch = 0;

template <std::size_t N>
ParamTable<N> make_table(const std::array<ParamRow, N>& rows) {
    ParamTable<N> t;
    param_table_fill(t, rows);
    return t;
}

constexpr std::array<ParamRow, 3> kEchoRows{{
    {"$1", "String to write", "Enter text string to write", "Echo command text", kParamTextYesNo,
     kAskedAndRequired, 0.0F, 1.0F},
    {"/OUT", "Output filename", "Enter output filename or $SCREEN to write on status line",
     "$SCREEN", kParamTextYesNo, kParamRequired | kParamFileName, 0.0F, 1.0F},
    {"/APPEND", "Append to file", "Enter Y to append to output file, N otherwise", "N",
     kParamTextYesNo, kSwitch, 0.0F, 1.0F},
}};
constexpr std::array<ParamRow, 1> kWaitRows{{
    {"$1", "Delay seconds", "Enter delay time in seconds (0=indefinite delay)", "1", kParamTime,
     kAskedAndRequired, -1.0F, 3600.0F},
}};
// ECHO's pause after its text: WAIT's delay under ECHO's qualifier, read
// only when the qualifier is given.
constexpr std::array<ParamRow, 1> kEchoWaitRows{{
    {"/WAIT", "Delay seconds", "Enter delay time in seconds (0=indefinite delay)", "1",
     kParamTime, kParamRequired, -1.0F, 3600.0F},
}};

// Filled on first use: reading the initial numbers goes through the text
// routines, which must not run before the program's start-up.
ParamTable<3>& echo_table() {
    static ParamTable<3> table = make_table(kEchoRows);
    return table;
}
ParamTable<1>& wait_table() {
    static ParamTable<1> table = make_table(kWaitRows);
    return table;
}
ParamTable<1>& echo_wait_table() {
    static ParamTable<1> table = make_table(kEchoWaitRows);
    return table;
}

constexpr std::size_t kText = 0;
constexpr std::size_t kOut = 1;
constexpr std::size_t kAppend = 2;

bool to_screen(std::string_view out) {
    out = text_trim(out);
    return out.empty() || (out.size() >= 7 && STR_COMPARE_NOCASE(out.substr(0, 7), "$SCREEN", 7) == 0);
}

bool switch_on(const FixedText<80>& value) {
    const std::string_view v = text_trim(value.view());
    return !v.empty() && STR_UPCASE_CHAR(v[0]) == 'Y';
}

// Pause for t seconds; 0 or less waits for ENTER.  ENTER or the left mouse
// button end any wait; the break flag, or ESC, which sets it, ends it at
// once (false then).  A remote command ends only a wait for ENTER typed at
// the prompt, where it is read next; a timed wait, or one in a script, goes
// on while it waits for the command reader.  Keys typed meanwhile are kept
// for the command line: a line typed with its ENTER runs after the wait, as
// a remote command does; ENTER pressed on its own ends the wait.
bool pause_seconds(float t) {
    const std::int64_t start = clock_steady_us();
    const std::int64_t wait_us = static_cast<std::int64_t>(static_cast<double>(t) * 1e6);
    // A wait for ENTER that nobody can give ends at once; a timed wait
    // waits its time also then.
    const bool for_enter = t <= 0.0F && !ui_unattended();
    if (t <= 0.0F && ui_unattended()) ui_note_answer(kWaitForEnterText, "ENTER");
    if (for_enter) CMD_SHOW_MESSAGE(kWaitForEnterText);
    const bool remote_ends = for_enter && slam_state().level == 0;
    // A timed wait says on the status line what is left of it and the keys
    // that end it, once a second.
    std::int64_t shown_left = -1;
    const auto show_left = [&] {
        const std::int64_t left = (wait_us - (clock_steady_us() - start) + 999999) / 1000000;
        if (left == shown_left || left <= 0) return;
        shown_left = left;
        CMD_SHOW_MESSAGE(std::string(kTimedWaitText) + "  " + std::to_string(left) + " s left");
    };
    while (for_enter || (t > 0.0F && clock_steady_us() - start < wait_us)) {
        if (!for_enter) show_left();
        if (remote_ends && EV_REMOTE_PENDING() != 0) break;
        const StepKey key = ev_step_key(nullptr);
        if (key.type == kEventKey && key.code == kKeyEnter) break;
        // ESC is a break key here, as Ctrl+C is.
        if (key.type == kEventKey && key.code == kKeyEsc) BRK_SET(1);
        if (CMD_CHECK_INTERRUPT() != 0) return false;
    }
    if (for_enter || shown_left >= 0) CMD_SHOW_MESSAGE(" ");
    return true;
}

}  // namespace

ParamTable<3>& echo_params() { return echo_table(); }
ParamTable<1>& wait_params() { return wait_table(); }
void echo_wait_reset() {
    echo_table() = make_table(kEchoRows);
    wait_table() = make_table(kWaitRows);
    echo_wait_table() = make_table(kEchoWaitRows);
}

StatusCode ECHO_CMD(std::int32_t& mode) {
    ParamTable<3>& p = echo_table();
    // Every word after the verb is the text's (joined below).
    slam_take_all_params();
    // The file of an earlier ECHO is not where a text given without /OUT
    // goes: when nothing is asked, no /OUT means the status line.  A dialog
    // (no text given) shows the remembered file before anything is written.
    {
        FileNameText item;
        float number = 0.0F;
        if (SLAM_GET_ITEM("$1", item.span(), number) != 0 &&
            SLAM_GET_ITEM("/OUT", item.span(), number) == 0)
            p.values[kOut].set("$SCREEN");
    }
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;

    // The pause after the text, checked as WAIT checks its delay before
    // anything is written.
    ParamTable<1>& w = echo_wait_table();
    bool pause = false;
    {
        FixedText<80> item;
        float number = 0.0F;
        if (SLAM_GET_ITEM("/WAIT", item.span(), number) != 0) {
            ParamBlock wait_block = w.block();
            CMD_GET_PARAMS(mode, wait_block, status);
            if (status != 0) return status;
            pause = true;
        }
    }

    // The further positional items, each after one blank; the joined text
    // becomes the value of "$1", so the recording repeats it.  A text that
    // does not fit is refused rather than cut.
    FixedText<80>& text = p.values[kText];
    std::string joined(text_trim(text.view()));
    static constexpr std::string_view kItems[] = {"$2", "$3", "$4", "$5", "$6",
                                                  "$7", "$8", "$9", "$0"};
    for (std::string_view name : kItems) {
        FileNameText item;
        float number = 0.0F;
        if (SLAM_GET_ITEM(name, item.span(), number) == 0) break;
        joined += ' ';
        joined += text_trim(item.view());
    }
    if (joined.size() > FixedText<80>::size()) {
        CMD_SET_ERROR(kEchoTooLongText);
        return -1;
    }
    text.set(joined);

    const std::string out(text_trim(param_text(p, kOut)));
    if (to_screen(out)) {
        CMD_SHOW_MESSAGE(text.view());
    } else {
        // A new file is written to a temporary beside it and renamed into
        // place, so that a failed write leaves no empty or cut file and
        // keeps the earlier one; an appended line goes to the file itself.
        const bool append = switch_on(p.values[kAppend]);
        FixedText<256> target;
        IOPEN_TRANSLATE(out, "", target.span());
        const bool replacing = !append && os_spec_is_plain_file(target.view());
        FixedText<256> written;
        if (replacing) {
            if (const int err = os_temp_spec_beside(target.view(), written.span()); err != 0)
                return err;
        }
        const std::int32_t unit =
            IOPEN(replacing ? written.view() : TextIn(out), "",
                  append ? "UNKNOWN" : "NEW", append ? "APPEND" : "SEQUENTIAL", "FORMATTED", 0, 1,
                  status);
        if (unit < 0) return status != 0 ? status : ERR_IOSTAT(kIoFileNameError);
        std::string_view line = text_trim(text.view());
        if (line.empty()) line = " ";
        const int iostat = rio_write_line(unit, line);
        StatusCode closed = 0;
        IOPEN_CLOSE(unit, closed);
        status = iostat != 0 ? ERR_IOSTAT(iostat) : closed;
        if (replacing && status == 0) status = os_replace_file(written.view(), target.view());
        if (replacing && status != 0) os_delete_file(written.view());
    }
    // Written only while the script recording is on; the pause with it.
    if (pause) {
        const std::array<FixedText<16>, 4> names{p.names[0], p.names[1], p.names[2], w.names[0]};
        const std::array<FixedText<80>, 4> values{p.values[0], p.values[1], p.values[2],
                                                  w.values[0]};
        const std::array<std::string, 4> whole{p.whole[0], p.whole[1], p.whole[2], ""};
        const std::array<std::int32_t, 4> flags{p.flags[0], p.flags[1], p.flags[2], w.flags[0]};
        cmd_record_command_whole("ECHO", 4, names, values, whole, flags);
        if (status == 0) pause_seconds(w.numbers[0]);
    } else {
        cmd_record_command_whole("ECHO", 3, p.names, p.values, p.whole, p.flags);
    }
    return status;
}

StatusCode WAIT_CMD(std::int32_t& mode) {
    ParamTable<1>& p = wait_table();
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    if (!pause_seconds(p.numbers[0])) return 0;
    // Written only while the script recording is on.
    CMD_RECORD_COMMAND("WAIT", 1, p.names, p.values, p.flags);
    return 0;
}

}  // namespace drav
