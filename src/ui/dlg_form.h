// The dialog layer of the prompt lists and forms: builds the template
// (ui/dlg_layout.h), shows it through the dialog host and runs the dialog
// procedure, which checks each field when the user leaves it.
//
// The texts arrive as NUL-terminated copies in slots of kDlgSlot bytes (see
// DlgFields); the value-text slots are the dialog's working copies of the
// value texts, and the value cells are the caller's own, changed in place.
// A field's value text and value change only when its check succeeds: its
// text without leading blanks and tabs becomes the value text, and the
// value its kind gives becomes the value cell (ui/winprm.h describes the
// kinds).
//
// Value cells are 32-bit: a real, or for colour fields the integer
// RRRGGGBBB stored in the same 32 bits (dlg_cell_int, dlg_int_cell).
//
// One such dialog at a time; main thread only.  While it is open the
// program's own message pump does not run.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"
#include "ui/dlg_layout.h"
#include "ui/dlg_template.h"

namespace drav {

// Slots of the NUL-terminated texts: at most kDlgSlot - 1 characters each.
constexpr std::size_t kDlgSlot = 132;
// The control text a check reads: at most this many characters.
constexpr std::size_t kDlgControlRead = 256;

// The routine of the calling command that adds the choices of the drop-down
// lists (WINPRM_ADD_CHOICE); called once when the dialog starts, before
// the fields get their values.
using WinprmChoiceRoutine = std::function<void()>;

// The routine of the calling command that sees a field being checked:
// field_text (132 characters) is the field's text, value_texts the n value
// texts, values the value cells, field the 1-based field number.  It may
// change the field text, any value text and any value, and sets refresh
// nonzero when fields other than this one changed.
using WinprmFieldRoutine =
    std::function<void(TextOut field_text, std::span<FixedText<80>> value_texts,
                       std::span<float> values, std::int32_t n, std::int32_t field,
                       std::int32_t& refresh)>;

// The 32 bits of a value cell as an integer, and back.
inline std::int32_t dlg_cell_int(float cell) { return std::bit_cast<std::int32_t>(cell); }
inline float dlg_int_cell(std::int32_t value) { return std::bit_cast<float>(value); }

// Colours: RRRGGGBBB (red x 1000000 + green x 1000 + blue, each 0-255) and
// the system colour red + 256 green + 65536 blue.  Components above 255 are
// taken as 255, negative ones as 0.
std::int32_t dlg_rgb_to_system(std::int32_t rrrgggbbb);
std::int32_t dlg_system_to_rgb(std::int32_t colour);

// True when a typed colour (blanks around it ignored) is one to nine digits
// whose red, green and blue parts (read as RRRGGGBBB after leading zeros)
// are each at most 255.
bool dlg_colour_text_valid(std::string_view text);
// What a colour that is not valid is refused with.
inline constexpr std::string_view kDlgColourRange =
    "allowed colours are RRRGGGBBB with red, green and blue each 0 to 255";

// The fields as the dialog layer takes them.
struct DlgFields {
    std::int32_t n = 0;
    std::span<char> value_texts;   // n slots, NUL-terminated; the dialog updates them
    std::span<const char> labels;  // n slots: the label, NUL, and in forms the unit, NUL
    std::span<const char> helps;   // n slots
    std::span<const std::int32_t> kinds;
    std::span<const std::int32_t> flags;
    std::span<const float> minima;
    std::span<const float> maxima;
    std::span<float> values;
    // Forms only.
    std::span<const std::int32_t> rows;
    std::span<const std::int32_t> styles;
    std::span<const std::int32_t> widths;
    std::span<const std::int32_t> label_refs;  // per field: 0-based field, -1 own; empty: own
    std::span<const std::int32_t> order;       // 0-based fields in layout order; empty: natural
};

// Show the prompt list (width: the field column in units of 4) or the form
// (width: the form's width in units of 4); viewport is the message line's
// viewport for the help texts.  0 when the dialog ended with OK, -1
// otherwise (also when the fields are inconsistent, another such dialog is
// open, or the host cannot show it).
int DLG_PROMPT_LIST(std::int32_t viewport, const char* title, std::int32_t width,
                    const DlgFields& fields, const WinprmFieldRoutine& field_routine);
int DLG_FORM(std::int32_t viewport, const char* title, std::int32_t width, const DlgFields& fields,
             const WinprmChoiceRoutine& choice_routine, const WinprmFieldRoutine& field_routine);

// The time-out (seconds; 0 none) armed at the start of every dialog that
// follows: when it runs out the dialog ends with OK.
void DLG_SET_TIMEOUT(float seconds);

// Add an entry to the list of the 1-based field of the open dialog: 0 when
// added, 1 when the field is not a drop-down list or combo (or no dialog is
// open).
int DLG_ADD_COMBO_STRING(std::int32_t field, const char* text);

// The dialog procedure of both dialogs (the host calls it).
//   start: the choice routine runs, check boxes and radio buttons take their
//     value cells (1.0 checked), drop-down lists select the entry that begins
//     with the value text, combos take the value text; the focus goes to the
//     first field that can take it (an edit field's text selected); the
//     time-out is armed.
//   focus_in: the help text of a newly focused field is shown.
//   focus_out of an edit or combo, selection_changed: the field is checked.
//   clicked: check boxes, radio buttons and push buttons are checked (a
//     push button then sets its value to 2.0 and ends with OK; a radio
//     button clears the others of its run); the "..." button of a file field
//     puts a pattern into the value text ("*", or "*" appended after "\" or
//     ":", unless it holds "*" or "?") and ends with OK; the "..." button of
//     a colour field runs the colour chooser; OK and Cancel check the
//     focused field first and end the dialog when it passes.
//   timer: the dialog ends with OK without checking the focused field.
// A failed check shows "Input not valid" with Retry (the focus goes back to
// the field, its text selected) and Cancel (the dialog ends with Cancel);
// no leave check runs while that box is open or the focus moves back.
void dlg_form_proc(DialogView& view, const DialogEvent& event);

// Check the 0-based field of the open dialog against its kind, its flags
// and its range, after the field routine has seen it: 1 valid (the value
// text and value cell then updated), 0 invalid with the message.  While the
// focus is being put back after a failure every field counts as valid.
int dlg_check_field(std::int32_t field, std::string& message);

// The dialog-layer state: one dialog at a time.
struct DialogLayerState {
    DialogView* view = nullptr;  // the open dialog; nullptr when none
    WindowHandle window = 0;
    bool form = false;
    DlgFields fields;
    std::vector<std::int32_t> controls;  // per field: its control code (DlgFormControl)
    std::vector<std::int32_t> order;     // layout order
    std::vector<std::vector<std::int32_t>> radio_runs;  // value-control ids
    std::int32_t help_viewport = 0;
    WinprmFieldRoutine field_routine;
    WinprmChoiceRoutine choice_routine;
    float timeout = 0.0F;
    std::int32_t focused = -1;  // the field that has the focus; -1 none
    bool ended = true;
    bool refocusing = false;
    bool box_open = false;  // a failure box is shown
};
DialogLayerState& dlg_layer_state();

// While the caller installs them (the parameter routine, around its
// dialog), the whole names of the file fields, by 0-based field: a file
// field then takes a name of up to kFileNameText characters; one longer than
// the 80 characters of its value text is kept whole here and its value text
// receives it as file_name_shown shortens it to 80; a text that fits leaves the
// entry as it was.  Empty: a longer text is refused as in any field.
std::span<std::string>& dlg_whole_names();
// While the caller installs it (the parameter routine, around its dialog),
// a line shown above the next dialog's fields (dlg_add_note); empty none.
std::string& dlg_note();
// No dialog, no time-out (tests).
void dlg_layer_reset();

}  // namespace drav
