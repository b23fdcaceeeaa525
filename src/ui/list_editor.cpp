/*
 * Keeps the state of a modal grid of typed cells and runs the dialog from take-over to write-back.
 * Two copies of the data run side by side: cells_ holds what the user sees, slots_ and values_
 * hold the checked texts and numbers. The dialog layer reaches the cells through field ids, and
 * the host reports user actions that edit cells_ and then pass through check(). The calls must
 * come in the order construct, start(), host loop, stop(), finish(); the caller's arrays are
 * written in finish() alone, after OK. The calling layer at the end converts blank-padded texts to
 * NUL-terminated slots and back.
 */
#include "ui/list_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "ui/dialog_host.h"
#include "ui/dlg_layout.h"
#include "ui/editor.h"
#include "ui/menubar.h"
#include "ui/message_pump.h"

namespace drav {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// The constructor and WINPRM_EDIT_LIST cut titles to one less than this, 131 characters.
constexpr std::size_t kTitleField = 132;

// Negative counts become 0, so a bad size from a caller turns into an empty table instead of a
// huge unsigned number.
std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(std::max<std::int64_t>(v, 0)); }

// The first character that is not a blank or tab decides: " yes" and "Y" count, "" and "N" do not.
bool is_yes(std::string_view s) {
    const std::size_t i = s.find_first_not_of(" \t");
    return i != std::string_view::npos && (s[i] == 'Y' || s[i] == 'y');
}

// The controls whose value is shown as text; the other codes hold a check mark or no text at all.
bool is_text_control(std::int32_t c) {
    return c == kFormReadOnly || c == kFormEdit || c == kFormDropList || c == kFormDropCombo;
}

bool is_list_control(std::int32_t c) { return c == kFormDropList || c == kFormDropCombo; }

// The first entry that begins with text (case ignored); -1 when none.
std::int32_t prefix_entry(const std::vector<std::string>& items, std::string_view text) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string& item = items[k];
        // An entry shorter than text cannot begin with it, and skipping it keeps item[i] in range.
        // An empty text matches the first entry, so it gives 0 for a list that has entries.
        if (item.size() < text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size() && same; ++i) {
            // The casts matter: toupper is undefined for the negative values a plain char can
            // have.
            same = std::toupper(static_cast<unsigned char>(item[i])) ==
                   std::toupper(static_cast<unsigned char>(text[i]));
        }
        if (same) return static_cast<std::int32_t>(k);
    }
    return -1;
}

// A line with n tabs gives n + 1 parts, empty ones included: "a\t\tb" gives "a", "", "b", and an
// empty line gives one empty part. Column positions therefore survive empty cells.
std::vector<std::string> split_tabs(std::string_view line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t tab = line.find('\t', at);
        out.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    return out;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

ListEditor::ListEditor(std::int32_t viewport, std::string_view title, ListColumns columns,
                       std::span<char> value_slots, std::span<float> values,
                       std::int32_t max_rows, std::int32_t rows, std::int32_t header,
                       std::int32_t current, std::int32_t flags,
                       WinprmChoiceRoutine choice_routine, WinprmFieldRoutine field_routine)
    : viewport_(viewport),
      title_(title.substr(0, std::min(title.size(), kTitleField - 1))),
      c_(0),
      m_(0),
      rows_(std::max(rows, 1)),
      h_(0),
      flags_(flags),
      caller_slots_(value_slots),
      caller_values_(values),
      choice_routine_(std::move(choice_routine)),
      field_routine_(std::move(field_routine)) {
    // The columns the arrays describe, and the rows the table holds.
    std::size_t c = uz(columns.c);
    // The shortest of these arrays limits the column count, so the loops below can index them
    // freely. Headings and helps are left out because missing ones are filled with empty strings.
    c = std::min({c, columns.controls.size(), columns.widths.size(), columns.kinds.size(),
                  columns.flags.size(), columns.minima.size(), columns.maxima.size()});
    c_ = static_cast<std::int32_t>(c);
    if (c > 0) {
        // Whole rows only: with 3 columns and 32 values there is room for 10 rows, and the 2
        // values left over are not touched. The division is reached only with c > 0.
        const std::size_t m = std::min({uz(max_rows), value_slots.size() / (c * kDlgSlot),
                                        values.size() / c});
        m_ = static_cast<std::int32_t>(m);
    }
    // At least one line stays below the headings: with rows_ = 5 a header of 9 becomes 4. rows_ is
    // at least 1, so the clamp's bounds are in order.
    h_ = std::clamp(header, 0, rows_ - 1);
    for (std::size_t k = 0; k < c; ++k) {
        headings_.push_back(k < columns.headings.size() ? columns.headings[k] : std::string());
        helps_.push_back(k < columns.helps.size() ? columns.helps[k] : std::string());
        col_control_.push_back(std::clamp(columns.controls[k], 0, 7));
        col_width_.push_back(std::clamp(columns.widths[k], 1, 1000));
    }
    // The dialog layer looks fields up by field number, so the column settings are repeated for
    // each row: with 4 columns, field 9 takes those of column 1.
    const std::size_t n = uz(m_) * c;
    for (std::size_t f = 0; f < n; ++f) {
        const std::size_t k = f % c;
        kinds_.push_back(columns.kinds[k]);
        cell_flags_.push_back(columns.flags[k]);
        controls_.push_back(col_control_[k]);
        minima_.push_back(columns.minima[k]);
        maxima_.push_back(columns.maxima[k]);
    }
    slots_.assign(value_slots.begin(), value_slots.begin() + static_cast<std::ptrdiff_t>(n * kDlgSlot));
    // The caller's slots may be full to the last byte; forcing a NUL there makes each one a
    // terminated text.
    for (std::size_t f = 0; f < n; ++f) slots_[f * kDlgSlot + kDlgSlot - 1] = '\0';
    values_.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    cells_.resize(n);
    items_.resize(c);
    // The inner max keeps the clamp's bounds in order when the table has no rows.
    current_ = std::clamp(current, 0, std::max(m_ - 1, 0));
}

// Covers the paths that leave without calling stop(); after an earlier stop() it does nothing.
ListEditor::~ListEditor() { stop(); }

bool ListEditor::start() {
    DialogLayerState& st = dlg_layer_state();
    // A second start() of the same editor is refused too, since the layer has one shared state and
    // the reset below would wipe it.
    if (started_ || st.view != nullptr || !st.ended) return false;
    // The time-out was armed before the dialog opened, so it has to be carried over the reset of
    // the state.
    const float timeout = st.timeout;
    st = DialogLayerState{};
    st.timeout = timeout;
    st.view = this;
    st.form = true;
    st.fields.n = m_ * c_;
    st.fields.value_texts = slots_;
    st.fields.kinds = kinds_;
    st.fields.flags = cell_flags_;
    st.fields.minima = minima_;
    st.fields.maxima = maxima_;
    st.fields.values = values_;
    st.controls = controls_;
    st.help_viewport = viewport_;
    st.field_routine = field_routine_;
    st.choice_routine = choice_routine_;
    st.ended = false;
    started_ = true;
    // Seconds to whole milliseconds: 2.5 gives 2500. The lower bound of 1 keeps a tiny time-out
    // such as 0.0001 from rounding to 0, which means none; the upper bound keeps the conversion
    // within 32 bits.
    if (timeout > 0.0F) {
        const double ms = std::round(static_cast<double>(timeout) * 1000.0);
        timeout_ms_ = static_cast<std::int32_t>(std::clamp(ms, 1.0, 2147483647.0));
    }

    // The lists must be filled before the cells take their values: a drop-down list finds its
    // selection by searching the entries, and an empty list would leave -1.
    if (choice_routine_) choice_routine_();
    for (std::int32_t f = 0; f < m_ * c_; ++f) set_cell_from_value(f);
    // Scrolls just far enough to make the current row the last one shown: row 12 with 10 visible
    // rows gives first row 3.
    if (current_ >= visible_rows()) scroll_to(current_ - visible_rows() + 1);
    // focus_ is set directly because no cell is being left, so there is nothing to check. If no
    // column can take the focus, it stays -1.
    for (std::int32_t col = 0; col < c_ && m_ > 0; ++col) {
        if (can_focus(col)) {
            focus_ = field_of(current_, col);
            show_help(col);
            break;
        }
    }
    return true;
}

void ListEditor::stop() {
    if (!started_) return;
    started_ = false;
    DialogLayerState& st = dlg_layer_state();
    // The shared state is cleared only while it still belongs to this editor; another view's state
    // is left alone.
    if (st.view != this) return;
    st.view = nullptr;
    st.window = 0;
    st.ended = true;
    st.fields = DlgFields{};
    st.controls.clear();
    st.field_routine = nullptr;
    st.choice_routine = nullptr;
}

// ---- What the host shows -------------------------------------------------------------

const std::string& ListEditor::heading(std::int32_t col) const {
    // A static empty string gives the returned reference something that outlives the call.
    static const std::string none;
    return col >= 0 && col < c_ ? headings_[uz(col)] : none;
}

// A column out of range counts as read-only, which makes can_focus(), type(), choose() and click()
// refuse it without tests of their own.
std::int32_t ListEditor::control(std::int32_t col) const {
    return col >= 0 && col < c_ ? col_control_[uz(col)] : kFormReadOnly;
}

std::int32_t ListEditor::char_width(std::int32_t col) const {
    return col >= 0 && col < c_ ? col_width_[uz(col)] : 0;
}

bool ListEditor::can_focus(std::int32_t col) const {
    const std::int32_t c = control(col);
    return col >= 0 && col < c_ && c != kFormReadOnly && c != kFormGroupBox;
}

std::string ListEditor::cell_text(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_ || col < 0 || col >= c_) return {};
    // Goes through text() so that a drop-down list gives its selected entry rather than the stored
    // cell text.
    return text(dlg_value_id(field_of(row, col)));
}

bool ListEditor::cell_checked(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_ || col < 0 || col >= c_) return false;
    return cells_[uz(field_of(row, col))].checked;
}

const std::vector<std::string>& ListEditor::items(std::int32_t col) const {
    static const std::vector<std::string> none;
    return col >= 0 && col < c_ ? items_[uz(col)] : none;
}

std::int32_t ListEditor::cell_selection(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_ || col < 0 || col >= c_) return -1;
    return cells_[uz(field_of(row, col))].selection;
}

// Reads slots_, not the cell, so text typed but not yet checked does not show here; cell_text()
// gives that.
std::string ListEditor::value_text(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_ || col < 0 || col >= c_) return {};
    return std::string(slot_text(field_of(row, col)));
}

float ListEditor::value(std::int32_t row, std::int32_t col) const {
    if (row < 0 || row >= m_ || col < 0 || col >= c_) return 0.0F;
    return values_[uz(field_of(row, col))];
}

// focus_ is set only to a field inside the table, so c_ is above 0 whenever the division runs.
// With 4 columns, field 9 is row 2, column 1.
std::int32_t ListEditor::focus_row() const { return focus_ >= 0 ? focus_ / c_ : -1; }
std::int32_t ListEditor::focus_column() const { return focus_ >= 0 ? focus_ % c_ : -1; }

std::string ListEditor::row_number(std::int32_t visible_row) const {
    char b[16];
    // Table rows are 0-based and the shown numbers 1-based: first_row_ 9 and visible row 0 give "
    // 10".
    std::snprintf(b, sizeof b, "%4d", static_cast<int>(first_row_ + visible_row + 1));
    return b;
}

// ---- Layout ----------------------------------------------------------------------------

std::int32_t ListEditor::column_width(std::int32_t col) const {
    const std::int32_t c = control(col);
    // Four units per character plus 2, and extra room for a check box or a list's button: 10
    // characters take 42 units as an edit field and 53 as a drop-down.
    std::int32_t w = 4 * char_width(col) + 2;
    if (c == kFormCheckBox) w += 9;
    if (is_list_control(c)) w += 11;
    return w;
}

// Adds up the widths to the left, after a margin that is wider when row numbers are shown. Passing
// c_ gives the right edge of the grid, which width() relies on.
std::int32_t ListEditor::column_x(std::int32_t col) const {
    std::int32_t x = (flags_ & kElNumbers) != 0 ? 24 : 4;
    for (std::int32_t k = 0; k < col && k < c_; ++k) x += column_width(k);
    return x;
}

// The 61 of a drop-down is taller than a row. Rows are spaced 11 apart by row_y() whatever the
// control, so this height must not be used to place them.
std::int32_t ListEditor::cell_height(std::int32_t col) const {
    return is_list_control(control(col)) ? 61 : 11;
}

// The heading lines come first: with one of them, visible row 0 is at 15 and row 1 at 26.
std::int32_t ListEditor::row_y(std::int32_t visible_row) const { return 11 * h_ + 4 + 11 * visible_row; }

// The buttons stand 47 units apart. A host that builds its buttons from this list offers the ones
// press() acts on, since both test the same flags.
std::vector<ListEditorButton> ListEditor::buttons() const {
    std::vector<ListEditorButton> out = {{kElButtonOk, 4, "OK"}, {kElButtonCancel, 51, "Cancel"}};
    if ((flags_ & kElFiles) != 0) {
        out.push_back({kElButtonPrint, 98, "&Print..."});
        out.push_back({kElButtonWrite, 145, "&Write..."});
        if (editable()) out.push_back({kElButtonRead, 192, "&Read..."});
    }
    return out;
}

std::int32_t ListEditor::width() const {
    std::int32_t w = column_x(c_) + (has_scroll_bar() ? 10 : 0) + 4;
    // A narrow grid is widened to hold the last button, counted as 32 units wide with a margin of
    // 4: Read at 192 needs 228. OK and Cancel alone need 51 + 36 = 87, the minimum below.
    for (const ListEditorButton& b : buttons()) w = std::max(w, b.x + 32 + 4);
    return std::max(w, 87);
}

// row_y() of the row after the last visible one is the bottom of the grid; a button line of 16
// with 4 above and below follows. One heading line and 10 visible rows give 125 + 24 = 149.
std::int32_t ListEditor::height() const { return row_y(visible_rows()) + 4 + 16 + 4; }

// ---- Cells -------------------------------------------------------------------------------

std::int32_t ListEditor::cell_of_id(std::int32_t id) const {
    const std::int32_t f = id - dlg_value_id(0);
    return f >= 0 && f < m_ * c_ ? f : -1;
}

// The view points into slots_, so it changes when the slot is rewritten or the rows are moved.
std::string_view ListEditor::slot_text(std::int32_t field) const {
    const char* s = slots_.data() + uz(field) * kDlgSlot;
    const char* end = std::find(s, s + kDlgSlot, '\0');
    return {s, static_cast<std::size_t>(end - s)};
}

// The whole slot is cleared first, so no tail of a longer old text remains and the last byte stays
// NUL. The text must not point into the same slot, as it would be wiped before the copy.
void ListEditor::set_slot(std::int32_t field, std::string_view text) {
    char* s = slots_.data() + uz(field) * kDlgSlot;
    std::fill(s, s + kDlgSlot, '\0');
    std::copy_n(text.begin(), std::min(text.size(), kDlgSlot - 1), s);
}

void ListEditor::set_cell_from_value(std::int32_t field) {
    Cell& cell = cells_[uz(field)];
    const std::int32_t c = controls_[uz(field)];
    const std::string_view text = slot_text(field);
    // Check marks come from the number alone, and only exactly 1.0 is on. Push buttons and group
    // boxes have nothing to load.
    if (c == kFormCheckBox || c == kFormRadio) {
        cell.checked = values_[uz(field)] == 1.0F;
    } else if (is_text_control(c)) {
        set_text(dlg_value_id(field), text);
    }
}

std::string ListEditor::text(std::int32_t id) const {
    const std::int32_t f = cell_of_id(id);
    if (f < 0) return {};
    const Cell& cell = cells_[uz(f)];
    // For a drop-down list the selection is what counts, so a selection of -1 reads as empty
    // whatever cell.text holds.
    if (controls_[uz(f)] == kFormDropList) {
        const std::vector<std::string>& list = items_[uz(f % c_)];
        return cell.selection >= 0 && uz(cell.selection) < list.size() ? list[uz(cell.selection)]
                                                                        : std::string();
    }
    return cell.text;
}

// Changes what is shown, not the checked value; slots_ and values_ wait for check().
void ListEditor::set_text(std::int32_t id, std::string_view text) {
    const std::int32_t f = cell_of_id(id);
    if (f < 0) return;
    Cell& cell = cells_[uz(f)];
    const std::int32_t c = controls_[uz(f)];
    const std::vector<std::string>& list = items_[uz(f % c_)];
    // A drop-down list can hold only its entries: the first one that begins with the text is
    // selected, and a text that matches none leaves no selection and is not kept.
    if (c == kFormDropList) {
        cell.selection = prefix_entry(list, text);
        return;
    }
    cell.text = std::string(text.substr(0, std::min(text.size(), kDlgControlRead)));
    if (c == kFormDropCombo) {
        // A combo keeps free text, so the selection is set only on an exact match, case included;
        // prefix matching would mark an entry that was not typed.
        const auto it = std::find(list.begin(), list.end(), cell.text);
        cell.selection = it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
    }
}

bool ListEditor::checked(std::int32_t id) const {
    const std::int32_t f = cell_of_id(id);
    return f >= 0 && cells_[uz(f)].checked;
}

void ListEditor::set_checked(std::int32_t id, bool on) {
    const std::int32_t f = cell_of_id(id);
    if (f >= 0) cells_[uz(f)].checked = on;
}

std::int32_t ListEditor::list_count(std::int32_t id) const {
    const std::int32_t f = cell_of_id(id);
    return f >= 0 ? static_cast<std::int32_t>(items_[uz(f % c_)].size()) : 0;
}

std::string ListEditor::list_item(std::int32_t id, std::int32_t index) const {
    const std::int32_t f = cell_of_id(id);
    if (f < 0) return {};
    // The list belongs to the column, so cells of the same column give the same entries; only the
    // selection is per cell.
    const std::vector<std::string>& list = items_[uz(f % c_)];
    return index >= 0 && uz(index) < list.size() ? list[uz(index)] : std::string();
}

std::int32_t ListEditor::list_selection(std::int32_t id) const {
    const std::int32_t f = cell_of_id(id);
    return f >= 0 ? cells_[uz(f)].selection : -1;
}

void ListEditor::set_list_selection(std::int32_t id, std::int32_t index) {
    const std::int32_t f = cell_of_id(id);
    if (f < 0 || !is_list_control(controls_[uz(f)])) return;
    const std::vector<std::string>& list = items_[uz(f % c_)];
    Cell& cell = cells_[uz(f)];
    // An index out of range clears the selection but leaves cell.text, so a combo keeps its typed
    // text.
    if (index < 0 || uz(index) >= list.size()) {
        cell.selection = -1;
        return;
    }
    cell.selection = index;
    cell.text = list[uz(index)];
}

// The row part of the id does not matter: an entry added through one cell appears in the whole
// column, and adding it once per row would repeat it. Entries go to the end, so selections made
// earlier stay right.
bool ListEditor::add_list_item(std::int32_t id, std::string_view text) {
    const std::int32_t f = cell_of_id(id);
    if (f < 0 || !is_list_control(controls_[uz(f)])) return false;
    items_[uz(f % c_)].emplace_back(text);
    return true;
}

// Moves the focus without checking the cell being left; user moves go through focus_cell() for
// that. check() needs this plain form to send the focus back to a failed cell. The view scrolls
// only as far as needed to show the row.
void ListEditor::set_focus(std::int32_t id) {
    const std::int32_t f = cell_of_id(id);
    if (f < 0 || !can_focus(f % c_)) return;
    focus_ = f;
    const std::int32_t row = f / c_;
    if (row < first_row_) scroll_to(row);
    if (row >= first_row_ + visible_rows()) scroll_to(row - visible_rows() + 1);
}

void ListEditor::select_text(std::int32_t) {}

// The first call decides: a later OK cannot overturn a Cancel, or the reverse. The layer is only
// marked as ended here and stays taken until stop().
void ListEditor::end(std::int32_t result) {
    if (ended_) return;
    ended_ = true;
    result_ = result == kDlgIdOk ? 0 : -1;
    if (started_) dlg_layer_state().ended = true;
}

// ---- Checks ------------------------------------------------------------------------------

void ListEditor::show_help(std::int32_t col) {
    if (col < 0 || col >= c_) return;
    dlg_show_help_line(viewport_, helps_[uz(col)].c_str());
}

// Check a cell as dlg_form_proc checks a field: a failure asks Retry (the
// focus goes back to the cell) or Cancel (the dialog ends with Cancel).
bool ListEditor::check(std::int32_t field) {
    // In a view-only grid nothing can have changed, so no message may hold the user in a cell.
    if (!editable()) return true;
    std::string message;
    if (dlg_check_field(field, message) == 1) return true;
    const std::string caption = WINPRM_CHECK_VALUE(1);
    const int answer =
        dialog_host().message_box(0, MessageBoxType::retry_cancel, message, caption);
    // The dialog may have ended while the message box was open, for example through time_out().
    // The answer then no longer matters, and the focus must not move.
    if (ended_) return false;
    if (answer != kDlgRetry) {
        end(kDlgIdCancel);
        return false;
    }
    set_focus(dlg_value_id(field));
    return false;
}

bool ListEditor::check_focused() {
    if (focus_ < 0) return true;
    return check(focus_);
}

// A radio button switched on: the others of its run (the radio columns
// next to it in the row) are off.
void ListEditor::clear_radio_run(std::int32_t field) {
    // The run stops at the first column of another kind. With columns edit, radio, radio, check
    // box, radio, a click in column 1 clears column 2 but not column 4.
    const std::int32_t row = field / c_;
    const std::int32_t col = field % c_;
    auto clear = [&](std::int32_t k) {
        const std::int32_t f = field_of(row, k);
        cells_[uz(f)].checked = false;
        // The cleared buttons do not go through check(), so their checked text and number are
        // written here along with the mark; otherwise finish() would return the old choice.
        set_slot(f, "N");
        values_[uz(f)] = 0.0F;
    };
    for (std::int32_t k = col - 1; k >= 0 && control(k) == kFormRadio; --k) clear(k);
    for (std::int32_t k = col + 1; k < c_ && control(k) == kFormRadio; ++k) clear(k);
}

// ---- What the user does --------------------------------------------------------------------

bool ListEditor::focus_cell(std::int32_t row, std::int32_t col) {
    if (ended_ || row < 0 || row >= m_ || !can_focus(col)) return false;
    const std::int32_t f = field_of(row, col);
    // Staying in the same cell succeeds without a check, so typing again in a cell does not ask
    // about its unfinished text.
    if (f == focus_) return true;
    if (focus_ >= 0) {
        const std::int32_t c = controls_[uz(focus_)];
        // Only typed text waits until the focus leaves; choose() and click() check their change at
        // once.
        if ((c == kFormEdit || c == kFormDropCombo) && !check(focus_)) return false;
    }
    set_focus(dlg_value_id(f));
    show_help(col);
    return true;
}

void ListEditor::type(std::int32_t row, std::int32_t col, std::string_view text) {
    const std::int32_t c = control(col);
    if (!editable() || (c != kFormEdit && c != kFormDropCombo)) return;
    // The focus must move first: if the cell being left fails its check, the new text is dropped.
    if (!focus_cell(row, col)) return;
    set_text(dlg_value_id(field_of(row, col)), text);
}

void ListEditor::choose(std::int32_t row, std::int32_t col, std::int32_t index) {
    if (!editable() || !is_list_control(control(col)) || !focus_cell(row, col)) return;
    const std::int32_t f = field_of(row, col);
    // Selected before the check, so that the new choice is what gets checked.
    set_list_selection(dlg_value_id(f), index);
    check(f);
}

void ListEditor::click(std::int32_t row, std::int32_t col) {
    const std::int32_t c = control(col);
    if (c != kFormCheckBox && c != kFormRadio && c != kFormPushButton) return;
    // The focus moves even in a view-only grid, where the click then changes nothing.
    if (!focus_cell(row, col) || !editable()) return;
    const std::int32_t f = field_of(row, col);
    Cell& cell = cells_[uz(f)];
    if (c == kFormCheckBox) cell.checked = !cell.checked;
    // A radio button is switched on, not toggled, so clicking it again leaves it on.
    if (c == kFormRadio) cell.checked = true;
    if (!check(f) || ended_) return;
    // Comes after the check, so a refused click leaves the other buttons of the run as they were.
    if (c == kFormRadio) clear_radio_run(f);
    if (c == kFormPushButton) {
        // The 2.0 tells the caller which push button, and in which row, ended the dialog; ending
        // with OK lets finish() copy it out.
        values_[uz(f)] = 2.0F;
        end(kDlgIdOk);
    }
}

void ListEditor::press(int button) {
    if (ended_) return;
    const bool files = (flags_ & kElFiles) != 0;
    switch (button) {
        case kElButtonOk:
        case kElButtonCancel:
            // Cancel takes the same path as OK: when the focused cell fails and the user answers
            // Retry, the dialog stays open.
            if (!check_focused() || ended_) return;
            end(button == kElButtonOk ? kDlgIdOk : kDlgIdCancel);
            return;
        case kElButtonPrint:
            // The flag is tested before the check, so a button that is not offered raises no
            // message about the focused cell.
            if (files && check_focused() && !ended_) do_print();
            return;
        case kElButtonWrite:
            if (files && check_focused() && !ended_) do_write();
            return;
        case kElButtonRead:
            if (files && editable() && check_focused() && !ended_) do_read();
            return;
        default: return;
    }
}

void ListEditor::scroll_to(std::int32_t first_row) {
    // The last page stays full: 20 rows with 8 visible allow first rows 0 to 12. A table that fits
    // stays at 0.
    first_row_ = std::clamp(first_row, 0, std::max(m_ - visible_rows(), 0));
}

void ListEditor::time_out() {
    // slots_ and values_ hold what was last checked, so ending with OK here needs no further
    // check.
    if (!ended_ && timeout_ms_ > 0) end(kDlgIdOk);
}

// ---- Print, Write, Read ---------------------------------------------------------------------

// A row counts while any cell that holds a value holds one: a text, or a
// check mark.
bool ListEditor::row_empty(std::int32_t row) const {
    for (std::int32_t col = 0; col < c_; ++col) {
        const std::int32_t f = field_of(row, col);
        const std::int32_t c = control(col);
        if (is_text_control(c) && slot_text(f).find_first_not_of(" \t") != std::string_view::npos)
            return false;
        if ((c == kFormCheckBox || c == kFormRadio) &&
            (values_[uz(f)] == 1.0F || is_yes(slot_text(f))))
            return false;
    }
    return true;
}

std::int32_t ListEditor::used_rows() const {
    // Counts back from the end, so empty rows between filled ones are included: with only rows 0
    // and 3 filled the result is 4.
    std::int32_t n = m_;
    while (n > 0 && row_empty(n - 1)) --n;
    return n;
}

// A row as a line: for printing each cell in its column's width (at least
// the heading's), one blank between columns; for files the value texts separated by tabs.
std::string ListEditor::row_line(std::int32_t row, bool fixed) const {
    std::string out;
    for (std::int32_t col = 0; col < c_; ++col) {
        if (col > 0) out += fixed ? ' ' : '\t';
        // A negative row stands for the heading line, which do_print() asks for.
        std::string cell(row < 0 ? std::string_view(heading(col)) : slot_text(field_of(row, col)));
        // resize() cuts as well as pads. A width of 6 under the heading "Pressure" gives 8 places,
        // and a longer text loses its end.
        if (fixed) cell.resize(std::max(uz(char_width(col)), heading(col).size()), ' ');
        out += cell;
    }
    // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    if (fixed) out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

void ListEditor::do_print() {
    const std::vector<std::string> header{row_line(-1, true)};
    std::vector<std::string> lines;
    for (std::int32_t row = 0; row < used_rows(); ++row) lines.push_back(row_line(row, true));
    editor_print_lines(header, lines);
}

void ListEditor::do_write() {
    std::string path;
    if (!editor_choose_file(true, path)) return;
    std::string out;
    // No heading line is written, because do_read() takes each line of a file as a row. Empty rows
    // between filled ones are kept as lines.
    for (std::int32_t row = 0; row < used_rows(); ++row) {
        out += row_line(row, false);
        out += kCrLf;
    }
    editor_write_file(path, out);
}

// Rotate the table rows [from, to) so that row middle comes first.
void ListEditor::move_rows(std::int32_t from, std::int32_t to, std::int32_t middle) {
    // When either part is empty there is nothing to exchange; do_read() depends on this when it
    // took no rows.
    if (from >= middle || middle >= to) return;
    const std::size_t c = uz(c_);
    auto rotate = [&](auto& v, std::size_t stride) {
        std::rotate(v.begin() + static_cast<std::ptrdiff_t>(uz(from) * c * stride),
                    v.begin() + static_cast<std::ptrdiff_t>(uz(middle) * c * stride),
                    v.begin() + static_cast<std::ptrdiff_t>(uz(to) * c * stride));
    };
    // The three arrays must move together, or shown cells and checked values would belong to
    // different rows. The per-cell settings stay put, being the same in each row.
    rotate(slots_, kDlgSlot);
    rotate(values_, 1);
    rotate(cells_, 1);
}

// The file's lines become rows before the focused row (after the last row
// in use when the focus is below it).  Each cell is checked as if typed;
// a row with a cell that fails is left out.  Rows only go into empty rows
// at the end of the table, so no row is pushed out: a file with more rows
// than there is room for is reported.
void ListEditor::do_read() {
    std::string path;
    if (!editor_choose_file(false, path)) return;
    // Space for a full table: a slot's size covers its text plus a tab, and 2 more per row cover
    // the line end.
    const std::size_t limit = uz(m_) * (uz(c_) * kDlgSlot + 2) + 1;
    std::string data;
    bool longer = false;
    if (!editor_read_file(path, limit, data, longer)) return;
    const std::vector<std::string> lines = editor_split_lines(data);

    // Rows are first loaded after the last used one and moved into place at the end. With 10 rows,
    // 6 used and the focus on row 2, there is room for 4: they load into rows 6 to 9, then become
    // rows 2 to 5, and the old rows 2 to 5 become 6 to 9.
    const std::int32_t used = used_rows();
    const std::int32_t at = std::clamp(focus_row() >= 0 ? focus_row() : current_, 0, used);
    const std::int32_t room = m_ - used;
    std::int32_t taken = 0;
    auto blank_row = [&](std::int32_t row) {
        for (std::int32_t col = 0; col < c_; ++col) {
            const std::int32_t f = field_of(row, col);
            set_slot(f, "");
            values_[uz(f)] = 0.0F;
            cells_[uz(f)] = Cell{};
        }
    };
    std::size_t i = 0;
    // A line that fails does not use up room; the next one is loaded into the same row.
    for (; i < lines.size() && taken < room; ++i) {
        const std::int32_t row = used + taken;
        blank_row(row);
        const std::vector<std::string> cells = split_tabs(lines[i]);
        bool valid = true;
        for (std::int32_t col = 0; col < c_ && valid; ++col) {
            const std::int32_t f = field_of(row, col);
            // A line with too few parts leaves the other cells empty, parts beyond the last column
            // are ignored, and a long text is cut to what a slot holds.
            const std::string text = uz(col) < cells.size()
                                         ? cells[uz(col)].substr(0, kDlgSlot - 1)
                                         : std::string();
            const std::int32_t c = control(col);
            // Read-only cells take the file's text without a check, so the slot is written
            // directly and then shown.
            if (c == kFormReadOnly) {
                set_slot(f, text);
                set_cell_from_value(f);
                continue;
            }
            // Their part of the line is skipped but still counted, which keeps later columns lined
            // up with what row_line() writes.
            if (c == kFormGroupBox || c == kFormPushButton) continue;
            if (c == kFormCheckBox || c == kFormRadio) {
                // The shown cell is set first and then checked, the same order as for a user's
                // change.
                cells_[uz(f)].checked = is_yes(text);
            } else {
                set_text(dlg_value_id(f), text);
            }
            std::string message;
            // The first failure ends the row, and its message is dropped: no box appears for a
            // line of a file.
            valid = dlg_check_field(f, message) == 1;
        }
        if (valid) {
            ++taken;
        } else {
            // Clears the cells already loaded, so a partly read row neither remains in the table
            // nor counts as used.
            blank_row(row);
        }
    }
    // Lines left over mean the table filled up; longer covers a file that went past the read
    // limit.
    if (i < lines.size() || longer) {
        dialog_host().message_box(
            0, MessageBoxType::warning,
            "The file is longer than the list holds; only its first rows were read:\n" + path,
            "Read");
    }
    move_rows(at, used + taken, used);
    if (taken > 0) {
        // The focus goes to the first new row by set_focus(), not focus_cell(): the old field
        // number may now name another row's cell, and the focused cell was checked before the read
        // began.
        for (std::int32_t col = 0; col < c_; ++col) {
            if (!can_focus(col)) continue;
            set_focus(dlg_value_id(field_of(at, col)));
            break;
        }
    }
}

// ---- End ---------------------------------------------------------------------------------

void ListEditor::finish(std::int32_t& current) {
    // The row is given after Cancel too; the table is copied only after OK.
    current = focus_ >= 0 ? focus_row() : current_;
    if (result_ != 0) return;
    // The copies may be shorter than the caller's arrays, whose remaining elements stay as they
    // are.
    std::copy(slots_.begin(), slots_.end(), caller_slots_.begin());
    std::copy(values_.begin(), values_.end(), caller_values_.begin());
}

// ---- Dialog and calling layers ----------------------------------------------------------------

std::int32_t DLG_EDIT_LIST(std::int32_t viewport, const char* title, const ListColumns& columns,
                           std::span<char> value_slots, std::span<float> values,
                           std::int32_t max_rows, std::int32_t rows, std::int32_t header,
                           std::int32_t& current, std::int32_t flags,
                           const WinprmChoiceRoutine& choice_routine,
                           const WinprmFieldRoutine& field_routine) {
    ListEditor editor(viewport, title != nullptr ? title : "", columns, value_slots, values,
                      max_rows, rows, header, current, flags, choice_routine, field_routine);
    // An empty grid is turned away before start(), so the dialog layer is not touched for it.
    if (editor.columns() == 0 || editor.table_rows() == 0 || !editor.start()) return -1;
    int shown = -1;
    {
        // The inner block limits the pause to the time the host shows the dialog.
        MessagePumpPause pause;
        shown = dialog_host().edit_list(editor);
    }
    editor.stop();
    // A host that returns without having ended the dialog counts as a failure, and current keeps
    // its value. finish() works after stop() because it needs only the editor's own arrays.
    if (shown != 0 || !editor.ended()) return -1;
    editor.finish(current);
    return editor.result();
}

std::int32_t WINPRM_EDIT_LIST(std::int32_t viewport, TextIn title, WinprmLabels headings,
                              WinprmHelps helps, std::int32_t columns, WinprmInts controls,
                              WinprmInts widths, WinprmInts kinds, WinprmInts flags,
                              WinprmReals minima, WinprmReals maxima,
                              WinprmValueTexts value_texts, std::span<float> values,
                              std::int32_t max_rows, std::int32_t rows, std::int32_t header,
                              std::int32_t& current, std::int32_t list_flags,
                              const WinprmChoiceRoutine& choice_routine,
                              const WinprmFieldRoutine& field_routine) {
    const std::size_t c = uz(columns);
    // Short column arrays are an error here, whereas the ListEditor constructor would drop the
    // columns that are not covered. Rejecting c == 0 also keeps the divisions below valid.
    if (c == 0 || headings.size() < c || helps.size() < c || controls.size() < c ||
        widths.size() < c || kinds.size() < c || flags.size() < c || minima.size() < c ||
        maxima.size() < c) {
        return -1;
    }
    const std::size_t m = std::min({uz(max_rows), value_texts.size() / c, values.size() / c});
    ListColumns cols;
    cols.c = columns;
    for (std::size_t k = 0; k < c; ++k) {
        cols.headings.emplace_back(text_trim(headings[k].view()));
        cols.helps.emplace_back(text_trim(helps[k].view()));
    }
    cols.controls = controls.first(c);
    cols.widths = widths.first(c);
    cols.kinds = kinds.first(c);
    cols.flags = flags.first(c);
    cols.minima = minima.first(c);
    cols.maxima = maxima.first(c);

    // The texts are edited in a local buffer, so value_texts stay untouched unless the dialog ends
    // with OK. The buffer starts as NULs and at most kDlgSlot - 1 characters are copied, so each
    // slot is terminated.
    std::vector<char> slots(m * c * kDlgSlot, '\0');
    for (std::size_t f = 0; f < m * c; ++f) {
        const std::string_view t = text_trim(value_texts[f].view());
        std::copy_n(t.begin(), std::min(t.size(), kDlgSlot - 1), slots.begin() + static_cast<std::ptrdiff_t>(f * kDlgSlot));
    }
    // Cut before trimming, so blanks that the cut leaves at the end are removed as well.
    const std::string t(text_trim(title.substr(0, std::min(title.size(), kTitleField - 1))));
    const std::int32_t result =
        DLG_EDIT_LIST(viewport, t.c_str(), cols, slots, values.first(m * c),
                      static_cast<std::int32_t>(m), rows, header, current, list_flags,
                      choice_routine, field_routine);
    if (result != 0) return -1;
    // Copies back the whole table, including cells the user did not change.
    for (std::size_t f = 0; f < m * c; ++f) {
        const char* s = slots.data() + f * kDlgSlot;
        value_texts[f].set(std::string_view(s, static_cast<std::size_t>(std::find(s, s + kDlgSlot, '\0') - s)));
    }
    return 0;
}

}  // namespace drav
