// The program's sources of command lines for the command reader: the remote
// command queue of the event layer, the main window and its command line,
// the console, and the numbered output units.
#pragma once

#include "shell/slam_sources.h"

namespace drav {

class ProgramSlamSources : public SlamSources {
public:
    bool remote_pending() override;                                  // EV_REMOTE_PENDING
    void next_remote_command(StatusCode& status, TextOut line) override;  // EV_NEXT_REMOTE_COMMAND
    bool window_open() override;                                     // V_IS_OPEN
    void console_write(TextIn text) override;                        // CON_WRITE
    int console_read_line(TextOut text, int n) override;             // CON_READ_LINE
    bool console_at_end() override;
    // Pump and sleep 1 ms at a time until a remote command or a queued line
    // waits (0) or the break flag is set (3); -1 at once when nothing can
    // come any more (offline, so no remote text is taken).
    int wait_for_input() override;
    void draw_prompt(TextIn text) override;                          // V_TEXT at 0, 0
    int char_width() override;                                       // width of "M"
    int viewport_width() override;                                   // the current viewport's
    void set_plain_keys(int flag) override;                          // CON_SET_PLAIN_KEYS
    int read_line_window(int x, int y, int vjust, TextOut text, int max_chars, int flags,
                         int& cursor, int& changed) override;        // CON_READ_LINE_WINDOW
    void write_unit(int unit, TextIn line) override;                 // a formatted line
};

// The one instance the program installs (slam_set_sources).
ProgramSlamSources& program_slam_sources();

}  // namespace drav
