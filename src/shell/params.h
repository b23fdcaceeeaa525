// The parameter routine: completes a command's parameter block from the
// command line's items and, where something must be asked, from the
// prompt-list dialog.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// The field routine of the prompt-list and form dialogs, called after each
// edit: the text of the field being checked (132 characters), the n value
// texts (80-character fields one after the other), their numbers, n, the
// 1-based number of the field, and refresh, which the routine sets nonzero
// when it changed other fields.  The routine may change the field text, any
// value text and any number.
using ParamFieldRoutine = void (*)(TextOut field_text, TextOut values, std::span<float> numbers,
                                   std::int32_t n, std::int32_t field, std::int32_t& refresh);

// Complete the n entries of a parameter block: names (16-character fields
// one after the other), labels (32), prompts (80), value kinds, flags,
// minima and maxima; given receives what the command gave for each entry,
// values (80-character fields) and numbers are the current values on entry
// and the completed ones on return; the dialog calls field_routine after each
// edit.  status 0, -1 for a parameter error (detail in PendingErrorText),
// 1029 when the dialog was cancelled.  Placeholder until the parameter
// routine is built: changes nothing, status kNotAvailableYet.
void CMD_GET_PARAMS_CB(std::int32_t mode, std::int32_t n, TextIn names, TextIn labels,
                       TextIn prompts, std::span<const std::int32_t> types,
                       std::span<const std::int32_t> flags, std::span<const float> minima,
                       std::span<const float> maxima, std::span<std::int32_t> given,
                       TextOut values, std::span<float> numbers, ParamFieldRoutine field_routine,
                       StatusCode& status);

}  // namespace drav
