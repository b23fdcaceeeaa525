// The text editor: a modal dialog with one multi-line edit field over a list
// of fixed-width lines, with a header, protected columns, a hidden twin that
// keeps the caller's raw lines, line checks of the caller, whole-line
// selections, the clipboard, Print, Write and Read, a list mode and a
// view-only mode.
//
// The dialog's behaviour lives in TextEditor, a model of the edit field and
// the dialog procedure.  The installed DialogHost shows it (edit_text) and
// feeds it the user's keys, clicks and button presses; the Qt host mirrors
// the model in a QPlainTextEdit, the scripted host lets a test act on it.
// Line ends in the field are CR LF, so line i of the field starts at
// (w + 2) i while every line holds w bytes.  The text is UTF-8 and its
// positions are byte offsets: the caret keys, Backspace, Delete and clicks
// go by whole characters (a byte that is no part of one counts alone), a
// character typed takes its bytes, and one that does not fit whole into a
// line's w bytes is not taken; no line is cut inside a character.
//
// Main thread only; one editor at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// Flags of the text editor.
constexpr std::int32_t kEdTwin = 1;         // raw lines in a hidden twin, display form shown
constexpr std::int32_t kEdList = 2;         // read-only list: pick a line
constexpr std::int32_t kEdNumbers = 4;      // line numbers left of the field
constexpr std::int32_t kEdViewOnly = 8;     // read-only, ESC confirms, no Cancel or Read

// Button identifiers.
constexpr int kEdButtonOk = 1;
constexpr int kEdButtonCancel = 2;
constexpr int kEdButtonPrint = 4;
constexpr int kEdButtonWrite = 6;
constexpr int kEdButtonRead = 7;

// The caller's routines.  Format: raw line (128) in, display form (128) out.
// Check: 1-based line number, the line before the edit and the edited line
// (256 each), the line to keep out (256), a message (256) and the reject flag
// (not 0 refuses the line).
using EditLineFormat = void (*)(TextIn raw, TextOut display);
using EditLineCheck = void (*)(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                               TextOut message, std::int32_t& reject);
// A reject flag that says the line is not refused but still incomplete (a
// row being typed): the caret may leave it, kept as typed; it is checked
// again when it is left after a later edit, and when the text is confirmed
// (OK or Enter), where an incomplete line is refused like any other.
constexpr std::int32_t kEdLineIncomplete = 2;

// The file name offered by Write and Read ("edit.txt" at first, then the
// last one chosen) and the name of UI_EDITOR_REQUEST: kept for the run.
struct EditorFiles {
    std::string write_read = "edit.txt";
    FixedText<80> request{"edit.txt"};
};
EditorFiles& editor_files();
void editor_files_reset();

// Printing of the editor's text: the header lines on every page, then the
// lines.  Returns 0 or a status.  The Qt layer installs its routine at start
// (qt/print_qt.h); without one (no toolkit) Print gives
// kNotAvailableYet and says "Not available yet".
using EditorPrint = StatusCode (*)(const std::vector<std::string>& header,
                                   const std::vector<std::string>& lines);
// Install the print routine (nullptr: the placeholder); returns the one before.
EditorPrint editor_set_print(EditorPrint print);
// The installed print routine (the placeholder when none is installed).
EditorPrint editor_print();
// Print through the installed routine; the placeholder's answer is shown
// as "Not available yet".
void editor_print_lines(const std::vector<std::string>& header,
                        const std::vector<std::string>& lines);

// The files of Write and Read, shared by the text and the list editor.
// The chooser for Write (save) or Read, filter "Text Files (*.txt)" and
// "All Files (*.*)", offering the last name: true with the chosen path
// (".txt" added to a Write name without extension), which is remembered.
bool editor_choose_file(bool save, std::string& path);
// Replace the file with text (through a temporary beside it); a failure is
// reported in a warning box and gives false.
bool editor_write_file(const std::string& path, std::string_view text);
// Read at most limit bytes; longer: the file holds more (the partial last
// line is then dropped).  A file that cannot be opened is reported in a
// warning box and gives false.
bool editor_read_file(const std::string& path, std::size_t limit, std::string& data,
                      bool& longer);
// Lines of a text split at CR LF or LF; a last line without a break counts.
std::vector<std::string> editor_split_lines(std::string_view text);

// Keys the edit field handles (the hosts translate their own keys to these).
enum class EdKey {
    up, down, page_up, page_down, left, right, home, end,
    enter, escape, del, backspace, tab, shift_tab,
    select_all, copy, cut, paste,  // Ctrl+A, Ctrl+C / Ctrl+Insert, Ctrl+X, Ctrl+V / Shift+Insert
    text_start, text_end,          // Ctrl+Home: the first line's start; Ctrl+End: the last line's end
};

// Where the keyboard focus is: the edit field or a button.
enum class EdFocus { field, ok, cancel, write };

class TextEditor {
public:
    // lines: the caller's M lines of w characters (flat); header: h (the
    // first h lines, not edited); count: n text lines after the header;
    // rows: r, the field's height in lines; current: the 0-based text line
    // selected first.
    TextEditor(std::string_view title, std::span<char> lines, std::int32_t max_lines,
               std::int32_t width, std::int32_t count, std::int32_t rows, std::int32_t header,
               std::int32_t current, std::int32_t protect, std::int32_t timeout,
               std::int32_t flags, EditLineCheck check, EditLineFormat format);

    // ---- What the host shows ----------------------------------------------------
    const std::string& title() const { return title_; }
    const std::string& text() const { return field_; }        // the visible field
    const std::string& twin_text() const { return twin_; }    // raw lines (flag 1)
    std::string header_text() const;                          // h lines of w, no breaks
    std::string number_column() const;                        // "   1\r\n   2..." from the first visible line
    std::size_t selection_start() const { return sel_start_; }
    std::size_t selection_end() const { return sel_end_; }
    std::int32_t first_visible() const { return first_visible_; }
    std::int32_t width() const { return w_; }
    std::int32_t rows() const { return rows_; }
    std::int32_t header_lines() const { return h_; }
    std::int32_t flags() const { return flags_; }
    std::int32_t timeout_seconds() const { return timeout_; }
    // The time-out for the host's timer, milliseconds (held to what a timer takes).
    std::int32_t timeout_ms() const {
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{timeout_} * 1000, INT32_MAX));
    }
    bool editable() const { return (flags_ & (kEdList | kEdViewOnly)) == 0; }
    bool has_cancel() const { return (flags_ & kEdViewOnly) == 0; }
    bool has_print_write() const { return (flags_ & kEdList) == 0; }
    bool has_read() const { return editable(); }
    EdFocus focus() const { return focus_; }
    bool write_is_default() const { return write_default_; }
    bool ended() const { return ended_; }
    std::int32_t result() const { return result_; }  // 0 OK, -1 otherwise
    bool user_acted() const { return user_acted_; }
    bool line_check_failed() const { return check_failed_; }

    // Line arithmetic of the field.
    std::int32_t line_count() const;                  // lines, a last empty one counted
    std::int32_t line_of(std::size_t pos) const;
    std::size_t line_start(std::int32_t line) const;
    std::size_t line_end(std::int32_t line) const;    // before its CR LF
    std::string line_text(std::int32_t line) const;

    // ---- What the user does -------------------------------------------------------
    void key(EdKey k);
    // A character typed: its UTF-8 bytes (type(char) for one of ASCII).
    void type(std::string_view character);
    void type(char c) { type(std::string_view(&c, 1)); }
    // Caret to pos (a click in the field).
    void click(std::size_t pos);
    void double_click(std::size_t pos);
    // A selection made with the mouse or Shift: widened to whole lines.
    void select(std::size_t anchor, std::size_t caret);
    void right_click();
    void press(int button);
    void scroll_to(std::int32_t first_visible);
    // The focus moved (by the user); sets the user-acted flag.
    void focus_moved(EdFocus focus);
    // The time-out timer fired.
    void time_out();

    // Fill the caller's array and count as the dialog's end requires; done by
    // DLG_EDIT_TEXT after the host returns.
    void finish(std::int32_t& count, std::int32_t& current);

private:
    void act() { user_acted_ = true; }
    bool line_has_room(std::int32_t line, std::size_t bytes) const;
    std::size_t char_start(std::size_t pos) const;  // of the character that holds pos
    std::size_t next_char(std::size_t pos) const;
    std::size_t prev_char(std::size_t pos) const;
    bool joinable(std::int32_t upper) const;
    std::string joined_line(const std::string& text, std::int32_t upper) const;
    void join_lines(std::int32_t upper);
    void remember_line();
    bool run_line_check(bool enter_line);
    std::string process_line(std::int32_t number, const std::string& before,
                             const std::string& edited, bool& rejected, std::string& message,
                             bool* incomplete = nullptr);
    std::string display_of(const std::string& raw) const;
    std::string pad(std::string s) const;
    void replace(std::size_t start, std::size_t end, const std::string& visible,
                 const std::string& raw);
    void widen_selection();
    std::string selected_raw(bool with_line_end) const;
    bool move_caret_line(std::int32_t to_line);
    std::int32_t content_lines() const;  // a last empty line not counted
    void check_line_count();
    std::vector<std::string> insert_lines(const std::vector<std::string>& raw_lines);
    void do_ok();
    bool lines_pass();
    bool final_lines_pass();
    bool emptied_list_kept();
    void do_write();
    void do_read();
    void do_print();
    std::vector<std::string> lines_for_output(bool raw);
    void end(std::int32_t result, bool take_text);
    void select_current_line();

    std::string title_;
    std::span<char> lines_;
    std::int32_t m_, w_, n_, rows_, h_, current_, protect_, timeout_, flags_;
    EditLineCheck check_;
    EditLineFormat format_;

    std::string field_;
    std::string twin_;
    std::size_t sel_start_ = 0;
    std::size_t sel_end_ = 0;
    std::int32_t first_visible_ = 0;
    EdFocus focus_ = EdFocus::field;
    bool write_default_ = false;
    bool ended_ = false;
    bool take_text_ = false;
    std::int32_t result_ = -1;
    bool user_acted_ = false;
    bool held_lines_ = false;  // the text held a line that is not blank at the start
    bool check_failed_ = false;
    std::int32_t remembered_line_ = -1;  // -1: no line changed
    std::string remembered_text_;
    std::string remembered_twin_;
};

// ---- The dialog layer -------------------------------------------------------------

// Run the editor through the dialog host: 0 for OK (or the time-out), -1
// otherwise, also when the dialog could not be shown.  count and current as
// the text editor leaves them.  header1 is h + 1.
std::int32_t DLG_EDIT_TEXT(const char* title, std::span<char> lines, std::int32_t max_lines,
                           std::int32_t width, std::int32_t& count, std::int32_t rows,
                           std::int32_t header1, std::int32_t& current, std::int32_t protect,
                           std::int32_t timeout, std::int32_t flags, EditLineCheck check,
                           EditLineFormat format);

// The calling layer: the title (at most 131 characters) up to its length;
// viewport (the message line) and template are not used.
std::int32_t WINPRM_EDIT_TEXT(std::int32_t viewport, TextIn title, std::span<char> lines,
                              std::int32_t max_lines, std::int32_t width, std::int32_t& count,
                              std::int32_t rows, std::int32_t header1, std::int32_t& current,
                              std::int32_t protect, std::int32_t timeout,
                              std::span<std::uint8_t> template_buffer, std::int32_t flags,
                              EditLineCheck check, EditLineFormat format);
std::int32_t UI_EDIT_TEXT(std::int32_t viewport, TextIn title, std::span<char> lines,
                          std::int32_t max_lines, std::int32_t width, std::int32_t& count,
                          std::int32_t rows, std::int32_t header1, std::int32_t& current,
                          std::int32_t protect, std::int32_t timeout,
                          std::span<std::uint8_t> template_buffer, std::int32_t flags,
                          EditLineCheck check, EditLineFormat format);

// Confirm Text Selection: true when the user switches to all text.
bool dlg_confirm_selection();

// The list editor is in ui/list_editor.h.

// ---- Editor request -----------------------------------------------------------------

// A one-field prompt list "Editor request" for a file name: the field
// labelled by the caller, the last answer offered ("edit.txt" at first).
// Confirmed: status 0, the answer left-justified in file_name and kept for
// the next request.  Cancelled: status -2, file_name blank, the kept name
// unchanged.
void UI_EDITOR_REQUEST(TextIn label, TextOut file_name, StatusCode& status);

}  // namespace drav
