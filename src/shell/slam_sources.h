// Where the command reader gets its lines at level 0.
//
// The reader (shell/slam.h) asks, in this order: is a remote command line
// waiting, is a line queued (its own queue), is the main window open; without
// a window it prompts on the console and reads standard input, with one it
// edits the line in the command-line window.  Everything outside the reader
// sits behind SlamSources, so that the reader runs and is tested without a
// window, a console or a remote link.
//
// The program's adapter maps each operation onto the window, console and
// event layers:
//   remote_pending        EV_REMOTE_PENDING
//   next_remote_command   EV_NEXT_REMOTE_COMMAND (cut at the caller's field)
//   window_open           V_IS_OPEN
//   console_write         CON_WRITE
//   console_read_line     CON_READ_LINE
//   draw_prompt           V_TEXT at (0, 0), justification codes -1 and 1
//   char_width            V_TEXT_EXTENT of "M"
//   viewport_width        V_INQUIRE (width of the current viewport)
//   set_plain_keys        CON_SET_PLAIN_KEYS
//   read_line_window      CON_READ_LINE_WINDOW
//   write_unit            a line of text on a numbered output unit
// MemorySlamSources below serves everything from memory; the reader uses it
// until the program installs its own adapter (slam_set_sources).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "support/text.h"

namespace drav {

class SlamSources {
public:
    virtual ~SlamSources() = default;

    // ---- Remote command queue --------------------------------------------
    // True when a remote command line is waiting and may be read.
    virtual bool remote_pending() = 0;
    // Take the oldest remote command line into line (cut at the field's end,
    // blank-padded); status 0.  Called only when remote_pending() is true.
    virtual void next_remote_command(StatusCode& status, TextOut line) = 0;

    // ---- Display ------------------------------------------------------------
    // True when the main window is open (the command line lives in it).
    virtual bool window_open() = 0;

    // ---- Console (no window) ----------------------------------------------
    // Write the prompt text; the text ends at its first NUL.
    virtual void console_write(TextIn text) = 0;
    // Read one line of standard input into the first n characters of text
    // (the rest of the field untouched); -2 when a line was read, -1 when the
    // read failed (end of input included).
    virtual int console_read_line(TextOut text, int n) = 0;
    // True once standard input has ended: nothing more will come from it.
    virtual bool console_at_end() = 0;
    // Standard input has ended and there is no window: wait until another
    // source may have a line (remote command, queued line) and return 0, or
    // return the key code that ends the read without a line (3 for a break,
    // -1 when nothing can come any more).
    virtual int wait_for_input() = 0;

    // ---- Command-line window ----------------------------------------------
    virtual void draw_prompt(TextIn text) = 0;
    virtual int char_width() = 0;
    virtual int viewport_width() = 0;
    virtual void set_plain_keys(int flag) = 0;
    // Edit text (at most max_chars characters) at pixel x, y with the
    // vertical justification code; flags 0 start from a blank field, 5 keep
    // the text; cursor counted from 0, in and out.  Returns the key code
    // that ended the editing (-2 ENTER), kSlamKindRefused when more was
    // typed than the field holds (the user has been told), or
    // kSlamKindRemoteFirst when a remote command ended it.
    virtual int read_line_window(int x, int y, int vjust, TextOut text, int max_chars,
                                 int flags, int& cursor, int& changed) = 0;

    // ---- Echo -------------------------------------------------------------------
    // Write line as one line of text on the output unit.
    virtual void write_unit(int unit, TextIn line) = 0;
};

// All sources in memory: a remote queue, standard-input lines, scripted
// window edits, and records of what the reader wrote.  It has no window
// unless `window` is set.
class MemorySlamSources : public SlamSources {
public:
    struct WindowEdit {
        std::string text;  // the field's content when the edit ends
        int key = -2;      // the key code that ends it
        int cursor = 0;    // the cursor where it stopped
    };
    struct WindowCall {
        int x = 0;
        int max_chars = 0;
        int flags = 0;
        int cursor_in = 0;
        std::string text_in;
    };

    std::deque<std::string> remote;         // remote command lines, oldest first
    std::deque<std::string> console_lines;  // standard input; end of input after the last
    std::deque<WindowEdit> window_edits;    // answers of the window editor
    bool window = false;
    int char_px = 8;
    int viewport_px = 640;

    std::vector<std::string> prompts;                        // console_write and draw_prompt
    std::vector<WindowCall> window_calls;                    // read_line_window calls
    std::vector<std::pair<int, std::string>> unit_lines;     // write_unit
    int console_reads = 0;                                   // console_read_line calls
    int waits = 0;                                           // wait_for_input calls
    int plain_keys_calls = 0;

    bool remote_pending() override;
    void next_remote_command(StatusCode& status, TextOut line) override;
    bool window_open() override;
    void console_write(TextIn text) override;
    int console_read_line(TextOut text, int n) override;
    bool console_at_end() override;
    int wait_for_input() override;
    void draw_prompt(TextIn text) override;
    int char_width() override;
    int viewport_width() override;
    void set_plain_keys(int flag) override;
    int read_line_window(int x, int y, int vjust, TextOut text, int max_chars, int flags,
                         int& cursor, int& changed) override;
    void write_unit(int unit, TextIn line) override;

private:
    bool console_ended_ = false;
};

}  // namespace drav
