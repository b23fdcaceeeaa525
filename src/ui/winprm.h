// Prompt-list and form dialogs: the calling layer.
//
// Every command that runs in menu mode takes its parameters from one of
// these modal dialogs: a prompt list (one row per field: a label and an edit
// field or check box) or a typed form (fields of several kinds in rows and
// columns, with group boxes, drop-down lists, units and "..." buttons).  The
// routines here take the program's fixed-length texts, copy them as
// NUL-terminated texts into the caller's scratch array and run the dialog
// layer (ui/dlg_form.h).
//
// Per field, in parallel arrays: a label (32 characters), a help line (80;
// shown in the message line while the field has the focus), a value text
// (80, in and out), a value cell (in and out), a value kind, flags (bit
// value 2: a value is required; in a prompt list a kind-1 field with flags
// 0 is a check box) and a minimum and maximum for real and time fields.
//
// Value kinds and the value cell after a successful check:
//   0 text, 1 text or yes/no, 3 input file, 4 output file: 1.0 when the text
//     begins (after blanks and tabs) with "Y" or "y", else 0.0
//   2 real number: the number (an empty text is 0; in drop-down lists and
//     combos text after the number is allowed, for example a unit)
//   5 time in seconds, also as hh:mm:ss (FSECTIME): the seconds
//   6 colour RRRGGGBBB: the integer in the cell's 32 bits; a text holding
//     "*" or "?" keeps the old value
// Real and time values must lie within minimum - 0.00001 .. maximum +
// 0.00001.  Kinds 3, 4 and 6 have a "..." button: for files it puts a
// pattern into the value text and confirms the dialog (the caller then
// offers the file chooser and shows the dialog again); for colours it opens
// the colour chooser.
//
// Forms add per field a row (top 13 * row + 4 dialog units), a style code
// and a width code (ui/dlg_layout.h).  For a group box (control 6) the kind
// entry holds the number of fields it encloses.  A label "Timeout^sec" of an
// edit field (styles 0-4, 32-36) shows "sec" after the field.  Labels show
// "&" literally, except in WINPRM_FORM_EX with keep_ampersands, where "&"
// marks a mnemonic.
//
// Results: -2 confirmed (OK, a push button, a file field's "...", the
// time-out), -1 cancelled or the scratch array too small.  When confirmed,
// the value texts receive the dialog's texts (blank-padded) and the value
// cells hold the checked values.  When cancelled, the value texts and value
// cells are as they were before the call.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "support/text.h"
#include "ui/dlg_form.h"

namespace drav {

using WinprmLabels = std::span<const FixedText<32>>;
using WinprmHelps = std::span<const FixedText<80>>;
using WinprmValueTexts = std::span<FixedText<80>>;
using WinprmInts = std::span<const std::int32_t>;
using WinprmReals = std::span<const float>;

// The prompt list.  width: the field column is 4 * width dialog units wide.
// The scratch array (its first scratch_size bytes) must hold at least
// (2w + 22) * 3n + 2t + 132n + 22 bytes (t the title's length) and the
// 3 * 132 * n bytes of the text slots; otherwise error_text receives "Not
// enough space in scratch array" and the result is -1 without a dialog.
// error_text is blanked first.  The time-out armed by DLG_SET_TIMEOUT applies.
std::int32_t WINPRM_PROMPT_LIST(std::int32_t viewport, TextIn title, WinprmLabels labels,
                                WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                                std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                                WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                                WinprmValueTexts value_texts, std::span<float> values,
                                const WinprmFieldRoutine& field_routine, TextOut error_text);

// The form: WINPRM_FORM_EX without label width references, in the natural
// order, with ampersands shown literally.  width: the form is 4 * width + 8
// dialog units wide.
std::int32_t WINPRM_FORM(std::int32_t viewport, TextIn title, WinprmLabels labels,
                         WinprmInts rows, WinprmInts styles, WinprmInts widths, WinprmHelps helps,
                         std::int32_t n, std::span<char> scratch, std::int32_t scratch_size,
                         std::int32_t width, WinprmInts kinds, WinprmInts flags,
                         WinprmReals minima, WinprmReals maxima, WinprmValueTexts value_texts,
                         std::span<float> values, const WinprmChoiceRoutine& choice_routine,
                         const WinprmFieldRoutine& field_routine, TextOut error_text);

// label_refs: per field the 1-based field whose label width its label uses
// (0: its own); a first element below 0 (or an empty array) means none.
// order: the 0-based fields in the order they are laid out, given the focus
// and tabbed through; a first element below 0 (or an empty array) means the
// natural order, and so does an order that does not name every field once.
// keep_ampersands nonzero: "&" in a label marks a mnemonic.
std::int32_t WINPRM_FORM_EX(std::int32_t viewport, TextIn title, WinprmLabels labels,
                            WinprmInts rows, WinprmInts styles, WinprmInts widths,
                            WinprmInts label_refs, WinprmInts order,
                            std::int32_t keep_ampersands, WinprmHelps helps, std::int32_t n,
                            std::span<char> scratch, std::int32_t scratch_size,
                            std::int32_t width, WinprmInts kinds, WinprmInts flags,
                            WinprmReals minima, WinprmReals maxima, WinprmValueTexts value_texts,
                            std::span<float> values, const WinprmChoiceRoutine& choice_routine,
                            const WinprmFieldRoutine& field_routine, TextOut error_text);

// WINPRM_PROMPT_LIST without and with a field routine, the error text in a
// work field of 128 characters.  The pending time-out (UI_SET_PROMPT_TIMEOUT)
// applies to this dialog only and is then cleared.  The current field, the
// position and the colours are accepted and not used: the dialogs always
// open 8, 16 dialog units from the main window's corner.
std::int32_t UI_PROMPT_LIST(std::int32_t viewport, TextIn title, WinprmLabels labels,
                            WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                            std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                            WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                            WinprmValueTexts value_texts, std::span<float> values,
                            std::int32_t current_field = 0, std::int32_t left = 0,
                            std::int32_t top = 0, std::int32_t foreground = 0,
                            std::int32_t background = 0);
std::int32_t UI_PROMPT_LIST_CB(std::int32_t viewport, TextIn title, WinprmLabels labels,
                               WinprmHelps helps, std::int32_t n, std::span<char> scratch,
                               std::int32_t scratch_size, std::int32_t width, WinprmInts kinds,
                               WinprmInts flags, WinprmReals minima, WinprmReals maxima,
                               WinprmValueTexts value_texts, std::span<float> values,
                               const WinprmFieldRoutine& field_routine,
                               std::int32_t current_field = 0, std::int32_t left = 0,
                               std::int32_t top = 0, std::int32_t foreground = 0,
                               std::int32_t background = 0);

// The time-out (seconds; 0 none) of the next UI_PROMPT_LIST or
// UI_PROMPT_LIST_CB: when it runs out the dialog is confirmed with the values
// last checked.
void UI_SET_PROMPT_TIMEOUT(float seconds);

// From a choice routine: add text (up to its last non-blank, cut to 63
// characters) to the list of the 1-based form field; fields that are not
// drop-down lists or combos are left alone.
void WINPRM_ADD_CHOICE(std::int32_t field, TextIn text);

// Call the field routine: field_text (NUL-free, cut to 132 characters) and
// the n value-text slots (kDlgSlot bytes each, NUL-terminated) are handed
// over as fixed-length texts of 132 and 80 characters, and what the routine
// leaves in them comes back up to the last non-blank (the slots
// NUL-terminated).  field is 1-based.
void WINPRM_CB_VALUE(const WinprmFieldRoutine& routine, std::string& field_text,
                     std::span<char> value_slots, std::span<float> values, std::int32_t n,
                     std::int32_t field, std::int32_t& refresh);

// A time text in seconds (FSECTIME): status 0, or nonzero when the text is
// not a valid time.
StatusCode WINPRM_CB_REAL(float& value, TextIn text);

// The message of a check failure, without trailing blanks:
//   1 "Input not valid" (the caption of the failure box), 2 "Value
//   required", 3 "Numeric value required", 4 "Time string value required",
//   5 "Value must be at least %g;  please re-enter.", 6 "Value must be no
//   more than %g;  please re-enter."; any other code "WINPRM_N error #" and
//   the code right-justified in 10 characters.
// On the first use the six texts are replaced by their translations from the
// message file "winprm_n.err" (LANG_READ_MESSAGES) when a language other than
// English is selected.
std::string WINPRM_CHECK_VALUE(std::int32_t code);

// The calling layer's state: the pending time-out and the check messages.
struct WinprmState {
    float pending_timeout = 0.0F;
    bool messages_read = false;
    std::array<FixedText<60>, 6> messages;
};
WinprmState& winprm_state();
// No pending time-out, the built-in English messages (tests).
void winprm_reset();

}  // namespace drav
