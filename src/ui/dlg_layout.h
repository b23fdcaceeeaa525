// The layout of the prompt-list and form dialogs: from the fields to the
// dialog template (ui/dlg_template.h), without any toolkit.
//
// Prompt list: one row per field, a label and an edit field (or a check
// box), rows 11 dialog units high (9 from 20 fields on).
//
// Form: fields placed by row (top 13 * row + 4) and split into columns.  A
// span is a set of fields that share a width: all fields, or a group box and
// the fields it encloses.  On a row, each field of the span takes one column
// (two for a two-column field) of (A + 4) / j units, j being the number of
// columns the span's fields on that row take.  Within its column a field
// puts its label (its width half the label's template pixels, plus 2), then
// its control, then an extra control: the unit text after a "^" in the label
// for edit fields, or a "..." button for file and colour fields.  Width codes
// make a control a given number of characters wide, to the left (negative)
// or to the right (positive) of its room; a form whose columns leave such a
// control less room beside its label widens, up to twice its width, until
// every one has it (never wider than its room).
//
// Identifiers of field i of n: the value control 500 + i, its label
// 500 + n + i, its unit text or "..." button 500 + 2n + i; OK 1, Cancel 2.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/dlg_template.h"

namespace drav {

constexpr std::int32_t dlg_value_id(std::int32_t field) { return 500 + field; }
constexpr std::int32_t dlg_label_id(std::int32_t n, std::int32_t field) { return 500 + n + field; }
constexpr std::int32_t dlg_extra_id(std::int32_t n, std::int32_t field) {
    return 500 + 2 * n + field;
}

// Value kinds of the fields.
enum DlgKind : std::int32_t {
    kDlgText = 0,
    kDlgTextOrYesNo = 1,
    kDlgReal = 2,
    kDlgInputFile = 3,
    kDlgOutputFile = 4,
    kDlgTime = 5,
    kDlgColour = 6,
};
// Field flags: a value is required.
constexpr std::int32_t kDlgRequired = 2;
// Field flags: a text field that names a file (kept whole as file fields are).
constexpr std::int32_t kDlgFileName = 8;

// Controls of a form field: the low four bits of the style code's absolute
// value.  Bit value 16 makes the field two columns wide, 32 disables it; a
// negative code hides the field and its label.
enum DlgFormControl : std::int32_t {
    kFormReadOnly = 0,
    kFormCheckBox = 1,
    kFormEdit = 2,
    kFormDropList = 3,
    kFormDropCombo = 4,
    kFormPushButton = 5,
    kFormGroupBox = 6,
    kFormRadio = 7,
};

// The control of a style code (codes 8 to 15 act as read-only texts).
std::int32_t dlg_form_control(std::int32_t style);
bool dlg_form_two_columns(std::int32_t style);
bool dlg_form_disabled(std::int32_t style);
bool dlg_form_hidden(std::int32_t style);
// Styles 0 to 4 and 32 to 36: a "^" in the label starts a unit text.
bool dlg_form_takes_unit(std::int32_t style);
// The control of a prompt-list field: a check box for a yes/no field (kind
// 1, flags 0), else an edit field.
std::int32_t dlg_prompt_list_control(std::int32_t kind, std::int32_t flags);
// Kinds 3, 4 and 6 have a "..." button.
bool dlg_kind_has_button(std::int32_t kind);

// One field as the layout sees it.
struct DlgLayoutField {
    std::string label;  // the label as it is to be shown ("&" rules applied by the control)
    std::string unit;   // the text after "^" (forms); empty when none
    std::string value;  // the value text
    std::int32_t kind = 0;   // value kind; for a group box the number of fields it encloses
    std::int32_t flags = 0;
    // Forms only.
    std::int32_t row = 0;
    std::int32_t style = kFormEdit;
    std::int32_t width = 0;       // width code
    std::int32_t label_ref = -1;  // 0-based field whose label sets this label's width; -1 own
};

// Pixel width (template pixels) of the first count characters of text (at
// most 512) as shown: a single "&" is not counted, "&&" counts as one "&".
std::int32_t dlg_text_extent(const DialogMetrics& dc, std::string_view text, std::int32_t count);
// The large-font correction of a text of c characters: (3 - 3c) / 4 when the
// main window's characters are more than 16 pixels high, else 0.
std::int32_t dlg_large_font_correction(const DialogMetrics& dc, std::int32_t c);

// The prompt list: width code w gives a field column of 4w units.
DialogTemplate dlg_prompt_list_template(std::string_view title, std::int32_t width,
                                        std::span<const DlgLayoutField> fields);

// Identifier of the note line above a dialog's fields.
constexpr std::int32_t kDlgIdNote = 3;

// A line of text above the fields of a dialog (a notice of the command that
// opens it, which the status line then gives to the fields' help texts):
// every control moves down one form row, the dialog grows by it and widens
// to the text where that is longer.  An empty note changes nothing.
void dlg_add_note(DialogTemplate& t, std::string_view note, const DialogMetrics& dc);

// The form, width 4w + 8; order holds the 0-based fields in layout order
// (empty: the natural order; it must otherwise list every field once).
DialogTemplate dlg_form_template(std::string_view title, std::int32_t width,
                                 std::span<const DlgLayoutField> fields,
                                 std::span<const std::int32_t> order, const DialogMetrics& dc);

}  // namespace drav
