// The parameter routine: completes a verb handler's parameter block from the
// current command (positional items "$1" to "$9" and "$0", qualifiers
// "/NAME"), replaces "@x" values, checks them, shows the option dialog when
// something must be asked (or, in menu mode, was given wrongly), runs the file
// and colour choosers after the dialog, and writes the completed block to
// the log file.
//
// Values reach the block only when the routine succeeds: a failed check or a
// cancelled dialog leaves the remembered values and numbers as they were.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/cmd_support.h"
#include "support/fspec.h"
#include "support/text.h"
#include "ui/param_block.h"

namespace drav {

// Which dialog an entry operation shows.
enum class ParamDialogKind { prompt_list, prompt_list_cb, form, form_cb, form_ex };

// One dialog request: the prompt list (UI_PROMPT_LIST, UI_PROMPT_LIST_CB;
// width 60) or the typed form (WINPRM_FORM, WINPRM_FORM_EX with label-width
// references none, the order and ampersands kept).  The dialog edits values
// and numbers (the routine's staged copies) in place.
struct ParamDialogCall {
    ParamDialogKind kind = ParamDialogKind::prompt_list;
    std::int32_t viewport = 0;  // the message line, for the help texts
    TextIn title;               // 80 characters
    std::int32_t n = 0;
    std::span<const FixedText<16>> names;  // the entries' names ("$1", "/NAME")
    std::span<const FixedText<32>> labels;
    std::span<const FixedText<80>> prompts;
    std::span<const std::int32_t> types;
    std::span<const std::int32_t> flags;
    std::span<const float> minima;
    std::span<const float> maxima;
    std::span<FixedText<80>> values;
    std::span<float> numbers;
    // The whole names of file entries longer than their value (ParamBlock);
    // empty when the caller keeps none.
    std::span<std::string> whole;
    const ParamLayout* layout = nullptr;  // forms only
    std::int32_t width = 60;              // the form width (4 dialog units)
    ParamChoiceRoutine choice_list = nullptr;
    ParamFieldRoutine field_routine = nullptr;
};

// The dialog: returns -2 confirmed, -1 cancelled; any other value is a
// failure status that the routine returns.  The default shows the dialog of
// ui/winprm.h that the kind names (UI_PROMPT_LIST, UI_PROMPT_LIST_CB,
// WINPRM_FORM, WINPRM_FORM_EX) in a shared work space of 8,454,144 bytes;
// the field routine sees the value texts as one flat text of 80-character
// fields.  A form without a layout, or a work space too small, counts as
// cancelled.
using ParamDialogHook = std::function<std::int32_t(ParamDialogCall& call)>;
ParamDialogHook& param_dialog_hook();
void param_dialog_hook_reset();

// A line for the next dialog the parameter routine shows, above its fields
// in place of the running command's notice: why a form that comes back
// after OK was refused (the status line it was reported on gives way to the
// fields' help texts).  Taken by that dialog; an empty text takes it back.
void param_note_next_dialog(std::string text);

// Forms that a refusal brings back.  The dispatcher opens a round around
// each run of a verb (param_forms_round): every form a dialog takes in it
// is noted with the values it took.  When the verb then refuses them (it
// fails after OK, other than by a cancel or a stop), param_forms_bring_back
// with the refusal's words has the next run of the verb open each such form
// again on the values as they were taken, the words above the first one's
// fields, without reading the command line's items again (a cancel there
// keeps what the blocks held before the command); param_forms_end drops
// what was not brought back and returns the words when no form showed them
// (the verb's option menu came back, and the user left it), else "".
// param_forms_taken: a dialog took a form in the round.
void param_forms_round();
bool param_forms_taken();
void param_forms_bring_back(std::string words);
std::string param_forms_end();

// The five entry operations.  status: 0 success, -1 a parameter error (its
// detail in PendingErrorText), 1029 dialog cancelled, a failed header read of
// an "@A", "@D" or "@S" value when no dialog followed, or the failure of the
// dialog.  command_mode is the word of RunModeFlags the handler received.
void CMD_GET_PARAMS(std::int32_t command_mode, ParamBlock& block, StatusCode& status);
void CMD_GET_PARAMS_CB(std::int32_t command_mode, ParamBlock& block, ParamFieldRoutine field,
                       StatusCode& status);
void CMD_GET_PARAMS_FORM(std::int32_t command_mode, ParamBlock& block, const ParamLayout& layout,
                         std::int32_t form_width, ParamChoiceRoutine choice_list,
                         StatusCode& status);
void CMD_GET_PARAMS_FORM_CB(std::int32_t command_mode, ParamBlock& block,
                            const ParamLayout& layout, std::int32_t form_width,
                            ParamChoiceRoutine choice_list, ParamFieldRoutine field,
                            StatusCode& status);
void CMD_GET_PARAMS_FORM_EX(std::int32_t command_mode, ParamBlock& block,
                            const ParamLayout& layout, std::int32_t form_width,
                            ParamChoiceRoutine choice_list, ParamFieldRoutine field,
                            StatusCode& status);

namespace detail {
// A number in the general format with 7 significant digits, 16 characters
// (fixed point for magnitudes from 0.1 to below 10^7, "3600.000    ", else
// with exponent, "0.1000000E-05").
std::string param_general_number(float value);
// How a message names a field: its label up to a "^" (the unit) as its
// dialog shows it (str_label_shown: no mnemonic mark; first_literal for a
// dialog that shows the first "&" as it stands), followed for a qualifier
// by its name in parentheses ("Voltage (/KV)"); the name alone when the
// label is blank.
std::string param_field_title(std::string_view name, std::string_view label, bool first_literal = false);
// The unit of a label (the text after its "^") with a blank before it; ""
// when it has none.
std::string param_unit_after(std::string_view label);
// Why an unattended command fails when its dialog would open for the entry
// of that name and label: "VERB needs its label (parameter d)" or "(/NAME)",
// then ": " and kNoOneToAnswer ("WAIT needs its delay seconds (parameter 1):
// no one to answer in an unattended run").
std::string param_unattended_text(std::string_view name, std::string_view label, bool first_literal = false);
}  // namespace detail

}  // namespace drav
