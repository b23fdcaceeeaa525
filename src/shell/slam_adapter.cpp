/*
 * Forwards the command reader's level-0 requests to the event layer, the viewport library, the
 * console and the numbered output units. The class adds no fields: its answers come from the
 * remote queue, the reader's line queue, the break flag and the line editor, and can change
 * between calls. The wait for input and the window line read also decide something themselves,
 * namely which source goes first and whether a typed line counts as entered.
 */
#include "shell/slam_adapter.h"

#include <algorithm>
#include <string>

#include "shell/slam.h"
#include "support/recio.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/console.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/remote.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

bool ProgramSlamSources::remote_pending() { return EV_REMOTE_PENDING() != 0; }

void ProgramSlamSources::next_remote_command(StatusCode& status, TextOut line) {
    EV_NEXT_REMOTE_COMMAND(status, line);
}

bool ProgramSlamSources::window_open() { return V_IS_OPEN() != 0; }

void ProgramSlamSources::console_write(TextIn text) {
    // The text ends at its first NUL.
    const std::size_t nul = text.find('\0');
    CON_WRITE(nul == TextIn::npos ? text : text.substr(0, nul));
}

// console_read_line hands the console's code on untranslated, so the two constants must stay equal
// for a refused line to be recognized.
static_assert(kSlamKindRefused == kConLineRefused);

int ProgramSlamSources::console_read_line(TextOut text, int n) { return CON_READ_LINE(text, n, 0); }

bool ProgramSlamSources::console_at_end() { return con_stdin_at_end(); }

int ProgramSlamSources::wait_for_input() {
    for (;;) {
        EV_PUMP_MESSAGES();
        // Checked after the pump, so a command it has just brought in is seen in the same pass.
        // Waiting input wins over a set break flag and over being offline.
        if (EV_REMOTE_PENDING() != 0 || slam_queue_pending()) return 0;
        if (break_flag().value.load() != 0) return 3;
        if (EV_GET_ONLINE() == 0) return -1;
        ev_wait_for_input();
    }
}

void ProgramSlamSources::draw_prompt(TextIn text) {
    const std::size_t nul = text.find('\0');
    V_TEXT(0, 0, nul == TextIn::npos ? text : text.substr(0, nul), -1, 1);
}

int ProgramSlamSources::char_width() {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    return w;
}

int ProgramSlamSources::viewport_width() {
    // V_INQUIRE fills every one of these; only the width w is used.
    std::int32_t inuse = 0, x = 0, y = 0, w = 0, h = 0, background = 0, depth = 0, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(V_GET_VIEWPORT(), inuse, x, y, w, h, background, depth, fixed, title.span());
    return w;
}

void ProgramSlamSources::set_plain_keys(int flag) { CON_SET_PLAIN_KEYS(flag); }

int ProgramSlamSources::read_line_window(int x, int y, int vjust, TextOut text, int max_chars,
                                         int flags, int& cursor, int& changed) {
    std::int32_t c = cursor;
    std::int32_t ch = 0;
    const int key = CON_READ_LINE_WINDOW(x, y, vjust, text, max_chars, flags, c, ch);
    cursor = c;
    changed = ch;
    // A remote command waiting ends the editing as ENTER would: the line is
    // not entered half typed, it waits whole for the next read.
    const std::size_t typed = static_cast<std::size_t>(std::max(STR_LEN_NONBLANK(TextIn(text.data(), text.size())), 0));
    // With nothing typed there is nothing to keep, so a blank line goes on to the checks below
    // even while a remote command waits.
    if (key == kSlamKindLine && EV_REMOTE_PENDING() != 0 && typed > 0) {
        ev_put_aside_typed(TextIn(text.data(), typed));
        return kSlamKindRemoteFirst;
    }
    if (key == kSlamKindLine && line_editor_state().keys_dropped) {
        // Typed past the field's end: the line holds only part of the
        // command, which is never run cut.
        MSG_REPORT_ERROR(-1, "Command longer than " + std::to_string(max_chars) +
                                 " characters refused");
        return kSlamKindRefused;
    }
    return key;
}

void ProgramSlamSources::write_unit(int unit, TextIn line) { rio_write_line(unit, line); }

ProgramSlamSources& program_slam_sources() {
    // Built on the first call and kept until the program ends, which suits a reader that holds its
    // sources without owning them.
    static ProgramSlamSources sources;
    return sources;
}

}  // namespace drav
