// The list editor: a modal dialog with a grid of typed cells, one row of
// cells per row of a table and one column per field of a row.
//
// Each column has a control (the form control codes of ui/dlg_layout.h:
// read-only text, check box, edit field, drop-down list, drop-down combo,
// push button, group box, radio button), a width in characters, a heading,
// a help line, and the value kind, flags and range of a form field
// (ui/winprm.h describes them).  The cells are checked exactly as the
// fields of a form are, by dlg_check_field: the grid is the open dialog of
// the dialog layer while it runs, every cell one field (field number
// row * c + column, 0-based; the field routine gets it 1-based and sees the
// value texts of every cell).  The help line of the focused cell's column
// is shown in the message line.
//
// The time-out armed by DLG_SET_TIMEOUT applies as in a form: when it runs
// out the dialog ends with OK without checking the focused cell.
//
// The grid shows r - h rows of the table at a time (h lines above them hold
// the headings); scrolling shifts the table rows shown.  The edits go back
// into the caller's table only on OK.
//
// The model, ListEditor, is toolkit-free: the installed DialogHost shows it
// (edit_list) and reports the user's focus moves, typing, clicks, choices,
// buttons and scrolling to it; the Qt host mirrors it in a table of cell
// widgets, the scripted host lets a test work it.
//
// Main thread only; one such dialog (list editor, prompt list or form) at a
// time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"
#include "ui/dlg_form.h"
#include "ui/dlg_template.h"
#include "ui/winprm.h"

namespace drav {

// Flags of the list editor (4 and 8 as in the text editor).
constexpr std::int32_t kElNumbers = 4;     // row numbers left of the grid
constexpr std::int32_t kElViewOnly = 8;    // the cells cannot be changed; no Read
constexpr std::int32_t kElFiles = 256;     // Print, Write and (when editable) Read

// The buttons (the text editor's identifiers).
constexpr int kElButtonOk = 1;
constexpr int kElButtonCancel = 2;
constexpr int kElButtonPrint = 4;
constexpr int kElButtonWrite = 6;
constexpr int kElButtonRead = 7;

// The grid's scroll bar.
constexpr std::int32_t kElScrollBarId = 499;

// The columns as the dialog layer takes them: c entries in each array.
struct ListColumns {
    std::int32_t c = 0;
    std::vector<std::string> headings;
    std::vector<std::string> helps;
    std::span<const std::int32_t> controls;  // form control codes 0-7
    std::span<const std::int32_t> widths;    // characters
    std::span<const std::int32_t> kinds;
    std::span<const std::int32_t> flags;
    std::span<const float> minima;
    std::span<const float> maxima;
};

// One button of the dialog, dialog units.
struct ListEditorButton {
    int id = 0;
    int x = 0;
    std::string caption;
};

class ListEditor : public DialogView {
public:
    // value_slots: M * c slots of kDlgSlot bytes (NUL-terminated texts, row
    // after row) and values: M * c cells, both the caller's; they are copied
    // and written back by finish() after OK.  rows: r, header: h, current:
    // the 0-based table row focused first.
    ListEditor(std::int32_t viewport, std::string_view title, ListColumns columns,
               std::span<char> value_slots, std::span<float> values, std::int32_t max_rows,
               std::int32_t rows, std::int32_t header, std::int32_t current, std::int32_t flags,
               WinprmChoiceRoutine choice_routine, WinprmFieldRoutine field_routine);
    ~ListEditor() override;
    ListEditor(const ListEditor&) = delete;
    ListEditor& operator=(const ListEditor&) = delete;

    // Take over the dialog layer and start: the choice routine adds the
    // entries of the drop-down columns (WINPRM_ADD_CHOICE names the 1-based
    // column), the cells take their values, the focus goes to the first cell
    // of the current row that can take it.  false when another dialog of the
    // layer is open.
    bool start();
    // Give the dialog layer back (done by DLG_EDIT_LIST; also on destruction).
    void stop();

    // ---- What the host shows ----------------------------------------------------
    const std::string& title() const { return title_; }
    std::int32_t columns() const { return c_; }
    std::int32_t table_rows() const { return m_; }
    std::int32_t visible_rows() const { return std::max(rows_ - h_, 1); }
    std::int32_t header_lines() const { return h_; }
    std::int32_t flags() const { return flags_; }
    const std::string& heading(std::int32_t col) const;
    std::int32_t control(std::int32_t col) const;
    std::int32_t char_width(std::int32_t col) const;
    bool editable() const { return (flags_ & kElViewOnly) == 0; }
    bool can_focus(std::int32_t col) const;
    // The cell as shown: its text (a drop-down list's selected entry), its
    // check mark, its list and selection.
    std::string cell_text(std::int32_t row, std::int32_t col) const;
    bool cell_checked(std::int32_t row, std::int32_t col) const;
    const std::vector<std::string>& items(std::int32_t col) const;
    std::int32_t cell_selection(std::int32_t row, std::int32_t col) const;
    // The checked value text and value of a cell.
    std::string value_text(std::int32_t row, std::int32_t col) const;
    float value(std::int32_t row, std::int32_t col) const;
    // The focused cell (-1, -1 when none).
    std::int32_t focus_row() const;
    std::int32_t focus_column() const;
    std::int32_t first_row() const { return first_row_; }
    bool has_scroll_bar() const { return m_ > visible_rows(); }
    // Row numbers shown beside the visible rows ("   1" ...), kElNumbers.
    std::string row_number(std::int32_t visible_row) const;
    bool ended() const { return ended_; }
    std::int32_t result() const { return result_; }  // 0 OK, -1 otherwise
    // The time-out armed by DLG_SET_TIMEOUT, milliseconds; 0 none.
    std::int32_t timeout_ms() const { return timeout_ms_; }

    // Layout, dialog units: the column's left edge and width, the cell
    // height, the top of a visible row, the dialog's size and the buttons.
    std::int32_t column_x(std::int32_t col) const;
    std::int32_t column_width(std::int32_t col) const;
    std::int32_t cell_height(std::int32_t col) const;
    std::int32_t row_y(std::int32_t visible_row) const;
    std::int32_t width() const;
    std::int32_t height() const;
    std::vector<ListEditorButton> buttons() const;

    // ---- What the user does -------------------------------------------------------
    // Move the focus into a cell: the cell left is checked first (edit
    // fields and combos); a failed check keeps the focus there (Retry) or
    // cancels the dialog.  false when the focus did not move.
    bool focus_cell(std::int32_t row, std::int32_t col);
    // Focus an edit or combo cell and replace its text (checked on leaving).
    void type(std::int32_t row, std::int32_t col, std::string_view text);
    // Focus a drop-down list or combo cell and pick entry index (checked).
    void choose(std::int32_t row, std::int32_t col, std::int32_t index);
    // Click a check box (toggles), radio button (on; the others of its run
    // in the row off) or push button (value 2.0, ends with OK); checked.
    void click(std::int32_t row, std::int32_t col);
    // A button of the dialog: the focused cell is checked first.
    void press(int button);
    // The scroll bar: the first table row shown.
    void scroll_to(std::int32_t first_row);
    // The time-out ran out: the dialog ends with OK without checking the
    // focused cell (an edit in it that was not checked is not taken over).
    void time_out();

    // Copy the cells back to the caller's arrays (after OK; done by
    // DLG_EDIT_LIST) and give the focused row.
    void finish(std::int32_t& current);

    // ---- DialogView (the dialog layer's view of the cells: id 500 + field) ----
    WindowHandle window() const override { return 0; }
    std::string text(std::int32_t id) const override;
    void set_text(std::int32_t id, std::string_view text) override;
    bool checked(std::int32_t id) const override;
    void set_checked(std::int32_t id, bool on) override;
    std::int32_t list_count(std::int32_t id) const override;
    std::string list_item(std::int32_t id, std::int32_t index) const override;
    std::int32_t list_selection(std::int32_t id) const override;
    void set_list_selection(std::int32_t id, std::int32_t index) override;
    bool add_list_item(std::int32_t id, std::string_view text) override;
    void set_focus(std::int32_t id) override;
    void select_text(std::int32_t id) override;
    void start_timer(std::int32_t) override {}
    void end(std::int32_t result) override;

private:
    struct Cell {
        std::string text;
        bool checked = false;
        std::int32_t selection = -1;
    };
    std::int32_t field_of(std::int32_t row, std::int32_t col) const { return row * c_ + col; }
    std::int32_t cell_of_id(std::int32_t id) const;  // -1 when none
    std::string_view slot_text(std::int32_t field) const;
    void set_slot(std::int32_t field, std::string_view text);
    void set_cell_from_value(std::int32_t field);
    bool check(std::int32_t field);
    bool check_focused();
    void show_help(std::int32_t col);
    void clear_radio_run(std::int32_t field);
    bool row_empty(std::int32_t row) const;
    std::int32_t used_rows() const;
    std::string row_line(std::int32_t row, bool fixed) const;
    void do_print();
    void do_write();
    void do_read();
    void move_rows(std::int32_t from, std::int32_t to, std::int32_t middle);

    std::int32_t viewport_;
    std::string title_;
    std::int32_t c_, m_, rows_, h_, flags_;
    std::vector<std::string> headings_, helps_;
    std::vector<std::int32_t> col_control_, col_width_;
    std::vector<std::int32_t> kinds_, cell_flags_, controls_;  // per cell
    std::vector<float> minima_, maxima_;                      // per cell
    std::span<char> caller_slots_;
    std::span<float> caller_values_;
    std::vector<char> slots_;
    std::vector<float> values_;
    std::vector<Cell> cells_;
    std::vector<std::vector<std::string>> items_;  // per column
    WinprmChoiceRoutine choice_routine_;
    WinprmFieldRoutine field_routine_;
    std::int32_t focus_ = -1;  // field
    std::int32_t first_row_ = 0;
    std::int32_t current_ = 0;
    std::int32_t timeout_ms_ = 0;
    bool started_ = false;
    bool ended_ = false;
    std::int32_t result_ = -1;
};

// Run the list editor through the dialog host: 0 for OK, -1 otherwise (also
// when the dialog could not be shown or another dialog of the layer is
// open, or the arrays are too small).  current: in, the table row focused
// first; out, the row of the focused cell.
std::int32_t DLG_EDIT_LIST(std::int32_t viewport, const char* title, const ListColumns& columns,
                           std::span<char> value_slots, std::span<float> values,
                           std::int32_t max_rows, std::int32_t rows, std::int32_t header,
                           std::int32_t& current, std::int32_t flags,
                           const WinprmChoiceRoutine& choice_routine,
                           const WinprmFieldRoutine& field_routine);

// The calling layer: per column a heading (32 characters), a help line
// (80), the control code, the width in characters, the value kind, the
// flags, the minimum and maximum; the table: M rows of c value texts (80
// characters) and value cells, row after row.  The title is taken up to its
// last non-blank (at most 131 characters).  0 when confirmed (the value
// texts then blank-padded copies of the checked cells, the values the
// checked values), -1 when cancelled (the table unchanged).
std::int32_t WINPRM_EDIT_LIST(std::int32_t viewport, TextIn title, WinprmLabels headings,
                              WinprmHelps helps, std::int32_t columns, WinprmInts controls,
                              WinprmInts widths, WinprmInts kinds, WinprmInts flags,
                              WinprmReals minima, WinprmReals maxima,
                              WinprmValueTexts value_texts, std::span<float> values,
                              std::int32_t max_rows, std::int32_t rows, std::int32_t header,
                              std::int32_t& current, std::int32_t list_flags,
                              const WinprmChoiceRoutine& choice_routine,
                              const WinprmFieldRoutine& field_routine);

}  // namespace drav
